#include "data/workstation.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <initializer_list>
#include <memory>

#include "data/db_man.h"
#include "data/stored_proc.h"
#include "data/trace.h"
#include "data/volume_label.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Environment values are read into a buffer of 101 characters.
constexpr std::size_t kEnvironmentValueLength = 100;
constexpr std::size_t kRegisteredTextLength = 100;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which bytes above 0x7F have where char is signed,
    // hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The length of the UTF-8 sequence that lead begins; 0 when it begins none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could begin only overlong forms, and a lead above 0xF4 would pass U+10FFFF, so
  // both fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The characters of a UTF-8 text, each as its bytes; none when the text is
// not UTF-8.
std::optional<std::vector<std::string_view>> Utf8Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    // A sequence cut off by the end of the text is rejected here, before the loop below could read
    // past it.
    if (length == 0 || at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return std::nullopt;
    }
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

// Turns an empty text into none, so that DescriptionName moves on to its next source instead of
// accepting a blank name.
std::optional<std::string> SetValue(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The login name of the process's user; none without a passwd entry.
std::optional<std::string> ProcessUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error for getpwuid_r: it returns 0 and leaves found null, so
  // both are tested. The name lies in buffer and is copied before that is freed.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  return SetValue(std::string(found->pw_name));
}

// The first of the sources that gives a text, in Windows-1251 and cut.
std::string DescriptionName(std::initializer_list<std::optional<std::string>> sources,
                            const char* fallback) {
  for (const std::optional<std::string>& value : sources) {
    // Windows-1251 uses one byte for a character, so cutting after the conversion cannot split
    // one, as cutting UTF-8 could.
    if (value) return SystemTextToWin1251(*value).substr(0, kEnvironmentValueLength);
  }
  return fallback;
}

void ShowWithError(const char* utf8Message, const std::string& separator, const TDM& dm) {
  Dialogs().ShowMessage(Tr(utf8Message) + separator + dm.DBMan->LastError);
}

// Runs ADDCOMPDESCR; the new id, or 0 after the message.
int AddCompDescr(TDM& dm, const std::string& description) {
  static constexpr char kFailed[] = "Грешка при определяне на информация за компютър";
  std::unique_ptr<Params> params = dm.DBMan->GetParamList("ADDCOMPDESCR");
  if (!params) {
    ShowWithError(kFailed, "", dm);
    return 0;
  }
  params->ByName("CDESCR").SetString(description);
  if (!dm.DBMan->ExecProc("ADDCOMPDESCR", *params)) {
    ShowWithError(kFailed, "", dm);
    return 0;
  }
  // ExecProc works on this same Params object, so the id is read from its CDID parameter after the
  // call.
  return params->ByName("CDID").Val.AsInteger();
}

}  // namespace

std::optional<std::string> EnvironmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    // The name ends at the first "=", and the rest is the value, further "=" included: "A=b=c"
    // gives "b=c" for "a". The first match in the environment's order wins.
    if (equals != std::string_view::npos && SameNameIgnoringCase(text.substr(0, equals), name)) {
      return std::string(text.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::string SystemTextToWin1251(std::string_view text) {
  std::optional<std::vector<std::string_view>> characters = Utf8Characters(text);
  if (!characters) return std::string(text);
  std::string result;
  // Characters are converted one at a time so that one Windows-1251 lacks costs a single "?" and
  // not the whole text.
  for (std::string_view c : *characters) {
    try {
      result += Utf8ToWin1251(c);
    } catch (const EncodingError&) {
      result += '?';
    }
  }
  return result;
}

std::string WorkstationComputerName() {
  return DescriptionName({SetValue(EnvironmentValue("ComputerNAME")), SetValue(LocalHostName())},
                         "UnkComputer");
}

std::string WorkstationUserName() {
  return DescriptionName({SetValue(EnvironmentValue("UserNAME")), ProcessUserName()}, "UnkUser");
}

std::string MacText(const std::function<std::vector<MacAddress>()>& read) {
  try {
    std::vector<MacAddress> addresses = read();
    return addresses.empty() ? std::string() : FormatMac(addresses.front());
  } catch (...) {
    return "-Win95-";
  }
}

WorkstationInfo CollectWorkstationInfo() {
  WorkstationInfo info;
  info.ComputerName = WorkstationComputerName();
  info.User = WorkstationUserName();
  // Fills Host and Ip together, so it must come before Host is converted in place on the next
  // line.
  GetLocalAddress(info.Host, info.Ip);
  info.Host = SystemTextToWin1251(info.Host);
  info.Volume = SystemTextToWin1251(RootVolumeLabel());
  info.Mac = MacText(GetMacAddresses);
  return info;
}

std::string FormatDescription(const WorkstationInfo& info) {
  return info.ComputerName + " :MAC=" + info.Mac + ";IP=" + info.Ip + ";WL:" + info.User +
         ";Vol=" + info.Volume + ";Host=" + info.Host;
}

std::string RegisterWorkstation(TDM& dm) {
  std::string description = FormatDescription(CollectWorkstationInfo());
  dm.WorkstationId = AddCompDescr(dm, description);
  // The procedure receives the full description; the cut applies to the returned text alone, where
  // the id takes part of the room: "CD_ID=12;" uses 9 of the 100 characters and leaves 91.
  std::string text = "CD_ID=" + std::to_string(dm.WorkstationId) + ";" + description;
  return text.substr(0, kRegisteredTextLength);
}

namespace {

void FillLogParams(Params& params, const TDM& dm, int docId, int resId, int act,
                   const std::string& flg, const std::string& logTxt) {
  params.ByName("User_ID").SetInteger(CurrentUserId);
  params.ByName("Doc_ID").SetInteger(docId);
  params.ByName("Res_ID").SetInteger(resId);
  params.ByName("CDESCR_ID").SetInteger(dm.WorkstationId);
  params.ByName("Act").SetInteger(act);
  params.ByName("Flg").SetString(flg);
  params.ByName("LogTxt").SetString(logTxt);
}

}  // namespace

void AddLog(TDM& dm, int docId, int resId, int act, const std::string& flg,
            const std::string& logTxt) {
  static constexpr char kFailed[] = "Грешка при добавяне на лог ";
  std::unique_ptr<Params> params = dm.DBMan->GetParamList("ADDLOG");
  if (!params) {
    ShowWithError(kFailed, "\r", dm);
    return;
  }
  FillLogParams(*params, dm, docId, resId, act, flg, logTxt);
  if (!dm.DBMan->ExecProc("ADDLOG", *params)) ShowWithError(kFailed, "\r", dm);
}

void WriteLog(TDM& dm, int docId, int resId, int act, const std::string& flg,
              const std::string& logTxt) {
  TraceNamed("ExecProc", "ADDLOG");
  StoredProc proc(dm.db_data, "ADDLOG");
  proc.Prepare();
  FillLogParams(proc.Parameters(), dm, docId, resId, act, flg, logTxt);
  proc.ExecProc();
}

}  // namespace orgtree

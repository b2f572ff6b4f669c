#include "data/workstation.h"

#include <unistd.h>

#include <cctype>
#include <memory>

#include "data/db_man.h"
#include "data/volume_label.h"
#include "support/dialogs.h"
#include "support/text.h"

namespace orgtree {

namespace {

// Environment values are read into a buffer of 101 characters.
constexpr std::size_t kEnvironmentValueLength = 100;
constexpr std::size_t kRegisteredTextLength = 100;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string EnvironmentOr(std::string_view name, const char* fallback) {
  std::optional<std::string> value = EnvironmentValue(name);
  return value ? value->substr(0, kEnvironmentValueLength) : std::string(fallback);
}

void ShowWithError(const char* utf8Message, const std::string& separator, const TDM& dm) {
  Dialogs().ShowMessage(Utf8ToWin1251(utf8Message) + separator + dm.DBMan->LastError);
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
  return params->ByName("CDID").Val.AsInteger();
}

}  // namespace

std::optional<std::string> EnvironmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::size_t equals = text.find('=');
    if (equals != std::string_view::npos && SameNameIgnoringCase(text.substr(0, equals), name)) {
      return std::string(text.substr(equals + 1));
    }
  }
  return std::nullopt;
}

std::string WorkstationComputerName() { return EnvironmentOr("ComputerNAME", "UnkComputer"); }

std::string WorkstationUserName() { return EnvironmentOr("UserNAME", "UnkUser"); }

std::string MacText(const std::function<std::vector<MacAddress>()>& read) {
  try {
    std::vector<MacAddress> addresses = read();
    return addresses.empty() ? std::string() : FormatMac(addresses.front());
  } catch (...) {
    return "-Win95-";
  }
}

// The system gives its names in UTF-8; the description is Windows-1251. A
// name that does not convert goes in as the system gave it.
std::string SystemText(const std::string& text) {
  try {
    return Utf8ToWin1251(text);
  } catch (const EncodingError&) {
    return text;
  }
}

WorkstationInfo CollectWorkstationInfo() {
  WorkstationInfo info;
  info.ComputerName = SystemText(WorkstationComputerName());
  info.User = SystemText(WorkstationUserName());
  GetLocalAddress(info.Host, info.Ip);
  info.Host = SystemText(info.Host);
  info.Volume = SystemText(RootVolumeLabel());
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
  std::string text = "CD_ID=" + std::to_string(dm.WorkstationId) + ";" + description;
  return text.substr(0, kRegisteredTextLength);
}

void AddLog(TDM& dm, int docId, int resId, int act, const std::string& flg,
            const std::string& logTxt) {
  static constexpr char kFailed[] = "Грешка при добавяне на лог ";
  std::unique_ptr<Params> params = dm.DBMan->GetParamList("ADDLOG");
  if (!params) {
    ShowWithError(kFailed, "\r", dm);
    return;
  }
  params->ByName("User_ID").SetInteger(CurrentUserId);
  params->ByName("Doc_ID").SetInteger(docId);
  params->ByName("Res_ID").SetInteger(resId);
  params->ByName("CDESCR_ID").SetInteger(dm.WorkstationId);
  params->ByName("Act").SetInteger(act);
  params->ByName("Flg").SetString(flg);
  params->ByName("LogTxt").SetString(logTxt);
  if (!dm.DBMan->ExecProc("ADDLOG", *params)) ShowWithError(kFailed, "\r", dm);
}

}  // namespace orgtree

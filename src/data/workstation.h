#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_module.h"
#include "data/network_info.h"

namespace orgtree {

// The value of the environment variable whose name equals name without regard
// to letter case; none when no such variable is set.
std::optional<std::string> EnvironmentValue(std::string_view name);

// A text the system gives (UTF-8) in Windows-1251: a character that
// Windows-1251 cannot hold becomes "?"; a text that is not UTF-8 is taken as
// Windows-1251 already and kept.
std::string SystemTextToWin1251(std::string_view text);

// ComputerNAME and UserNAME from the environment (a variable set but empty
// counts as not set), else the host name and the login name of the process's
// user, else "UnkComputer" and "UnkUser". In Windows-1251, at most 100
// characters: converted first, then cut.
std::string WorkstationComputerName();
std::string WorkstationUserName();

// The MAC field: the first address that read gives, empty when it gives none,
// "-Win95-" when it raises.
std::string MacText(const std::function<std::vector<MacAddress>()>& read);

// The six fields of a workstation description (Windows-1251 texts).
struct WorkstationInfo {
  std::string ComputerName;
  std::string Mac;
  std::string Ip;
  std::string User;
  std::string Volume;
  std::string Host;
};

// Collects the fields on this machine; a missing piece is a default or empty.
WorkstationInfo CollectWorkstationInfo();

// "%s :MAC=%s;IP=%s;WL:%s;Vol=%s;Host=%s" of the fields.
std::string FormatDescription(const WorkstationInfo& info);

// Registers this machine's description through ADDCOMPDESCR and keeps the id
// in dm.WorkstationId (0, after a message, when that fails). Returns
// "CD_ID=" + id + ";" + description, cut to 100 characters.
std::string RegisterWorkstation(TDM& dm);

// Writes one audit record through ADDLOG with CurrentUserId and
// dm.WorkstationId; a failure is shown as a message and goes no further.
void AddLog(TDM& dm, int docId, int resId, int act, const std::string& flg,
            const std::string& logTxt);
// The same record for a change that must not land without it: written in the
// open transaction of dm's connection, raising DbError when it cannot be.
void WriteLog(TDM& dm, int docId, int resId, int act, const std::string& flg,
              const std::string& logTxt);

}  // namespace orgtree

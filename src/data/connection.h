#pragma once
#include <string>

#include "data/data_module.h"

namespace orgtree {

// The session's connection parameters: the credentials (Windows-1251 texts),
// the server name as the file system spells it (see Database), the
// Windows-1251 Cyrillic driver, the BLOB cache.
void SetSessionParams(Database& db, const std::string& userName, const std::string& password,
                      const std::string& serverName);

// Opens db with the login's credentials. All three texts are the login
// record's, in Windows-1251; the server name is converted here, once, to the
// spelling Database takes. ErrorText is empty on success, else
// "DataBase Connection Error: (" + server + ")" + CR + the cause; the error
// itself is not raised. After connecting, dm's after-connect step runs.
void ConnectDatabase(TDM& dm, const std::string& userName, const std::string& password,
                     const std::string& serverName, std::string& errorText);

// Prepares the session once connected: the first COMPDESCR row, the database
// manager, the workstation registration.
void db_dataAfterConnect(TDM& dm);

}  // namespace orgtree

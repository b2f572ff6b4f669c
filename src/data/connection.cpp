#include "data/connection.h"

#include "data/db_man.h"
#include "data/workstation.h"
#include "support/text.h"

namespace orgtree {

void SetSessionParams(Database& db, const std::string& userName, const std::string& password,
                      const std::string& serverName) {
  db.Params().Set("USER NAME", userName);
  db.Params().Set("PASSWORD", password);
  db.Params().Set("SERVER NAME", serverName);
  db.Params().Set("BLOBS TO CACHE", "60000");
  db.Params().Set("LANGDRIVER", "ancyrr");
}

void ConnectDatabase(TDM& dm, const std::string& userName, const std::string& password,
                     const std::string& serverName, std::string& errorText) {
  errorText.clear();
  Database& db = dm.db_data;
  try {
    db.Disconnect();
    SetSessionParams(db, userName, password, Win1251ToUtf8(serverName));
    db.AfterConnect = [&dm] { db_dataAfterConnect(dm); };
    db.Connect();
  } catch (const std::exception& e) {
    errorText = "DataBase Connection Error: (" + serverName + ")" + "\r" + e.what();
  }
}

void db_dataAfterConnect(TDM& dm) {
  RunStatement(dm.WQ, "select count(cd_id) from compdescr", false);
  // Reading a query that failed to open raises, which fails the connection.
  if (dm.WQ.Fields(0).AsInteger() == 0) {
    RunStatement(dm.WQ, "insert into compdescr (cd_id,cd_str) values(1,\"Wepu\")", true);
  }
  // The manager lives as long as the data module. A reconnection made through
  // the manager itself (OpenDB, StartTransaction) runs this step again while
  // that manager is at work, so it is kept rather than replaced.
  if (!dm.DBMan) dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
  RegisterWorkstation(dm);
}

}  // namespace orgtree

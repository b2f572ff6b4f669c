#include "editor/core/db_failure_text.h"

#include <algorithm>
#include <array>

#include "data/data_module.h"
#include "support/dialogs.h"
#include "support/i18n.h"
#include "support/messages.h"

namespace orgtree {

namespace {

// Firebird 3's first status codes when the attachment cannot reach its
// database any more (iberror.h).
constexpr std::array<std::intptr_t, 10> kConnectionLost = {
    335544324,  // isc_bad_db_handle: the attachment was already dropped
    335544506,  // isc_shutinprog: database shutdown in progress
    335544528,  // isc_shutdown: database shut down
    335544648,  // isc_conn_lost: connection lost to pipe server
    335544721,  // isc_network_error: unable to complete network request
    335544722,  // isc_net_connect_err
    335544726,  // isc_net_read_err
    335544727,  // isc_net_write_err
    335544741,  // isc_lost_db_connection
    335544856,  // isc_att_shutdown: connection shutdown
};

}  // namespace

bool IsConnectionLost(const DbError& e) {
  return std::find(kConnectionLost.begin(), kConnectionLost.end(), e.GdsCode) !=
         kConnectionLost.end();
}

std::string DbFailureMessage(const std::string& whatFailed, const DbError& e) {
  std::string text = whatFailed;
  if (IsConnectionLost(e)) {
    text += "\r" + Tr("Връзката с базата данни е прекъсната: нищо не може да бъде записано, "
                      "докато тя не бъде възстановена. Промените в дървото остават в прозореца.");
  }
  return text + "\r" + SError + " : " + e.what();
}

bool RunOrTell(Query& query, const std::string& sql, bool execute, const std::string& whatFailed) {
  std::optional<DbError> error;
  if (RunStatement(query, sql, execute, &error)) return true;
  Dialogs().ShowMessage(DbFailureMessage(whatFailed, *error), Severity::Error);
  return false;
}

}  // namespace orgtree

#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/db_error.h"
#include "data/fb_ref.h"

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

namespace orgtree {

class Query;

// Connection parameters in the form "NAME" = value; names compare without
// case, setting an empty value removes the entry.
class ConnectionParams {
 public:
  ConnectionParams() = default;
  ~ConnectionParams();
  ConnectionParams(const ConnectionParams&) = default;
  ConnectionParams& operator=(const ConnectionParams&) = default;
  void Set(std::string_view name, std::string value);
  std::string Get(std::string_view name) const;  // empty when absent
  bool Has(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// How a transaction meets other transactions. The default is Firebird's:
// a snapshot that waits for locks as long as it takes.
struct TransactionOptions {
  int LockTimeoutSeconds = 0;  // above 0: a lock wait ends with a lock conflict
  bool NoWait = false;         // a lock held by another ends at once with a lock conflict
  bool ReadCommitted = false;  // each statement sees what is committed when it runs
  // Reserved for protected writing when the transaction starts: others may
  // read them, and a writer waits (within the timeout) until it ends.
  std::vector<std::string> WriteTables{};
};

// Pages of the embedded engine's cache for each database it opens, 64 MiB at
// the schema's 8 KiB pages: the first load after saving 1,000,000 nodes took
// 12.0 s with the default 2,048, 10.2 s with these, no less with more. A
// server's cache is set by its administrator.
inline constexpr int kEmbeddedCachePages = 8192;

// One Firebird attachment in SQL dialect 1 with one transaction at a time.
// Statements run outside an explicit transaction commit on their own.
// Parameters read by Connect: "USER NAME", "PASSWORD", "SERVER NAME" (a
// Firebird connection string; empty means the configured default database),
// "LANGDRIVER" (the Windows-1251 Cyrillic driver, attached as WIN1251).
//
// Forms of the texts: the user name and the password are Windows-1251, as
// the core holds them; the server name (and Create's path) is spelt as the
// file system and the command line spell it, UTF-8 bytes on this platform.
// Connect, Attach and Create hand all three to Firebird in UTF-8 with
// isc_dpb_utf8_filename, which is the only form in which Cyrillic
// credentials and file names arrive intact; this is the one place where the
// credentials are converted. A caller that holds a Windows-1251 server name
// (the login record) converts it with Win1251ToUtf8 before setting it.
class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  ConnectionParams& Params() { return params_; }
  const ConnectionParams& Params() const { return params_; }
  std::string DatabaseName = "data";
  std::string SessionName = "Default";
  std::function<void()> AfterConnect;  // runs inside Connect, after attaching

  void Connect();     // raises DbError with Firebird's text
  void Disconnect();  // closes every query first; rolls back an open transaction
  bool Connected() const { return static_cast<bool>(attachment_); }

  void StartTransaction();  // raises DbError when one is already open
  void StartTransaction(const TransactionOptions& options);
  void Commit();
  void Rollback();
  void RollbackQuietly() noexcept;  // after a failure that the caller reports
  bool InTransaction() const { return static_cast<bool>(transaction_); }

  // Convenience attach without the parameter list; the texts in the forms
  // above (user and password Windows-1251, server as the file system spells it).
  void Attach(const std::string& server, const std::string& user, const std::string& password);

  // Creates an empty dialect-1 database with default character set WIN1251;
  // path as the file system spells it, user and password Windows-1251.
  // Forced writes make every commit reach the disk; test and demo databases
  // may go without.
  static void Create(const std::string& path, const std::string& user = "SYSDBA",
                     const std::string& password = "", bool forcedWrites = true);

  // Access-layer internals.
  Firebird::IAttachment* Attachment() const;
  Firebird::ITransaction* Transaction() const { return transaction_.get(); }
  void Register(Query* q);
  void Unregister(Query* q);
  const std::vector<Query*>& Queries() const { return queries_; }

 private:
  ConnectionParams params_;
  fb::Ref<Firebird::IAttachment> attachment_;
  fb::Ref<Firebird::ITransaction> transaction_;
  std::vector<Query*> queries_;
};

// Runs fn in the database's open transaction, or in one of its own that is
// committed when fn returns and rolled back when fn or the commit raises (a
// failed commit leaves the transaction open, and later statements would run
// in it uncommitted).
template <typename Fn>
void WithTransaction(Database& db, Fn&& fn) {
  if (db.InTransaction()) {
    fn(db.Transaction());
    return;
  }
  db.StartTransaction();
  try {
    fn(db.Transaction());
    db.Commit();
  } catch (...) {
    db.RollbackQuietly();
    throw;
  }
}

// The database opened when no server name is given: the server= line of
// $XDG_CONFIG_HOME/orgtree/login.conf, else $ORGTREE_DATABASE; empty if neither.
std::string DefaultServerName();

// Whether a connection string names a database file for the embedded engine
// (a path without a host part) rather than one on a server.
bool IsEmbeddedServerName(const std::string& server);

// Points the embedded engine's lock folder at a per-user place unless
// FIREBIRD_LOCK is set, so that a user who is not root can open a database file.
void PrepareEmbeddedEngine();

}  // namespace orgtree

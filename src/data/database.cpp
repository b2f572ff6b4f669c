#include "data/database.h"

#include <locale.h>
#include <string.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/client_signals.h"
#include "data/fb_api.h"
#include "data/params.h"
#include "data/query.h"
#include "support/secret.h"
#include "support/text.h"

namespace orgtree {

using namespace Firebird;

// ---- ConnectionParams ----

void ConnectionParams::Set(std::string_view name, std::string value) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameName(it->first, name)) {
      WipeText(it->second);
      if (value.empty()) {
        items_.erase(it);
      } else {
        it->second = std::move(value);
        WipeText(value);
      }
      return;
    }
  }
  if (!value.empty()) items_.emplace_back(std::string(name), std::move(value));
  WipeText(value);
}

// The values hold the password: none is left behind in freed memory.
ConnectionParams::~ConnectionParams() {
  for (auto& item : items_) WipeText(item.second);
}

std::string ConnectionParams::Get(std::string_view name) const {
  for (const auto& [n, v] : items_) {
    if (SameName(n, name)) return v;
  }
  return {};
}

bool ConnectionParams::Has(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameName(item.first, name)) return true;
  }
  return false;
}

// ---- helpers ----

namespace {

class Dpb {
 public:
  explicit Dpb(fb::Status* st)
      : st_(st), b_(fb::Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0)) {}
  Dpb(const Dpb&) = delete;
  Dpb& operator=(const Dpb&) = delete;
  // The block holds the password: wiped before the builder frees it.
  ~Dpb() {
    try {
      const unsigned length = b_->getBufferLength(st_);
      if (length > 0) explicit_bzero(const_cast<unsigned char*>(b_->getBuffer(st_)), length);
    } catch (...) {
      // A builder that cannot give its block has none left to wipe.
    }
  }
  void Str(unsigned char tag, const std::string& v) { b_->insertString(st_, tag, v.c_str()); }
  void Int(unsigned char tag, int v) { b_->insertInt(st_, tag, v); }
  void Tag(unsigned char tag) { b_->insertTag(st_, tag); }
  unsigned Length() { return b_->getBufferLength(st_); }
  const unsigned char* Buffer() { return b_->getBuffer(st_); }

 private:
  fb::Status* st_;
  fb::Ref<IXpbBuilder> b_;
};

// Firebird 3 takes every text of the parameter block in UTF-8 once
// isc_dpb_utf8_filename is given; without it a Windows-1251 password is
// refused as a bad international character. An empty value leaves its item
// out.
void Credentials(Dpb& dpb, const std::string& userWin1251, const std::string& passwordWin1251) {
  dpb.Tag(isc_dpb_utf8_filename);
  if (!userWin1251.empty()) dpb.Str(isc_dpb_user_name, Win1251ToUtf8(userWin1251));
  if (!passwordWin1251.empty())
    dpb.Str(isc_dpb_password, SecretText(Win1251ToUtf8(passwordWin1251)).Text());
}

// Firebird converts a UTF-8 file name to the character set of the C
// locale that is current at its first conversion, and keeps that choice for
// the process; a program that never set its locale (or a test) has ASCII
// there, and every Cyrillic path fails with "Cannot transliterate character".
// Under this thread locale the conversion is UTF-8 to UTF-8, so file names
// reach the file system byte for byte.
class Utf8ClientLocale {
 public:
  // Made per call and freed after: a static one would be lost each time a
  // library that links this layer (the login library) is unloaded.
  Utf8ClientLocale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8ClientLocale() {
    if (previous_) uselocale(previous_);
    if (utf8_) freelocale(utf8_);
  }
  Utf8ClientLocale(const Utf8ClientLocale&) = delete;
  Utf8ClientLocale& operator=(const Utf8ClientLocale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_{};
};

// Per-database settings in firebird.conf's form, which the embedded engine
// takes from the attachment that opens the database (a server keeps its own
// configuration). The reading statement collects the rows a save deleted:
// under the default "combined" policy the engine's collector thread and the
// load contend, and the first load of 1,000,000 nodes after their save took
// 58 s instead of 12 with forced writes. isc_dpb_num_buffers is no way to
// the cache size: Firebird 3 ignores it, embedded or not.
std::string EmbeddedEngineConfig() {
  return "GCPolicy = cooperative\nDefaultDbCachePages = " + std::to_string(kEmbeddedCachePages) +
         "\n";
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r"));
  s.erase(s.find_last_not_of(" \t\r") + 1);
  return s;
}

}  // namespace

bool IsEmbeddedServerName(const std::string& server) {
  return !server.empty() && (server[0] == '/' || server.find(':') == std::string::npos);
}

void PrepareEmbeddedEngine() {
  KeepHostSignals();
  if (std::getenv("FIREBIRD_LOCK")) return;
  std::filesystem::path dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    dir = std::filesystem::path(run) / "orgtree" / "firebird";
  } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    dir = std::filesystem::path(cache) / "orgtree" / "firebird";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".cache" / "orgtree" / "firebird";
  } else {
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec) setenv("FIREBIRD_LOCK", dir.c_str(), 0);
}

std::string DefaultServerName() {
  std::filesystem::path config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    config = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::filesystem::path(home) / ".config";
  }
  if (!config.empty()) {
    std::ifstream in(config / "orgtree" / "login.conf");
    std::string line;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.rfind("server=", 0) == 0) return Trim(line.substr(7));
    }
  }
  if (const char* env = std::getenv("ORGTREE_DATABASE")) return env;
  return {};
}

// ---- Database ----

Database::Database() = default;

Database::~Database() {
  try {
    Disconnect();
  } catch (...) {
    // A destructor must not throw; the attachment is gone with the process.
  }
}

IAttachment* Database::Attachment() const {
  if (!attachment_) throw DbError("Database is not connected");
  return attachment_.get();
}

void Database::Register(Query* q) { queries_.push_back(q); }

void Database::Unregister(Query* q) { std::erase(queries_, q); }

void Database::Attach(const std::string& server, const std::string& user,
                      const std::string& password) {
  params_.Set("SERVER NAME", server);
  params_.Set("USER NAME", user);
  params_.Set("PASSWORD", password);
  params_.Set("LANGDRIVER", "ancyrr");
  Connect();
}

void Database::Connect() {
  if (attachment_) return;
  std::string server = params_.Get("SERVER NAME");
  if (server.empty()) server = DefaultServerName();
  // Only an embedded attach needs the lock folder; a host that connects to a
  // server keeps its environment as it was.
  if (IsEmbeddedServerName(server)) {
    PrepareEmbeddedEngine();
  } else {
    KeepHostSignals();
  }
  fb::Guard([&] {
    fb::StatusHolder st;
    Dpb dpb(st.get());
    Credentials(dpb, params_.Get("USER NAME"), SecretText(params_.Get("PASSWORD")).Text());
    // The only language driver the module uses is the Windows-1251 Cyrillic one.
    dpb.Str(isc_dpb_lc_ctype, "WIN1251");
    dpb.Int(isc_dpb_sql_dialect, 1);
    dpb.Str(isc_dpb_config, EmbeddedEngineConfig());
    const fb::Ref<IProvider> provider(fb::Master()->getDispatcher());
    Utf8ClientLocale fileNames;
    attachment_.reset(
        provider->attachDatabase(st.get(), server.c_str(), dpb.Length(), dpb.Buffer()));
  });
  if (AfterConnect) AfterConnect();
}

void Database::Disconnect() {
  if (!attachment_) return;
  for (Query* q : std::vector<Query*>(queries_)) {
    q->Close();
    q->Unprepare();
  }
  RollbackQuietly();
  fb::Ref<IAttachment> att = std::move(attachment_);
  // The embedded engine's detach spins for ever when errno still holds the
  // EINTR of a signal the host handled.
  errno = 0;
  try {
    fb::StatusHolder st;
    att->detach(st.get());
    att.release();  // the detach has ended it
  } catch (const FbException&) {
    // A connection that cannot detach is only released.
  }
}

void Database::StartTransaction() {
  if (transaction_) throw DbError("A transaction is already active");
  fb::Guard([&] {
    fb::StatusHolder st;
    transaction_.reset(Attachment()->startTransaction(st.get(), 0, nullptr));
  });
}

void Database::StartTransaction(const TransactionOptions& options) {
  if (transaction_) throw DbError("A transaction is already active");
  fb::Guard([&] {
    fb::StatusHolder st;
    const fb::Ref<IXpbBuilder> tpb = fb::TransactionParameters(st.get());
    tpb->insertTag(st.get(), options.ReadCommitted ? isc_tpb_read_committed : isc_tpb_concurrency);
    if (options.ReadCommitted) tpb->insertTag(st.get(), isc_tpb_rec_version);
    tpb->insertTag(st.get(), isc_tpb_write);
    tpb->insertTag(st.get(), options.NoWait ? isc_tpb_nowait : isc_tpb_wait);
    if (!options.NoWait && options.LockTimeoutSeconds > 0)
      tpb->insertInt(st.get(), isc_tpb_lock_timeout, options.LockTimeoutSeconds);
    for (const std::string& table : options.WriteTables) {
      tpb->insertString(st.get(), isc_tpb_lock_write, table.c_str());
      tpb->insertTag(st.get(), isc_tpb_protected);
    }
    transaction_ = fb::StartTransaction(st.get(), Attachment(), tpb.get());
  });
}

void Database::Commit() {
  if (!transaction_) throw DbError("No transaction is active");
  fb::Guard([&] {
    fb::StatusHolder st;
    transaction_->commit(st.get());
    transaction_.release();  // the commit has ended it
  });
}

void Database::Rollback() {
  if (!transaction_) throw DbError("No transaction is active");
  // Given up whether or not the rollback succeeds.
  fb::Ref<ITransaction> tra = std::move(transaction_);
  fb::Guard([&] {
    fb::StatusHolder st;
    tra->rollback(st.get());
    tra.release();  // the rollback has ended it
  });
}

void Database::Create(const std::string& path, const std::string& user, const std::string& password,
                      bool forcedWrites) {
  PrepareEmbeddedEngine();
  fb::Guard([&] {
    fb::StatusHolder st;
    Dpb dpb(st.get());
    Credentials(dpb, user, password);
    dpb.Int(isc_dpb_sql_dialect, 1);
    dpb.Str(isc_dpb_set_db_charset, "WIN1251");
    dpb.Str(isc_dpb_lc_ctype, "WIN1251");
    dpb.Int(isc_dpb_page_size, 8192);
    dpb.Int(isc_dpb_force_write, forcedWrites ? 1 : 0);
    const fb::Ref<IProvider> provider(fb::Master()->getDispatcher());
    Utf8ClientLocale fileNames;
    fb::Ref<IAttachment> att(
        provider->createDatabase(st.get(), path.c_str(), dpb.Length(), dpb.Buffer()));
    att->detach(st.get());
    att.release();  // the detach has ended it
  });
}

void Database::RollbackQuietly() noexcept {
  try {
    if (transaction_) Rollback();
  } catch (...) {
    // Rollback has given the transaction up.
  }
}

}  // namespace orgtree

#pragma once
#include <string>

#include "common/temp_dir.h"

namespace orgtree::testing {

// A private Firebird server on 127.0.0.1, started by scripts/fb-server in a
// temporary folder and stopped with the object. It has its own security
// database: SYSDBA with a password made up for it, and the test user below.
class LoopbackServer {
 public:
  static constexpr const char* kTestUser = "ORGTEST";
  static constexpr const char* kTestPassword = "Orgtest51";

  LoopbackServer();  // raises std::runtime_error when the server does not start
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  int Pid() const { return pid_; }
  const std::string& SysdbaPassword() const { return sysdbaPassword_; }
  // The connection string of a database file through this server:
  // "localhost/PORT:path".
  std::string ConnectionString(const std::string& path) const;

  // Stops the server, as an outage would, and starts it again on the same
  // port with the same users.
  void Stop();
  void Restart();

  // Adds a user to the server's security database; the name is letters,
  // digits and "_".
  void CreateUser(const std::string& name, const std::string& password);

  // Adds a user whose name and password may be Cyrillic (UTF-8 texts), the
  // way an administrator does it: CREATE USER over a UTF-8 connection as
  // SYSDBA. The name is kept exactly as given (quoted), and a login name's
  // Latin letters are folded to capitals, so Latin letters must be capitals.
  void CreateUtf8User(const std::string& name, const std::string& password);

 private:
  void RunScript(const char* command, const std::string& port = {});

  TempDir dir_;
  int port_ = 0;
  int pid_ = 0;
  std::string sysdbaPassword_;
};

}  // namespace orgtree::testing

#include "common/loopback_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/child_process.h"
#include "data/database.h"
#include "data/query.h"

namespace orgtree::testing {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

int NumberIn(const std::string& path) {
  std::string text = FirstLine(path);
  if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit))
    throw std::runtime_error("fb-server left no number in " + path);
  return std::stoi(text);
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string SingleQuotesDoubled(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += c;
  }
  return out;
}

}  // namespace

LoopbackServer::LoopbackServer() {
  RunScript("start");
  try {
    port_ = NumberIn(dir_.File("port"));
    pid_ = NumberIn(dir_.File("server.pid"));
    sysdbaPassword_ = FirstLine(dir_.File("sysdba.password"));
    CreateUser(kTestUser, kTestPassword);
  } catch (...) {
    RunScript("stop");
    throw;
  }
}

LoopbackServer::~LoopbackServer() {
  try {
    RunScript("stop");
  } catch (const std::exception&) {
    // A destructor must not throw; "scripts/fb-server stop DIR" ends a
    // server left behind.
  }
}

std::string LoopbackServer::ConnectionString(const std::string& path) const {
  return "localhost/" + std::to_string(port_) + ":" + path;
}

void LoopbackServer::CreateUser(const std::string& name, const std::string& password) {
  if (!IsPlainName(name)) throw std::invalid_argument("unsupported user name: " + name);
  // The client fixes its lock folder at its first use, so the embedded
  // engine's preparation must come first, also before a remote attach.
  PrepareEmbeddedEngine();
  Database db;
  db.Attach(ConnectionString(dir_.File("security.fdb")), "SYSDBA", sysdbaPassword_);
  Query q(db);
  // User management statements take no parameters: the name is checked
  // above, the password is a literal with its quotes doubled.
  q.SetSQL("CREATE USER " + name + " PASSWORD '" + SingleQuotesDoubled(password) + "'");
  q.ExecSQL();
}

void LoopbackServer::CreateUtf8User(const std::string& name, const std::string& password) {
  if (name.empty() || name.find_first_of("\"\n") != std::string::npos)
    throw std::invalid_argument("unsupported user name: " + name);
  const std::string script = dir_.File("create-user.sql");
  std::ofstream(script) << "CREATE USER \"" << name << "\" PASSWORD '"
                        << SingleQuotesDoubled(password) << "';\n";
  // SYSDBA's password reaches isql through its environment, never its
  // command line.
  ProcessResult r = RunProcess({"/usr/bin/isql-fb", "-q", "-bail", "-ch", "UTF8", "-i", script,
                                ConnectionString(dir_.File("security.fdb"))},
                               {{"ISC_USER", "SYSDBA"}, {"ISC_PASSWORD", sysdbaPassword_}});
  std::remove(script.c_str());
  if (r.ExitCode != 0) throw std::runtime_error("CREATE USER failed: " + r.Out + r.Err);
}

void LoopbackServer::Stop() { RunScript("stop"); }

void LoopbackServer::Restart() {
  RunScript("start", std::to_string(port_));
  pid_ = NumberIn(dir_.File("server.pid"));
}

void LoopbackServer::RunScript(const char* command, const std::string& port) {
  std::vector<std::string> args = {ORGTREE_SOURCE_DIR "/scripts/fb-server", command,
                                   dir_.Path().string()};
  if (!port.empty()) args.push_back(port);
  ProcessResult r = RunProcess(args);
  if (r.ExitCode != 0)
    throw std::runtime_error("fb-server " + std::string(command) + " failed: " + r.Err);
}

}  // namespace orgtree::testing

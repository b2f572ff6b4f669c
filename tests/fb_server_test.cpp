/*
 * Starts a Firebird server on the loopback address, attaches a Database to a fresh database file
 * through it and checks what the client then sees. ConnectThrough sets the connection parameters
 * and connects; the tests then ask the server itself, by SQL, who is attached and over which
 * protocol. The connection is declared after the server and the database file, so it is destroyed
 * before them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "common/fresh_database.h"
#include "common/loopback_server.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/query.h"

namespace orgtree::testing {
namespace {

bool PortAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// The protocol of this attachment as the server saw it: "TCPv4" through the
// network, null for an embedded attachment.
std::string RemoteProtocol(Database& db) {
  Query q(db);
  q.SetSQL(
      "select mon$remote_protocol from mon$attachments "
      "where mon$attachment_id = current_connection");
  q.Open();
  return q.Fields(0).AsString();
}

void ConnectThrough(const LoopbackServer& server, const FreshDatabase& fresh, Database& db,
                    const std::string& user, const std::string& password) {
  db.Params().Set("USER NAME", user);
  db.Params().Set("PASSWORD", password);
  // The path of the database goes into the server name, so this one parameter selects both the
  // server and the file.
  db.Params().Set("SERVER NAME", server.ConnectionString(fresh.PathName()));
  db.Params().Set("LANGDRIVER", "ancyrr");
  db.Connect();
}

TEST(LoopbackServer, ServesADatabaseOverTcp) {
  LoopbackServer server;
  FreshDatabase fresh;
  struct Case {
    std::string user, password;
  } cases[] = {{"SYSDBA", server.SysdbaPassword()},
               {LoopbackServer::kTestUser, LoopbackServer::kTestPassword}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Database db;
    ConnectThrough(server, fresh, db, c.user, c.password);
    EXPECT_EQ(RemoteProtocol(db), "TCPv4");
    Query q(db);
    q.SetSQL("select current_user from rdb$database");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), c.user);
  }
}

TEST(LoopbackServer, RefusesAWrongPasswordWithFirebirdsText) {
  LoopbackServer server;
  FreshDatabase fresh;
  for (const char* user : {"SYSDBA", LoopbackServer::kTestUser}) {
    SCOPED_TRACE(user);
    Database db;
    try {
      ConnectThrough(server, fresh, db, user, "wrong-password");
      FAIL() << "the server accepted a wrong password";
    } catch (const DbError& e) {
      EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"),
                std::string::npos)
          << e.what();
    }
    EXPECT_FALSE(db.Connected());
  }
}

TEST(LoopbackServer, CreatedUserCanConnect) {
  LoopbackServer server;
  FreshDatabase fresh;
  // The quote would end an SQL string literal early unless it is doubled, and a colon starts a
  // parameter name in this program's queries, so the password tries both.
  server.CreateUser("SECOND_USER", "it's:Secret");
  Database db;
  ConnectThrough(server, fresh, db, "SECOND_USER", "it's:Secret");
  EXPECT_TRUE(db.Connected());
}

TEST(LoopbackServer, StopEndsTheServer) {
  auto server = std::make_unique<LoopbackServer>();
  int port = server->Port(), pid = server->Pid();
  // Both must hold while the server runs; otherwise the checks after the reset would pass without
  // proving anything.
  ASSERT_TRUE(PortAccepts(port));
  ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid)));
  server.reset();
  EXPECT_FALSE(PortAccepts(port));
  // The process may linger as a zombie until its new parent collects it.
  std::string stat;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
    char buffer[512] = {};
    if (!std::fgets(buffer, sizeof buffer, f)) buffer[0] = '\0';
    std::fclose(f);
    stat = buffer;
  }
  // An empty text means that the process entry is gone. Otherwise the state letter follows the
  // name in parentheses, as in "123 (name) Z 1", where Z marks a zombie.
  EXPECT_TRUE(stat.empty() || stat.find(") Z") != std::string::npos) << stat;
}

}  // namespace
}  // namespace orgtree::testing

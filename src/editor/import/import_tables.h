#pragma once
// The rows an import looks up for every line — departments, sub-divisions
// and users by the comparison form of their names — read once at its start
// into indexes, and the statements that change them, run in the import's
// open transaction and followed by the indexes. A row's changes are kept in
// a journal until the row ends: a refused row rolls its statements back to
// its savepoint and the indexes with them.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/database.h"
#include "data/query.h"

namespace orgtree {

class ImportTables {
 public:
  struct Department {
    int Id = 0;
    std::string Text;
    bool Active = false;
  };
  // The columns of a user the import writes, as stored.
  struct User {
    int ResId = 0;
    std::string Text;
    bool Active = false;
    int Group = 0, Subd = 0;
    std::string Post, Telephone, Email, Mobile, Room;
  };

  // Reads the departments, the sub-divisions and the users whose names have
  // these ClearStr forms, in db's open transaction; raises DbError.
  ImportTables(Database& db, const std::vector<std::string>& userNames);
  ImportTables(const ImportTables&) = delete;
  ImportTables& operator=(const ImportTables&) = delete;

  // By the ClearStr form of a name: the first stored row with it (lowest
  // id), none when there is none (for a user, also one whose name was not
  // read).
  const Department* FindDepartment(const std::string& clear) const;
  const Department* DepartmentById(int id) const;
  int FindSubdivision(const std::string& clear) const;  // 0 for none
  const std::string* SubdivisionText(int id) const;
  const User* FindUser(const std::string& clear) const;
  const User* UserById(int id) const;
  std::unordered_set<int> UserIds() const;  // of the users read

  // The statements; each raises DbError with the database's reason.
  int AddDepartment(const std::string& name);  // its new DEST_ID
  void RenameDepartment(int id, const std::string& name);
  int AddSubdivision(const std::string& name);  // its new SD_ID
  // What a row writes of a user: the department always, each other column
  // when given (a text row gives no contacts; a cell that could not be read
  // gives nothing).
  struct UserWrite {
    int ResId = 0;
    int Group = 0;
    std::optional<int> Subd;
    std::optional<std::string> Post, Telephone, Email, Mobile, Room;
  };
  // The user as it stands once w is written.
  User Written(const UserWrite& w) const;
  void WriteUser(const UserWrite& w);

  // Deferred, WriteUser queues its statement and FlushUserWrites runs the
  // queue in blocks of many rows, one round trip each: a server's latency
  // per row would cost more than the import's own work. A refused block
  // raises DbError with the whole block undone; the caller, which cannot
  // tell the row, redoes the import undeferred.
  void DeferUserWrites(bool defer) { defer_ = defer; }
  bool UserWritesDeferred() const { return defer_; }
  void FlushUserWrites();

  // A row's scope: statements after BeginRow(savepoint) can be undone
  // together. With savepoint false the row runs at most one statement,
  // which the database undoes whole by itself.
  void BeginRow(bool savepoint);
  void KeepRow();
  // Raises DbError when the rollback itself fails (the connection is lost).
  void UndoRow();

 private:
  void Remember(std::function<void()> undo) { journal_.push_back(std::move(undo)); }
  void Index(const Department& d);
  void ReadUsers(Database& db, const std::vector<std::string>& names);
  void AddUser(const Query& q);

  Database& db_;
  Query addDept_, renameDept_, addSubd_, writeUser_, savepoint_, release_, rollback_;
  std::unordered_map<std::string, int> deptByName_, subdByName_, userByName_;
  std::unordered_map<int, Department> depts_;
  std::unordered_map<int, std::string> subds_;
  std::unordered_map<int, User> users_;
  void RunUserWrite(const UserWrite& w);
  Query& UserWriteBlock(std::size_t rows);

  std::vector<std::function<void()>> journal_;
  bool savepoint_taken_ = false;
  bool defer_ = false;
  std::vector<UserWrite> queued_;
  std::unordered_map<std::size_t, std::unique_ptr<Query>> blocks_;  // by rows
};

}  // namespace orgtree

#pragma once
// The editor without its window, for the command tests: a fresh schema
// database with a connected data module and manager, the editor's two lists
// over it, its options and log,
// and a hierarchy with helpers that build trees node by node.
// Header-only: only programs that link orgtree_editor include it.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/fresh_database.h"
#include "common/table_rows.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "editor/core/editor_context.h"
#include "editor/core/editor_lists.h"
#include "editor/core/tree_commands.h"
#include "hierarchy/hierarchy.h"

namespace orgtree::testing {

// The editor's lists on the tab "by name" (every active user), keeping what
// the commands log and tell and counting the reloads they ask for.
class TestEditorLists final : public IEditorLists, private ListsFeedback {
  EditorLists lists_;  // first: the references below point into it

 public:
  explicit TestEditorLists(Database& db)
      : lists_(db, *this, UsersShown::ByName),
        options(lists_.Options()),
        dest(lists_.DestTable()),
        users(lists_.Users()),
        written(lists_.Written()) {}

  EditorOptions& options;
  Query& dest;
  Query& users;
  WrittenChanges& written;
  std::vector<std::string> log;
  std::vector<std::string> statuses;
  int usersReopened = 0;
  int destReopened = 0;

  void Open() { lists_.Open(); }
  int CurrentDest() const { return dest.IsEmpty() ? 0 : dest.FieldByName("DEST_ID").AsInteger(); }

  const EditorOptions& Options() const override { return options; }
  Query& DestTable() override { return dest; }
  Query& Users() override { return users; }
  void ReopenUsers() override {
    ++usersReopened;
    lists_.ReopenUsers();
  }
  void ReopenDestTable(int destId) override {
    ++destReopened;
    lists_.ReopenDestTable(destId);
  }
  bool LocateDest(int destId) override { return lists_.LocateDest(destId); }
  void Log(const std::string& line) override { log.push_back(line); }
  void ProcessEvents() override {}
  void Status(const std::string& text) override { statuses.push_back(text); }
  WrittenChanges& Written() override { return written; }
};

class EditorSession {
 public:
  // How the data module reaches the fresh database; none: the embedded engine.
  using Connector = std::function<void(const FreshDatabase&, Database&)>;
  explicit EditorSession(const Connector& connect = {}) : lists_(dm_.db_data) {
    if (connect) {
      connect(fresh_, dm_.db_data);
    } else {
      fresh_.Connect(dm_.db_data);
    }
    dm_.DBMan = std::make_unique<tBDEMan>(dm_.db_data);
    dm_.WorkstationId = 7;
  }

  EditorParts Parts() { return {h_, lists_, dm_}; }
  Hierarchy& H() { return h_; }
  TestEditorLists& Lists() { return lists_; }
  TDM& Data() { return dm_; }
  Database& Db() { return dm_.db_data; }
  const FreshDatabase& Fresh() const { return fresh_; }

  // ---- database rows ----
  void Exec(const std::string& sql) { ExecSql(Db(), sql); }
  void AddDepartment(int id, const std::string& name, const char* state = "T") {
    InsertDepartment(Db(), id, name, state);
  }
  void AddUser(int id, const std::string& name, int group, const char* state = "T") {
    InsertUser(Db(), UserRow{id, name, group, state});
  }
  void AddNode(const IgtRecord& row) { InsertIgroupRow(Db(), row); }
  // Org(Sales(U1), Books(U2), Team) stored, U3 in no department: the small
  // organisation the window's keyboard and gesture tests work on.
  void AddSmallOrganisation() {
    AddDepartment(10, "Sales");
    AddDepartment(20, "Books");
    AddUser(1, "U1", 10);
    AddUser(2, "U2", 20);
    AddUser(3, "U3", 0);
    for (const IgtRecord& row :
         std::initializer_list<IgtRecord>{{1, "###", 0, 0, "G", "Org", 0},
                                          {2, "####", 0, 10, "G", "Sales", 1},
                                          {3, "#####", 1, 10, "R", "U1", 2},
                                          {4, "###&", 0, 20, "G", "Books", 1},
                                          {5, "###&#", 2, 20, "R", "U2", 2},
                                          {6, "###(", 0, 0, "V", "Team", 1}})
      AddNode(row);
  }
  // The first column of the first row of sql, as text ("" for none or null).
  std::string Scalar(const std::string& sql) { return testing::ScalarText(Db(), sql); }
  std::string UserState(int id) {
    return Scalar("select res_state from resolutors_nom where res_id = " + std::to_string(id));
  }
  int UserGroup(int id) {
    return std::stoi(
        Scalar("select res_group from resolutors_nom where res_id = " + std::to_string(id)));
  }
  std::string DestState(int id) {
    return Scalar("select dest_state from destination_nom where dest_id = " + std::to_string(id));
  }
  std::string DestText(int id) {
    return Scalar("select dest_txt from destination_nom where dest_id = " + std::to_string(id));
  }
  int Rows(const std::string& table) { return std::stoi(Scalar("select count(*) from " + table)); }

  // ---- tree ----
  // The root of a hierarchy, as loading makes it; selected.
  TreeNode* AddRoot(const std::string& caption) {
    TreeNode* root = h_.TV.AddChild(nullptr, caption);
    h_.TV.SetData(root, h_.Pool.FNodeCount);
    h_.TV.SetImageIndex(root, NodeImage::Root);
    h_.TV.SetSelectedIndex(root, NodeImage::RootSelected);
    h_.AllocNodeInfo();
    h_.TV.SetSelected(root);
    return root;
  }
  TreeNode* Dept(TreeNode* parent, int destId, const std::string& name) {
    return Add(parent, "G", name, name, 0, destId);
  }
  TreeNode* Group(TreeNode* parent, const std::string& name) {
    return Add(parent, "V", name, name, 0, 0);
  }
  TreeNode* User(TreeNode* parent, int resId, const std::string& name, int destId = 0,
                 const char* kind = "R") {
    return Add(parent, kind, name, "", resId, destId);
  }
  // A chain of virtual groups below parent; returns the deepest.
  TreeNode* Chain(TreeNode* parent, int length) {
    for (int i = 0; i < length; ++i) parent = Group(parent, "L" + std::to_string(i));
    return parent;
  }
  void Select(TreeNode* node) { h_.TV.SetSelected(node); }

  // The captions of the children of node, in order.
  static std::vector<std::string> Children(const TreeNode* node) {
    std::vector<std::string> out;
    for (int i = 0; i < node->Count(); ++i) out.push_back(node->Child(i)->Text());
    return out;
  }

 private:
  TreeNode* Add(TreeNode* parent, const char* kind, const std::string& caption,
                const std::string& destName, int resId, int destId) {
    TreeNode* keep = h_.TV.Selected();
    h_.TV.SetSelected(parent);
    TreeNode* node = h_.AddNode(*KindOfLetter(kind[0]), false, caption, destName, resId, destId);
    h_.TV.SetSelected(keep);
    return node;
  }

  FreshDatabase fresh_;
  TDM dm_;
  Hierarchy h_;
  TestEditorLists lists_;
};

// The tree below node as text: caption(children,...).
inline std::string Outline(const TreeNode* node) {
  std::string out = node->Text();
  if (node->HasChildren()) {
    out += "(";
    for (int i = 0; i < node->Count(); ++i) {
      if (i) out += ',';
      out += Outline(node->Child(i));
    }
    out += ")";
  }
  return out;
}

}  // namespace orgtree::testing

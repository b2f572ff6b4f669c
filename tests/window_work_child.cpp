// window_work_child DATABASE MODE [FILE]: the editor window on DATABASE (a
// file, or a server's connection string with the password in
// ORGTREE_PASSWORD), doing what an administrator does, answering every
// question Yes, for the tests that kill it part-way:
//   exit  moves the root's last department under its first one, then Изход
//         (the tree, its nesting table and the audit record)
//   read  "Четене от файл" of FILE
// Prints "working" just before the work and "done" after it; exit status 0
// when the window stored its work.
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_man.h"
#include "editor/ui/treeset.h"
#include "hierarchy/tree_node_kind.h"
#include "support/dialogs.h"
#include "ui_treeset.h"

using namespace orgtree;

namespace {

class YesDialogs final : public IDialogs {
 public:
  explicit YesDialogs(std::string file) : file_(std::move(file)) {}
  void ShowMessage(const std::string& text, Severity) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  bool Confirm(const std::string&, DefaultAnswer) override { return true; }
  std::size_t Choose(const std::string&, const std::vector<std::string>&, std::size_t answer,
                     std::size_t) override {
    return answer;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&,
                                      std::size_t) override {
    return std::nullopt;
  }
  std::string OpenFileName(const std::string&, const FileDialogOptions&) override { return file_; }
  std::vector<std::string> OpenFileNames(const std::string&, const std::string&, int,
                                         const std::string&) override {
    return {};
  }
  std::string SaveFileName(const std::string&, const FileDialogOptions&) override { return {}; }

 private:
  std::string file_;
};

void Connect(TDM& dm, const std::string& database) {
  const char* password = std::getenv("ORGTREE_PASSWORD");
  SetSessionParams(dm.db_data, "SYSDBA", password ? password : "", database);
  dm.db_data.Connect();
  dm.DBMan = std::make_unique<tBDEMan>(dm.db_data);
  db_dataAfterConnect(dm);
}

void MoveADepartment(Hierarchy& h) {
  TreeNode* root = h.TV.First();
  TreeNode* first = nullptr;
  TreeNode* last = nullptr;
  for (int i = 0; i < root->Count(); ++i) {
    TreeNode* child = root->Child(i);
    if (!IsDepartment(child)) continue;
    if (!first) first = child;
    last = child;
  }
  if (!first || first == last) std::exit(3);
  h.TV.MoveToLastChild(last, first);
  h.FModified = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[2];
  QApplication app(argc, argv);
  SetDialogs(std::make_unique<YesDialogs>(argc > 3 ? argv[3] : ""));
  TDM dm;
  Connect(dm, argv[1]);
  TtreeSet_f window(dm);
  if (mode == "exit") MoveADepartment(window.H());
  std::printf("working\n");
  std::fflush(stdout);
  if (mode == "exit") {
    window.ui().Exit_SB->click();
  } else {
    window.ui().sbReadtree->click();
  }
  std::printf("done\n");
  return mode == "read" || window.result() == QDialog::Accepted ? 0 : 1;
}

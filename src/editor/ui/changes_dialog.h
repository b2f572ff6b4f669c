#pragma once
// "Промени": the difference between the tree as loaded and the window's
// tree, grouped by kind of change with counts; each line selects its node.
// Besides, what the commands wrote to the database at once.
// Shown on request, and by the exit before a save that removes much.
#include <QDialog>
#include <functional>
#include <string>

#include "editor/core/tree_difference.h"
#include "editor/core/written_changes.h"

class QCheckBox;
class QTreeWidget;

namespace orgtree {

// Whether the exit shows the review before every save; kept in QSettings.
bool AlwaysReviewOnExit();
void SetAlwaysReviewOnExit(bool always);

class ChangesDialog final : public QDialog {
  Q_OBJECT

 public:
  enum class Mode {
    Review,      // one button: close
    BeforeSave,  // "Запиши" or "Продължи редактирането" (the default)
  };
  // The shapes and the difference must outlive the dialog. warning
  // (Windows-1251) opens the dialog when not empty.
  ChangesDialog(const TreeShape& before, const TreeShape& after, const TreeDifference& difference,
                Mode mode, const std::string& warning, QWidget* parent = nullptr);

  // Told the index, in the window's pre-order, of the node a line names
  // (NodeAfter).
  std::function<void(int afterIndex)> SelectNode;

  // Adds the writes the commands made to the database at once, as their own
  // group after the tree's, a line per kind with its count; none when empty.
  void ShowWritten(const WrittenChanges& written);

  QTreeWidget* Lines() const { return lines_; }
  QCheckBox* AlwaysReview() const { return always_; }

 private:
  void Fill();
  void Selected();

  const TreeShape& before_;
  const TreeShape& after_;
  const TreeDifference& difference_;
  QTreeWidget* lines_ = nullptr;
  QCheckBox* always_ = nullptr;
};

}  // namespace orgtree

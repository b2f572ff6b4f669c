#pragma once
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "support/dialogs.h"

namespace orgtree {

// The module's dialogs as Qt message boxes, input dialogs and file dialogs,
// modal over the parent window when one is set.
class QtDialogs final : public IDialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  // The window the dialogs stay above; null for none. Watched, so a window
  // that is destroyed stops being the parent.
  void SetParent(QWidget* parent) { parent_ = parent; }
  QWidget* Parent() const { return parent_; }
  // Applied to each dialog shown while there is no parent window, before it
  // shows: the module keeps such dialogs above the host's window.
  void SetWindowBinding(std::function<void(QWidget&)> bind) { bind_ = std::move(bind); }

  using IDialogs::Confirm;
  using IDialogs::ShowMessage;
  void ShowMessage(const std::string& text, Severity severity) override;
  bool Confirm(const std::string& text, DefaultAnswer defaultAnswer) override;
  std::size_t Choose(const std::string& text, const std::vector<std::string>& answers,
                     std::size_t defaultAnswer, std::size_t escapeAnswer) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& defaultText,
                                      std::size_t maxBytes) override;
  std::string OpenFileName(const std::string& title, const FileDialogOptions& options) override;
  std::vector<std::string> OpenFileNames(const std::string& title, const std::string& filter,
                                         int filterIndex, const std::string& folder) override;
  std::string SaveFileName(const std::string& title, const FileDialogOptions& options) override;

 private:
  void Bind(QWidget& dialog) const {
    if (!parent_ && bind_) bind_(dialog);
  }

  QPointer<QWidget> parent_;
  std::function<void(QWidget&)> bind_;
};

// text as a message box shows it: every line break a line feed.
QString MessageText(const std::string& text);

// "Text Files|*.txt|All|*.*" as Qt name filters: "Text Files (*.txt)", "All (*.*)".
QStringList QtNameFilters(const std::string& filter);

}  // namespace orgtree

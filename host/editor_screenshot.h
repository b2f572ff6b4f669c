#pragma once
#include <memory>
#include <string>

class QApplication;
class QTimer;

namespace orgtree::host {

// The host's screenshot mode: while it lives, the editor that SetNewUser
// opens is rendered to a PNG and closed instead of waiting for the user. The
// host makes the application object itself (on the offscreen platform), so
// the module uses it and knows nothing of the screenshot.
class EditorScreenshot {
 public:
  explicit EditorScreenshot(std::string pngPath);
  ~EditorScreenshot();
  EditorScreenshot(const EditorScreenshot&) = delete;
  EditorScreenshot& operator=(const EditorScreenshot&) = delete;

  // Whether the editor appeared and its picture was written.
  bool Saved() const { return saved_; }

 private:
  void TakeWhenShown();

  std::string path_;
  bool saved_ = false;
  int argc_ = 1;
  std::string name_ = "orgtree";
  char* argv_[2] = {name_.data(), nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace orgtree::host

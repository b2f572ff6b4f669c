#pragma once
#include <memory>
#include <string>

class QTimer;

namespace orgtree::host {

// The host's screenshot mode: while it lives, the editor that SetNewUser
// opens is rendered to a PNG and closed instead of waiting for the user. The
// host makes the application object itself, on the platform OffscreenPlatform
// chose, before this; the module uses it and knows nothing of the screenshot.
class EditorScreenshot {
 public:
  explicit EditorScreenshot(std::string pngPath);
  ~EditorScreenshot();
  EditorScreenshot(const EditorScreenshot&) = delete;
  EditorScreenshot& operator=(const EditorScreenshot&) = delete;

  // Whether the editor appeared and its picture was written.
  bool Saved() const { return saved_; }

  // Chooses the offscreen platform for the application the host makes next
  // (QT_QPA_PLATFORM); a -platform on the command line still goes first.
  static void OffscreenPlatform();

 private:
  void TakeWhenShown();

  std::string path_;
  bool saved_ = false;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace orgtree::host

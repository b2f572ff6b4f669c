#pragma once
// The editor's entry: SetNewUser opens the hierarchy editor modally on the
// session's data module and returns when the window closes.
#include <functional>
#include <string>

namespace orgtree {

class TtreeSet_f;

// Ways for the host and for tests to take part in SetNewUser.
struct EditorHooks {
  // Runs with the positioned window right before its modal loop starts; an
  // error it raises leaves SetNewUser after the window has been freed.
  std::function<void(TtreeSet_f&)> BeforeExec;
};
// Installs hooks for the next SetNewUser calls and returns the previous ones.
EditorHooks SetEditorHooks(EditorHooks hooks);

// The module's editor window while SetNewUser runs; none otherwise.
TtreeSet_f* EditorWindow();

// Creates TtreeSet_f without an owner on the data module DM, positions it on
// the user userId (a RES_ID), shows it modally and frees it when it closes.
// The window is freed in every case; an error then passes on to the caller.
// Raises Error outside a session (no DM or no manager).
void SetNewUser(int userId);

// Builds and positions the window as SetNewUser does, with the root and its
// first branch opened, shows it without a modal loop, and writes its
// picture to pngPath. False when the picture could not be written; errors of
// building the window leave as from SetNewUser. The window is freed.
bool RenderEditorScreenshot(int userId, const std::string& pngPath);

}  // namespace orgtree

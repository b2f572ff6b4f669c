#pragma once
// Where the window's file dialogs start: the folder last used for that kind
// of file (kept with QSettings), else the documents folder when it exists,
// else the home folder. Paths are absolute, spelt as the system spells them.
#include <string>

namespace orgtree {

enum class FileKind { Hierarchy, Import };

// The documents folder when it exists, else the home folder.
std::string DefaultFolder();
// The folder last used for kind when it still exists, else DefaultFolder().
std::string StartFolder(FileKind kind);
// Keeps the folder of file, a file just chosen, for the next dialog of kind.
void RememberFolder(FileKind kind, const std::string& file);

}  // namespace orgtree

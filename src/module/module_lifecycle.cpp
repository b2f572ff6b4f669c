// Start-up of the module: what its load does. Unloading releases the function
// lists and the login record's lists through their own destructors.
#include "support/func_list.h"
#include "support/i18n.h"
#include "support/widgets/hint_popups.h"

namespace orgtree {
namespace {

struct ModuleStart {
  ModuleStart() {
    // The login record is zero-filled by its own definition.
    CreateFuncLists();
    InitCatalogue();
    // After the catalogue, which translates the mark menu; needs a
    // QApplication, else they are made at the first InitDLL.
    CreatePopups();
  }
  ~ModuleStart() { FreePopups(); }
};

const ModuleStart start;

}  // namespace
}  // namespace orgtree

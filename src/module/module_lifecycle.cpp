// Start-up and shut-down of the module: what its load and unload do.
#include "module/login_bridge.h"
#include "support/func_list.h"
#include "support/i18n.h"

namespace orgtree {
namespace {

struct ModuleLifetime {
  ModuleLifetime() {
    // The login record is zero-filled by its own definition.
    CreateFuncLists();
    InitCatalogue();
  }
  ~ModuleLifetime() {
    FreeFuncLists();
    ReleaseLoginRecord();
  }
};

ModuleLifetime lifetime;

}  // namespace
}  // namespace orgtree

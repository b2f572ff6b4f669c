#include "support/func_list.h"

namespace orgtree {

std::unique_ptr<TFuncList> FuncList1, FuncList2, FuncList3;

TFuncList::TFuncList() : FNames(std::make_unique<std::vector<std::string>>()) {}

// The members free the callbacks and the list of names.
TFuncList::~TFuncList() = default;

void CreateFuncLists() {
  FuncList1 = std::make_unique<TFuncList>();
  FuncList2 = std::make_unique<TFuncList>();
  FuncList3 = std::make_unique<TFuncList>();
}

void FreeFuncLists() {
  FuncList1.reset();
  FuncList2.reset();
  FuncList3.reset();
}

}  // namespace orgtree

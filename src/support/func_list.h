#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orgtree {

// Pairs names with callbacks that take one object and return an integer.
class TFuncList {
 public:
  using TObjFunction = std::function<int(void*)>;
  TFuncList();
  ~TFuncList();

  std::vector<TObjFunction> FFunctions;
  std::unique_ptr<std::vector<std::string>> FNames;
};

// The module's three lists, made at load and freed at unload; no operation
// fills them.
extern std::unique_ptr<TFuncList> FuncList1, FuncList2, FuncList3;
void CreateFuncLists();
void FreeFuncLists();

}  // namespace orgtree

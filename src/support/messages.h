#pragma once
#include <string>

namespace orgtree {

// The message table: fixed texts shown as they stand (not translated), in
// Windows-1251.
extern const std::string SFound;
extern const std::string SNotFound;
extern const std::string SGroupName;
extern const std::string SDepartmentName;
extern const std::string SDepartment;
extern const std::string SNoMoreNodes;
extern const std::string SNoMoreSubnodes;
extern const std::string SInactiveUsers;
extern const std::string SError;

}  // namespace orgtree

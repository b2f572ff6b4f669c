#include "editor/node_info.h"

#include <algorithm>

namespace orgtree {

// At least one slot, so that NextSlot is always valid.
NodePool::NodePool(int slots) : FNodeInfo(std::max(slots, 1)) {}

void NodePool::AllocNodeInfo() {
  ++FNodeCount;
  if (FNodeCount >= Length()) FNodeInfo.resize(FNodeCount + kPoolGrowth);
}

void ClearNodeInfo(TRSLNIArr& pool) { std::fill(pool.begin(), pool.end(), TNodeInfo{}); }

}  // namespace orgtree

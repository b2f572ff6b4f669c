#include "hierarchy/node_info.h"

#include <algorithm>

namespace orgtree {

// At least one slot, so that NextSlot is always valid.
NodePool::NodePool(int slots) : FNodeInfo(std::max(slots, 1)) {}

void NodePool::AllocNodeInfo() {
  ++FNodeCount;
  if (FNodeCount < Length()) return;
  // Room grows by a quarter, not the vector's doubling: a 100,000-node tree
  // would otherwise hold almost as many slots again unused.
  const std::size_t wanted = static_cast<std::size_t>(FNodeCount) + kPoolGrowth;
  if (FNodeInfo.capacity() < wanted) FNodeInfo.reserve(wanted + FNodeCount / 4);
  FNodeInfo.resize(wanted);
}

void NodePool::Reserve(int slots) {
  if (slots > 0) FNodeInfo.reserve(static_cast<std::size_t>(slots));
}

void ClearNodeInfo(TRSLNIArr& pool) { std::fill(pool.begin(), pool.end(), TNodeInfo{}); }

}  // namespace orgtree

/*
 * Hands out fixed-size nodes from a block pool, with the limit on live nodes kept apart from the
 * limit on blocks. The constructor turns the two counts into a block size and a block limit and
 * reserves the first block.
 */
#include "game/radar/contact_node_pool.h"

#include <algorithm>

namespace {

uint32_t BlockNodes(uint32_t firstNodes) { return std::max<uint32_t>(firstNodes, 1); }

uint32_t MaxBlocks(uint32_t firstNodes, uint32_t maxNodes) {
  const uint32_t block = BlockNodes(firstNodes);
  const uint32_t limit = std::max(maxNodes, block);
  // Rounds up so the blocks can reach the node limit: 1000 and 2500 give (2500 + 999) / 1000 = 3
  // blocks.
  return (limit + block - 1) / block;
}

}  // namespace

ContactNodePool::Blocks::Blocks(uint32_t nodesPerBlock, uint32_t maxBlocks)
    : FixedPool(&source_, kNodeBytes, FixedPool::MemoryFor(kNodeBytes, nodesPerBlock), maxBlocks) {
  // One chunk a block, so a block holds all its nodes.
  SetBlockAlignment(FixedPool::BlockAlignment(kNodeBytes, BlockBytes() / ElementSize()));
}

// Clears while source_ still exists, since members are destroyed before the base class.
ContactNodePool::Blocks::~Blocks() { FixedPool::Clear(); }

ContactNodePool::ContactNodePool(uint32_t firstNodes, uint32_t maxNodes)
    : maxNodes_(std::max(maxNodes, BlockNodes(firstNodes))),
      pool_(BlockNodes(firstNodes), MaxBlocks(firstNodes, maxNodes)) {
  pool_.Reserve(BlockNodes(firstNodes));
}

ContactNodePool::~ContactNodePool() = default;

void* ContactNodePool::Take(size_t bytes) {
  if (bytes > kNodeBytes || pool_.LiveCount() >= maxNodes_) return nullptr;
  return pool_.Alloc();
}

void ContactNodePool::Give(void* node) {
  if (node != nullptr) pool_.FreeAndRelease(node);
}

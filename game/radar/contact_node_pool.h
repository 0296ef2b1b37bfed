// ContactNodePool: the node pool a ship's contact list shares among its
// four maps. It starts with room for firstNodes contacts (reserved at
// construction) and grows by blocks of the same size up to maxNodes; past
// that Take answers null, so the contact is not listed. Blocks that empty
// again go back by the fixed pool's release rule (never the first).
//
// Game thread (the contact list's passes); not for the sensors' ping jobs,
// whose buffers take heap nodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/interfaces/sensor_contacts.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_pool.h"

class ContactNodePool final : public IContactNodePool {
 public:
  static constexpr uint32_t kFirstNodes = 1024;
  static constexpr uint32_t kMaxNodes = 4096;
  // Nodes are placed at multiples of their stored size after the block
  // header, so the size is kept a multiple of 16 for their alignment.
  static constexpr uint32_t kNodeBytes = static_cast<uint32_t>((sizeof(RadarContactMap::Node) + 15) & ~size_t{15});

  // firstNodes 0 counts as 1; maxNodes below firstNodes counts as
  // firstNodes; the last block may hold more than maxNodes would need, the
  // limit still holds.
  explicit ContactNodePool(uint32_t firstNodes = kFirstNodes, uint32_t maxNodes = kMaxNodes);
  ~ContactNodePool();
  ContactNodePool(const ContactNodePool&) = delete;
  ContactNodePool& operator=(const ContactNodePool&) = delete;

  // Null for a request larger than a node or when maxNodes are in use.
  void* Take(size_t bytes) override;
  void Give(void* node) override;

  uint32_t InUse() const { return pool_.LiveCount(); }
  // The nodes the pool's blocks hold now.
  uint32_t Capacity() const { return pool_.TotalCapacity(); }
  uint32_t MaxNodes() const { return maxNodes_; }

 private:
  class Blocks final : public FixedPool {
   public:
    Blocks(uint32_t nodesPerBlock, uint32_t maxBlocks);
    ~Blocks() override;

   private:
    oAllocator source_;
  };

  uint32_t maxNodes_;
  Blocks pool_;
};

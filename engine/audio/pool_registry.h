// omWisePoolRegistry: the program's numbering of the sound engine kit's
// memory pools, from which banks take their memory. A map ordered by index
// from index to {kit pool id, block size}, the kit pool ids of pools made
// for one bank (dedicated pools), and the limit of pools (16, or the
// settings' maximum pool count), all under one lock: the bank loader
// thread, the resource threads and the audio service call it at once.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/audio/bank_record.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

// One kit memory pool: kind 1 (engine allocator) or 2 (virtual memory); any
// other kind is refused.
struct omWisePoolSpec {
  uint32_t kind = 1;
  uint32_t fixedSizeBlocks = 0;
  uint32_t blockSize = 0;
  uint32_t poolSize = 0;
  uint32_t alignment = 16;
  uint32_t index = 0;
  oStringA name;
};

class omWisePoolRegistry {
 public:
  static constexpr int32_t kDedicated = -1;

  omWisePoolRegistry() = default;
  // Destroys every pool it knows.
  virtual ~omWisePoolRegistry();
  omWisePoolRegistry(const omWisePoolRegistry&) = delete;
  omWisePoolRegistry& operator=(const omWisePoolRegistry&) = delete;

  virtual bool CanAllocate(omWiseBankRecord* record, int32_t index, uint32_t size);
  virtual bool Allocate(omWiseBankRecord* record, int32_t index, uint32_t size);
  virtual bool Free(omWiseBankRecord* record);
  // The kit pool id at an index, or -1.
  virtual int32_t GetPoolId(int32_t index);
  // The index of a kit pool id, or -1.
  virtual int32_t IndexOfPool(int32_t poolId);

  bool CreatePool(const omWisePoolSpec& spec, void* memory);
  bool DestroyPool(int32_t index);
  void SetLimit(uint32_t limit);
  uint32_t Limit();
  size_t PoolCount();
  std::vector<int32_t> DedicatedPools();

 private:
  struct Entry {
    int32_t poolId = -1;
    uint32_t blockSize = 0;
  };
  bool CreateLocked(const omWisePoolSpec& spec, void* memory);
  bool AllocateFrom(omWiseBankRecord* record, int32_t poolId, uint32_t size);
  int32_t CreateDedicatedLocked(uint32_t size);
  void RemoveDedicatedLocked(int32_t poolId);

  std::map<int32_t, Entry> entries_;
  std::vector<int32_t> dedicated_;
  uint32_t limit_ = 16;
  oCriticalSection lock_;
};

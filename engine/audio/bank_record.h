// omWiseBankRecord: the counted record of one registered sound bank, shared
// by the bank loader, the pool registry (its flags, kit pool id and memory
// address) and the file resolver. Fields change under the loader's record
// list lock or on the loader thread; the pool registry reads and writes its
// three fields under its own lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "src/core/platform/thread.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

// Bank flags of the info block and the record.
enum : uint32_t {
  kBankLoadByName = 1u << 0,   // load from the bank's auxiliary file by name
  kBankPrepareOnly = 1u << 1,  // the kit's prepare call instead of a load
  kBankNotResolved = 1u << 8,  // kept out of file resolution
  kBankFinalised = 1u << 9,    // private: the load has been queued once
};

// Bank states.
enum : int32_t {
  kBankNoMemory = 0,
  kBankMemoryBound = 1,
  kBankUnloading = 2,
  kBankLoading = 3,
  kBankLoaded = 4,
  kBankLoadFailed = 5,
};

struct omWiseBankRecord {
  std::atomic<int32_t> refCount{1};
  omWiseBankRecord* next = nullptr;
  omWiseBankRecord* prev = nullptr;
  // 0 until the first load request of the bank has finished, then 1 (whatever
  // the result): the word a resource load waits on.
  std::atomic<uint32_t> loaded{0};
  omWiseBankRecord* otherNext = nullptr;
  omWiseBankRecord* otherPrev = nullptr;
  std::atomic<int32_t> state{kBankNoMemory};
  uint32_t flags = 0;
  oStringA bankFilePath;
  oStringA mediaFilePath;
  oSymbol name;
  uint32_t bankId = 0;
  int32_t poolId = -1;
  void* memory = nullptr;
  oEvent event{true};

  // By-name records take no memory of their own (bit 0 or bit 8).
  bool IsByName() const { return (flags & (kBankLoadByName | kBankNotResolved)) != 0; }
  bool IsPrepareOnly() const { return (flags & kBankPrepareOnly) != 0; }
  void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

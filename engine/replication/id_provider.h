// IDProvider: hands out replicated ObjectIds from blocks of 4096 and keeps
// the counter of local-only ids. Blocks come from a local block source
// (offline play: LocalIdBlockSource); the machine that grants blocks over
// the network is attached later. Game thread only.
//
// Callers test CanAllocate before AllocateId; AllocateId with nothing left
// answers 0.
#pragma once

#include <cstdint>

#include "engine/replication/object_id.h"

// Grants id blocks without a provider machine.
class IIdBlockSource {
 public:
  virtual ~IIdBlockSource() = default;
  // The base of a new block of 4096 ids.
  virtual uint64_t GrantBlock() = 0;
  virtual bool IsUnavailable() const = 0;
};

// Blocks of 4096 ids from high word 2 upwards.
class LocalIdBlockSource final : public IIdBlockSource {
 public:
  static constexpr uint64_t kFirstBase = static_cast<uint64_t>(2) << 32;
  uint64_t GrantBlock() override;
  bool IsUnavailable() const override { return next_ == 0; }

 private:
  uint64_t next_ = kFirstBase;
};

class IDProvider {
 public:
  static constexpr uint64_t kBlockSize = 4096;

  LocalObjectIdCounter& LocalCounter() { return localCounter_; }
  ObjectId NextLocalId() { return localCounter_.Next(); }

  // The source is the caller's and must outlive its use (null detaches). A
  // block is reserved at once when none is at hand.
  void SetBlockSource(IIdBlockSource* source) {
    source_ = source;
    Update();
  }
  bool CanAllocate() const { return index_ < kBlockSize || reservedBase_ != 0; }
  ObjectId AllocateId();
  void RequestBlock();
  void Update();

  uint64_t FirstBlockBase() const { return firstBlockBase_; }
  uint64_t CurrentBase() const { return currentBase_; }
  uint64_t ReservedBase() const { return reservedBase_; }
  uint64_t IndexInBlock() const { return index_; }

 private:
  LocalObjectIdCounter localCounter_;
  uint64_t firstBlockBase_ = 0;
  uint64_t currentBase_ = 0;
  uint64_t index_ = kBlockSize;
  uint64_t reservedBase_ = 0;
  IIdBlockSource* source_ = nullptr;
};

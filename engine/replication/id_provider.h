// IDProvider: hands out replicated ObjectIds from blocks of 4096 and keeps
// the counter of local-only ids. Blocks come from a local block source
// (offline play: LocalIdBlockSource) or from the provider machine, asked
// with "ID Allocation Request" (kind 8) and answering "ID Allocated" (kind
// 9); one block is normally held in reserve. The base of the first block
// ever granted is the local machine's machine value (authority scores).
//
// A provider machine takes over from the local block source: the local
// blocks are the same on every machine, so the ids left in them and the
// machine value they gave are dropped, and the provider is asked for a
// block at once (that request is also what opens the link to it). A
// provider set back to none returns to the local source.
//
// A machine that grants blocks attaches an IIdBlockGranter: it answers the
// requests of other machines. "ID Allocated" is taken only from the
// provider machine (another sender's block would give colliding ids; it is
// logged once and dropped).
//
// Game thread only. Callers test CanAllocate before AllocateId; AllocateId
// with nothing left answers 0 and logs once.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/object_id.h"

class oNetObjectContext;
namespace oNet2 {
class Transport;
}

// Grants id blocks without a provider machine.
class IIdBlockSource {
 public:
  virtual ~IIdBlockSource() = default;
  // The base of a new block of 4096 ids.
  virtual uint64_t GrantBlock() = 0;
  virtual bool IsUnavailable() const = 0;
};

// Blocks of 4096 ids from high word 2 upwards (or from a chosen base).
class LocalIdBlockSource final : public IIdBlockSource {
 public:
  static constexpr uint64_t kFirstBase = static_cast<uint64_t>(2) << 32;
  LocalIdBlockSource() = default;
  explicit LocalIdBlockSource(uint64_t firstBase) : next_(firstBase) {}
  uint64_t GrantBlock() override;
  bool IsUnavailable() const override { return next_ == 0; }

 private:
  uint64_t next_ = kFirstBase;
};

// Answers "ID Allocation Request" of other machines: the base of a block
// for the requester (0: none to give).
class IIdBlockGranter {
 public:
  virtual uint64_t GrantBlockTo(const oNet2::MachineHandle& requester) = 0;

 protected:
  ~IIdBlockGranter() = default;
};

// Told when a block request failed and the provider machine is gone.
class IIdProviderFailureListener {
 public:
  virtual void IdProviderFailed() = 0;

 protected:
  ~IIdProviderFailureListener() = default;
};

class IDProvider {
 public:
  static constexpr uint64_t kBlockSize = 4096;
  static constexpr uint32_t kRequestKind = 8;
  static constexpr uint32_t kAllocatedKind = 9;

  IDProvider();
  ~IDProvider();
  IDProvider(const IDProvider&) = delete;
  IDProvider& operator=(const IDProvider&) = delete;

  LocalObjectIdCounter& LocalCounter() { return localCounter_; }
  ObjectId NextLocalId() { return localCounter_.Next(); }

  // The source is the caller's and must outlive its use (null detaches). A
  // block is reserved at once when none is at hand and no provider machine
  // is set.
  void SetBlockSource(IIdBlockSource* source) {
    source_ = source;
    Update();
  }
  bool CanAllocate() const { return index_ < kBlockSize || reservedBase_ != 0; }
  ObjectId AllocateId();
  void RequestBlock();
  void Update();

  // The letter kinds 8 and 9 on a transport (context attach / detach).
  void AttachTransport(oNetObjectContext& context, oNet2::Transport& transport);
  void DetachTransport();
  // Nothing when the machine already is the provider; a request goes out
  // when no block is at hand (always when the machine takes over from the
  // local block source).
  void SetProviderMachine(const oNet2::MachineHandle& machine);
  oNet2::MachineHandle GetProviderMachine() const { return provider_; }
  void SetGranter(IIdBlockGranter* granter) { granter_ = granter; }
  IIdBlockGranter* Granter() const { return granter_; }
  void SetFailureListener(IIdProviderFailureListener* listener) { failureListener_ = listener; }
  IIdProviderFailureListener* FailureListener() const { return failureListener_; }
  // "ID Allocated" from a machine.
  void ReceiveBlock(const oNet2::MachineHandle& sender, uint64_t base);
  // Sends "ID Allocated" with the base to a machine.
  void SendBlock(const oNet2::MachineHandle& machine, uint64_t base);
  bool HasPendingRequest() const { return static_cast<bool>(pending_); }
  // True while blocks come from the local block source.
  bool UsesLocalBlocks() const { return source_ != nullptr && !provider_; }

  uint64_t FirstBlockBase() const { return firstBlockBase_; }
  uint64_t CurrentBase() const { return currentBase_; }
  uint64_t ReservedBase() const { return reservedBase_; }
  uint64_t IndexInBlock() const { return index_; }

 private:
  class RequestKind;
  class AllocatedKind;

  LocalObjectIdCounter localCounter_;
  uint64_t firstBlockBase_ = 0;
  uint64_t currentBase_ = 0;
  uint64_t index_ = kBlockSize;
  uint64_t reservedBase_ = 0;
  oNet2::MachineHandle provider_;
  std::unique_ptr<RequestKind> requestKind_;
  std::unique_ptr<AllocatedKind> allocatedKind_;
  oNet2::LetterRequestHandle pending_;
  IIdBlockSource* source_ = nullptr;
  IIdBlockGranter* granter_ = nullptr;
  IIdProviderFailureListener* failureListener_ = nullptr;
  bool reportedEmpty_ = false;
  bool reportedStray_ = false;
};

/*
 * Ids are counted off a current block, and a reserve block takes its place when it runs out.
 * Taking the reserve triggers RequestBlock, which refills it on the spot from a local source or
 * sends a letter to the provider machine. The answer comes back later through AllocatedKind into
 * ReceiveBlock, while Update follows the fate of the letter itself. In the other direction,
 * RequestKind passes a remote request to the granter and replies through SendBlock.
 */
#include "engine/replication/id_provider.h"

#include <cinttypes>

#include "engine/net/transport.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"

// From the default start the bases are 0x200000000, then 0x200001000. After the topmost block the
// unsigned sum wraps to 0, which IsUnavailable reports as exhausted.
uint64_t LocalIdBlockSource::GrantBlock() {
  const uint64_t base = next_;
  next_ += IDProvider::kBlockSize;
  return base;
}

// "ID Allocation Request": empty; answered by the attached granter.
class IDProvider::RequestKind final : public ReplicationLetterType {
 public:
  RequestKind(oNetObjectContext& context, oNet2::Transport& transport, IDProvider& owner)
      : ReplicationLetterType(context, transport, kRequestKind, oNet2::Certain, "ID Allocation Request", 1.0f, 1.0f, 2),
        owner_(owner) {}
  oStringA DescribeBody(ReplicationReader&) override { return name_; }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    // A repeated letter is ignored so that one request does not use up two blocks.
    if (repeat || reader.HasError() || owner_.granter_ == nullptr) return;
    const oNet2::MachineHandle sender = reader.SenderHandle();
    const uint64_t base = owner_.granter_->GrantBlockTo(sender);
    if (base != 0) owner_.SendBlock(sender, base);
  }

 private:
  IDProvider& owner_;
};

// "ID Allocated": the raw 64-bit first id of a granted block.
class IDProvider::AllocatedKind final : public ReplicationLetterType {
 public:
  AllocatedKind(oNetObjectContext& context, oNet2::Transport& transport, IDProvider& owner)
      : ReplicationLetterType(context, transport, kAllocatedKind, oNet2::Certain, "ID Allocated", 1.0f, 1.0f, 2),
        owner_(owner) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    reader.SetPendingWidth(64).ReadUInt64();
    return name_;
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    // The body is read before the repeat test so that it is consumed either way; the error test
    // must follow the read, since a truncated letter shows up only there.
    const uint64_t base = reader.SetPendingWidth(64).ReadUInt64();
    if (repeat || reader.HasError()) return;
    owner_.ReceiveBlock(reader.SenderHandle(), base);
  }

 private:
  IDProvider& owner_;
};

IDProvider::IDProvider() = default;
IDProvider::~IDProvider() = default;

// Needed before a provider is set: RequestBlock sends nothing while requestKind_ is null.
void IDProvider::AttachTransport(oNetObjectContext& context, oNet2::Transport& transport) {
  requestKind_ = std::make_unique<RequestKind>(context, transport, *this);
  allocatedKind_ = std::make_unique<AllocatedKind>(context, transport, *this);
}

void IDProvider::DetachTransport() {
  pending_.Reset();
  provider_.Release();
  requestKind_.reset();
  allocatedKind_.reset();
}

// A block yields its base up to base + 4095. The call that finds index_ at 4096 moves to the
// reserve and returns that block's base itself.
ObjectId IDProvider::AllocateId() {
  if (index_ >= kBlockSize) {
    if (reservedBase_ == 0) {
      if (!reportedEmpty_) {
        reportedEmpty_ = true;
        ObjectLogWrite(0, "IDProvider: no id block is left; no id handed out");
      }
      return 0;
    }
    currentBase_ = reservedBase_;
    index_ = 0;
    // Must be cleared before RequestBlock, which with a local source stores the next block here at
    // once.
    reservedBase_ = 0;
    RequestBlock();
  }
  return currentBase_ + index_++;
}

// Call this only with an empty reserve, as the local path overwrites reservedBase_. Towards a
// provider, one request at a time is in flight.
void IDProvider::RequestBlock() {
  if (UsesLocalBlocks()) {
    if (source_->IsUnavailable()) return;
    reservedBase_ = source_->GrantBlock();
    if (firstBlockBase_ == 0) firstBlockBase_ = reservedBase_;
    return;
  }
  if (!provider_ || requestKind_ == nullptr || pending_) return;
  ObjectLetterWriter writer(*requestKind_, provider_);
  pending_ = writer.Send(1.0f, 1.0f, 2);
}

void IDProvider::Update() {
  if (UsesLocalBlocks()) {
    if (index_ >= kBlockSize && reservedBase_ == 0) RequestBlock();
    return;
  }
  if (!pending_) return;
  const uint32_t state = pending_.GetState();
  if (state == oNet2::kLetterDone) {
    pending_.Reset();
  } else if (state == oNet2::kLetterFailed || state == oNet2::kLetterCancelled) {
    ObjectLogWrite(0, "FailedToConnect: in IDProvider");
    if (!provider_.IsConnected()) {
      // Cleared before the listener runs, so a new request made from there is not held back by the
      // dead one.
      pending_.Reset();
      if (failureListener_ != nullptr) failureListener_->IdProviderFailed();
    }
  }
}

void IDProvider::SetProviderMachine(const oNet2::MachineHandle& machine) {
  if (machine == provider_) return;
  // Has to be read before provider_ changes, because UsesLocalBlocks depends on it.
  const bool wasLocal = UsesLocalBlocks();
  provider_ = machine;
  pending_.Reset();
  if (wasLocal && provider_) {
    // Every machine's local source hands out the same blocks: online they
    // would collide, so the provider's blocks replace them.
    index_ = kBlockSize;
    reservedBase_ = 0;
    firstBlockBase_ = 0;
  }
  // Going from one provider to another with ids still at hand sends nothing; the next request
  // waits until AllocateId takes the reserve.
  if (index_ >= kBlockSize && reservedBase_ == 0) RequestBlock();
}

void IDProvider::ReceiveBlock(const oNet2::MachineHandle& sender, uint64_t base) {
  if (!provider_ || sender != provider_) {
    if (!reportedStray_) {
      reportedStray_ = true;
      ObjectLogFormat(0,
                      "IDProvider: \"ID Allocated\" 0x%016" PRIx64
                      " from %s, which is not the provider machine, "
                      "is ignored",
                      base, sender.GetName().Text());
    }
    return;
  }
  if (base == 0) return;
  reservedBase_ = base;
  if (firstBlockBase_ == 0) firstBlockBase_ = base;
  // The block settles the request, so RequestBlock can send again without waiting for Update to
  // see the letter done.
  pending_.Reset();
}

void IDProvider::SendBlock(const oNet2::MachineHandle& machine, uint64_t base) {
  if (allocatedKind_ == nullptr || !machine) return;
  ObjectLetterWriter writer(*allocatedKind_, machine);
  writer.SetPendingWidth(64).WriteUInt64(base);
  writer.Send(1.0f, 1.0f, 2);
}

/*
 * Carries a ticket queue through a bit stream in both directions and lets two states of it be
 * compared. Both read paths go through ReadQueue, which fills a local queue and hands it over only
 * after the last ticket. Write and ReadQueue must set the same width and flag before each integer,
 * or the two ends would disagree on the layout.
 */
#include "game/stations/docking/ticket_queue.h"

#include <atomic>
#include <utility>

#include "engine/replication/object_log.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

// Shared by all queues in the process: exchange returns the earlier value, so just the first
// refusal reaches the object log, while report runs for each one.
std::atomic<bool> gRefusalLogged{false};

// False (out untouched) when the count is refused.
bool ReadQueue(oBitStream& stream, TicketQueue* out, void (*report)(oBitStream&, const oStringA&)) {
  stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // With 100 bits left, 3 tickets (96 bits) pass and 4 (128 bits) are refused.
  if (count > kMaxTickets || uint64_t{count} * 32 > stream.BitsLeft()) {
    const oStringA why = oStringA::FromFormat("A ticket queue of %u tickets is refused (%u bits left, at most %u)",
                                              count, stream.BitsLeft(), kMaxTickets);
    report(stream, why);
    if (!gRefusalLogged.exchange(true)) ObjectLogFormat(1, "%s", why.Text());
    return false;
  }
  TicketQueue value;
  if (!value.Reserve(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
    value.PushBack(stream.ReadUInt32());
  }
  *out = std::move(value);
  return true;
}

class QueueSnapshot final : public ValueSnapshot {
 public:
  explicit QueueSnapshot(const TicketQueue& value) : value_(value) {}
  bool Equals(const ValueSnapshot& other) const override {
    // A snapshot of another type gives null here and so compares as different.
    const auto* same = dynamic_cast<const QueueSnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  TicketQueue value_;
};

class QueueVariable final : public ReplicatedVariable {
 public:
  explicit QueueVariable(TicketQueue* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override {
    stream.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    stream.WriteUInt32(member_->Count());
    for (uint32_t i = 0; i < member_->Count(); ++i) {
      stream.SetPendingWidth(0).ApplyFlag(oBitStreamFlag{0, 0});
      stream.WriteUInt32((*member_)[i]);
    }
  }
  void Read(oBitStream& stream) override { ReadQueue(stream, member_, &ReportRead); }
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    TicketQueue value;
    // The member stays untouched here: the decoded queue travels in the pending value together
    // with the member's address, and a refusal gives an empty reference.
    if (!ReadQueue(stream, &value, &ReportRead)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<TicketQueue>(member_, std::move(value)));
  }
  const char* TypeName() const override { return "oDeque<uint32,oAllocator>"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new QueueSnapshot(*member_)); }

 private:
  // Not owned; the queue must outlive this variable.
  TicketQueue* member_;
};

}  // namespace

ReplRef<ReplicatedVariable> MakeReplicatedVariable(TicketQueue* member) {
  return ReplRef<ReplicatedVariable>(new QueueVariable(member));
}

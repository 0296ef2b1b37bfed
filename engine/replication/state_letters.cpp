// "REP" and "REPACK": an object's state as a delta against the newest state
// the receiver acknowledged, and the acknowledgement.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "engine/net/letter_request.h"
#include "engine/net/machine.h"
#include "engine/replication/net_object.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/net_object_requests.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "engine/replication/state_letters.h"
#include "src/core/platform/time.h"

using oNet2::MachineHandle;

namespace {

constexpr float kRepResendRate = 5.0f;
constexpr size_t kMaxRing = 256;
constexpr size_t kMaxReceived = 512;

bool TestBit(const uint32_t* words, uint32_t bit) { return ((words[bit >> 5] >> (bit & 31)) & 1u) != 0; }

// The first bit at or after `from` (below `end`) where the two blocks
// differ (want true) or agree (want false); `end` when there is none.
uint32_t ScanChanged(const uint32_t* a, const uint32_t* b, uint32_t from, uint32_t end, bool want) {
  while (from < end) {
    const uint32_t word = from >> 5;
    uint32_t diff = a[word] ^ b[word];
    if (!want) diff = ~diff;
    diff &= ~0u << (from & 31);
    if (diff != 0) {
      const uint32_t bit = (word << 5) + static_cast<uint32_t>(__builtin_ctz(diff));
      return bit < end ? bit : end;
    }
    from = (word + 1) << 5;
  }
  return end;
}

void CopyBits(oBitStream& out, const uint32_t* words, uint32_t start, uint32_t end) {
  for (uint32_t at = start; at < end;) {
    const uint32_t n = std::min(32u, end - at);
    out.SetPendingWidth(n).WriteUInt32(BitReader::ReadBits(words, at, n));
    at += n;
  }
}

// A request that could not write into this datagram: out of the machine's
// due set now, due again at the schedules' next advance.
void Postpone(oNet2::LetterRequest* request, const MachineHandle& machine) {
  if (request == nullptr) return;
  request->ResetForMachine(*machine.Get());
  if (oNet2::PerMachineSchedule* schedule = request->ScheduleFor(*machine.Get())) schedule->RaisePending(1.0f);
}

const char* FailureName(RepReadFailure failure) {
  switch (failure) {
    case RepReadFailure::kBrokenReadingStart:
      return "brokenReadingStart";
    case RepReadFailure::kStartBeforePreviousEnd:
      return "startBeforePreviousEnd";
    case RepReadFailure::kBrokenReadingEnd:
      return "brokenReadingEnd";
    case RepReadFailure::kEndOutOfRange:
      return "endOutOfRange";
    case RepReadFailure::kBrokenReadingFixedSizedData:
      return "brokenReadingFixedSizedData";
    case RepReadFailure::kVariableIndexOutOfRange:
      return "variableIndexOutOfRange";
    case RepReadFailure::kBrokenReadingVarSizedDataSize:
      return "brokenReadingVarSizedDataSize";
    case RepReadFailure::kBrokenReadingVarSizedVar:
      return "brokenReadingVarSizedVar";
    case RepReadFailure::kVariableVariablesDataIncorrectLength:
      return "variableVariablesDataIncorrectLength";
    default:
      return "none";
  }
}

}  // namespace

// --- Writing ----------------------------------------------------------------------

void oNetObject::WriteRep(oBitStream& out, const ChangeState* base) {
  if (base == nullptr) base = base_.Get();
  out.SetPendingWidth(10).WriteUInt32(base == base_.Get() ? 0u : base->sequence);
  // The mask: every change since the base (on the stack for small objects).
  const uint32_t maskBits = static_cast<uint32_t>(variables_.size());
  const uint32_t maskWords = (maskBits + 31) / 32;
  uint32_t inlineMask[8];
  std::vector<uint32_t> largeMask;
  uint32_t* mask = inlineMask;
  if (maskWords > 8) {
    largeMask.resize(maskWords);
    mask = largeMask.data();
  }
  std::fill(mask, mask + maskWords, 0u);
  uint32_t steps = 0;
  // Against the base state the receiver holds nothing of this object but
  // its own finalised values, which need not be the ones this object had
  // when its variables were finalised: every variable goes.
  const bool full = base == base_.Get();
  if (full) {
    std::fill(mask, mask + maskWords, 0xFFFFFFFFu);
  } else {
    for (auto it = chain_.rbegin(); it != chain_.rend() && it->Get() != base; ++it) {
      const ChangeState& state = **it;
      const uint32_t words = std::min(maskWords, state.mask.WordCount());
      for (uint32_t i = 0; i < words; ++i) mask[i] |= state.mask.Words()[i];
      ++steps;
    }
  }
  const bool logging = ObjectLogEnabled(3);
  if (logging && ObjectLogEnabled(4)) {
    ObjectLogFormat(4, "reflection mask had %d steps", static_cast<int>(steps));
    ObjectLogFormat(4, "WriteRep: %d bits of reflect mask offset bits=%d", static_cast<int>(variables_.size()),
                    static_cast<int>(offsetBits_));
  }
  // The fixed-size form of a bit field: the words, the last one partial.
  for (uint32_t at = 0; at < maskBits; at += 32) {
    const uint32_t n = std::min(32u, maskBits - at);
    out.SetPendingWidth(n).WriteUInt32(mask[at >> 5] & static_cast<uint32_t>(0xFFFFFFFFull >> (32 - n)));
  }
  // Runs of changed fixed-size bits; gaps shorter than two positions are
  // sent with the run.
  const uint32_t* now = current_->fixed.Words();
  const uint32_t* then = base->fixed.Words();  // cleared for a full state
  const uint32_t end = fixedBits_;
  const uint32_t gap = 2 * offsetBits_;
  uint32_t from = 0;
  int32_t loggedStart = -1;
  int32_t loggedEnd = -1;
  if (full && now != nullptr && end != 0) {
    out.SetPendingWidth(offsetBits_).WriteUInt32(0);
    out.SetPendingWidth(offsetBits_).WriteUInt32(end);
    CopyBits(out, now, 0, end);
    if (logging) ObjectLogFormat(3, "WriteRep: fixed 0->%d(%d)", static_cast<int>(end), static_cast<int>(end));
    then = nullptr;
  }
  while (now != nullptr && then != nullptr) {
    const uint32_t s = ScanChanged(now, then, from, end, true);
    if (s >= end) break;
    uint32_t e = ScanChanged(now, then, s, end, false);
    while (e < end) {
      const uint32_t limit = std::min(e + gap - 1, end - 1);
      if (e + 1 > limit) break;
      const uint32_t next = ScanChanged(now, then, e + 1, limit + 1, true);
      if (next > limit) break;
      e = ScanChanged(now, then, next, end, false);
    }
    out.SetPendingWidth(offsetBits_).WriteUInt32(s);
    out.SetPendingWidth(offsetBits_).WriteUInt32(e);
    CopyBits(out, now, s, e);
    if (logging) {
      if (loggedStart >= 0) {
        ObjectLogFormat(4, "WriteRep: fixed %d->%d(%d)", loggedStart, loggedEnd, loggedEnd - loggedStart);
      }
      loggedStart = static_cast<int32_t>(s);
      loggedEnd = static_cast<int32_t>(e);
    }
    from = e;
  }
  if (logging && loggedStart >= 0) {
    ObjectLogFormat(3, "WriteRep: fixed %d->%d(%d)", loggedStart, loggedEnd, loggedEnd - loggedStart);
  }
  // The changed variable-size variables, from the last of the layout back.
  const uint32_t count = static_cast<uint32_t>(variables_.size());
  for (uint32_t i = count; i-- > count - variableCount_;) {
    ReplicatedVariable& variable = *variables_[i];
    if (!TestBit(mask, variable.Index())) continue;
    out.SetPendingWidth(offsetBits_).WriteUInt32(count + fixedBits_ - 1 - i);
    const uint32_t lengthAt = out.Position();
    out.SetPendingWidth(32).WriteUInt32(0);
    const uint32_t start = out.Position();
    variable.Write(out);
    BitWriter::WriteBits(const_cast<uint32_t*>(out.Words()), lengthAt, out.Position() - start, 32);
  }
}

bool oNetObject::WriteRepLetter(const MachineHandle& machine, uint32_t space, uint32_t largest) {
  oNetObjectContext* context = GetContext();
  NetObjectRecord* record = record_.Record();
  if (context == nullptr || record == nullptr || !variablesFinal_ ||
      record->LifeState() <= NetObjectRecord::kAssigningVariables || !context->IsRemote(machine) ||
      !record->ShouldSendStateTo(machine)) {
    if (repRequest_ != nullptr) repRequest_->ResetForMachine(*machine.Get());
    return false;
  }
  if (!context->MarkObjectIndex(index_)) StartChangeState();
  ReplicationMachineState& state = MachineStateFor(machine);
  const ChangeState* base = state.acknowledged && !state.ring.empty() ? state.ring.front().Get() : base_.Get();
  ObjectLetterWriter writer(*context->Kind(oNetObjectContext::kRep), machine);
  writer.WriteId(record->Id());
  writer.WriteBits(current_->sequence, 10);
  const uint32_t lengthAt = writer.Position();
  writer.WriteBits(0, 20);
  const uint32_t start = writer.Position();
  WriteRep(writer, base);
  const uint32_t length = writer.Position() - start;
  writer.Patch(lengthAt, length - 1, 20);
  if (writer.Position() > space && writer.Position() <= largest) {
    // Not in this datagram: the request leaves the machine's due set and is
    // due again at the next advance.
    writer.Refuse();
    Postpone(repRequest_.get(), machine);
    return false;
  }
  if (repRequest_ != nullptr) repRequest_->ResetForMachine(*machine.Get());
  if (state.ring.empty() || state.ring.back().Get() != current_.Get()) state.ring.push_back(current_);
  if (state.ring.size() > kMaxRing) {
    // Nothing acknowledged for too long: back to full updates.
    state.ring.clear();
    state.acknowledged = false;
  }
  const uint32_t bits = writer.Position();
  writer.Queue();
  record->CountSent(bits);
  // Written again when no acknowledgement comes.
  if (oNet2::PerMachineSchedule* schedule = repRequest_->ScheduleFor(*machine.Get())) {
    schedule->SetRate(kRepResendRate);
  }
  return true;
}

bool oNetObject::WriteRepAckLetter(const MachineHandle& machine, uint32_t space, uint32_t largest) {
  oNetObjectContext* context = GetContext();
  NetObjectRecord* record = record_.Record();
  if (context == nullptr || record == nullptr || record->LifeState() <= NetObjectRecord::kConstructing) {
    if (repAckRequest_ != nullptr) repAckRequest_->ResetForMachine(*machine.Get());
    return false;
  }
  ObjectLetterWriter writer(*context->Kind(oNetObjectContext::kRepAck), machine);
  writer.WriteId(record->Id());
  writer.WriteBits(received_.empty() ? 0u : received_.front()->sequence, 10);
  if (writer.Position() > space && writer.Position() <= largest) {
    writer.Refuse();
    Postpone(repAckRequest_.get(), machine);
    return false;
  }
  if (repAckRequest_ != nullptr) repAckRequest_->ResetForMachine(*machine.Get());
  writer.Queue();
  return true;
}

void oNetObject::HandleRepAck(const MachineHandle& machine, uint32_t sequence) {
  NetObjectRecord* record = record_.Record();
  oNetObjectContext* context = GetContext();
  if (record == nullptr || context == nullptr) return;
  if (sequence != 0) {
    ReplicationMachineState& state = MachineStateFor(machine);
    auto found = std::find_if(state.ring.begin(), state.ring.end(),
                              [&](const ReplRef<ChangeState>& link) { return link->sequence == sequence; });
    if (found == state.ring.end()) return;
    const int64_t age = MonotonicClock::Now().ToMilliseconds() - state.ring.front()->createdMs;
    state.ring.erase(state.ring.begin(), found);
    state.acknowledged = true;
    PruneChain();
    const bool newer = state.ring.size() > 1 || state.ring.front().Get() != current_.Get();
    // A subsidiary shares the sessions of its top-level record.
    const bool wanted = (pendingReplication_ || StatesNewerThanAckedPending(state) || newer) &&
                        record->TopLevel()->SharesSessionWith(context->SessionsOf(machine));
    if (wanted) {
      ArmRep(machine, 1.0f);
    } else {
      DisarmRep(machine);
    }
    machine.AddReplicationDelaySample(static_cast<float>(age < 0 ? 0 : age));
    return;
  }
  ReplicationMachineState& state = MachineStateFor(machine);
  state.ring.clear();
  state.acknowledged = false;
  state.fullStateAsked = true;
  PruneChain();
  ArmRep(machine, 1.0f);
  record->SetHolds(machine, true);
}

// --- Reading ------------------------------------------------------------------------

bool oNetObject::ApplyRep(ReplicationReader& reader, uint32_t sequence, uint32_t length, const MachineHandle& sender,
                          RepReadFailure& failure, oStringA& failureFields, bool& applied, uint32_t& readPosition) {
  failure = RepReadFailure::kNone;
  applied = false;
  NetObjectRecord* record = record_.Record();
  oNetObjectContext* context = GetContext();
  const uint32_t baseSequence = reader.ReadBits(10);
  if (reader.HasError()) return true;
  const oBitField* baseBlock = nullptr;
  if (baseSequence != 0) {
    if (context != nullptr) context->ShortIds().MarkKnown(record->Id(), sender);
    auto found = std::find_if(received_.begin(), received_.end(), [&](const std::unique_ptr<ReceivedState>& state) {
      return state->sequence == baseSequence;
    });
    if (found == received_.end()) return true;
    while (received_.end() != found + 1) {
      Recycle(std::move(received_.back()));
      received_.pop_back();
    }
    baseBlock = &received_.back()->fixed;
  } else {
    ClearReceivedStates();
    baseBlock = &base_->fixed;
  }
  const bool first = received_.empty() && record->LifeState() == NetObjectRecord::kAssigningVariables;
  const int32_t d = received_.empty() ? 1 : SequenceDifference10(sequence, received_.front()->sequence);
  if (d < 0) return true;
  if (d == 0) {
    if (context != nullptr && context->IsRemote(sender)) RequestRepAck(sender);
    return true;
  }
  std::unique_ptr<ReceivedState> made;
  if (!spareReceived_.empty()) {
    made = std::move(spareReceived_.back());
    spareReceived_.pop_back();
  } else {
    made = std::make_unique<ReceivedState>();
  }
  ReceivedState& state = *made;
  state.sequence = sequence;
  ChangeState::CopyBits(state.fixed, *baseBlock);
  state.mask.Resize(static_cast<uint32_t>(variables_.size()));
  const uint32_t count = static_cast<uint32_t>(variables_.size());
  const uint32_t afterBase = reader.Position();
  const uint32_t entryBits = length > 10 ? length - 10 : 0;
  ReplicationReader body(reader, entryBits);
  auto fail = [&](RepReadFailure why) {
    failure = why;
    readPosition = body.Position();
    return false;
  };
  body.ApplyFlag(oBitStream::kFixedSize);
  body.ReadBitField(state.mask);
  std::vector<ReplRef<PendingValue>> pending;
  bool haveRun = false;
  uint32_t previousEnd = 0;
  while (body.Position() - afterBase < entryBits) {
    const uint32_t p = body.ReadBits(offsetBits_);
    if (body.HasError()) return fail(RepReadFailure::kBrokenReadingStart);
    if (p < fixedBits_) {
      if (haveRun && previousEnd >= p) {
        failureFields = oStringA::FromFormat("&start=%u&end=%u", p, previousEnd);
        return fail(RepReadFailure::kStartBeforePreviousEnd);
      }
      const uint32_t e = body.ReadBits(offsetBits_);
      if (body.HasError()) return fail(RepReadFailure::kBrokenReadingEnd);
      if (p >= e || e > fixedBits_) {
        failureFields = oStringA::FromFormat("&start=%u&end=%u", p, e);
        return fail(RepReadFailure::kEndOutOfRange);
      }
      for (uint32_t at = p; at < e;) {
        const uint32_t n = std::min(32u, e - at);
        const uint32_t bits = body.ReadBits(n);
        BitWriter::WriteBits(state.fixed.Words(), at, bits, n);
        at += n;
      }
      if (body.HasError()) return fail(RepReadFailure::kBrokenReadingFixedSizedData);
      haveRun = true;
      previousEnd = e;
      continue;
    }
    const uint32_t i = count + fixedBits_ - p - 1;
    if (i >= count || variables_[i]->IsFixedSize()) {
      failureFields = oStringA::FromFormat("&start=%u&variableIndex=%u", p, i);
      return fail(RepReadFailure::kVariableIndexOutOfRange);
    }
    const uint32_t expected = body.ReadBits(32);
    if (body.HasError()) return fail(RepReadFailure::kBrokenReadingVarSizedDataSize);
    if (expected > body.BitsLeft()) {
      body.ReportFatal(oStringA::FromFormat("variable %u claims %u bits with %u left", i, expected, body.BitsLeft()));
      return fail(RepReadFailure::kBrokenReadingVarSizedDataSize);
    }
    const uint32_t start = body.Position();
    ReplRef<PendingValue> value = variables_[i]->ReadPending(body);
    if (body.HasError() || !value) return fail(RepReadFailure::kBrokenReadingVarSizedVar);
    if (body.Position() - start != expected) {
      failureFields = oStringA::FromFormat("&start=%u&variableIndex=%u&expectedLength=%u&gotLength=%u", p, i, expected,
                                           body.Position() - start);
      return fail(RepReadFailure::kVariableVariablesDataIncorrectLength);
    }
    pending.push_back(value);
  }
  // The whole letter read cleanly: apply.
  for (const ReplRef<PendingValue>& value : pending) value->Apply();
  PositionedBitStream at(state.fixed.Words(), state.fixed.Count());
  at.SetLookup(&reader);
  for (uint32_t i = 0; i < count - variableCount_; ++i) {
    const VariableInfo& info = infos_[i];
    if (!TestBit(state.mask.Words(), info.index)) continue;
    if (info.rawBits == 32) {
      const uint32_t bits = BitReader::ReadBits(state.fixed.Words(), info.slot, 32);
      std::memcpy(variables_[i]->Address(), &bits, sizeof(bits));
    } else if (info.rawBits == 64) {
      const uint64_t bits = BitReader::ReadBits64(state.fixed.Words(), info.slot, 64);
      std::memcpy(variables_[i]->Address(), &bits, sizeof(bits));
    } else {
      at.SetPosition(info.slot);
      variables_[i]->Read(at);
    }
  }
  received_.push_front(std::move(made));
  if (received_.size() > kMaxReceived) {
    Recycle(std::move(received_.back()));
    received_.pop_back();
  }
  applied = true;
  if (!first) OnReplicatedStateApplied();
  if (context != nullptr && context->IsRemote(sender)) RequestRepAck(sender);
  return true;
}

// --- The letter kinds ---------------------------------------------------------------

namespace {

class RepKind final : public ReplicationLetterType {
 public:
  RepKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kRep, oNet2::Unreliable, "REP", 0.0f, 0.0f, 0) {}

  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    const ObjectId id = reader.ReadId(&idText);
    const uint32_t sequence = reader.ReadBits(10);
    const uint32_t length = reader.ReadBits(20) + 1;
    reader.SetPosition(reader.Position() + std::min(length, reader.BitsLeft()));
    const int32_t verbosity = context_.Verbosity();
    if (verbosity >= 3) {
      const GameObjectHandle record = context_.FindRecord(id);
      return name_ + oStringA::FromFormat(" %s %s v %d(%d)\n", idText.Text(), record.GetDebugName().Text(),
                                          static_cast<int>(sequence), static_cast<int>(length));
    }
    if (verbosity == 2) {
      return name_ + oStringA::FromFormat(" %s v %d(%d)\n", idText.Text(), static_cast<int>(sequence),
                                          static_cast<int>(length));
    }
    return name_;
  }

  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint32_t letterStart = reader.Position();
    const ObjectId id = reader.ReadId();
    const uint32_t sequence = reader.ReadBits(10);
    const uint32_t length = reader.ReadBits(20) + 1;
    if (reader.HasError()) return;
    const uint32_t payloadStart = reader.Position();
    if (length > reader.BitsLeft()) {
      reader.ReportFatal(oStringA::FromFormat("payload of %u bits runs past the letter's end (%u bits left)", length,
                                              reader.BitsLeft()));
      return;
    }
    const uint32_t payloadEnd = payloadStart + length;
    const GameObjectHandle handle = repeat ? GameObjectHandle() : context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    oNetObject* object = record != nullptr ? record->Object() : nullptr;
    const MachineHandle sender = reader.SenderHandle();
    bool apply = false;
    if (object != nullptr && object->VariablesFinal()) {
      const int32_t state = record->LifeState();
      if (state == NetObjectRecord::kAssigningVariables) {
        apply = sender == record->GetAuthorityMachine();
      } else if (state > NetObjectRecord::kAssigningVariables) {
        apply =
            (record->HasLocalAuthority() && sender == record->GetThirdMachine()) || sender == record->GetClaimTarget();
      }
    }
    if (apply) {
      const bool wasAssigning = record->LifeState() == NetObjectRecord::kAssigningVariables;
      RepReadFailure failure = RepReadFailure::kNone;
      oStringA fields;
      bool applied = false;
      uint32_t readPosition = 0;
      ReplicationReader payload(reader, length);
      if (!object->ApplyRep(payload, sequence, length, sender, failure, fields, applied, readPosition)) {
        ReportReadFailure(*object, failure, fields, sequence, readPosition, reader);
      } else if (applied) {
        record->CountApplied(payloadEnd - letterStart);
        if (wasAssigning && record->LifeState() == NetObjectRecord::kAssigningVariables &&
            sender == record->GetAuthorityMachine()) {
          record->SetFinaliseVariablesState();
          object->GoLive();
        }
      }
    }
    reader.SetPosition(payloadEnd);
  }

 private:
  void ReportReadFailure(oNetObject& object, RepReadFailure failure, const oStringA& fields, uint32_t sequence,
                         uint32_t readPosition, ReplicationReader& reader) {
    oStringA text = oStringA::FromFormat(
        "reason=%s&obj=%s&objID=%s&bitsForVariableOffset=%u&numVars=%u&varValsSize=%u&readSequence=%u&readIndex=%u",
        FailureName(failure), object.GetFactory() != nullptr ? object.GetFactory()->TypeName().Text() : "",
        object.Handle().GetIdText().Text(), object.VariableOffsetBits(),
        static_cast<uint32_t>(object.Variables().size()), object.FixedBits(), sequence, readPosition);
    switch (failure) {
      case RepReadFailure::kStartBeforePreviousEnd:
      case RepReadFailure::kEndOutOfRange:
      case RepReadFailure::kVariableIndexOutOfRange:
      case RepReadFailure::kVariableVariablesDataIncorrectLength:
        text += fields;
        break;
      default:
        text += oStringA("&failureReason=") + reader.Letter().ErrorText();
        break;
    }
    context_.ReportEvent("ReplicationReadError", text);
    ObjectLogWrite(0, oStringA("ReplicationReadError ") + text);
  }
};

class RepAckKind final : public ReplicationLetterType {
 public:
  RepAckKind(oNetObjectContext& context, oNet2::Transport& transport)
      : ReplicationLetterType(context, transport, oNetObjectContext::kRepAck, oNet2::Unreliable, "REPACK", 0.0f, 0.0f,
                              0) {}

  oStringA DescribeBody(ReplicationReader& reader) override {
    oStringA idText;
    const ObjectId id = reader.ReadId(&idText);
    const uint32_t sequence = reader.ReadBits(10);
    const int32_t verbosity = context_.Verbosity();
    if (verbosity >= 3) {
      const GameObjectHandle record = context_.FindRecord(id);
      return name_ + oStringA::FromFormat(" %s->%s v %d", idText.Text(), record.GetDebugName().Text(),
                                          static_cast<int>(sequence));
    }
    if (verbosity == 2) return name_ + oStringA::FromFormat(" %s v %d", idText.Text(), static_cast<int>(sequence));
    return name_;
  }

  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const ObjectId id = reader.ReadId();
    const uint32_t sequence = reader.ReadBits(10);
    if (repeat || reader.HasError()) return;
    const GameObjectHandle handle = context_.FindRecord(id);
    NetObjectRecord* record = handle.Record();
    if (record == nullptr) return;
    const MachineHandle sender = reader.SenderHandle();
    const bool mayTake =
        record->LifeState() != NetObjectRecord::kNoObject &&
        (record->HasLocalAuthority() || (record->GetRole() == kRoleOwner && sender == record->GetAuthorityMachine()));
    if (mayTake) {
      oNetObject* object = record->Object();
      if (object == nullptr || record->LifeState() == NetObjectRecord::kDying) return;
      if (sequence == 0 && record->LifeState() == NetObjectRecord::kLive) context_.SendObjectLive(sender, record);
      object->HandleRepAck(sender, sequence);
      return;
    }
    const GameObjectHandle& parent = record->Parent();
    context_.ReportDeath(sender, parent.IsSet() ? parent : handle, 7);
  }
};

}  // namespace

void CreateStateLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                            std::vector<std::unique_ptr<ReplicationLetterType>>& kinds) {
  kinds[oNetObjectContext::kRep] = std::make_unique<RepKind>(context, transport);
  kinds[oNetObjectContext::kRepAck] = std::make_unique<RepAckKind>(context, transport);
}

/*
 * Lets object ids travel as 16 bits instead of 64 once a peer has learned the pairing. For each id
 * and machine a state runs from 0 (nothing sent) over 1 and 2 (announced) to 3 (known), and only
 * state 3 allows the short form. WriteId announces pairings, ReadId stores those of peers, and
 * Update, which must be called regularly, advances states from the fate of the letters. A short id
 * that peers may know is withdrawn by letter before it is used again. The tables are guarded by
 * lock_, the queue of ids to forget by forgetLock_.
 */
#include "engine/replication/short_id_manager.h"

#include <cinttypes>

#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "src/core/platform/scoped_lock.h"

// "-SHORT": a raw 16-bit short id the sender withdraws.
class ShortIdManager::ShortLetterType final : public ReplicationLetterType {
 public:
  ShortLetterType(oNetObjectContext& context, oNet2::Transport& transport, ShortIdManager& owner)
      : ReplicationLetterType(context, transport, kShortIdKind, oNet2::Reliable, "-SHORT", 1.0f, 1.0f, 0),
        owner_(owner) {}
  oStringA DescribeBody(ReplicationReader& reader) override {
    return name_ + oStringA::FromFormat("%u", reader.ReadBits(16));
  }
  void HandleBody(ReplicationReader& reader, bool repeat) override {
    const uint16_t shortId = static_cast<uint16_t>(reader.ReadBits(16));
    if (repeat || reader.HasError()) return;
    // Drops the sender's pairing only; the short ids this machine gave out are a separate table.
    owner_.Withdrawn(reader.Sender(), shortId);
  }

 private:
  ShortIdManager& owner_;
};

ShortIdManager::ShortIdManager(oNetObjectContext& context) : context_(context) {}

ShortIdManager::~ShortIdManager() = default;

void ShortIdManager::AttachTransport(oNet2::Transport& transport) {
  shortKind_ = std::make_unique<ShortLetterType>(context_, transport, *this);
}

void ShortIdManager::DetachTransport() {
  oScopedLock<oSpinLock> guard(lock_);
  announcing_.clear();
  withdrawals_.clear();
  // With the letter kind gone, ForgetObject returns short ids to the pool at once instead of
  // withdrawing them.
  shortKind_.reset();
}

oNet2::Transport* ShortIdManager::Transport() const { return context_.GetTransport(); }

// Gives the id a short id if it has none. The caller must hold lock_. Allocate returns 0 when the
// pool is empty; the state then keeps short id 0, and the id goes on travelling in full.
void ShortIdManager::PromoteAnnouncement(BigIdState& state) {
  if (state.shortId != 0) return;
  const uint32_t shortId = free_.Allocate();
  if (shortId == 0) {
    if (!reportedFull_) {
      // Logged once only, as a full pool would otherwise report on each further attempt.
      reportedFull_ = true;
      ObjectLogFormat(0, "ShortIdManager: all 65535 short ids are taken; 0x%016" PRIx64 " travels in full",
                      state.id);
    }
    return;
  }
  state.shortId = static_cast<uint16_t>(shortId);
  own_[state.shortId] = state.id;
}

// Changes one machine's state and keeps the count of machines with a nonzero state. The first such
// machine brings a short id, the last one to return to 0 gives it back. The caller must hold
// lock_.
void ShortIdManager::SetMachineState(BigIdState& state, uint32_t index, uint8_t value) {
  const uint8_t old = GetState(state, index);
  if (old == value) return;
  if (index >= state.states.size()) state.states.resize(index + 1, 0);
  state.states[index] = value;
  if (old == 0) {
    if (state.machines++ == 0) PromoteAnnouncement(state);
    return;
  }
  if (value != 0) return;
  if (--state.machines != 0) return;
  if (state.shortId != 0) {
    own_.erase(state.shortId);
    free_.Release(state.shortId);
    state.shortId = 0;
  }
  oScopedLock<oSpinLock> guard(forgetLock_);
  // Queued rather than erased, because ResetMachine calls this while it iterates over states_, and
  // erasing the entry there would break its loop.
  forget_.insert(state.id);
}

void ShortIdManager::WriteId(oBitStream& stream, ObjectId id, const ReplicationStreamInfo& info) {
  // Without a writer and a peer there is no one to track a pairing for, so the plain 64 bits are
  // written. The reader must be told the same through its fullIds argument.
  if (info.fullIds || info.writer == nullptr || info.peer == nullptr) {
    stream.SetPendingWidth(64).WriteUInt64(id);
    return;
  }
  const uint32_t index = info.peer->m_index;
  const uint32_t deliveryClass = info.writer->DeliveryClass();
  oScopedLock<oSpinLock> guard(lock_);
  BigIdState& state = states_[id];
  state.id = id;
  uint8_t current = GetState(state, index);
  // The short form, 16 bits, is used only when the peer is known to hold the pairing.
  if (current == 3 && state.shortId != 0) {
    stream.SetPendingWidth(16).WriteUInt32(state.shortId);
    return;
  }
  // For these delivery classes the state goes straight to 2. Others start at 1 and wait for Update
  // to see the letter sent.
  if (deliveryClass <= oNet2::Certain) {
    if (current <= 1) SetMachineState(state, index, 2);
  } else if (current == 0) {
    SetMachineState(state, index, 1);
  }
  // A state that lost its short id (the space was full) tries again.
  if (state.shortId == 0 && state.machines != 0) PromoteAnnouncement(state);
  // The full form takes 96 bits: a zero that marks it, the id, then the short id to bind. For id
  // 0x2A with short id 7 that is 0, 0x2A, 7; later letters carry just 7. A last field of 0 means
  // there is nothing to bind.
  stream.SetPendingWidth(16).WriteUInt32(0);
  stream.SetPendingWidth(64).WriteUInt64(id);
  stream.SetPendingWidth(16).WriteUInt32(state.shortId);
  info.writer->Define(id);
}

// Reads what WriteId wrote and stores the pairing it may carry. A short id without a known pairing
// yields 0, which callers must expect.
ObjectId ShortIdManager::ReadId(oBitStream& stream, oNet2::Machine* sender, bool fullIds, oStringA* trace) {
  const bool shortTexts = trace != nullptr && context_.Verbosity() >= 3;
  if (fullIds) {
    const ObjectId id = stream.SetPendingWidth(64).ReadUInt64();
    if (trace != nullptr) *trace = oStringA::FromFormat("0x%016" PRIx64, id);
    return id;
  }
  oScopedLock<oSpinLock> guard(lock_);
  const uint32_t shortId = stream.SetPendingWidth(16).ReadUInt32();
  ObjectId id = 0;
  if (shortId != 0) {
    const char* missing = nullptr;
    // A letter from this machine to itself uses its own table, since the short id is one it gave
    // out.
    if (sender != nullptr && sender->m_isLocal) {
      auto found = own_.find(static_cast<uint16_t>(shortId));
      if (found != own_.end()) id = found->second;
      missing = "[%d]=!!0!!";
    } else if (sender == nullptr) {
      missing = "[%d]=0[machine gone]";
    } else {
      if (sender->m_index < peers_.size()) {
        auto found = peers_[sender->m_index].ids.find(static_cast<uint16_t>(shortId));
        if (found != peers_[sender->m_index].ids.end()) id = found->second;
      }
      missing = "[%d]=0x0";
    }
    if (trace != nullptr) {
      if (!shortTexts) {
        *trace = oStringA::FromFormat("0x%016" PRIx64, id);
      } else if (id == 0) {
        *trace = oStringA::FromFormat(missing, static_cast<int>(shortId));
      } else {
        *trace = oStringA::FromFormat("[%d]=0x%016" PRIx64, static_cast<int>(shortId), id);
      }
    }
    return id;
  }
  id = stream.SetPendingWidth(64).ReadUInt64();
  const uint32_t bound = stream.SetPendingWidth(16).ReadUInt32();
  // Without a sender the id is still returned, but there is no peer table to keep the pairing in.
  if (sender != nullptr && bound != 0) {
    const uint32_t index = sender->m_index;
    if (index >= peers_.size()) peers_.resize(index + 1);
    ObjectId& slot = peers_[index].ids[static_cast<uint16_t>(bound)];
    // A short id that already stands for another id is logged, and the newer pairing wins.
    if (slot != 0 && slot != id) {
      context_.TransportLog(0, oStringA::FromFormat("From %s a conflicting remap of %d from 0x%016" PRIx64
                                                    " to 0x%016" PRIx64,
                                                    sender->Describe().Text(), static_cast<int>(bound), slot, id));
    }
    slot = id;
  }
  if (trace != nullptr) {
    *trace = shortTexts ? oStringA::FromFormat("%d->0x%016" PRIx64, static_cast<int>(bound), id)
                        : oStringA::FromFormat("0x%016" PRIx64, id);
  }
  return id;
}

void ShortIdManager::RegisterAnnouncement(const oNet2::LetterRequestHandle& request,
                                          const oNet2::MachineHandle& machine, std::vector<ObjectId>&& ids) {
  if (!request || !machine) return;
  oScopedLock<oSpinLock> guard(lock_);
  // Ties the ids to the letter that announces them, so that Update can raise their states when it
  // arrives.
  announcing_.push_back(Announcement{request, machine.GetIndex(), std::move(ids)});
}

void ShortIdManager::MarkKnown(ObjectId id, const oNet2::MachineHandle& machine) {
  if (!machine || id == 0) return;
  oScopedLock<oSpinLock> guard(lock_);
  auto found = states_.find(id);
  // An id without an entry is left alone, so this never creates one.
  if (found == states_.end()) return;
  SetMachineState(found->second, machine.GetIndex(), 3);
}

void ShortIdManager::Withdrawn(oNet2::Machine* sender, uint16_t shortId) {
  if (sender == nullptr) return;
  oScopedLock<oSpinLock> guard(lock_);
  if (sender->m_index < peers_.size()) peers_[sender->m_index].ids.erase(shortId);
}

void ShortIdManager::ForgetObject(ObjectId id) {
  if (id == 0) return;
  std::vector<uint32_t> indices;
  uint16_t shortId = 0;
  {
    oScopedLock<oSpinLock> guard(lock_);
    auto found = states_.find(id);
    if (found == states_.end()) return;
    BigIdState& state = found->second;
    // Collects the machines with a nonzero state before the entry is erased: states 0, 2, 3 give
    // the indices 1 and 2.
    for (uint32_t i = 0; i < state.states.size(); ++i) {
      if (state.states[i] != 0) indices.push_back(i);
    }
    shortId = state.shortId;
    if (shortId != 0) own_.erase(shortId);
    states_.erase(found);
    // With no peer to tell, or no way to tell it, the short id is free at once. Otherwise it stays
    // allocated without an owner, so no other id can take it while peers still hold the old
    // pairing.
    if (shortId != 0 && (indices.empty() || Transport() == nullptr || shortKind_ == nullptr)) {
      free_.Release(shortId);
      shortId = 0;
    }
  }
  if (shortId == 0) return;
  // Withdraw the short id from every machine that may know it; it returns
  // to the pool once every "-SHORT" is done.
  std::vector<oNet2::LetterRequestHandle> requests;
  // Runs after the block above has released lock_, so the spin lock is not held while letters are
  // written and sent.
  for (const oNet2::MachineHandle& machine : Transport()->GetMachines(true)) {
    if (!machine || machine.IsLocal()) continue;
    bool known = false;
    for (uint32_t index : indices) known = known || index == machine.GetIndex();
    if (!known) continue;
    ObjectLetterWriter writer(*shortKind_, machine);
    writer.WriteBits(shortId, 16);
    oNet2::LetterRequestHandle request = writer.Send(1.0f, 1.0f, 0);
    if (request) requests.push_back(request);
  }
  oScopedLock<oSpinLock> guard(lock_);
  if (requests.empty()) {
    // No letter went out, for instance because the machines concerned are gone, so there is
    // nothing to wait for.
    free_.Release(shortId);
  } else {
    std::vector<oNet2::LetterRequestHandle>& pending = withdrawals_[shortId];
    pending.insert(pending.end(), requests.begin(), requests.end());
  }
}

void ShortIdManager::Update() {
  {
    oScopedLock<oSpinLock> guard(lock_);
    for (size_t i = 0; i < announcing_.size();) {
      Announcement& entry = announcing_[i];
      const uint32_t state = entry.request.GetState();
      bool drop = false;
      if (state == oNet2::kLetterSent) {
        for (ObjectId id : entry.ids) {
          auto found = states_.find(id);
          // Only state 1 is raised here; an id already at 3 must not fall back to 2.
          if (found != states_.end() && GetState(found->second, entry.machineIndex) == 1) {
            SetMachineState(found->second, entry.machineIndex, 2);
          }
        }
      } else if (state == oNet2::kLetterDone) {
        for (ObjectId id : entry.ids) {
          auto found = states_.find(id);
          if (found != states_.end() && GetState(found->second, entry.machineIndex) != 3) {
            SetMachineState(found->second, entry.machineIndex, 3);
          }
        }
        drop = true;
      } else if (state != oNet2::kLetterPending) {
        // The letter ended without being done. The states stay as they are, and below 3 WriteId
        // keeps sending the full form with the pairing.
        drop = true;
      }
      if (drop) {
        // The last entry fills the gap, and i stays put so that the moved entry is checked too.
        announcing_[i] = std::move(announcing_.back());
        announcing_.pop_back();
      } else {
        ++i;
      }
    }
    for (auto it = withdrawals_.begin(); it != withdrawals_.end();) {
      std::vector<oNet2::LetterRequestHandle>& requests = it->second;
      for (size_t i = 0; i < requests.size();) {
        const uint32_t state = requests[i].GetState();
        // A cancelled or failed withdrawal counts as finished as well, or its short id would stay
        // out of the pool.
        if (state == oNet2::kLetterDone || state == oNet2::kLetterCancelled || state == oNet2::kLetterFailed) {
          requests[i] = requests.back();
          requests.pop_back();
        } else {
          ++i;
        }
      }
      if (requests.empty()) {
        free_.Release(it->first);
        it = withdrawals_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (;;) {
    ObjectId id;
    {
      oScopedLock<oSpinLock> guard(forgetLock_);
      // The id is taken out and forgetLock_ released before lock_ is taken. SetMachineState takes
      // them in the order lock_, forgetLock_, so holding them here the other way round could
      // deadlock.
      if (forget_.empty()) break;
      id = *forget_.begin();
      forget_.erase(forget_.begin());
    }
    oScopedLock<oSpinLock> guard(lock_);
    auto found = states_.find(id);
    // WriteId may have used the id again since it was queued, so it is erased only if no machine
    // has a nonzero state now.
    if (found != states_.end() && found->second.machines == 0) states_.erase(found);
  }
}

// Clears both directions for the index: what that machine knows of our short ids, and the pairings
// learned from it.
void ShortIdManager::ResetMachine(uint32_t machineIndex) {
  oScopedLock<oSpinLock> guard(lock_);
  for (auto& entry : states_) {
    if (GetState(entry.second, machineIndex) != 0) SetMachineState(entry.second, machineIndex, 0);
  }
  if (machineIndex < peers_.size()) peers_[machineIndex].ids.clear();
}

uint16_t ShortIdManager::ShortIdOf(ObjectId id) {
  oScopedLock<oSpinLock> guard(lock_);
  auto found = states_.find(id);
  // A result of 0 means either no entry or an entry without a short id.
  return found != states_.end() ? found->second.shortId : 0;
}

uint32_t ShortIdManager::StateFor(ObjectId id, uint32_t machineIndex) {
  oScopedLock<oSpinLock> guard(lock_);
  auto found = states_.find(id);
  return found != states_.end() ? GetState(found->second, machineIndex) : 0;
}

bool ShortIdManager::HasState(ObjectId id) {
  oScopedLock<oSpinLock> guard(lock_);
  // Can still be true after the last machine has dropped the id, until Update clears the queue.
  return states_.count(id) != 0;
}

ObjectId ShortIdManager::PeerBinding(uint32_t machineIndex, uint16_t shortId) {
  oScopedLock<oSpinLock> guard(lock_);
  if (machineIndex >= peers_.size()) return 0;
  auto found = peers_[machineIndex].ids.find(shortId);
  return found != peers_[machineIndex].ids.end() ? found->second : 0;
}

uint32_t ShortIdManager::WithdrawalCount() {
  oScopedLock<oSpinLock> guard(lock_);
  // Counts short ids, not letters: one withdrawn from three machines counts once.
  return static_cast<uint32_t>(withdrawals_.size());
}

bool ShortIdManager::IsShortIdFree(uint16_t shortId) {
  oScopedLock<oSpinLock> guard(lock_);
  // False also for a short id whose withdrawal is still under way.
  return free_.IsFree(shortId);
}

uint16_t ShortIdManager::TakeShortIdForTesting() {
  oScopedLock<oSpinLock> guard(lock_);
  // Takes a short id without entering an owner for it, which lets a test drain the pool.
  return static_cast<uint16_t>(free_.Allocate());
}

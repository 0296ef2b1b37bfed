/*
 * Connects an object's crime watching, crime responses and station defence to the law registry.
 * Components add their owner's handle to the registry on activation and take it out on
 * deactivation; the registry then asks watchers whether an offence is noticed and calls OnCrime on
 * responders. OnCrime, Engage and Disengage first go through a remote method, whose result decides
 * whether the body also runs on this machine. The watched set travels as a replicated variable
 * with its own bit-field encoding, which is checked on reading.
 */
#include "game/law/law_responders.h"

#include <utility>

#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "src/core/serialisation/type_id.h"

namespace law_responder_detail {

// A stream without an error sink drops the message; the caller must still report failure through
// its own result.
void ReportStreamError(oBitStream& stream, const oStringA& message) {
  if (auto* sink = static_cast<IStreamErrorSink*>(stream.FindInterface(InterfaceIdOf<IStreamErrorSink>()))) {
    sink->ReportError(message);
  }
}

class WatchedSnapshot final : public ValueSnapshot {
 public:
  explicit WatchedSnapshot(uint32_t value) : value_(value) {}
  // The cast makes a snapshot of another type compare unequal instead of being misread.
  bool Equals(const ValueSnapshot& other) const override {
    const auto* same = dynamic_cast<const WatchedSnapshot*>(&other);
    return same != nullptr && same->value_ == value_;
  }

 private:
  uint32_t value_;
};

// Holds a pointer into the component rather than a copy, so Write and Snapshot see the current
// bits. The component must therefore outlive the variable's use.
class WatchedVariable final : public ReplicatedVariable {
 public:
  explicit WatchedVariable(uint32_t* member) : ReplicatedVariable(0, member), member_(member) {}
  void Write(oBitStream& stream) const override { WriteWatchedKinds(stream, *member_, CrimeWatchComponent::kKinds); }
  void Read(oBitStream& stream) override {
    uint32_t value = 0;
    // A refused field leaves the member at its last good value.
    if (ReadWatchedKinds(stream, CrimeWatchComponent::kKinds, &value)) *member_ = value;
  }
  // Decodes now but does not write the member here; the value goes into the pending object. An
  // empty reference signals a refused field.
  ReplRef<PendingValue> ReadPending(oBitStream& stream) override {
    uint32_t value = 0;
    if (!ReadWatchedKinds(stream, CrimeWatchComponent::kKinds, &value)) return ReplRef<PendingValue>();
    return ReplRef<PendingValue>(new SwapPending<uint32_t>(member_, value));
  }
  const char* TypeName() const override { return "oBitField"; }
  ReplRef<ValueSnapshot> Snapshot() const override { return ReplRef<ValueSnapshot>(new WatchedSnapshot(*member_)); }

 private:
  uint32_t* member_;
};

// An object without radar contacts sees nobody, so it neither notices offences nor gives crime
// responses.
bool SeesFully(const IRadarContacts* contacts, const GameObjectHandle& offender) {
  return contacts != nullptr && contacts->GetContactLevel(offender) >= 1.0f;
}

}  // namespace law_responder_detail

void WriteWatchedKinds(oBitStream& stream, uint32_t bits, uint32_t bitCount) {
  stream.ApplyFlag(oBitStream::kCompact).WriteUInt32(bitCount);
  // Writes as many whole words as the count needs: 15 bits take one word, 40 would take two. Only
  // the first carries data, since bits has just 32 of them.
  for (uint32_t word = 0; word * 32 < bitCount; ++word) stream.WriteUInt32(word == 0 ? bits : 0);
}

bool ReadWatchedKinds(oBitStream& stream, uint32_t maxBits, uint32_t* out) {
  const uint32_t count = stream.ApplyFlag(oBitStream::kCompact).ReadUInt32();
  // Rounds up to whole words, so 15 bits still need 32 bits in the stream. For a count near the
  // 32-bit limit this sum wraps, but the comparison with maxBits below refuses such a count first.
  const uint32_t words = (count + 31) / 32;
  if (count > maxBits || words * 32 > stream.BitsLeft()) {
    law_responder_detail::ReportStreamError(
        stream, oStringA::FromFormat("oBitField of %u bits refused (at most %u, %u bits left)", count, maxBits,
                                     stream.BitsLeft()));
    return false;
  }
  // Each word is read even though only the first is kept, so the stream ends up just past the
  // field. The mask then drops bits beyond the count: with a count of 4, a word of 0xFF gives
  // 0x0F. A count of 32 or more takes the full mask, because shifting a 32-bit value by 32 is
  // undefined.
  uint32_t value = 0;
  for (uint32_t word = 0; word < words; ++word) {
    const uint32_t bits = stream.ReadUInt32();
    if (word == 0) value = bits;
  }
  *out = count == 0 ? 0 : value & (count >= 32 ? ~0u : (1u << count) - 1);
  return true;
}

// --- CrimeWatchComponent -------------------------------------------------------

CrimeWatchComponent::CrimeWatchComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void CrimeWatchComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICrimeWatcher>(registry, this, clearing);
}

void CrimeWatchComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(ReplRef<ReplicatedVariable>(new law_responder_detail::WatchedVariable(&watched_)));
}

void CrimeWatchComponent::OnActivated() {
  // Registered whatever the set holds: kinds filled in before activation
  // (prototype data) are watched as well as those added later.
  if (registered_) return;
  // The flag is set only when a registry was found, so a later activation tries again otherwise.
  if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) {
    registry->AddWatcher(GetOwnerHandle());
    registered_ = true;
  }
}

void CrimeWatchComponent::OnDeactivated() {
  if (registered_) {
    if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) registry->RemoveWatcher(GetOwnerHandle());
  }
  // Cleared even if the registry can no longer be reached; otherwise the next activation would
  // skip registering.
  registered_ = false;
}

void CrimeWatchComponent::GatherChangesAsAuthority() {
  if (!watchedDirty_) return;
  // Must be given the same address that RegisterVariables handed to the variable. The dirty flag
  // merges several additions between two gathers into one mark.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&watched_);
  watchedDirty_ = false;
}

bool CrimeWatchComponent::WatchesCrime(int32_t type, const GameObjectHandle& offender) const {
  // The range test must come before the shift, which is undefined for a negative kind or one of 32
  // and above. Kind 3 tests bit 0x8; kind 15 is already outside the set.
  if (type < 0 || type >= static_cast<int32_t>(kKinds) || (watched_ & (1u << type)) == 0) return false;
  return law_responder_detail::SeesFully(LookupInterface<IRadarContacts>(), offender);
}

void CrimeWatchComponent::AddWatchedCrime(int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(kKinds)) return;
  watched_ |= 1u << type;
  // Only marks the change; GatherChangesAsAuthority reports it later.
  watchedDirty_ = true;
}

// --- CrimeResponseComponent ----------------------------------------------------

CrimeResponseComponent::CrimeResponseComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void CrimeResponseComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICrimeResponder>(registry, this, clearing);
}

// The handler calls Respond, not OnCrime, so a call that has arrived is not routed a second time.
// The last argument is unused, and OnCrime sends 0 for it.
void CrimeResponseComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  onCrime_ = dispatcher.AddRemoteHandler<uint32_t, GameObjectHandle, uint32_t>(
      0, kRouteAuthority,
      std::function<void(const uint32_t&, const GameObjectHandle&, const uint32_t&)>(
          [this](const uint32_t& type, const GameObjectHandle& offender, const uint32_t&) {
            Respond(static_cast<int32_t>(type), offender);
          }));
}

void CrimeResponseComponent::Register() {
  // Responses added before the owner is live are only stored; OnActivated registers them. Once
  // registered, further responses need no new entry, as they are looked up when a crime arrives.
  if (responses_.empty() || registered_ || !GetOwnerHandle().IsLive()) return;
  if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) {
    registry->AddResponder(GetOwnerHandle());
    registered_ = true;
  }
}

void CrimeResponseComponent::OnActivated() {
  if (responses_.empty() || registered_) return;
  if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) {
    registry->AddResponder(GetOwnerHandle());
    registered_ = true;
  }
}

void CrimeResponseComponent::OnDeactivated() {
  if (registered_) {
    if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) registry->RemoveResponder(GetOwnerHandle());
  }
  registered_ = false;
}

void CrimeResponseComponent::OnCrime(int32_t type, const GameObjectHandle& offender) {
  // With no remote method set up, the body runs here directly. Otherwise it runs here only if Call
  // returns true.
  const bool here = onCrime_ == nullptr || onCrime_->Call(static_cast<uint32_t>(type), offender, 0u);
  if (here) Respond(type, offender);
}

void CrimeResponseComponent::AddResponse(const CrimeResponseEntry& entry) {
  // A second response for the same kind replaces the first, both its message and its attack flag.
  responses_[entry.type] = Response{entry.attack != 0, entry.message};
  Register();
}

void CrimeResponseComponent::Respond(int32_t type, const GameObjectHandle& offender) {
  // Sight is tested where the body runs, not where OnCrime was called, and guards the message and
  // the hostility alike.
  if (!law_responder_detail::SeesFully(LookupInterface<IRadarContacts>(), offender)) return;
  const auto found = responses_.find(type);
  if (found == responses_.end()) return;
  if (!found->second.message.IsEmpty()) {
    if (auto* comms = LookupInterface<IStationComms>()) {
      comms->SendMessage(offender, 4, found->second.message, GameObjectHandle());
    }
  }
  // Independent of the message: a response may only warn, only attack, or do both, and a missing
  // comms interface does not prevent the attack.
  if (found->second.attack) {
    if (auto* group = LookupInterface<IGroupController>()) group->DeclareHostile(offender);
  }
}

// --- StationDefenceComponent ---------------------------------------------------

StationDefenceComponent::StationDefenceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void StationDefenceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICrimeResponder>(registry, this, clearing);
}

void StationDefenceComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  onCrime_ = dispatcher.AddRemoteHandler<uint32_t, GameObjectHandle, uint32_t>(
      0, kRouteAuthority,
      std::function<void(const uint32_t&, const GameObjectHandle&, const uint32_t&)>(
          [this](const uint32_t& type, const GameObjectHandle& offender, const uint32_t&) {
            RespondToAggressor(static_cast<int32_t>(type), offender);
          }));
  // As with onCrime_, the handlers go straight to the local bodies, which keeps a received order
  // from being sent on again.
  engage_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& target) { LocalEngage(target); }));
  disengage_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      0, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& target) { LocalDisengage(target); }));
}

void StationDefenceComponent::OnActivated() {
  // No flag is needed: LawRegistryComponent keeps handles in a set, so adding one twice has no
  // effect. A CrimeResponseComponent on the same object shares this entry, and NotifyResponders
  // reaches both through the object's enumerator.
  if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) registry->AddResponder(GetOwnerHandle());
}

void StationDefenceComponent::OnDeactivated() {
  if (ILawRegistry* registry = LookupInterface<ILawRegistry>()) registry->RemoveResponder(GetOwnerHandle());
}

void StationDefenceComponent::OnCrime(int32_t type, const GameObjectHandle& offender) {
  const bool here = onCrime_ == nullptr || onCrime_->Call(static_cast<uint32_t>(type), offender, 0u);
  if (here) RespondToAggressor(type, offender);
}

void StationDefenceComponent::Engage(const GameObjectHandle& target) {
  const bool here = engage_ == nullptr || engage_->Call(target);
  if (here) LocalEngage(target);
}

void StationDefenceComponent::Disengage(const GameObjectHandle& target) {
  const bool here = disengage_ == nullptr || disengage_->Call(target);
  if (here) LocalDisengage(target);
}

// Unlike CrimeResponseComponent::Respond, this asks for no radar contact, so an offender the
// station does not see is still reported to its faction.
void StationDefenceComponent::RespondToAggressor(int32_t type, const GameObjectHandle& offender) {
  if (type == CrimeType_IllegalCargo) return;
  if (auto* member = LookupInterface<IFactionMember>()) member->OnHostileAct(offender, 1.0f, true);
  if (type == CrimeType_Assault || type == CrimeType_Murder) {
    if (auto* comms = LookupInterface<IStationComms>()) {
      comms->SendMessage(offender, 6, oStringA("$StationAggressorResponseMessage;"), GameObjectHandle());
    }
  }
}

void StationDefenceComponent::LocalEngage(const GameObjectHandle& target) {
  auto* turrets = LookupInterface<ITurretGroup>();
  if (turrets == nullptr) return;
  for (uint32_t i = 0; i < turrets->GetTurretCount(); ++i) {
    // An index below the count may have no turret, hence the test. Turrets already aimed elsewhere
    // are switched to the new target.
    if (turrets->HasTurret(i)) turrets->SetTurretTarget(i, target);
  }
}

void StationDefenceComponent::LocalDisengage(const GameObjectHandle& target) {
  auto* turrets = LookupInterface<ITurretGroup>();
  if (turrets == nullptr) return;
  for (uint32_t i = 0; i < turrets->GetTurretCount(); ++i) {
    // Clears only turrets still aimed at this target. If turrets 0 and 2 aim at one ship and
    // turret 1 at another, disengaging from the first leaves turret 1 alone.
    if (turrets->HasTurret(i) && turrets->GetTurretTarget(i) == target) turrets->SetTurretTarget(i, GameObjectHandle());
  }
}

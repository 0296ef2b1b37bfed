/*
 * Keeps the strength of each shield zone of a ship and ties it to the fitted shield generator.
 * SetShieldGenerator and ClearShieldGenerator set the limits, Update refills, regenerates or
 * collapses the zones by the generator's power state, and HitZone carries damage to DamageZone
 * through a remote call. The records hold the working values next to a set of sent values, which
 * Gather fills on the authority and Receive reads back elsewhere. The zone list is built in
 * OnAttached and must stay in place once RegisterVariables has handed out addresses inside it.
 */
#include "game/weapons/ship_shield_zones.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "game/interfaces/power_plant.h"
#include "src/core/diagnostics/report_channel.h"

namespace {

const UpdatePass<ShipShieldZonesComponent, &ShipShieldZonesComponent::slot_, float, &ShipShieldZonesComponent::Update>
    kShieldZonesPass;

// The machines the zone damage runs on: the authority, the owner and
// every copy.
constexpr uint32_t kZoneRouteEveryMachine = 14;
constexpr uint16_t kZoneImpactCodeMask = 0x1FFF;

WirePosition ZoneWire(const oVector4& v) { return {v.x(), v.y(), v.z()}; }

}  // namespace

// --- ShieldZoneRecord ---------------------------------------------------------

bool ShieldZoneRecord::CanRegenerate(const ShieldGeneratorData* data) const {
  // Regenerate caps at exactly maximum_, so the plain inequality is enough to tell a full zone.
  // With the limits of a missing generator, strength and maximum are both 0 and nothing grows.
  return data != nullptr && sinceHit_ >= data->regenDelay && strength_ != maximum_;
}

// Reports what was really added, not what was offered: at strength 95 of 100, an amount of 10 adds
// 5. A broken zone also gathers strength here but stays broken until it reaches the threshold;
// with a threshold of 50, going from 45 to 55 reforms it.
ShieldZoneRecord::Regenerated ShieldZoneRecord::Regenerate(float amount) {
  Regenerated result;
  const float next = std::min(strength_ + amount, maximum_);
  result.added = next - strength_;
  strength_ = next;
  if (broken_ && strength_ >= threshold_) {
    broken_ = false;
    result.reformed = true;
  }
  return result;
}

void ShieldZoneRecord::SetLimits(float maximum, float threshold) {
  maximum_ = maximum;
  threshold_ = threshold;
  // A lower maximum cuts the strength at once, while a higher one gives nothing by itself; the
  // difference has to come from regeneration or the refill. The broken flag is left alone.
  strength_ = std::min(strength_, maximum_);
}

void ShieldZoneRecord::Collapse() {
  strength_ = 0.0f;
  broken_ = true;
  second_ = true;
}

void ShieldZoneRecord::AdvanceTimer(float dt, const ShieldGeneratorData* data) {
  sinceHit_ += dt;
  // The cap must not fall below regenDelay, or CanRegenerate could never pass: with regenDelay 5
  // and reformDelayFullPips 3, the timer stops at 5.
  if (data != nullptr) sinceHit_ = std::min(sinceHit_, std::max(data->reformDelayFullPips, data->regenDelay));
}

void ShieldZoneRecord::ApplyDose(const DamageInfo& dose) {
  // The timer restarts even for a broken zone or a dose scaled to nothing, so any hit postpones
  // regeneration.
  sinceHit_ = 0.0f;
  if (broken_) return;
  strength_ -= dose.Total();
  // Reaching exactly 0 counts as broken too, and Collapse also removes a negative rest: 10 less a
  // dose of 12 ends at 0, not -2.
  if (strength_ <= 0.0f) Collapse();
}

// Refreshes and returns the record's own stats_, so a caller that keeps the reference sees old
// values until the next call.
const ShieldZoneStats& ShieldZoneRecord::GetStats() {
  stats_.id = id_;
  stats_.strength = strength_;
  stats_.maximum = maximum_;
  stats_.broken = broken_;
  return stats_;
}

void ShieldZoneRecord::Hit(const oVector4& position, const oVector4& direction, const oVector4& third,
                           const DamageInfo& dose) {
  if (owner_ != nullptr) owner_->HitZone(id_, position, direction, third, dose);
}

const char* ShieldZoneRecord::NameToken() const {
  switch (id_) {
    case 0:
      return "$ShieldZone_Aft;";
    case 1:
      return "$ShieldZone_Fore;";
    default:
      return "$ShieldZone_Unknown;";
  }
}

void ShieldZoneRecord::Gather(MessageDispatcher* dispatcher) {
  sentId = id_;
  sentStrength = strength_;
  sentMaximum = maximum_;
  sentBroken = broken_ ? 1u : 0u;
  sentSecond = second_ ? 1u : 0u;
  // Without a dispatcher the sent values are still brought up to date, which Receive relies on to
  // undo bad input.
  if (dispatcher == nullptr) return;
  // The marked value moves on only when MarkChanged accepts the change, so a refused one is
  // offered again at the next gather. The marked strength starts at -1, which makes the first
  // gather offer even a strength of 0.
  if (sentStrength != markedStrength_ && dispatcher->MarkChanged(&sentStrength)) markedStrength_ = sentStrength;
  if (sentMaximum != markedMaximum_ && dispatcher->MarkChanged(&sentMaximum)) markedMaximum_ = sentMaximum;
  // The id fills the low eight bits and the two flags sit above it: id 1 with both flags set gives
  // 1 + 256 + 512 = 769. One comparison thus covers three variables, and a refusal of one of them
  // offers all three again.
  const uint32_t flags = sentId | sentBroken << 8 | sentSecond << 9;
  if (flags != markedFlags_ && dispatcher->MarkChanged(&sentId) && dispatcher->MarkChanged(&sentBroken) &&
      dispatcher->MarkChanged(&sentSecond)) {
    markedFlags_ = flags;
  }
}

bool ShieldZoneRecord::Receive() {
  // Both floats are checked before anything is copied, so a bad pair changes no part of the
  // record. Gather then overwrites the rejected sent values with the current ones.
  if (!std::isfinite(sentStrength) || !std::isfinite(sentMaximum)) {
    Gather(nullptr);
    return false;
  }
  id_ = static_cast<uint8_t>(sentId);
  strength_ = sentStrength;
  maximum_ = sentMaximum;
  broken_ = sentBroken != 0;
  second_ = sentSecond != 0;
  return true;
}

// --- ShipShieldZonesComponent ------------------------------------------------------

ShipShieldZonesComponent::ShipShieldZonesComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->Resolve(mass_.ref);
    owner->Resolve(defence_.ref);
    owner->Resolve(messages_.ref);
  }
}

// The definition's size is known once attached.
void ShipShieldZonesComponent::OnAttached() {
  zones_.clear();
  const auto* ids = static_cast<const uint8_t*>(Data());
  const uint32_t count = ids != nullptr ? DataBytes() : 0;
  // Reserving the full count keeps the records from moving while they are added. Bytes 0, 1, 7
  // give two zones, and whatever follows the 7 is not read.
  zones_.reserve(count);
  for (uint32_t i = 0; i < count && ids[i] != kEndOfZones; ++i) zones_.emplace_back(this, ids[i]);
}

ShipShieldZonesComponent::~ShipShieldZonesComponent() {
  // slot_ must leave the update list before the component goes away.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldZonesPass);
}

void ShipShieldZonesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShieldZones>(registry, this, clearing);
}

void ShipShieldZonesComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // The handler captures this and passes on only the id and the dose; the three positions travel
  // with the call but play no part in the damage.
  damageZone_ = dispatcher.AddRemoteHandler<uint8_t, DamageInfo, WirePosition, WirePosition, WirePosition>(
      1, kZoneRouteEveryMachine,
      std::function<void(const uint8_t&, const DamageInfo&, const WirePosition&, const WirePosition&,
                         const WirePosition&)>([this](const uint8_t& id, const DamageInfo& dose, const WirePosition&,
                                                      const WirePosition&,
                                                      const WirePosition&) { DamageZone(id, dose); }));
  dispatcher.AddVariable(&refillDone_);
  // Addresses inside the vector's elements are registered here, so adding or removing zones
  // afterwards would leave the dispatcher with stale pointers.
  for (ShieldZoneRecord& zone : zones_) {
    dispatcher.AddVariable(&zone.sentId);
    dispatcher.AddVariable(&zone.sentStrength);
    dispatcher.AddVariable(&zone.sentMaximum);
    dispatcher.AddVariable(&zone.sentBroken);
    dispatcher.AddVariable(&zone.sentSecond);
  }
  dispatcher_ = &dispatcher;
}

void ShipShieldZonesComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kShieldZonesPass);
}

void ShipShieldZonesComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kShieldZonesPass);
  subscribed_ = false;
}

void ShipShieldZonesComponent::GatherChangesAsAuthority() {
  if (dispatcher_ != nullptr && refillDone_ != markedRefill_ && dispatcher_->MarkChanged(&refillDone_)) {
    markedRefill_ = refillDone_;
  }
  for (ShieldZoneRecord& zone : zones_) zone.Gather(dispatcher_);
}

void ShipShieldZonesComponent::OnVariablesReceived() {
  for (ShieldZoneRecord& zone : zones_) {
    if (!zone.Receive()) {
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("%s: ignored received values of zone %u that are not finite", kClassName,
                                           static_cast<unsigned>(zone.GetId())),
                      kClassName);
    }
  }
}

bool ShipShieldZonesComponent::IsAuthority() const {
  // A component without an owner handle counts as its own authority.
  const GameObjectHandle self = GetOwnerHandle();
  return !self.IsSet() || self.HasLocalAuthority();
}

const ShieldGeneratorData* ShipShieldZonesComponent::GeneratorData() const {
  // A generator that is still going live already supplies its data, so the limits can be set
  // before Update, which waits for a live one, starts to use it.
  if (!generator_.IsSet() || !generator_.IsGoingLiveOrLater()) return nullptr;
  const auto* generator = generator_.GetInterfacePlain<IShieldGenerator>();
  return generator != nullptr ? generator->GetData() : nullptr;
}

ShieldZoneRecord* ShipShieldZonesComponent::FindZone(uint8_t id) {
  for (ShieldZoneRecord& zone : zones_) {
    if (zone.GetId() == id) return &zone;
  }
  return nullptr;
}

IShieldZones::ImpactZone ShipShieldZonesComponent::GetZoneForImpact(uint16_t kind, uint16_t code) {
  ImpactZone result;
  // Only the low 13 bits select the zone: 0x2004 becomes 4, which is zone 1, and 5 is zone 0.
  // Codes 6 to 9 are reported as handled but ask for the end marker's id, which OnAttached never
  // stores as a zone.
  const uint16_t c = code & kZoneImpactCodeMask;
  if (kind != 0 || c < 4 || c > 9) return result;
  result.handled = true;
  result.zone = GetZone(c == 4 ? 1 : c == 5 ? 0 : kEndOfZones);
  return result;
}

ShieldZoneRecord* ShipShieldZonesComponent::GetZone(uint8_t id) {
  ShieldZoneRecord* zone = FindZone(id);
  // A broken zone is withheld, so an impact can come back handled and yet without a zone.
  return zone != nullptr && !zone->IsBroken() ? zone : nullptr;
}

void ShipShieldZonesComponent::SetShieldGenerator(const GameObjectHandle& generator) {
  generator_ = generator;
  if (IsAuthority()) {
    // Compared before remembered_ is overwritten. The same generator handed in again counts as
    // already refilled, while a different one leaves the flag at 0 and gets a full refill in
    // Update.
    refillDone_ = generator == remembered_ ? 1u : 0u;
    remembered_ = generator;
  }
  const ShieldGeneratorData* data = GeneratorData();
  const IShipMass* mass = mass_.Get();
  const float maximum =
      data != nullptr ? ShieldMassCurve(*data, mass != nullptr ? mass->GetMass(kHullMassMask) : 0.0f) : 0.0f;
  // A curve value of 200 with a reform fraction of 0.5 puts the threshold at 100. Without data the
  // maximum is 0 and the threshold 1, which a broken zone cannot reach.
  const float threshold = data != nullptr ? maximum * data->reformFraction : 1.0f;
  for (ShieldZoneRecord& zone : zones_) zone.SetLimits(maximum, threshold);
}

void ShipShieldZonesComponent::ClearShieldGenerator(const GameObjectHandle& generator) {
  generator_ = GameObjectHandle();
  // Forgetting the generator here means that fitting it again later earns a new refill.
  if (IsAuthority() && remembered_ == generator) remembered_ = GameObjectHandle();
  for (ShieldZoneRecord& zone : zones_) zone.SetLimits(0.0f, 1.0f);
}

// Each eligible zone is offered the whole amount; it is not split. Two zones that both lack at
// least 10 take 10 each, and the call returns 20.
float ShipShieldZonesComponent::Regenerate(float amount, bool includeBroken) {
  const ShieldGeneratorData* data = GeneratorData();
  float added = 0.0f;
  std::vector<const ShieldZoneRecord*> reformed;
  for (ShieldZoneRecord& zone : zones_) {
    if (!zone.CanRegenerate(data) || (!includeBroken && zone.IsBroken())) continue;
    const ShieldZoneRecord::Regenerated result = zone.Regenerate(amount);
    added += result.added;
    if (result.reformed) reformed.push_back(&zone);
  }
  IShipMessages* messages = messages_.Get();
  if (!reformed.empty() && messages != nullptr) {
    // Zones 0 and 1 reforming together give
    // "$ShieldReform_2:#shieldZone1=$ShieldZone_Aft;:#shieldZone2=$ShieldZone_Fore;;". Every name
    // token brings its own semicolon and the last one closes the message.
    std::string text = "$ShieldReform_" + std::to_string(reformed.size());
    for (size_t i = 0; i < reformed.size(); ++i) {
      text += ":#shieldZone" + std::to_string(i + 1) + "=" + reformed[i]->NameToken();
    }
    text += ";";
    messages->Broadcast(0, oStringA(text.c_str()));
  }
  return added;
}

void ShipShieldZonesComponent::GetZoneIds(std::vector<uint8_t>* ids) const {
  ids->clear();
  for (const ShieldZoneRecord& zone : zones_) {
    if (zone.GetId() == kEndOfZones) break;
    ids->push_back(zone.GetId());
  }
}

const ShieldZoneStats* ShipShieldZonesComponent::GetZoneStats(uint8_t id) {
  ShieldZoneRecord* zone = FindZone(id);
  return zone != nullptr ? &zone->GetStats() : nullptr;
}

void ShipShieldZonesComponent::HitZone(uint8_t id, const oVector4& position, const oVector4& direction,
                                       const oVector4& third, const DamageInfo& dose) {
  // Before the handler is registered the damage is applied directly; afterwards the call's result
  // decides whether the body also runs on this machine.
  const bool here =
      damageZone_ == nullptr || damageZone_->Call(id, dose, ZoneWire(position), ZoneWire(direction), ZoneWire(third));
  if (here) DamageZone(id, dose);
}

void ShipShieldZonesComponent::DamageZone(uint8_t id, const DamageInfo& dose) {
  DamageInfo copy = dose;
  const auto* generator = generator_.IsSet() && generator_.IsGoingLiveOrLater()
                              ? generator_.GetInterfacePlain<IShieldGenerator>()
                              : nullptr;
  // Without a generator the default multipliers zero the amounts.
  copy.ScaleBy(generator != nullptr ? generator->GetDamageParams() : DamageParams());
  if (ShieldZoneRecord* zone = FindZone(id)) {
    // Remembered before the dose so that only the change from whole to broken is announced, not
    // later hits on a broken zone.
    const bool wasBroken = zone->IsBroken();
    zone->ApplyDose(copy);
    IShipMessages* messages = messages_.Get();
    if (messages != nullptr && !wasBroken && zone->IsBroken()) {
      messages->Broadcast(1, oStringA((std::string("$ShieldBreak_1:#shieldZone1=") + zone->NameToken() + ";").c_str()));
    }
  }
  if (IsAuthority() && GetOwner() != nullptr) GetOwner()->MarkDirty();
  // No statistics services are bound here: nothing is credited.
  dose.CreditSources(nullptr, nullptr, nullptr);
  // Reached for an unknown zone id as well, so the defence system hears of every impact.
  if (IDefenceSystem* defence = defence_.Get()) defence->MarkShieldImpact();
}

bool ShipShieldZonesComponent::Update(float dt) {
  const ShieldGeneratorData* data = GeneratorData();
  bool changed = false;
  if (generator_.IsSet() && generator_.IsLive()) {
    auto* consumer = generator_.GetInterfacePlain<IPowerConsumer>();
    // Until the power link has been evaluated the zones are neither refilled nor collapsed, so a
    // generator that is not yet supplied does not wipe them.
    if (consumer != nullptr && consumer->Link().evaluated) {
      const auto* state = generator_.GetInterfacePlain<IModulePowerState>();
      auto* generator = generator_.GetInterfacePlain<IShieldGenerator>();
      if (state != nullptr && state->IsOn() && generator != nullptr) {
        // This one-time refill sets the strength first and then lifts the broken flag directly, so
        // it sends no reform message. The regeneration that follows finds those zones full.
        if (refillDone_ == 0) {
          refillDone_ = 1;
          changed = true;
          for (ShieldZoneRecord& zone : zones_) {
            zone.SetStrength(zone.Maximum());
            zone.ClearBroken();
          }
        }
        const float added = Regenerate(generator->GetRegenAmount(dt), true);
        // Heat follows the strength really restored, so full or recently hit zones cost none.
        generator->AddHeatFor(added);
        changed = changed || added > 0.0f;
      } else {
        for (ShieldZoneRecord& zone : zones_) {
          // Looked at before Collapse, which would hide the difference. Zones already broken at 0
          // leave changed false, so a generator that stays off does not mark the owner dirty every
          // frame.
          changed = changed || !zone.IsBroken() || zone.Strength() != 0.0f;
          zone.Collapse();
        }
      }
    }
  }
  // Advanced after the regeneration, so this frame's time first counts toward the delay in the
  // next one.
  for (ShieldZoneRecord& zone : zones_) zone.AdvanceTimer(dt, data);
  // Moved zones go to the peers.
  if (changed && IsAuthority() && GetOwner() != nullptr) GetOwner()->MarkDirty();
  return false;
}

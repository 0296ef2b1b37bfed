/*
 * Polls the ship's interfaces once a frame and raises changes on numbered audio channels, beside
 * the global states, RTPCs and per-module gauge events it drives itself. Calls from outside arrive
 * between frames: some raise a channel at once, others only store into a record or a pending flag
 * that Update sends later. One-shot flags in those records are cleared right after the raise,
 * while lasting values stay. The looked-up interfaces are optional, and a missing one skips its
 * part of the frame. The description's names are read in ReadinessPhase2, so gauges have to be
 * added after it.
 */
#include "game/audio/cockpit_audio_component.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/ship_voice_interface.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "src/core/memory/resource_arena.h"

namespace {

const bool gCockpitChannelIdsTaken = CockpitAudioComponent::ChannelIds::Consecutive();

constexpr const char* kLifeSupportModule = "LifeSupport";
constexpr int32_t kHeadlookRadar = 4;

}  // namespace

const UpdatePassInvoker& CockpitAudioComponent::PassKey() {
  static const UpdatePass<CockpitAudioComponent, &CockpitAudioComponent::updateSlot_, float,
                          &CockpitAudioComponent::Update>
      key;
  return key;
}

CockpitAudioComponent::CockpitAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  (void)gCockpitChannelIdsTaken;
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
}

CockpitAudioComponent::~CockpitAudioComponent() {
  // Repeats what OnDeactivated does for a component destroyed while still active; after a normal
  // deactivation the gauge maps are already empty.
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  ClearGauges();
}

void CockpitAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioCockpitControl>(registry, this, clearing);
  for (uint32_t i = 0; i < kChannelCount; ++i) {
    registry.Register(ChannelId(i), clearing ? nullptr : channels_[i].Marker());
  }
  RegisterInterface<CockpitAlertConditions>(registry, this, clearing);
}

// Null unless the data holds a whole CockpitAudioDesc that lies inside the arena. Callers ask
// again at each use and need a value for the null case, such as a report window of 0.
const CockpitAudioDesc* CockpitAudioComponent::Desc() const {
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(CockpitAudioDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(CockpitAudioDesc))) {
    return nullptr;
  }
  return static_cast<const CockpitAudioDesc*>(Data());
}

// A name of the description: null for none, a slot outside the arena or a
// text that does not end inside it.
const char* CockpitAudioComponent::Text(Ptr32<const char> slot) const { return SlotText(slot); }

bool CockpitAudioComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (emitters_ == nullptr) emitters_ = LookupInterface<IAudioEmitterManager>();
  // Only a manager that exists and is not ready holds the component back; without one the phase
  // goes on.
  if (emitters_ != nullptr && !emitters_->IsReady(reporter)) return false;
  // This phase can run several times, and the flag makes the names be read once. The flag is set
  // even without a description: the names are then left as they were, and the setters skip empty
  // ones.
  if (!gaugeReady_) {
    audio_ = LookupInterface<IAudioService>();
    if (const CockpitAudioDesc* d = Desc()) {
      moduleEventA_ = Text(d->moduleEventNameA);
      moduleEventB_ = Text(d->moduleEventNameB);
      moduleRtpc_ = Text(d->moduleRtpcName);
      sequenceGroupA_ = Text(d->sequenceStateGroupA);
      sequenceGroupB_ = Text(d->sequenceStateGroupB);
      sequenceActive_ = Text(d->sequenceActiveState);
      sequenceIdle_ = Text(d->sequenceIdleState);
      sequenceRtpcA_ = Text(d->sequenceRtpcA);
      sequenceRtpcB_ = Text(d->sequenceRtpcB);
    }
    SetStateText(sequenceGroupA_, sequenceIdle_);
    SetStateText(sequenceGroupB_, sequenceIdle_);
    gaugeReady_ = true;
  }
  return true;
}

void CockpitAudioComponent::OnAttached() {
  conditions_ = LookupInterface<IAudioConditionManager>();
  conditionData_ = LookupInterface<IAudioConditionData>();
  audio_ = LookupInterface<IAudioService>();
  control_ = LookupInterface<IShipControl>();
  emitters_ = LookupInterface<IAudioEmitterManager>();
  voice_ = LookupInterface<IShipVoice>();
  supercruise_ = LookupInterface<ISupercruiseModule>();
  fireGroups_ = LookupInterface<IFireGroups>();
  modules_ = LookupInterface<IModuleProvider>();
  spaceShip_ = LookupInterface<ISpaceShip>();
  flightTransition_ = LookupInterface<IFlightTransitionAudio>();
  targeting_ = LookupInterface<ITargeting>();
  contacts_ = LookupInterface<ISensorContacts>();
  navigation_ = LookupInterface<INavigationTargets>();
  cargo_ = LookupInterface<ICargoContainer>();
  refineries_ = LookupInterface<IRefineryRegistry>();
  if (control_ != nullptr) {
    // Starting values for the comparisons in Update, so that the state found here is not raised as
    // a change in the first frame. Landing gear and cargo scoop get none, so a state that differs
    // from their initial value is raised then.
    lastAssistMode_ = control_->flightAssistMode;
    lastLights_ = control_->headlightsOn;
  }
  if (fireGroups_ != nullptr) lastFireGroup_ = fireGroups_->GetCurrentGroup();
  initialised_ = true;
}

void CockpitAudioComponent::OnActivated() {
  updateSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
}

void CockpitAudioComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  // Update normally ends the ping when its time is up. With the updates gone the condition would
  // stay set.
  if (conditionData_ != nullptr) conditionData_->SetExplorationDiscoveryPing(false);
  ClearGauges();
}

void CockpitAudioComponent::ClearGauges() {
  for (auto* map : {&gaugeA_, &gaugeB_, &gaugeRtpc_}) {
    for (auto* node = map->First(); node != nullptr; node = map->Next(node)) {
      // The maps share one handle type, so only the address of the map tells an RTPC from an
      // event.
      if (map == &gaugeRtpc_) {
        node->value.DestroyRtpc();
      } else {
        node->value.DestroyEvent();
      }
    }
    // Last, because clearing the map drops the handles that the loop still has to destroy.
    map->ClearReleasingKeys();
  }
}

void CockpitAudioComponent::SetStateText(const oStringA& group, const oStringA& state) const {
  if (audio_ != nullptr && !group.IsEmpty() && !state.IsEmpty()) audio_->SetState(group, state);
}

void CockpitAudioComponent::SetRtpcText(const oStringA& name, float value) const {
  if (audio_ != nullptr && !name.IsEmpty() && std::isfinite(value)) audio_->SetGlobalRtpc(name, value);
}

// --- IAudioCockpitControl ------------------------------------------------------------

void CockpitAudioComponent::SetMissileAlert(int32_t level) {
  // Level 1 is stored but raises nothing. Going 2, 1, 2 therefore raises true twice, and going 1,
  // 0 raises false.
  if (level != alertLevels_[0]) {
    if (level == 0) channels_[0].Raise(false);
    if (level == 2) channels_[0].Raise(true);
  }
  alertLevels_[0] = level;
}

void CockpitAudioComponent::SetAlert(uint32_t channel, int32_t level) {
  // The index is not checked and has to fit both arrays. Level 2 raises {true, false}, level 1
  // {false, true} and level 0 {false, false}. A repeated level raises nothing.
  if (level == alertLevels_[channel]) return;
  channels_[channel].Raise(CockpitAlertValue{level == 2, level == 1});
  alertLevels_[channel] = level;
}

void CockpitAudioComponent::SetCargoScoopData(const oVector4& speed, float amount, bool open) {
  scoop_.scoopClosed = !open;
  // Only x and y count: a speed of (3, 4, 10) is stored as 5. The record goes out with the next
  // UpdateScoop.
  const float length = std::sqrt(speed.x() * speed.x() + speed.y() * speed.y());
  scoop_.scoopSpeed = oVector4(std::isfinite(length) ? length : 0.0f, 0.0f, 0.0f, 0.0f);
  scoop_.scoopAmount = oVector4(std::isfinite(amount) ? amount : 0.0f, 0.0f, 0.0f, 0.0f);
}

void CockpitAudioComponent::ReportObject(const GameObjectHandle& object) {
  reportCount_ += 1.0f;
  const CockpitAudioDesc* d = Desc();
  // Each report starts the window afresh, so the count lasts as long as reports keep coming within
  // it.
  reportWindowLeft_ = d != nullptr ? d->reportWindow : 0.0f;
  // A new object starts again at 0, so three reports of one object raise 0, 1 and 2. When the
  // window runs out Update sets the count to 0 but keeps the object, so its next report raises 1.
  if (object != reportedObject_) {
    reportedObject_ = object;
    reportCount_ = 0.0f;
  }
  channels_[8].Raise(reportCount_);
}

void CockpitAudioComponent::StepRadarRangeUp() {
  channels_[11].Raise(AudioChannelSignal{});
  channels_[10].Raise(true);
}

void CockpitAudioComponent::StepRadarRangeDown() {
  channels_[11].Raise(AudioChannelSignal{});
  channels_[10].Raise(false);
}

void CockpitAudioComponent::SetScanByte(bool on) {
  // The scan setters only store and mark. Update raises channel 15 once per frame however many
  // were called, so the last value set in a frame wins.
  scanRecord_.scanByte = on;
  MarkScan();
}

void CockpitAudioComponent::NotifyScanPulse() {
  // Stays set until the next raise, so two pulses within a frame come out as one.
  scanRecord_.scanPulse = true;
  MarkScan();
}

void CockpitAudioComponent::SetScanVectorA(const oVector4& value) {
  scanRecord_.scanVectorA = value;
  MarkScan();
}

void CockpitAudioComponent::StartDiscoveryPing() {
  scanRecord_.pingActive = true;
  // A ping started while another runs gets the full time again.
  scanRecord_.pingTimeLeft = oVector4(kDiscoveryPingTime, 0.0f, 0.0f, 0.0f);
  if (conditionData_ != nullptr) conditionData_->SetExplorationDiscoveryPing(true);
  MarkScan();
}

void CockpitAudioComponent::SetScanFlag(bool on) {
  scanRecord_.scanFlag = on;
  MarkScan();
}

void CockpitAudioComponent::SetScanResult(bool yes) {
  // Both flags are written each time, so of two results in one frame only the later is sent. The
  // result also ends scanFlag.
  scanRecord_.scanResultYes = yes;
  scanRecord_.scanResultNo = !yes;
  scanRecord_.scanFlag = false;
  MarkScan();
}

void CockpitAudioComponent::SetScanVectorB(const oVector4& value) {
  scanRecord_.scanVectorB = value;
  MarkScan();
}

void CockpitAudioComponent::AddGaugeModule(const oSymbol& module, const oStringA& emitter) {
  CountedPtr<AudioEmitter> found;
  if (emitters_ != nullptr) found = emitters_->FindEmitter(emitter.Text());
  // The handle of the symbol is the key in all three maps, which the updates rely on to find the
  // entries again.
  const uint32_t key = module.Handle();
  if (auto* node = gaugeA_.FindOrInsert(key)) {
    // Adding a module again replaces its entries: the old handle is destroyed first, since the
    // assignment would drop it.
    node->value.DestroyEvent();
    node->value = AudioEmitter::CreateEvent(found.Get(), moduleEventA_, kGaugeEventFlags);
  }
  if (auto* node = gaugeB_.FindOrInsert(key)) {
    node->value.DestroyEvent();
    node->value = AudioEmitter::CreateEvent(found.Get(), moduleEventB_, kGaugeEventFlags);
  }
  if (auto* node = gaugeRtpc_.FindOrInsert(key)) {
    node->value.DestroyRtpc();
    AudioRtpcDesc desc;
    desc.name = moduleRtpc_;
    node->value = AudioEmitter::CreateRtpc(found.Get(), desc);
  }
}

void CockpitAudioComponent::UpdateGaugeRatio(float a, float b, const oSymbol& module) {
  if (!gaugeReady_) return;
  const auto* node = gaugeA_.Find(module.Handle());
  if (node == nullptr) return;
  // A gauge without a positive whole reads empty (no division by 0).
  const float ratio = a > 0.0f && b > 0.0f ? (b - a) / b : 0.0f;
  // Only the sign matters here: an a of 25 with b at 100 gives 0.75 and starts the event, 100
  // gives 0 and stops it, and an a above b is negative and stops it too.
  ratio > 0.0f ? node->value.StartEvent() : node->value.StopEvent();
}

void CockpitAudioComponent::UpdateGaugeValue(float x, const oSymbol& module) {
  if (!gaugeReady_) return;
  const auto* event = gaugeB_.Find(module.Handle());
  const auto* rtpc = gaugeRtpc_.Find(module.Handle());
  if (event == nullptr || rtpc == nullptr || !std::isfinite(x)) return;
  x > 0.0f ? event->value.StartEvent() : event->value.StopEvent();
  rtpc->value.SetRtpc(x);
}

void CockpitAudioComponent::StartSequenceA() {
  // The times come through SetSequenceATimes and have to be there by the next frame, because
  // RunSequences ends a sequence with 0 or less remaining.
  sequenceA_.running = true;
  SetStateText(sequenceGroupA_, sequenceActive_);
}

void CockpitAudioComponent::SetSequenceATimes(float remaining, float total) {
  sequenceA_.remaining = remaining;
  sequenceA_.total = total;
}

void CockpitAudioComponent::StartSequenceB() {
  sequenceB_.running = true;
  SetStateText(sequenceGroupB_, sequenceActive_);
}

void CockpitAudioComponent::SetSequenceBTimes(float remaining, float value) {
  sequenceB_.remaining = remaining;
  // Kept in the field that sequence A uses for its total, but here it is no total: RunSequences
  // sends it unchanged as B's RTPC.
  sequenceB_.total = value;
}

void CockpitAudioComponent::NotifyDriveDenied(bool tellVoice) {
  if (tellVoice && voice_ != nullptr) voice_->ReportDriveDenied();
  pendingDenied_ = true;
}

void CockpitAudioComponent::SetPreFlightCheckFlags(bool a, bool b) {
  checkFlagA_ = a;
  checkFlagB_ = b;
}

// --- The frame -----------------------------------------------------------------------

int32_t CockpitAudioComponent::StandingClass(const RadarContact* contact) {
  // A contact the radar has not resolved yet has no standing.
  if (contact == nullptr || contact->relation == contact_relation::kUnresolved) return 3;
  const float v = contact->relation;
  // The bounds differ by side: 80 is class 1 and 25 is class 3, while -80 is already class 2 and
  // -25 still class 3. A NaN fails every comparison and ends as 3.
  if (v > 80.0f) return 0;
  if (v > 25.0f) return 1;
  if (v <= -80.0f) return 2;
  if (v < -25.0f) return 4;
  return 3;
}

const RadarContact* CockpitAudioComponent::ContactOf(const GameObjectHandle& object) const {
  const RadarContactMap* map = contacts_ != nullptr ? contacts_->GetContactMap() : nullptr;
  const auto* node = map != nullptr ? map->Find(object) : nullptr;
  return node != nullptr ? &node->value : nullptr;
}

void CockpitAudioComponent::UpdateTarget() {
  const GameObjectHandle target = targeting_ != nullptr ? targeting_->GetTarget() : GameObjectHandle();
  const int32_t index = navigation_ != nullptr ? navigation_->GetSelectedIndex() : -1;
  bool changed = false;
  if (target.IsLive()) {
    // The kind: 4 while a part of another object is targeted (the target
    // ship differs); a ship contact is 1 when it can be docked at, else 0;
    // anything else 2.
    const RadarContact* contact = ContactOf(target);
    // No null test is needed: a live target can only have come from targeting_.
    const GameObjectHandle ship = targeting_->GetTargetShip();
    int32_t kind = 2;
    if (ship.IsLive() && ship != target) {
      kind = 4;
    } else if (contact != nullptr && contact->kind == ContactKind::kShip) {
      const auto* control = target.GetInterfacePlain<IShipControl>();
      kind = control != nullptr && control->dockable ? 1 : 0;
    }
    // Kind and standing are taken over only when the target changes, so a later change of relation
    // does not reach the record while the same target stays.
    if (target != targetHandle_) {
      targetHandle_ = target;
      // Forgets the navigation entry, so that the same entry counts as new once the target is
      // gone.
      selectedIndex_ = -1;
      target_.standing = StandingClass(contact);
      target_.newTarget = true;
      target_.targetKind = kind;
      target_.scanValue = 0.0f;
      changed = true;
    }
    if (target_.targetKind == 0) {
      // The scan of a ship: rising while its progress grows short of the
      // last state; a progress that is not a number changes nothing.
      const float read = targeting_->GetScanProgress(targetHandle_);
      const float x = std::isfinite(read) ? read : target_.scanValue;
      const int32_t s = targeting_->GetIdentificationLevel(targetHandle_);
      // Compared with the previous frame: 0.2 then 0.3 is rising, 0.3 then 0.3 is not. A rising
      // value alone raises nothing, only the turn does.
      const bool rising = x > target_.scanValue && s != 3;
      if (rising != target_.scanRising) {
        target_.scanRising = rising;
        changed = true;
      }
      if (s != lastScanState_) {
        target_.scanState1 = s == 1;
        target_.scanState2 = s == 2;
        target_.scanState3 = s == 3;
        lastScanState_ = s;
        changed = true;
      }
      target_.scanValue = x;
    }
  } else if (index != -1) {
    // A selected navigation entry stands in for the target.
    if (target_.scanRising) {
      // Ends a scan left over from a ship target, which nothing else would do in this branch.
      target_.scanValue = 0.0f;
      target_.scanRising = false;
      changed = true;
    }
    if (index != selectedIndex_) {
      target_.newTarget = true;
      target_.targetKind = 3;
      target_.standing = 3;
      targetHandle_ = GameObjectHandle();
      changed = true;
    }
    selectedIndex_ = index;
  } else {
    if (target_.scanRising) {
      target_.scanRising = false;
      changed = true;
    }
    // Something was tracked: a target or a selected entry.
    if (targetHandle_.IsSet() || selectedIndex_ != -1) {
      // Forgetting both makes targetLost come once and not in every frame without a target.
      targetHandle_ = GameObjectHandle();
      selectedIndex_ = -1;
      target_.targetLost = true;
      changed = true;
    }
  }
  if (changed) channels_[7].Raise(static_cast<const TargetRecord*>(&target_));
  // Cleared after the raise, which passes the record itself; clearing before it would lose the
  // cues.
  target_.newTarget = target_.targetLost = false;
  target_.scanState1 = target_.scanState2 = target_.scanState3 = false;
}

bool CockpitAudioComponent::Update(float dt) {
  UpdateTarget();
  // The repeated-report window.
  reportWindowLeft_ -= dt;
  // With a window of 2 and frames of 0.5 the count falls to 0 in the fourth frame after a report.
  if (reportWindowLeft_ <= 0.0f) {
    reportCount_ = 0.0f;
    const CockpitAudioDesc* d = Desc();
    reportWindowLeft_ = d != nullptr ? d->reportWindow : 0.0f;
  }
  UpdateSensors();
  if (control_ != nullptr) {
    if (control_->flightAssistMode != lastAssistMode_) {
      channels_[12].Raise(control_->flightAssistMode == 2);
      lastAssistMode_ = control_->flightAssistMode;
    }
    if (control_->landingGearDown != lastGear_) {
      channels_[13].Raise(control_->landingGearDown);
      lastGear_ = control_->landingGearDown;
    }
    if (control_->cargoScoopLowered != lastScoop_) {
      channels_[14].Raise(control_->cargoScoopLowered);
      lastScoop_ = control_->cargoScoopLowered;
    }
  }
  UpdateScoop();

  if (conditions_ != nullptr) {
    const bool malfunction = conditions_->IsPowerDistributorMalfunctioning();
    if (malfunction != lastMalfunction_) {
      channels_[6].Raise(malfunction);
      lastMalfunction_ = malfunction;
    }
  }

  // The discovery ping.
  if (scanRecord_.pingActive) {
    scanRecord_.pingTimeLeft = oVector4(scanRecord_.pingTimeLeft.x() - dt, 0.0f, 0.0f, 0.0f);
    if (scanRecord_.pingTimeLeft.x() <= 0.0f) {
      scanRecord_.pingActive = false;
      if (conditionData_ != nullptr) conditionData_->SetExplorationDiscoveryPing(false);
      // The countdown itself does not mark the record, so the channel hears of the ping's end but
      // not of each step.
      MarkScan();
    }
  }
  if (scanRecord_.dirty) {
    channels_[15].Raise(static_cast<const audio::ScanRecord*>(&scanRecord_));
    scanRecord_.scanPulse = scanRecord_.scanResultYes = scanRecord_.scanResultNo = false;
    scanRecord_.dirty = false;
  }

  // Ship systems.
  bool changed = false;
  if (control_ != nullptr && control_->headlightsOn != lastLights_) {
    systems_.lightsOn = control_->headlightsOn;
    systems_.lightsOff = !control_->headlightsOn;
    lastLights_ = control_->headlightsOn;
    changed = true;
  }
  if (fireGroups_ != nullptr) {
    const int32_t group = fireGroups_->GetCurrentGroup();
    if (group != lastFireGroup_) {
      systems_.fireGroupChanged = true;
      lastFireGroup_ = group;
      changed = true;
    }
  }
  if (systemsFlagSet_ != systems_.systemsFlag) {
    systems_.systemsFlag = systemsFlagSet_;
    changed = true;
  }
  // Life support: the lost and back cues never on the first frame, nor
  // while the ship's sound is held back or a transition runs.
  if (modules_ != nullptr) {
    const bool lost = LifeSupportLost();
    if (lost != lastLifeSupportLost_) {
      // The lasting state follows in any case; only the cues are held back.
      systems_.lifeSupportDown = lost;
      const bool suppressed = (spaceShip_ != nullptr && spaceShip_->IsAudioSuppressed()) ||
                              (flightTransition_ != nullptr && flightTransition_->IsTransitionFlagSet());
      if (lifeSupportSeen_ && !suppressed) {
        systems_.lifeSupportLost = lost;
        systems_.lifeSupportBack = !lost;
      }
      // Taken over even when the cues were held back, so a suppressed cue is dropped and does not
      // come later.
      lastLifeSupportLost_ = lost;
      changed = true;
    }
    lifeSupportSeen_ = true;
  }
  if (pendingChargeStarted_ || pendingDenied_ || pendingChargeCancelled_) {
    // The pending flags gather calls between frames, so several of them go out in one raise.
    systems_.driveChargeStarted = pendingChargeStarted_;
    systems_.driveDenied = pendingDenied_;
    systems_.driveChargeCancelled = pendingChargeCancelled_;
    pendingChargeStarted_ = pendingDenied_ = pendingChargeCancelled_ = false;
    changed = true;
  }
  if (changed) channels_[16].Raise(static_cast<const ShipSystemsRecord*>(&systems_));
  // Reset in each frame, raised or not; systemsFlag and lifeSupportDown stay.
  systems_.lightsOn = systems_.lightsOff = systems_.fireGroupChanged = false;
  systems_.lifeSupportLost = systems_.lifeSupportBack = false;
  systems_.driveChargeStarted = systems_.driveDenied = systems_.driveChargeCancelled = false;

  // The interdiction: every frame while it lasts, once when it ends.
  if (supercruise_ != nullptr) {
    const bool active = supercruise_->IsInterdicted();
    const bool turned = active != interdiction_.interdicted;
    interdiction_.interdicted = active;
    if (active) {
      const float own = supercruise_->GetInterdictionBalance();
      interdiction_.ownBalance = oVector4(std::isfinite(own) ? own : 0.0f, 0.0f, 0.0f, 0.0f);
      // Zero unless a live opponent has a supercruise module of its own, so the balance of an
      // earlier opponent does not linger.
      interdiction_.otherBalance = oVector4::Zero();
      const GameObjectHandle opponent = supercruise_->GetInterdictionOpponent();
      if (opponent.IsLive()) {
        if (auto* other =
                static_cast<ISupercruiseModule*>(opponent.LookupInterface(InterfaceIdFor<ISupercruiseModule>()))) {
          const float balance = other->GetInterdictionBalance();
          interdiction_.otherBalance = oVector4(std::isfinite(balance) ? balance : 0.0f, 0.0f, 0.0f, 0.0f);
        }
      }
      channels_[17].Raise(static_cast<const InterdictionRecord*>(&interdiction_));
    } else if (turned) {
      // This last record says interdicted is false and still carries the balances of the last
      // active frame.
      channels_[17].Raise(static_cast<const InterdictionRecord*>(&interdiction_));
    }
  }

  // The pre-flight check: every frame while it runs, once when it ends.
  check_.active = checkActive_;
  if (checkActive_) {
    check_.flagA = checkFlagA_;
    check_.flagB = checkFlagB_;
    channels_[18].Raise(static_cast<const PreFlightCheckRecord*>(&check_));
  } else if (checkWasActive_) {
    check_.flagA = check_.flagB = false;
    channels_[18].Raise(static_cast<const PreFlightCheckRecord*>(&check_));
  }
  checkWasActive_ = checkActive_;

  RunSequences();
  return false;
}

// The record's neutral fields get, in order, the contacts, ships, hostile ships and hostile
// weapons.
void CopySensorCounts(const SensorContactCounts& counts, int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  *a = counts.contacts;
  *b = counts.ships;
  *c = counts.hostileShips;
  *d = counts.hostileWeapons;
}

void CockpitAudioComponent::UpdateSensors() {
  if (contacts_ != nullptr) {
    // A pulse phase that is not a number is no pulse, and is not kept to
    // compare the next one with.
    const oVector4 pulse = contacts_->GetPulsePhase();
    // True in the frame where the phase falls back: 0.9 then 0.1 sets it, 0.1 then 0.2 clears it.
    // A NaN compares false.
    sensors_.rangeShrunk = pulse.x() < lastPulse_.x();
    if (std::isfinite(pulse.x())) lastPulse_ = pulse;
    sensors_.sensorValueA = contacts_->GetRangeFraction();
    sensors_.sensorValueB = contacts_->GetRangeTransition();
    CopySensorCounts(contacts_->GetContactCounts(), &sensors_.countA, &sensors_.countB, &sensors_.countC,
                     &sensors_.countD);
  }
  sensors_.lookingAtRadar = conditions_ != nullptr && conditions_->CurrentHeadlookTarget() == kHeadlookRadar;
  channels_[9].Raise(static_cast<const SensorRecord*>(&sensors_));
}

// A current refinery of the ship that takes a fragment now.
bool CockpitAudioComponent::HoldTakesFragment() const {
  const IRefinery* refinery = refineries_ != nullptr ? refineries_->GetCurrentRefinery() : nullptr;
  return refinery != nullptr && refinery->CanAcceptFragment();
}

void CockpitAudioComponent::UpdateScoop() {
  // Worked out anew each frame, so both are false as soon as the scoop goes up or the target is
  // lost.
  scoop_.scoopingTarget = false;
  scoop_.holdBlocked = false;
  if (control_ != nullptr && control_->cargoScoopLowered && cargo_ != nullptr) {
    // The hold's scoop is its cargo hatch, while that module is live.
    const GameObjectHandle module = cargo_->GetEjectModule();
    const ICargoHatch* hatch = module.IsLive() ? module.GetInterface<ICargoHatch>() : nullptr;
    const GameObjectHandle target = targeting_ != nullptr ? targeting_->GetTarget() : GameObjectHandle();
    if (hatch != nullptr && hatch->CanCollect() && target.IsLive() && target.GetInterface<ICollectable>() != nullptr) {
      scoop_.scoopingTarget = true;
      // Only a fragment can be blocked by the refinery; other kinds leave holdBlocked false.
      if (hatch->GetTargetKind() == ICargoScoop::kFragment) scoop_.holdBlocked = !HoldTakesFragment();
    }
  }
  channels_[4].Raise(static_cast<const CargoScoopRecord*>(&scoop_));
  scoop_.collected = false;
}

bool CockpitAudioComponent::LifeSupportLost() const {
  // The caller has to check modules_. A missing module or one without a mask counts as not lost.
  const GameObjectHandle module = modules_->GetModuleByName(kLifeSupportModule);
  const auto* mask = module.IsLive() ? module.GetInterfacePlain<IBreathingMask>() : nullptr;
  return mask != nullptr && mask->GetState() == 0;
}

void CockpitAudioComponent::RunSequences() {
  if (sequenceA_.running || sequenceB_.running) {
    if (sequenceA_.remaining <= 0.0f) sequenceA_.running = false;
    if (sequenceB_.remaining <= 0.0f) sequenceB_.running = false;
    if (sequenceA_.remaining == sequenceA_.total) {
      SetRtpcText(sequenceRtpcA_, 0.0f);
      sequenceA_.running = false;
    } else {
      // Progress as a fraction: a total of 10 with 4 remaining gives 0.6. A total of 0 or less
      // gives 0 and avoids the division.
      SetRtpcText(sequenceRtpcA_,
                  sequenceA_.total > 0.0f ? (sequenceA_.total - sequenceA_.remaining) / sequenceA_.total : 0.0f);
    }
    SetRtpcText(sequenceRtpcB_, sequenceB_.total);
    sequenceRtpcActive_ = true;
  } else {
    sequenceRtpcActive_ = false;
  }
  // Runs in every frame, so a stopped sequence is sent its idle state again and again. Standing
  // after the block above, it makes 0 the value that stays when a sequence ends in this call.
  if (!sequenceA_.running) {
    SetStateText(sequenceGroupA_, sequenceIdle_);
    SetRtpcText(sequenceRtpcA_, 0.0f);
  }
  if (!sequenceB_.running) {
    SetStateText(sequenceGroupB_, sequenceIdle_);
    SetRtpcText(sequenceRtpcB_, 0.0f);
  }
}

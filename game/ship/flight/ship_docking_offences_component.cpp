/*
 * Watches a ship for docking offences at its nearest station and turns the time spent offending
 * into warnings, reports to the law and marks with station security. On the machine with authority
 * over the ship, each update first sets offending flags from the ship's box against the station's
 * entrance, interior and nearest pad. It then runs a timer per offence kind, up while its flag is
 * set and down while it is not, and acts when the timer's level rises. Once the last timer drops
 * back to its warning time, the station announces the clearance and security drops the ship.
 */
#include "game/ship/flight/ship_docking_offences_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/docking_bay.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/entrance_volume.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/station_security.h"
#include "game/interfaces/text_chat.h"

std::atomic<bool> ShipDockingOffencesComponent::gShortSettingsReported{false};

const UpdatePass<ShipDockingOffencesComponent, &ShipDockingOffencesComponent::slot_, float,
                 &ShipDockingOffencesComponent::Update>
    ShipDockingOffencesComponent::kPass;

namespace {

// Station messages are text chat kind 6.
constexpr int32_t kStationMessageKind = 6;

}  // namespace

// Tests the highest threshold first, so a time past several gets the top level. The comparisons
// are strict: with warning 5, minor 10 and major 20, a time of 10 is still level 2 and 10.1 is
// level 3. Level 1 means time has built up but not passed the warning.
int32_t ShipDockingOffencesComponent::LevelOf(float time, const DockingOffenceRule& rule) {
  if (time > rule.majorTime) return 4;
  if (time > rule.minorTime) return 3;
  if (time > rule.warningTime) return 2;
  if (time > 0.0f) return 1;
  return 0;
}

ShipDockingOffencesComponent::ShipDockingOffencesComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void ShipDockingOffencesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDockingOffences>(registry, this, clearing);
}

void ShipDockingOffencesComponent::OnAttached() {
  // A longer block is accepted and its leading bytes are used. A shorter one leaves haveSettings_
  // false, which makes Update return before it detects or times anything.
  haveSettings_ = Data() != nullptr && DataBytes() >= sizeof(DockingOffenceSettings);
  if (haveSettings_) {
    std::memcpy(static_cast<void*>(&settings_), Data(), sizeof settings_);
  } else if (!gShortSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings block of %u bytes is shorter than %u; no offences are watched", kClassName,
                    DataBytes(), static_cast<unsigned>(sizeof(DockingOffenceSettings)));
  }
}

void ShipDockingOffencesComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void ShipDockingOffencesComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

// Time at or below the warning time does not count, so a brief brush with a volume is no offence
// yet.
bool ShipDockingOffencesComponent::HasOffences() const {
  for (int32_t k = 0; k < DockingOffence_KindCount; ++k) {
    if (entries_[k].time > settings_.rules[k].warningTime) return true;
  }
  return false;
}

float ShipDockingOffencesComponent::GetMajorTime(int32_t kind) const {
  return Valid(kind) ? settings_.rules[kind].majorTime : 0.0f;
}

// Counts from the warning, not from the first contact: with a warning time of 5, an offence timed
// at 8 reads 3. An invalid kind reads 0.
float ShipDockingOffencesComponent::GetOffenceTime(int32_t kind) const {
  return Valid(kind) ? std::max(0.0f, entries_[kind].time - settings_.rules[kind].warningTime) : 0.0f;
}

// Stops at 0 once the major time has passed: a major time of 20 and an offence timed at 8 leave
// 12.
float ShipDockingOffencesComponent::GetTimeToMajor(int32_t kind) const {
  return Valid(kind) ? std::max(0.0f, settings_.rules[kind].majorTime - entries_[kind].time) : 0.0f;
}

uint32_t ShipDockingOffencesComponent::GetExtraValue(int32_t kind) const {
  return Valid(kind) ? settings_.rules[kind].extraValue : 0u;
}

void ShipDockingOffencesComponent::Say(const GameObjectHandle& station, const char* token) const {
  if (token == nullptr) return;
  if (ITextChat* chat = LookupInterface<ITextChat>()) {
    chat->Deliver(station, kStationMessageKind, oStringA::FromFormat("$%s;", token), GameObjectHandle());
  }
}

bool ShipDockingOffencesComponent::Update(float dt) {
  const GameObjectHandle self = GetOwnerHandle();
  if (!haveSettings_ || !self.HasLocalAuthority()) return false;
  // Must be read before the timers move, since the clearance below depends on the change from
  // offending to not offending within this update.
  const bool had = HasOffences();
  DetectOffences();
  UpdateLevels(dt);
  // Passes on the single update in which the last offence falls to its warning time, so the
  // clearance is not repeated while the timers drain to 0.
  if (!had || HasOffences()) return false;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  GameObjectHandle station;
  if (docking != nullptr) docking->FindNearestStation(&station, nullptr);
  if (!station.IsSet()) return false;
  if (ITextChat* chat = LookupInterface<ITextChat>()) {
    chat->Deliver(station, kStationMessageKind, oStringA("$DockingOffenceCleared;"), GameObjectHandle());
  }
  if (IStationSecurity* security = station.GetInterface<IStationSecurity>()) security->ClearOffender(self);
  return false;
}

void ShipDockingOffencesComponent::DetectOffences() {
  const IDockingComputer* approach = LookupInterface<IDockingComputer>();
  if (approach != nullptr && approach->IsEngaged()) return;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (docking == nullptr) return;
  GameObjectHandle station;
  GameObjectHandle bayHandle;
  docking->FindNearestStation(&station, &bayHandle);
  if (!station.IsGoingLiveOrLater() || !bayHandle.IsGoingLiveOrLater()) return;
  const IDockingBay* bay = bayHandle.GetInterface<IDockingBay>();
  if (bay == nullptr) return;

  oMatrix44 s = oMatrix44::Identity();
  if (const ILocation* location = LookupInterface<ILocation>()) location->GetTransform(&s);
  const GameObjectHandle marker = bay->GetEntranceMarker(s);
  const IEntranceVolume* volume = marker.GetInterface<IEntranceVolume>();
  oAabb bounds{oVector4::Zero(), oVector4::Zero()};
  if (const IKinematicRig* rig = LookupInterface<IKinematicRig>()) rig->GetRootBodyBounds(&bounds);
  // Bounds from -2 to 6 on an axis give a half size of 4 here and a centre of 2 below. Without a
  // rig both are 0 and the box shrinks to the ship's origin.
  const oVector4 e = (bounds.max - bounds.min) * 0.5f;
  const oVector4 half(e.Lane(0), e.Lane(1), e.Lane(2), 0.0f);
  const oVector4 c = (bounds.min + bounds.max) * 0.5f;
  oMatrix44 box = s;
  // The box keeps the ship's rotation but sits on the centre of the bounds, as a hull need not be
  // centred on the ship's origin.
  box.translation = s.TransformPoint(oVector4(c.Lane(0), c.Lane(1), c.Lane(2), 0.0f));

  // True when the ship's docking is tied to this same nearest station; a docking with another
  // station gives no right to be here.
  const bool arranged = docking->GetStation() == station;
  bool touches = false;
  if (volume != nullptr) {
    touches = volume->OverlapsBox(half, box);
    entries_[DockingOffence_BlockingAirlock].offending = arranged && touches;
  }
  // Tests the ship's origin alone, while the entrance and pad tests use the whole box.
  const bool inside = bay->IsInsideInterior(s.translation);
  if (!arranged) {
    entries_[DockingOffence_Trespass].offending = inside || touches;
    return;
  }
  const ILaunchBay* controller = bayHandle.GetInterface<ILaunchBay>();
  if (controller == nullptr) return;
  const uint8_t n = controller->NearestPad(s);
  const ILaunchPad* pad = controller->GetPad(n);
  if (pad == nullptr) return;
  const bool over = pad->OverlapsPadVolume(half, box);
  // Either the pad's recorded owner or the ship's assigned pad number is enough to make the pad
  // its own.
  const bool own = pad->GetOwner() == GetOwnerHandle() || docking->GetAssignedPadIndex() == n;
  entries_[DockingOffence_BlockingLandingPad].offending = over && !docking->IsLanded() && !own;
}

void ShipDockingOffencesComponent::UpdateLevels(float dt) {
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  GameObjectHandle station;
  if (docking != nullptr) docking->FindNearestStation(&station, nullptr);
  const bool found = station.IsSet();
  ICrimeAndLaw* law = LookupInterface<ICrimeAndLaw>();
  for (int32_t k = 0; k < DockingOffence_KindCount; ++k) {
    Entry& entry = entries_[k];
    const DockingOffenceRule& rule = settings_.rules[k];
    // Time drains at the rate it built up, so 6 seconds of offending take 6 seconds to wear off.
    entry.time = entry.offending ? entry.time + dt : std::max(0.0f, entry.time - dt);
    const int32_t level = LevelOf(entry.time, rule);
    // The level from the previous update; comparing against it makes each step act on the way up
    // only. A timer that falls below a threshold and climbs past it again acts again.
    const int32_t held = entry.level;
    if (found) {
      const char* offence = rule.offenceText.Get();
      const char* warning = rule.warningText.Get();
      // Tested before the warning, so a jump from level 1 to 4 in one update says the offence
      // text, or the warning if there is no offence text.
      if (level >= 4 && held < 4 && offence != nullptr) {
        Say(station, offence);
      } else if (level >= 2 && held < 2 && warning != nullptr) {
        Say(station, warning);
      }
    }
    if (level >= 4 && held < 4) {
      if (law != nullptr) law->OnDockingOffence(k, true);
    } else if (level >= 3 && held < 3) {
      if (law != nullptr) law->OnDockingOffence(k, false);
      if (IStationSecurity* security = station.GetInterface<IStationSecurity>()) {
        security->MarkOffender(GetOwnerHandle());
      }
    }
    entry.level = level;
  }
}

/*
 * Moves a pilot's ship about stations by handing parameters to the owner's tactic sets: to dock,
 * to launch after a wait, to hold a place outside a bay, or to patrol. The constructors fetch the
 * services, and any of them may be null. Parameters are set for the owner's own object, while
 * position and docking state are read from the pilot's ship. The first three commands join the
 * update list at the end of a successful Start or during it; the patrol does its work in Start
 * alone.
 */
#include "game/ai_pilots/station_behaviours.h"

#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/random_service.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/object_position.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/patrol_route.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/maths/scalar_functions.h"

namespace station_behaviours_detail {

GameObjectHandle OwnObject(IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

}  // namespace station_behaviours_detail

// The range is applied last, so *out is written even when the answer is false: with a range of
// 5000 and stations at 7000 and 9000, *out names the one at 7000. Use it only after true. A null
// admin or a ship without a live position leaves *out alone.
bool NearestStationWithin(const ISpaceLocationAdmin* admin, const GameObjectHandle& ship, float range,
                          GameObjectHandle* out) {
  oVector4 here;
  if (admin == nullptr || !LivePositionOf(ship, &here)) return false;
  std::vector<GameObjectHandle> stations;
  admin->GetInstallations(stations);
  bool found = false;
  float best = 0.0f;
  for (const GameObjectHandle& station : stations) {
    oVector4 there;
    if (!LivePositionOf(station, &there)) continue;
    const float distance = Length3f(there - here);
    if (found && !(distance < best)) continue;
    found = true;
    best = distance;
    if (out != nullptr) *out = station;
  }
  return found && best < range;
}

// AIDockAtStation: +4 docked response, +24 docking-failed response.

AIDockAtStation::AIDockAtStation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)),
      unit_(OwnerService<IUnitController>(owner)) {}

// An early return leaves the command off the list with nothing requested: no local authority, no
// pilot, a ship in supercruise, or no live station with a docking module. The pilot's creator
// station is taken at whatever distance; the range limits only the fallback search.
void AIDockAtStation::Start() {
  const GameObjectHandle own = station_behaviours_detail::OwnObject(Owner());
  if (!own.HasLocalAuthority() || pilot_ == nullptr) return;
  const GameObjectHandle ship = pilot_->ShipRef();
  const ISupercruise* supercruise = ship.IsLive() ? ship.GetInterface<ISupercruise>() : nullptr;
  if (supercruise != nullptr && supercruise->IsSupercruising()) return;
  GameObjectHandle station = pilot_->CreatorStationRef();
  if (!station.IsLive()) {
    GameObjectHandle nearest;
    station = NearestStationWithin(admin_, ship, kStationRange, &nearest) ? nearest : GameObjectHandle();
  }
  // The station object carries its docking module.
  if (!station.IsLive() || station.GetInterface<IStationDocking>() == nullptr) return;
  if (tactics_ != nullptr) tactics_->SetDockingParameters(1.0f, own, station, 0, false);
  // Opens the failure check in Update and the clearing in Stop.
  dockingSet_ = true;
  checkTimer_ = kCheckPeriod;
  dockingSeen_ = false;
  JoinList();
}

bool AIDockAtStation::Update(float dt) {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const IShipDocking* docking = ship.IsLive() ? ship.GetInterface<IShipDocking>() : nullptr;
  // Landing is tested ahead of the timer, so a ship that has landed is not reported as a failed
  // docking. A docking interface here implies a pilot, since the ship came from it.
  if (docking != nullptr && docking->IsLanded()) {
    if (const PilotResponse* docked = RecordResponse(*this, 4)) pilot_->Respond(*docked);
    return true;
  }
  if (!dockingSet_) return false;
  checkTimer_ -= dt;
  if (!(checkTimer_ < 0.0f)) return false;
  checkTimer_ = kCheckPeriod;
  const bool motivated = unit_ != nullptr && unit_->HasMotivationNamed("Docking");
  // Failure needs the motivation to be found at one check and gone at a later one. Until it has
  // been seen, its absence means only that docking has not begun. Without a unit controller it is
  // never seen, and only a landing finishes the command.
  if (dockingSeen_ && !motivated) {
    if (const PilotResponse* failed = RecordResponse(*this, 24)) pilot_->Respond(*failed);
    dockingSeen_ = false;
    return true;
  }
  if (!dockingSeen_ && motivated) dockingSeen_ = true;
  return false;
}

void AIDockAtStation::Stop() {
  const GameObjectHandle own = station_behaviours_detail::OwnObject(Owner());
  // The flag keeps a Stop after an early return in Start from clearing docking parameters this
  // command did not set.
  if (tactics_ != nullptr && dockingSet_) tactics_->ClearDockingParameters(own);
  LeaveList();
}

// AIDocked: +4 minimum wait, +8 maximum wait, +12 launch responses, +16
// their count.

AIDocked::AIDocked(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      random_(OwnerService<RandomService>(owner)) {}

void AIDocked::Start() {
  const float minimum = ParamFloat(0);
  const float maximum = ParamFloat(1);
  wait_ = random_ != nullptr ? random_->FloatRange(minimum, maximum) : minimum;
  JoinList();
  if (table_ != nullptr) {
    // The write covers an entry that was already in the table and held false.
    if (bool* docked = table_->GetOrInsertBool("AIDocked:HasDocked", true)) *docked = true;
  }
}

// Leaves at once when the ship has no docking interface, no pad or a raised launch request.
// Otherwise the wait must be over and the station's module must report no commander near the pad;
// without a module the ship stays until one of the immediate reasons arises.
bool AIDocked::Update(float dt) {
  if (wait_ > 0.0f) wait_ -= dt;
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  IShipDocking* docking = ship.IsLive() ? ship.GetInterface<IShipDocking>() : nullptr;
  // The pad held is the ship's docking permission; the held flag is the
  // launch request.
  const bool leaveNow = docking == nullptr || !docking->HasPadAssignment() || docking->GetHeldFlag() != 0;
  const GameObjectHandle station = docking != nullptr ? docking->GetStation() : GameObjectHandle();
  if (!leaveNow) {
    if (wait_ > 0.0f) return false;
    // The station object carries its docking module.
    const IStationDocking* module = station.IsLive() ? station.GetInterface<IStationDocking>() : nullptr;
    if (module == nullptr || module->IsCommanderNearPad()) return false;
  }
  if (tactics_ != nullptr) {
    tactics_->SetLaunchParameters(kLaunchWeight, station_behaviours_detail::OwnObject(Owner()), station, 0, false);
  }
  const uint32_t count = Param(3);
  const auto* responses = DataTable<PilotResponse>(Param(2), count);
  if (responses != nullptr && pilot_ != nullptr) {
    const int32_t drawn = random_ != nullptr ? random_->IntRange(0, static_cast<int32_t>(count)) : 0;
    // The draw is checked before use: with 3 responses, a draw of 3, or a negative one (huge once
    // unsigned), picks entry 0.
    pilot_->Respond(responses[static_cast<uint32_t>(drawn) < count ? drawn : 0]);
  }
  // Consumes the launch request; left set, it would make the next docked wait end on its first
  // update.
  if (docking != nullptr) docking->SetHeldFlag(0);
  return true;
}

// AIWaitNearStation: no fields.

AIWaitNearStation::AIWaitNearStation(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)) {}

// Picks a random holding place outside the bay and asks for formation on the station there. If a
// link from pilot to station to bay path is missing, nothing is set and the list is not joined.
void AIWaitNearStation::Start() {
  const GameObjectHandle own = station_behaviours_detail::OwnObject(Owner());
  if (!own.HasLocalAuthority() || pilot_ == nullptr) return;
  const GameObjectHandle station = pilot_->CreatorStationRef();
  if (!station.IsGoingLiveOrLater()) return;
  // The station's docking module: the bay that serves the ship where it is,
  // and the outside end of that bay's path.
  const IStationDocking* module = station.GetInterface<IStationDocking>();
  if (module == nullptr) return;
  const GameObjectHandle ship = pilot_->ShipRef();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  oMatrix44 here = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&here);
  const GameObjectHandle bay = module->FindNearestBay(here);
  const IStationDocking* path = bay.IsGoingLiveOrLater() ? bay.GetInterface<IStationDocking>() : nullptr;
  if (path == nullptr) return;
  const oMatrix44 exit = path->GetApproachPoint(0, 0.0f);
  const float a = RandomScalarRange(oVector4::Splat(-7500.0f), oVector4::Splat(-2500.0f)).x();
  const float b = RandomScalarRange(oVector4::Splat(-2500.0f), oVector4::Splat(2500.0f)).x();
  const float c = RandomScalarRange(oVector4::Splat(-2500.0f), oVector4::Splat(2500.0f)).x();
  oMatrix44 offset = exit;
  // In the exit's frame the place lies 2500 to 7500 along negative z and up to 2500 either way on
  // x and y. Draws of c = 0, b = 1000, a = -5000 give the point (0, 1000, -5000) in that frame;
  // the rows stay the exit's.
  offset.translation = exit.TransformPoint(oVector4(c, b, a, 1.0f));
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(1.0f, 0.0f, -1.0f, own, station, offset, false, false, false);
  }
  JoinList();
}

void AIWaitNearStation::Stop() {
  const GameObjectHandle own = station_behaviours_detail::OwnObject(Owner());
  // Only the clearing depends on a live object with authority; the list is left in either case.
  if (own.IsLive() && own.HasLocalAuthority() && tactics_ != nullptr) tactics_->ClearFormationParameters(own);
  LeaveList();
}

// PatrolHere: +4 reference name, +8..+36 the eight names, +40..+68 their
// defaults.

PatrolHere::PatrolHere(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      table_(OwnerService<GenericParamTable>(owner)) {}

// Searches the owner's table, then the parents' from the nearest up, so a closer value hides one
// of the same name higher up. The first value found ends the search whatever its type; checking
// the type is left to the caller.
ParamValueRef PatrolHere::Lookup(const char* name) const {
  if (table_ != nullptr) {
    ParamValueRef found = table_->Get(name);
    if (found.Get() != nullptr) return found;
  }
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  for (GameObject* parent = object != nullptr ? object->Parent() : nullptr; parent != nullptr;
       parent = parent->Parent()) {
    const GenericParamTable* table = parent->Handle().GetInterface<GenericParamTable>();
    if (table == nullptr) continue;
    ParamValueRef found = table->Get(name);
    if (found.Get() != nullptr) return found;
  }
  return ParamValueRef();
}

void PatrolHere::Start() {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  oMatrix44 offset = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&offset);
  GameObjectHandle reference;
  oArray<PatrolPoint> points;
  float values[kValueCount];
  // The defaults follow the reference name and the eight names, so i = 0 reads parameter 9, at
  // +40.
  for (uint32_t i = 0; i < kValueCount; ++i) values[i] = ParamFloat(1 + kValueCount + i);
  const char* referenceName = DataText(Param(0));
  bool named = referenceName != nullptr && referenceName[0] != '\0';
  for (uint32_t i = 0; i < kValueCount; ++i) {
    const char* name = DataText(Param(1 + i));
    named = named || (name != nullptr && name[0] != '\0');
  }
  // Without a single name no table is searched, not even for the route, and the defaults stand.
  if (named) {
    if (referenceName != nullptr && referenceName[0] != '\0') {
      ParamValueRef value = Lookup(referenceName);
      if (const GameObjectHandle* handle = PayloadOf<ParamHandle>(value.Get())) reference = *handle;
    }
    for (uint32_t i = 0; i < kValueCount; ++i) {
      const char* name = DataText(Param(1 + i));
      if (name == nullptr || name[0] == '\0') continue;
      ParamValueRef value = Lookup(name);
      // The leading :: reaches the payload type, which the member function ParamFloat would
      // otherwise hide. A payload that is none of the three number types, such as text, leaves the
      // default in place.
      if (const float* f = PayloadOf<::ParamFloat>(value.Get())) {
        values[i] = *f;
      } else if (const int32_t* n = PayloadOf<ParamInt32>(value.Get())) {
        values[i] = static_cast<float>(*n);
      } else if (const uint32_t* u = PayloadOf<ParamUInt32>(value.Get())) {
        values[i] = static_cast<float>(*u);
      }
    }
    ParamValueRef route = Lookup("Patrol Route");
    if (const oStringA* text = PayloadOf<ParamText>(route.Get())) ParsePatrolRoute(*text, &points);
  }
  if (tactics_ == nullptr) return;
  const float radii[2] = {values[0], values[1]};
  const oVector4 vector(values[5], values[6], values[7], 0.0f);
  // A set reference goes in with an identity offset; otherwise the offset is the ship's transform
  // at this moment. A reference name that is not found, or holds no handle, ends in the second
  // case.
  const bool referenced = reference.IsSet();
  tactics_->SetPatrolParameters(radii, vector, values[2], station_behaviours_detail::OwnObject(Owner()), reference,
                                referenced ? oMatrix44::Identity() : offset, values[3],
                                points.Count() != 0 ? points.Data() : nullptr, points.Count(), values[4], false);
}

void PatrolHere::Stop() {
  if (tactics_ != nullptr) tactics_->ClearPatrolParameters(station_behaviours_detail::OwnObject(Owner()));
}

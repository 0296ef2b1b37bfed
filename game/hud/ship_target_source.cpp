/*
 * Answers the target panel, markers, cargo tab, module list and compass by reading the interfaces
 * in sources_ afresh on each call. Target queries start at TargetHandle, so a change of target
 * shows at the next call; only the module list is kept between calls, because Describe looks ids
 * up in what Modules last read. World positions come from PositionOf for objects, PlaceInWorld for
 * places relative to the ship, and AlongBearing for location records. A missing interface gives
 * false, zero or an empty result.
 */
#include "game/hud/ship_target_source.h"

#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_condition.h"
#include "game/frontend/contact_texts.h"
#include "game/frontend/target_helpers.h"
#include "game/hud/ship_contact_source.h"
#include "game/hud/target_popup_page.h"
#include "game/interfaces/authority_handoff.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"

namespace ship_target_source {

// The object's translation row, false without an ILocation.
bool PositionOf(const GameObjectHandle& object, oVector3d* out) {
  // On false, out is left as it was. TrackedObject, PickedObject and OwnPosition ignore the result
  // and rely on this: they set the position to the origin first.
  const ILocation* location = object.GetInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 transform = oMatrix44::Identity();
  location->GetTransform(&transform);
  *out = oVector3d{transform.translation.x(), transform.translation.y(), transform.translation.z()};
  return true;
}

}  // namespace ship_target_source

GameObjectHandle ShipTargetSource::TargetHandle() const {
  // Without targeting this is a default handle, which lets the callers below query it without
  // checking targeting themselves.
  return sources_.targeting != nullptr ? sources_.targeting->GetTarget() : GameObjectHandle();
}

bool ShipTargetSource::InSupercruise() const {
  return sources_.supercruise != nullptr && sources_.supercruise->IsSupercruising();
}

// 0 stands for no target, and TellAudioTarget reads it the same way. This tests IsSet, while
// HasTarget tests IsLive.
uint64_t ShipTargetSource::Target() const {
  const GameObjectHandle target = TargetHandle();
  return target.IsSet() ? target.GetId() : 0;
}

bool ShipTargetSource::IsLocalWakeInSupercruise() const {
  if (!InSupercruise()) return false;
  // The high-energy cloud of a hyperspace departure leads to another
  // system.
  const auto* cloud = TargetHandle().GetInterface<IHyperspaceCloud>();
  // A target that is not a cloud gives a null interface and so false, which sends CruiseData on to
  // the selected location.
  return cloud != nullptr && !cloud->IsHighEnergy();
}

bool ShipTargetSource::HardpointsDeployed() const {
  const auto* control = TargetHandle().GetInterface<IShipControl>();
  return control != nullptr && control->hardpointsDeployed;
}

float ShipTargetSource::ScanProgress() const {
  return sources_.targeting != nullptr ? sources_.targeting->GetScanProgress(TargetHandle()) : 0.0f;
}

int32_t ShipTargetSource::ScanLevel() const {
  return sources_.targeting != nullptr ? sources_.targeting->GetIdentificationLevel(TargetHandle()) : 0;
}

// Everything in out is rebuilt except rankIndex, which is input as well as output, so the caller
// should pass the same record each time rather than an uninitialised one.
void ShipTargetSource::Gather(TargetFacts* out) const {
  const GameObjectHandle target = TargetHandle();
  // Saved before the reset and put back afterwards, since FormatPilotRankKey is given a pointer to
  // the index and would otherwise start from the default.
  const int32_t lastRank = out->rankIndex;
  *out = TargetFacts();
  out->type = ContactTexts::GetPrototype(target);
  out->name = ContactTexts::GetName(target);
  out->rankIndex = lastRank;
  out->rankText = ContactTexts::FormatPilotRankKey(target, &out->rankIndex);
  if (const auto* member = target.GetInterface<IFactionMember>()) {
    // The faction is held weakly: if it no longer exists, hasFaction and factionName keep their
    // defaults even though the target has the member interface.
    if (member->GetFaction().lock() != nullptr) {
      out->hasFaction = true;
      out->factionName = member->GetFactionName();
    }
  }
  ContactDetails damage;
  ContactDetails::Collect(target, &damage);
  out->present = damage.present;
  out->hull = damage.hull;
  out->shields = damage.shields;
  // The location flag of the ship's place is not kept by this tree's
  // location records: the class follows the jurisdiction bounty alone.
  out->bountyClass = ReadContactBounty(target, sources_.scanner, false).bountyClass;
  if (const auto* chunk = target.GetInterface<IMiningChunk>()) {
    if (const oArray<FragmentShare>* contents = chunk->GetContents()) {
      // Stops at kMiningElements, so a chunk with six materials contributes its first four in
      // stored order, and one with two contributes both.
      for (uint32_t i = 0; i < contents->Count() && i < kMiningElements; ++i) {
        const FragmentShare& share = (*contents)[i];
        out->mining.emplace_back(share.material.GetNameKey(), share.fraction);
      }
    }
  }
  out->relationship = ContactRelationship(sources_.sensors, target);
  if (const auto* drive = target.GetInterface<IFrameShiftDrive>()) {
    out->hasDrive = true;
    // The time left to the jump while the drive charges, else 0.
    const float elapsed = drive->GetChargeElapsed();
    // A negative elapsed time means no charge is running and gives 0. With a duration of 15 and 4
    // elapsed, the time left is 11.
    out->chargeTime = elapsed >= 0.0f ? drive->GetChargeDuration() - elapsed : 0.0f;
    // The same rule as DriveEngaged, applied to the target's drive instead of the own ship's; a
    // change to one belongs in the other.
    out->driveEngaged = drive->GetState() >= 3 && drive->GetJumpKind() != 3;
  }
  out->distance = TargetHelpers::ObjectDistance(sources_.ship, target);
}

void ShipTargetSource::CruiseData(LocationInfo* location, CruiseRecord* cruise) const {
  *location = LocationInfo();
  // The cloud wins over a selected location: while it is the target, the selection is not read at
  // all. With neither, location stays at its defaults, but the cruise record is still filled.
  if (IsLocalWakeInSupercruise()) {
    location->type = 5;
    if (const auto* cloud = TargetHandle().GetInterface<IHyperspaceCloud>()) {
      location->locationName = cloud->GetDisplayName();
    }
  } else if (const LocationRecord* selected =
                 sources_.locations != nullptr ? sources_.locations->GetSelectedLocation() : nullptr) {
    // The text builder takes a navigation target, so the selected record's flag, body, frame and
    // id are copied into one.
    NavigationTargetRecord destination;
    destination.kind = selected->systemFlag;
    destination.location.bodyAddress = selected->bodyKey;
    destination.location.SetFrame(selected->frame);
    destination.id = selected->id;
    oVector3d direction{0.0, 0.0, 0.0};
    double distance = 0.0;
    // A failed bearing discards whatever was written to distance, so the texts are built with 0
    // and not a partial result.
    if (!sources_.locations->GetBearing(selected->id, &direction, &distance)) distance = 0.0;
    BuildTargetLocationTexts(location, sources_.texts, destination, sources_.scans, static_cast<float>(distance));
  }
  *cruise = sources_.supercruise != nullptr ? sources_.supercruise->GetCruiseRecord() : CruiseRecord();
}

// The id only decides between a target and none; the handle passed on is the targeting's current
// one, not one looked up from the id. An id of 0 passes an empty handle.
void ShipTargetSource::TellAudioTarget(uint64_t target) {
  if (sources_.audio == nullptr) return;
  sources_.audio->SetCurrentTarget(target != 0 ? TargetHandle() : GameObjectHandle());
}

oVector3d ShipTargetSource::OwnPosition() const {
  oVector3d position{0.0, 0.0, 0.0};
  ship_target_source::PositionOf(sources_.ship, &position);
  return position;
}

// On false neither output is written. A live object without ILocation still returns true, with its
// position at the origin.
bool ShipTargetSource::TrackedObject(int32_t* relationship, oVector3d* position) const {
  const GameObjectHandle tracked =
      sources_.combat != nullptr ? sources_.combat->GetTrackedObject() : GameObjectHandle();
  if (!tracked.IsLive()) return false;
  *relationship = ContactRelationship(sources_.sensors, tracked);
  *position = oVector3d{0.0, 0.0, 0.0};
  ship_target_source::PositionOf(tracked, position);
  return true;
}

bool ShipTargetSource::PickedObject(int32_t* relationship, oVector3d* position) const {
  if (sources_.targeting == nullptr) return false;
  const GameObjectHandle picked = sources_.targeting->GetPickedObject();
  const GameObjectHandle target = TargetHandle();
  // A picked object that is the target itself is not reported, so it does not appear a second time
  // beside the target. Otherwise the relationship given is the target's, while the position is the
  // picked object's own.
  if (!picked.IsLive() || picked == target) return false;
  *relationship = ContactRelationship(sources_.sensors, target);
  *position = oVector3d{0.0, 0.0, 0.0};
  ship_target_source::PositionOf(picked, position);
  return true;
}

bool ShipTargetSource::TargetSphere(oVector3d* centre, double* radius) const {
  const GameObjectHandle target = TargetHandle();
  const auto* bounds = target.GetInterface<IKinematicRigBounds>();
  // The bounds are tested first, so centre is written only when both the bounds and the location
  // exist.
  if (bounds == nullptr || !ship_target_source::PositionOf(target, centre)) return false;
  // A NaN, infinite or negative radius becomes 0 and the call still succeeds: 12.5 stays 12.5, -2
  // gives 0. Callers must therefore accept a sphere of no size.
  const float r = bounds->GetBoundsRadius();
  *radius = std::isfinite(r) && r > 0.0f ? r : 0.0;
  return true;
}

// Built anew for each query around the current target, so the four cargo methods below hold no
// state and follow a target switch at once.
ShipCargoSource ShipTargetSource::Cargo() const {
  return ShipCargoSource(TargetHandle(), sources_.scanner, sources_.items);
}

bool ShipTargetSource::HasListableHold() const { return Cargo().HasListableHold(); }
int32_t ShipTargetSource::ScanState() const { return Cargo().ScanState(); }
float ShipTargetSource::Total() const { return Cargo().Total(); }
void ShipTargetSource::Units(std::vector<TargetCargoUnit>* out) const { Cargo().Units(out); }

bool ShipTargetSource::HasTarget() const { return TargetHandle().IsLive(); }

// The id form of the marker query above, under the same conditions: the picked object must be live
// and differ from the target. 0 means none.
uint64_t ShipTargetSource::PickedObject() const {
  if (sources_.targeting == nullptr) return 0;
  const GameObjectHandle picked = sources_.targeting->GetPickedObject();
  return picked.IsLive() && picked != TargetHandle() ? picked.GetId() : 0;
}

// The returned reference is to a member that the next call refills, so copy the ids to keep them
// longer. The handles stay in moduleHandles_ in the same order, for Describe.
const std::vector<uint64_t>& ShipTargetSource::Modules() const {
  moduleHandles_.clear();
  if (sources_.targeting != nullptr) sources_.targeting->GetSubTargetModules(&moduleHandles_);
  moduleIds_.clear();
  for (const GameObjectHandle& module : moduleHandles_) moduleIds_.push_back(module.GetId());
  return moduleIds_;
}

// Turns an id back into a handle, then reads the facts. An id found neither as the picked object
// nor in the last Modules list gives default facts.
TargetModuleFacts ShipTargetSource::Describe(uint64_t module) const {
  TargetModuleFacts facts;
  GameObjectHandle handle;
  if (sources_.targeting != nullptr) {
    // The picked object is tried first, so it can be described even when Modules has not been
    // called or did not list it.
    const GameObjectHandle picked = sources_.targeting->GetPickedObject();
    if (picked.IsSet() && picked.GetId() == module) handle = picked;
  }
  // The handle test in the loop condition skips the search when the picked object matched, and
  // ends it at the first match.
  for (size_t i = 0; !handle.IsSet() && i < moduleHandles_.size(); ++i) {
    if (moduleHandles_[i].GetId() == module) handle = moduleHandles_[i];
  }
  if (!handle.IsLive()) return facts;
  if (const auto* part = handle.GetInterface<IModule>()) {
    const ItemHandle item = part->GetItem();
    // A module with an empty item keeps the default key and label, but its power and health are
    // still read.
    if (!item.IsEmpty()) {
      facts.typeKey = item.GetNameHash();
      facts.label = item.GetNameKey();
    }
  }
  if (const auto* power = handle.GetInterface<IModulePowerState>()) facts.powerOn = power->IsOn();
  ContactDetails damage;
  ContactDetails::Collect(handle, &damage);
  facts.present = damage.present;
  facts.hull = damage.hull;
  facts.shields = damage.shields;
  return facts;
}

bool ShipTargetSource::DriveEngaged() const {
  return sources_.drive != nullptr && sources_.drive->GetState() >= 3 && sources_.drive->GetJumpKind() != 3;
}

int32_t ShipTargetSource::DriveState() const { return sources_.drive != nullptr ? sources_.drive->GetState() : 0; }

bool ShipTargetSource::DriveDestinationFlag(int32_t which) const {
  return sources_.drive != nullptr && sources_.drive->GetDestinationFlag(which);
}

bool ShipTargetSource::PlaceInWorld(const BodyFrameLocation& place, oVector3d* position) const {
  if (sources_.locations == nullptr || !place.IsSet()) return false;
  const oMatrix44d frame = place.Frame();
  oVector3d relative{0.0, 0.0, 0.0};
  if (!sources_.locations->GetRelativePosition(place.bodyAddress, frame, &relative)) return false;
  // The relative offset is measured along the ship's axes, so each component scales one axis row
  // before the own position is added. With the ship at (100, 0, 0), an offset of (0, 0, 50) and a
  // third row of (1, 0, 0), the place is (150, 0, 0); with a third row of (0, 0, 1) it is (100, 0,
  // 50).
  oVector3d own{0.0, 0.0, 0.0};
  oVector3d rows[3];
  OwnFrame(&own, rows);
  *position = oVector3d{own.x + relative.x * rows[0].x + relative.y * rows[1].x + relative.z * rows[2].x,
                        own.y + relative.x * rows[0].y + relative.y * rows[1].y + relative.z * rows[2].y,
                        own.z + relative.x * rows[0].z + relative.y * rows[1].z + relative.z * rows[2].z};
  return true;
}

// Unlike PlaceInWorld, the direction is applied without turning it by the ship's axes. From (10,
// 0, 0), direction (0, 0, 1) and distance 500 give (10, 0, 500). On false, position is untouched.
bool ShipTargetSource::AlongBearing(uint32_t id, oVector3d* position) const {
  oVector3d direction{0.0, 0.0, 0.0};
  double distance = 0.0;
  if (sources_.locations == nullptr || !sources_.locations->GetBearing(id, &direction, &distance)) return false;
  const oVector3d own = OwnPosition();
  *position = oVector3d{own.x + direction.x * distance, own.y + direction.y * distance, own.z + direction.z * distance};
  return true;
}

bool ShipTargetSource::JumpDestination(oVector3d* position) {
  return sources_.drive != nullptr && PlaceInWorld(sources_.drive->GetDestination(), position);
}

bool ShipTargetSource::LocalDestination(oVector3d* position) const {
  // Asked before the place is read, so a jump that is not to a local destination gives false even
  // if the drive could supply a place.
  if (sources_.drive == nullptr || !sources_.drive->IsLocalDestinationJump()) return false;
  BodyFrameLocation place;
  return sources_.drive->GetLocalDestination(&place) && PlaceInWorld(place, position);
}

bool ShipTargetSource::Destination(bool* arriving, oVector3d* position) const {
  *arriving = false;
  // arriving has been written by now, so it is defined even when there is no selection or no
  // bearing and the call returns false.
  const LocationRecord* selected = sources_.locations != nullptr ? sources_.locations->GetSelectedLocation() : nullptr;
  return selected != nullptr && AlongBearing(selected->id, position);
}

bool ShipTargetSource::CockpitTargetPosition(oVector3d* position, bool* flag) const {
  return sources_.cockpit != nullptr && sources_.cockpit->GetTargetPosition(position, flag);
}

bool ShipTargetSource::CockpitTargetObject(oVector3d* position) const {
  const GameObjectHandle target = TargetHandle();
  return target.IsLive() && ship_target_source::PositionOf(target, position);
}

int32_t ShipTargetSource::OwnLocationKind() const {
  return sources_.location != nullptr ? static_cast<int32_t>(sources_.location->GetLocationKind()) : 0;
}

oVector3d ShipTargetSource::StarPosition() const {
  oVector3d position{0.0, 0.0, 0.0};
  if (sources_.locations == nullptr || sources_.location == nullptr) return position;
  const LocationRecord* star = sources_.locations->FindSystemLocation(sources_.location->GetSystemAddress());
  // The result is ignored because a failed bearing leaves position at the origin, the same answer
  // as for a missing star record.
  if (star != nullptr) AlongBearing(star->id, &position);
  return position;
}

void ShipTargetSource::OwnFrame(oVector3d* position, oVector3d rows[3]) const {
  // With no own location the identity stays: position at the origin and unit axes, so PlaceInWorld
  // returns the relative offset unchanged.
  oMatrix44 transform = oMatrix44::Identity();
  if (const ILocation* own = sources_.ship.GetInterface<ILocation>()) own->GetTransform(&transform);
  *position = oVector3d{transform.translation.x(), transform.translation.y(), transform.translation.z()};
  // The first three rows are the ship's axes in world space. They come from the same transform as
  // the position, so the two agree.
  for (int i = 0; i < 3; ++i) {
    rows[i] = oVector3d{transform.rows[i].x(), transform.rows[i].y(), transform.rows[i].z()};
  }
}

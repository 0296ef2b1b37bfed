/*
 * Turns behaviour records into tactic settings or pilot responses for an AI-flown ship.
 * Constructors look up the services, Start reads the record and sets a tactic, and Stop clears it;
 * the conditional behaviour instead does its work in Update. The pass-through also keeps a target
 * transform, which Start builds, the frame shift re-bases and Update measures the ship against.
 * ParamFloat and Param count four-byte fields from +4, while RecordResponse takes the byte offset
 * itself.
 */
#include "game/ai_pilots/duty_behaviours.h"

#include <cmath>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/object_position.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/ai_pilots/station_behaviours.h"
#include "game/ai_pilots/vector3_param.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/tactic_sets.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace duty_behaviours_detail {

GameObjectHandle OwnObject(IActivityOwner* owner) {
  GameObject* object = owner != nullptr ? owner->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

}  // namespace duty_behaviours_detail

// AIReactions: +4 reaction value.

AIReactions::AIReactions(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), tactics_(OwnerService<ITacticSets>(owner)) {}

void AIReactions::Start() {
  JoinList();
  if (tactics_ != nullptr) {
    tactics_->SetReactParameters(0.5f, ParamFloat(0), duty_behaviours_detail::OwnObject(Owner()), false);
  }
}

void AIReactions::Stop() {
  LeaveList();
  if (tactics_ != nullptr) tactics_->ClearReactParameters(duty_behaviours_detail::OwnObject(Owner()));
}

// AIMineAsteroids: +4 and +8 mining values.

AIMineAsteroids::AIMineAsteroids(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)) {}

void AIMineAsteroids::Start() {
  const GameObjectHandle own = duty_behaviours_detail::OwnObject(Owner());
  if (!own.IsLive() || !own.HasLocalAuthority() || pilot_ == nullptr || tactics_ == nullptr) return;
  GameObjectHandle pilotObject;
  pilot_->GetPilotObject(&pilotObject);
  tactics_->SetMiningParameters(0.5f, ParamFloat(0), ParamFloat(1), pilotObject, false);
  mining_ = true;
}

void AIMineAsteroids::Stop() {
  // mining_ stays false until a Start has got as far as setting the parameters, so a Stop before
  // that clears nothing.
  if (!mining_ || pilot_ == nullptr || tactics_ == nullptr) return;
  GameObjectHandle pilotObject;
  pilot_->GetPilotObject(&pilotObject);
  tactics_->ClearMiningParameters(pilotObject);
}

// AIPassThrough: +4 distance ahead, +8 arrival response, +28/+32 speed
// proportions.

const UpdatePass<AIPassThrough, &AIPassThrough::shiftSlot_, const oMatrix44&, &AIPassThrough::FrameShift>
    AIPassThrough::kShiftPass;

AIPassThrough::AIPassThrough(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      table_(OwnerService<GenericParamTable>(owner)) {
  shiftSlot_.BindHub(owner != nullptr ? owner->LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()) : nullptr);
}

AIPassThrough::~AIPassThrough() { SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass); }

// Looks the table up afresh on each call, so Start and Stop work on the ship the pilot has at that
// moment; null without a pilot, a live ship or a table on it.
GenericParamTable* AIPassThrough::ShipTable() const {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  return ship.IsLive() ? ship.GetInterface<GenericParamTable>() : nullptr;
}

void AIPassThrough::Start() {
  SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
  JoinList();
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  // Stays the identity when the ship has no location: the ship then counts as being at the origin
  // and facing along +z.
  oMatrix44 own = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&own);
  const oVector4 here = ClearW(own.translation);
  const Vector3Data* given =
      table_ != nullptr ? PayloadOf<ParamVector3>(table_->Get("AIPassThrough:TargetXform").Get()) : nullptr;
  if (given != nullptr) {
    const oVector4 p(given->x, given->y, given->z, 0.0f);
    oMatrix33 facing;
    facing.SetBasisFromZ(p - here);
    for (int i = 0; i < 3; ++i) target_.rows[i] = facing.rows[i];
    target_.translation = SetW(p, 1.0f);
  } else {
    const oVector4 forward = ClearW(own.rows[2]);
    const float length = Length3f(forward);
    const float unit[3] = {forward.x() / length, forward.y() / length, forward.z() / length};
    const float fallback[3] = {0.0f, 0.0f, 1.0f};
    float f[3];
    // A forward row of length zero divides 0 by 0 and gives NaN, which is replaced per component
    // from (0, 0, 1). From (10, 0, 0) with 200 ahead, the point is then (10, 0, 200).
    for (int i = 0; i < 3; ++i) f[i] = std::isnan(unit[i]) ? fallback[i] : unit[i];
    const float ahead = ParamFloat(0);
    const oVector4 p = here + oVector4(f[0], f[1], f[2], 0.0f) * ahead;
    for (int i = 0; i < 3; ++i) target_.rows[i] = own.rows[i];
    target_.translation = SetW(p, 1.0f);
    if (table_ != nullptr) {
      // Written under TargetPos, not the TargetXform read above, so the stored point does not send
      // a later Start into the other branch.
      if (Vector3Data* stored = table_->GetOrInsert<ParamVector3>("AIPassThrough:TargetPos", Vector3Data())) {
        *stored = Vector3Data{p.x(), p.y(), p.z()};
      }
    }
  }
  if (tactics_ != nullptr) {
    tactics_->SetFormationParameters(0.5f, 0.0f, -1.0f, GameObjectHandle(), GameObjectHandle(), target_, false, false,
                                     false);
  }
  const float minimum = ParamFloat(6);
  const float maximum = ParamFloat(7);
  // Fields 6 and 7 lie at +28 and +32. With 0.5 and 0.8 the value is drawn between them; with 0.9
  // and 0.6, or two equal values, no draw is made and the maximum is used.
  const float v =
      minimum < maximum ? RandomScalarRange(oVector4::Splat(minimum), oVector4::Splat(maximum)).x() : maximum;
  if (GenericParamTable* shipTable = ShipTable()) {
    if (float* stored = shipTable->GetOrInsertFloat("AIPassThrough:MaxSpeedProp")) *stored = v;
  }
}

void AIPassThrough::Stop() {
  if (tactics_ != nullptr) tactics_->ClearFormationParameters(GameObjectHandle());
  LeaveList();
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
  // Start wrote this to the ship's table, not the pilot's, so it would outlast the behaviour if it
  // were left there.
  if (GenericParamTable* shipTable = ShipTable()) shipTable->Remove("AIPassThrough:MaxSpeedProp");
}

bool AIPassThrough::FrameShift(const oMatrix44& shift) {
  // Axes are directions, so w is cleared and they take no translation; the position goes through
  // with w at 1 and is moved as well.
  for (int i = 0; i < 3; ++i) target_.rows[i] = shift.TransformVector(ClearW(target_.rows[i]));
  target_.translation = SetW(ClearW(shift.TransformPoint(SetW(target_.translation, 1.0f))), 1.0f);
  return false;
}

bool AIPassThrough::Update(float) {
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const ILocation* location = ship.IsLive() ? ship.GetInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  oMatrix44 own;
  location->GetTransform(&own);
  // The negated test also treats a NaN distance as not arrived, and exactly 50 m does not count.
  if (!(Length3f(ClearW(own.translation) - ClearW(target_.translation)) < kArrivalDistance)) return false;
  if (const PilotResponse* response = RecordResponse(*this, 8)) pilot_->Respond(*response);
  return false;
}

// AIPerformActionConditional: +4 entries, +8 count, +12 default response.

namespace conditional_detail {

// One entry as it lies in the behaviour data, so the order and sizes of the fields must not
// change: three four-byte fields, then the response in the remaining 20 bytes.
struct Entry {
  uint32_t invert;
  uint32_t kind;
  float chance;
  PilotResponse response;
};
static_assert(sizeof(Entry) == 32, "a conditional action entry is 32 bytes of behaviour data");

}  // namespace conditional_detail

AIPerformActionConditional::AIPerformActionConditional(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      table_(OwnerService<GenericParamTable>(owner)),
      location_(OwnerService<ILocationInformation>(owner)),
      admin_(OwnerService<ISpaceLocationAdmin>(owner)) {}

bool AIPerformActionConditional::StationNear() const {
  return pilot_ != nullptr && NearestStationWithin(admin_, pilot_->ShipRef(), kStationRange, nullptr);
}

// A missing service or parameter reads as not held. An inverted entry takes that as a match, as it
// does for an unknown kind.
bool AIPerformActionConditional::Holds(uint32_t kind) const {
  switch (kind) {
    case 0:
      return StationNear();
    case 1: {
      const bool* docked = table_ != nullptr ? PayloadOf<ParamBool>(table_->Get("AIDocked:HasDocked").Get()) : nullptr;
      return docked != nullptr && *docked;
    }
    case 2:
      return location_ != nullptr && location_->HasNoLaws() && StationNear();
    default:
      return false;
  }
}

bool AIPerformActionConditional::Update(float) {
  if (pilot_ == nullptr) return true;
  const uint32_t count = Param(1);
  const auto* entries = DataTable<conditional_detail::Entry>(Param(0), count);
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const conditional_detail::Entry& entry = entries[i];
    if (Holds(entry.kind) != (entry.invert == 0)) continue;
    // The draw is made only for entries whose condition fits, and the first to pass ends the walk.
    // With a chance of 0.25 a draw of 0.1 passes and one of 0.25 does not.
    if (!(RandomUnit() < entry.chance)) continue;
    pilot_->Respond(entry.response);
    return true;
  }
  // Reached also when the entry table is null, since the loop then does not run.
  if (const PilotResponse* fallback = RecordResponse(*this, 12)) pilot_->Respond(*fallback);
  return true;
}

/*
 * Drives a ship through search, claim, hold and fire, with asteroid_ as the state: null means that
 * Update searches, set means that it holds and fires. Start and Stop frame each spell of the duty;
 * the claim outlives Stop, and Start drops it only when the chunk count on the blackboard is 0.
 * PlaceHold works out where to wait and SetNavigation hands that to the navigation, so the two run
 * in that order. FrameShift moves the stored geometry whenever the coordinate frame moves.
 * BindShip has to come before Start, because the lists are joined through the hubs it binds.
 */
#include "game/ai_pilots/mining_duty.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/direction_source.h"
#include "game/ai_pilots/duty_links.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/unit_controller.h"
#include "game/physics/loose_octree_interface.h"
#include "src/core/serialisation/random.h"

namespace mining_duty {

// Index items of this kind are not asteroids.
constexpr uint32_t kExcludedKind = 1;
// The nearest asteroid is looked for closer than this.
constexpr float kFarthest = 100000.0f;

using duty_links::Find;

oVector4 Row(const oMatrix44& m, int i) { return ClearW(m.Row(i)); }

using duty_links::Join;
using duty_links::Leave;

// Each pass ties one slot to one method, so a slot has to join and leave with the same pass.
const UpdatePass<MiningDuty, &MiningDuty::updateSlot_, float, &MiningDuty::Update> kMiningUpdate;
const UpdatePass<MiningDuty, &MiningDuty::shiftSlot_, const oMatrix44&, &MiningDuty::FrameShift> kMiningShift;

// Every item a sphere query gives.
class Collect final : public IOctreeSceneVisitor {
 public:
  void Visit(OctreeSceneItem* item) override { items.push_back(item); }
  std::vector<OctreeSceneItem*> items;
};

// The query is finished before the caller sees the items, so they can be changed without
// disturbing the index while it is being walked.
std::vector<OctreeSceneItem*> Near(ILooseOctree& index, oVector4 centre, float radius) {
  Collect collect;
  index.QuerySphere(SetW(centre, 1.0f), oVector4::Splat(radius), &collect);
  return collect.items;
}

// The blackboard's integer of that name; null when it is absent or holds
// another kind.
int32_t* Existing(GenericParamTable* blackboard, const char* name) {
  // The look-up comes first because GetOrInsertInt would create a missing value, and Start would
  // then act on a count that nobody set.
  if (blackboard == nullptr || !blackboard->Get(name)) return nullptr;
  return blackboard->GetOrInsertInt(name);
}

}  // namespace mining_duty

MiningShip MiningShipOf(GameObject* object) {
  using mining_duty::Find;
  MiningShip ship;
  if (object == nullptr) return ship;
  ship.cargo = Find<ICargoContainer>(object);
  ship.fireControl = Find<IAIFireControl>(object);
  ship.physics = Find<IShipPhysics>(object);
  ship.index = Find<ILooseOctree>(object);
  return ship;
}

MiningDuty::MiningDuty(IUnitController* unit) : Duty(unit) {
  if (DebugLabelValueRow* row = Display()) row->SetText(Name());
  cargoFull_ = std::make_unique<CodeResponse>(PilotResponse::kBroadcast, 0, "", "Miner Jump", "Miner_OnJumpCargoFull");
  noAsteroids_ =
      std::make_unique<CodeResponse>(PilotResponse::kBroadcast, 0, "", "Miner Jump", "Miner_OnJumpNoAsteroids");
}

// The slots are members of the duty, so both lists must let go of them before its memory is freed.
MiningDuty::~MiningDuty() {
  mining_duty::Leave(updateSlot_, mining_duty::kMiningUpdate);
  mining_duty::Leave(shiftSlot_, mining_duty::kMiningShift);
}

void MiningDuty::BindShip(const DutyShip& ship, const MiningShip& mining) {
  ship_ = ship;
  mining_ = mining;
  updateSlot_.BindHub(ship.updateHub);
  shiftSlot_.BindHub(ship.shiftHub);
}

void MiningDuty::Start() {
  mining_duty::Join(updateSlot_, mining_duty::kMiningUpdate);
  mining_duty::Join(shiftSlot_, mining_duty::kMiningShift);
  if (ship_.avoidance != nullptr) ship_.avoidance->SetLookAheadMode(true);
  const int32_t* chunks = mining_duty::Existing(ship_.blackboard, kChunksToCollect);
  // Without a count nothing is dropped or delayed, and a claim from an earlier spell is carried
  // on.
  if (chunks == nullptr) return;
  if (*chunks == 0) {
    // Nothing left to collect here: on to the next asteroid.
    if (asteroid_ != nullptr) {
      // Remembered for the life of the duty, so the search does not pick this asteroid again once
      // its claim is lifted.
      handled_.Append(asteroid_);
      if (mining_.fireControl != nullptr) mining_.fireControl->FireGroup(0, 0.0f);
      // Must run while asteroid_ is still set, since the release looks for that pointer.
      ReleaseAsteroid();
      if (ship_.avoidance != nullptr) ship_.avoidance->SetIgnoredBody(nullptr);
      asteroid_ = nullptr;
    }
    // Update searches only below zero, so -1 lets the search run as soon as the start delay is
    // over.
    searchCooldown_ = -1.0f;
    startDelay_ = RandomFloatRange(4.0f, 6.0f);
  } else if (*chunks != lastChunks_) {
    // With 5 remembered and 4 on the blackboard the ship waits 4 to 6 seconds before going on; an
    // unchanged count starts without a new wait.
    lastChunks_ = *chunks;
    startDelay_ = RandomFloatRange(4.0f, 6.0f);
  }
}

void MiningDuty::Stop() {
  mining_duty::Leave(updateSlot_, mining_duty::kMiningUpdate);
  mining_duty::Leave(shiftSlot_, mining_duty::kMiningShift);
  if (ship_.avoidance != nullptr) ship_.avoidance->SetLookAheadMode(false);
  stopped_ = true;
  if (mining_.fireControl != nullptr) mining_.fireControl->FireGroup(0, 0.0f);
}

// The location is not tested here, so callers must have made sure that the ship has one.
oMatrix44 MiningDuty::Own() const {
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  return own;
}

// The result is true even when there is no unit or pilot to respond, so Update can return it
// directly and end. The list function of the same name has to be called with its namespace inside
// this class.
bool MiningDuty::Leave(const CodeResponse& response) const {
  if (Unit() != nullptr) {
    if (IAIPilot* pilot = Unit()->GetPilot()) pilot->Respond(response.Get());
  }
  return true;
}

// The hold point lies on the line from ship to asteroid, standOff_ short of the centre. With the
// ship at the origin, the asteroid at z = 1000 and a stand-off of 400 it is z = 600; with the
// asteroid at z = 300 it is z = -100, so the ship backs off. A zero or non-finite distance falls
// back to the +z direction.
void MiningDuty::PlaceHold() {
  const oMatrix44 own = Own();
  const oVector4 position = ClearW(own.translation);
  const oVector4 offset = asteroidPosition_ - position;
  const float length = Length3f(offset);
  const oVector4 d =
      length > 0.0f && std::isfinite(length) ? offset * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  holdPoint_ = asteroidPosition_ - d * standOff_;
  holdRows_ = BuildBasis(static_cast<uint8_t>(BasisKind::kZX), d, mining_duty::Row(own, 1));
}

void MiningDuty::SetNavigation() const { PlaceWorldTarget(ship_.navigation, holdRows_, holdPoint_); }

void MiningDuty::ReleaseAsteroid() {
  if (asteroid_ == nullptr || mining_.index == nullptr || ship_.location == nullptr) return;
  // The stored pointer is only compared, and the mark is cleared through an item the index has
  // just returned. An asteroid that has left the index is therefore not touched.
  for (OctreeSceneItem* item : mining_duty::Near(*mining_.index, Own().translation, kReleaseRadius)) {
    if (item == asteroid_) item->taken = 0;
  }
}

bool MiningDuty::Update(float dt) {
  // Tested before the delay, so a full hold ends the duty even while the ship is still waiting.
  if (mining_.cargo != nullptr && mining_.cargo->IsFull()) return Leave(*cargoFull_);
  // Nothing below runs during the delay: no search, no firing, and the search cooldown stands
  // still.
  if (startDelay_ > 0.0f) {
    startDelay_ -= dt;
    return false;
  }
  if (searchCooldown_ > 0.0f) searchCooldown_ -= dt;
  if (ship_.location == nullptr) return false;

  if (asteroid_ == nullptr) {
    if (searchCooldown_ >= 0.0f) return false;
    if (mining_.index == nullptr) {
      searchCooldown_ = kSearchCooldown;
      return false;
    }
    const oVector4 position = ClearW(Own().translation);
    const std::vector<OctreeSceneItem*> items = mining_duty::Near(*mining_.index, position, kSearchRadius);
    if (items.empty()) searchCooldown_ = kSearchCooldown;
    OctreeSceneItem* best = nullptr;
    float bestDistance = mining_duty::kFarthest;
    for (OctreeSceneItem* item : items) {
      // Free, still, not mined before, big enough and an asteroid.
      if (item->taken != 0 || Length3f(item->velocity) != 0.0f) continue;
      if (std::find(handled_.begin(), handled_.end(), item) != handled_.end()) continue;
      if (item->size < kMinimumSize || item->userWord == mining_duty::kExcludedKind) continue;
      const float distance = Length3f(ClearW(item->position) - position);
      // The strict comparison keeps the first of two equally near asteroids.
      if (distance < bestDistance) {
        best = item;
        bestDistance = distance;
      }
    }
    // Reached both when the query found nothing and when none of the items qualified.
    if (best == nullptr) return Leave(*noAsteroids_);
    asteroid_ = best;
    const float shipSize = mining_.physics != nullptr ? mining_.physics->GetBoundingRadius().x() : 0.0f;
    // An asteroid of size 150 and a ship of radius 20 give 150 + 200 + 20 = 370 from centre to
    // centre.
    standOff_ = best->size + kStandOff + shipSize;
    asteroidPosition_ = ClearW(best->position);
    PlaceHold();
    SetUnitState("HoldAtTarget");
    SetNavigation();
    if (ship_.blackboard != nullptr) {
      // A count left at 0 would make the next Start let go of the asteroid that is being claimed
      // here.
      if (int32_t* chunks = ship_.blackboard->GetOrInsertInt(kChunksToCollect)) *chunks = RandomIntRange(4, 6);
    }
    // The search above skips taken items, so other mining duties that use the same index pass this
    // one by.
    best->taken = 1;
    // The asteroid must not push the ship away from itself.
    if (ship_.avoidance != nullptr) ship_.avoidance->SetIgnoredBody(best);
  }

  // The ship may have moved since Stop, so the hold is worked out again from where it is now, for
  // the same asteroid.
  if (stopped_) {
    PlaceHold();
    SetUnitState("HoldAtTarget");
    SetNavigation();
    stopped_ = false;
  }
  if (ship_.control != nullptr) ship_.control->hardpointsDeployed = true;
  const oMatrix44 own = Own();
  // Rounding can push the dot product of two unit rows just past 1, where acos gives NaN and the
  // ship would never count as in place.
  const float cosine = std::clamp(Dot3f(mining_duty::Row(own, 2), ClearW(holdRows_.rows[2])), -1.0f, 1.0f);
  const bool inPlace =
      Length3f(ClearW(own.translation) - holdPoint_) < kInPlaceDistance && std::acos(cosine) < kInPlaceAngle;
  // Sent every frame, so the weapons stop as soon as the ship drifts 50 m off its point or turns
  // 0.05 rad away.
  if (mining_.fireControl != nullptr) mining_.fireControl->FireGroup(0, inPlace ? 1.0f : 0.0f);
  return false;
}

bool MiningDuty::FrameShift(const oMatrix44& shift) {
  // Points go in with w = 1 to take the frame's translation; the rows below are directions and are
  // only turned.
  asteroidPosition_ = ClearW(shift.TransformPoint(SetW(asteroidPosition_, 1.0f)));
  holdPoint_ = ClearW(shift.TransformPoint(SetW(holdPoint_, 1.0f)));
  for (oVector4& row : holdRows_.rows) row = shift.TransformVector(ClearW(row));
  // The navigation was given the old coordinates, so it needs the moved ones at once.
  if (asteroid_ != nullptr) SetNavigation();
  return false;
}

/*
 * Caches one avoidance result per frame and answers each query from it. Attaching chooses where
 * the surroundings come from and excludes the ship itself; the queries go through ComputeIfNeeded,
 * which reads the ship, gathers bodies and runs the solver. The pass only clears the flag, so a
 * frame in which nobody asks costs no world query.
 */
#include "game/ai_groups/obstacle_avoidance.h"

#include <cstring>

#include "game/ai_groups/world_surroundings.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<ObstacleAvoidance, &ObstacleAvoidance::slot_, float, &ObstacleAvoidance::Update>
    ObstacleAvoidance::kPass;

namespace obstacle_avoidance_detail {

// Copying the bytes avoids any demand on the block's alignment. A null block reads as 0 for each
// word.
float BlockWord(const void* data, uint32_t word) {
  float value = 0.0f;
  if (data != nullptr) std::memcpy(&value, static_cast<const uint8_t*>(data) + 4 * word, sizeof(value));
  return value;
}

}  // namespace obstacle_avoidance_detail

ObstacleAvoidance::ObstacleAvoidance(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      solver_(obstacle_avoidance_detail::BlockWord(data, 2), obstacle_avoidance_detail::BlockWord(data, 3)),
      exclusions_(AvoidanceExclusions::Make()) {}

ObstacleAvoidance::~ObstacleAvoidance() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

std::shared_ptr<AvoidanceExclusions::Token> ObstacleAvoidance::CreateExclusionToken(const GameObjectHandle& object) {
  return exclusions_->Exclude(object);
}

void ObstacleAvoidance::ComputeIfNeeded() const {
  if (computed_) return;
  // Set before the work, so a ship that cannot be read is also tried only once until the flag is
  // next cleared.
  computed_ = true;
  bodies_.clear();
  if (surroundings_ == nullptr || !surroundings_->ReadShip(&ship_)) {
    result_ = AvoidanceResult();
    return;
  }
  // The ship must be read first: its position and state give the centre and radius of the query.
  surroundings_->QueryBodies(ship_.position, solver_.QueryRadius(ship_, lookAheadMode_), ignoredBody_, &bodies_);
  result_ = solver_.Compute(ship_, bodies_, exclusions_.get(), lookAheadMode_);
}

oVector4 ObstacleAvoidance::GetAvoidance() const {
  ComputeIfNeeded();
  return result_.avoidance;
}

oVector4 ObstacleAvoidance::Blend(oVector4 wanted, bool* boost) {
  ComputeIfNeeded();
  // Uses the cached ship state the result was computed from, so both belong to the same moment.
  return AvoidanceSolver::Blend(result_, ship_, wanted, boost);
}

oVector4 ObstacleAvoidance::GetScaledAvoidance() const {
  ComputeIfNeeded();
  return AvoidanceSolver::Scaled(result_, ship_);
}

bool ObstacleAvoidance::IsPathClear() const {
  ComputeIfNeeded();
  return result_.pathClear;
}

bool ObstacleAvoidance::IsShipCloseAhead() const {
  ComputeIfNeeded();
  return result_.nearShip;
}

bool ObstacleAvoidance::Update(float dt) {
  // A frame of zero length keeps the cached result. Changing the ignored body, the look-ahead mode
  // or the exclusions does not clear the flag, so a change made after the first request counts
  // from the next computation.
  if (dt > 0.0f) computed_ = false;
  return false;
}

void ObstacleAvoidance::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IObstacleAvoidance>(registry, this, clearing);
}

void ObstacleAvoidance::OnAttached() {
  surroundings_ = LookupInterface<IAvoidanceSurroundings>();
  if (surroundings_ == nullptr) {
    // Made once and reused if the component is attached again.
    if (!world_) world_ = std::make_unique<WorldSurroundings>(this);
    surroundings_ = world_.get();
  }
  // The token is held as a member because the exclusion lasts only as long as it does.
  if (!selfToken_) selfToken_ = exclusions_->Exclude(GetOwnerHandle());
}

void ObstacleAvoidance::OnActivated() {
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  // The flag is cleared ahead of every duty and command of the frame, so
  // that a set flag always means that this frame's avoidance is computed.
  SubscriberSlot::MoveToList(slot_, kPass, kClearList);
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ObstacleAvoidance::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

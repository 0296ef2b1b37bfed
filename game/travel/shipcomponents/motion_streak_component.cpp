/*
 * Draws streaks around the ship the local player flies, sliding them by its velocity. Configure
 * checks the record and fills each group with spacings and phases; MovePhases brings the velocity
 * into ship space and Advance turns it into phases; DrawLines has Build place, fade and colour one
 * line per instance. ShowLines switches the graphics manager's line list on or off separately. The
 * phase update runs from OnActivated to OnDeactivated and the two line updates from OnSecondaryOn
 * to OnSecondaryOff, so phases can move while nothing is drawn. Drawing uses the model transform
 * that ReadinessPhase1 fetches.
 */
#include "game/travel/shipcomponents/motion_streak_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/galaxy_map_service.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"

const UpdatePass<MotionStreakComponent, &MotionStreakComponent::phaseSlot_, float, &MotionStreakComponent::MovePhases>
    MotionStreakComponent::kPhasePass;
const UpdatePass<MotionStreakComponent, &MotionStreakComponent::showSlot_, float, &MotionStreakComponent::ShowLines>
    MotionStreakComponent::kShowPass;
const UpdatePass<MotionStreakComponent, &MotionStreakComponent::drawSlot_, float, &MotionStreakComponent::DrawLines>
    MotionStreakComponent::kDrawPass;

namespace motion_streak {

constexpr const char* kShortRecord = "the streak record is shorter than its 48 bytes";
constexpr const char* kBadSpacings = "the streak spacings leave the record or are not positive numbers";

constexpr float kDiagonal = 0.875f;
constexpr float kDiagonalStep = 0.11375f;
constexpr float kFarSide = 1.53125f;

// Groups 0 and 1 run along y, group 2 along x, the rest along z.
const MotionStreakComponent::Placement kPlacements[MotionStreakComponent::kGroupCount] = {
    {{-1.0f, 0.0f, 0.0f}, {-0.175f, 0.0f, 0.0f}, 2.5f, 0.1f, 1, 0.125f, false},
    {{1.0f, 0.0f, 0.0f}, {0.175f, 0.0f, 0.0f}, 2.5f, 0.1f, 1, 0.125f, false},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.175f, 0.0f}, 2.5f, 0.1f, 0, 0.125f, false},
    {{-kDiagonal, kDiagonal, 0.0f}, {-kDiagonalStep, 0.0f, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
    {{kDiagonal, kDiagonal, 0.0f}, {kDiagonalStep, 0.0f, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
    {{-kDiagonal, -kDiagonal, 0.0f}, {-kDiagonalStep, 0.0f, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
    {{kDiagonal, -kDiagonal, 0.0f}, {kDiagonalStep, 0.0f, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
    {{-kFarSide, 0.0f, 0.0f}, {0.0f, kDiagonalStep, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
    {{kFarSide, 0.0f, 0.0f}, {0.0f, kDiagonalStep, 0.0f}, 3.5f, 0.5f, 2, 0.5f, true},
};

float Dot3(const oVector4& a, const oVector4& b) {
  return a.Lane(0) * b.Lane(0) + a.Lane(1) * b.Lane(1) + a.Lane(2) * b.Lane(2);
}

// A ship-space point through the model transform, its origin moved along
// its third axis.
void ToWorld(const oMatrix44& model, const float local[3], float out[3]) {
  for (int l = 0; l < 3; ++l) {
    out[l] = model.translation.Lane(l) + MotionStreakComponent::kOriginShift * model.rows[2].Lane(l) +
             local[0] * model.rows[0].Lane(l) + local[1] * model.rows[1].Lane(l) + local[2] * model.rows[2].Lane(l);
  }
}

}  // namespace motion_streak

using motion_streak::kPlacements;

const MotionStreakComponent::Placement& MotionStreakComponent::PlacementOf(uint32_t group) {
  return kPlacements[group < kGroupCount ? group : 0];
}

MotionStreakComponent::MotionStreakComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // Instances clears this vector but keeps its room, so drawing allocates only when a group
  // outgrows it.
  instances_.reserve(kReservedInstances);
}

MotionStreakComponent::~MotionStreakComponent() {
  SubscriberSlot::UnsubscribeFrameUpdate(phaseSlot_, kPhasePass);
  SubscriberSlot::UnsubscribeFrameUpdate(showSlot_, kShowPass);
  SubscriberSlot::UnsubscribeFrameUpdate(drawSlot_, kDrawPass);
}

// The groups, the enabled bits and the reason are reset before the checks, so a refused record
// leaves no group enabled and refused_ holding the reason; an accepted one starts all phases at 0.
bool MotionStreakComponent::Configure(const void* record, uint32_t bytes) {
  enabled_ = 0;
  for (Group& group : groups_) group = Group();
  refused_ = nullptr;
  if (record == nullptr || bytes < sizeof(MotionStreakRecord)) {
    refused_ = motion_streak::kShortRecord;
    return false;
  }
  MotionStreakRecord head;
  std::memcpy(&head, record, sizeof head);
  // Summed in 64 bits: an offset of 4294967292 with one spacing ends at 4294967296, which 32 bits
  // would wrap to 0 and let through.
  const uint64_t end = static_cast<uint64_t>(head.spacingOffset) + static_cast<uint64_t>(head.spacingCount) * 4u;
  if (head.spacingCount == 0 || head.spacingOffset % 4u != 0 || end > bytes) {
    refused_ = motion_streak::kBadSpacings;
    return false;
  }
  std::vector<float> spacings(head.spacingCount);
  std::memcpy(spacings.data(), static_cast<const uint8_t*>(record) + head.spacingOffset, head.spacingCount * 4u);
  // Advance divides by each spacing and Weight takes its logarithm, so zero, negative and
  // non-finite ones refuse the whole record.
  for (float s : spacings) {
    if (!std::isfinite(s) || !(s > 0.0f)) {
      refused_ = motion_streak::kBadSpacings;
      return false;
    }
  }
  enabled_ = head.groups & ((1u << kGroupCount) - 1u);
  limitedToControlState_ = head.limitedToControlState != 0;
  std::memcpy(endColour_, head.endColour, sizeof endColour_);
  std::memcpy(matchedColour_, head.matchedColour, sizeof matchedColour_);
  for (Group& group : groups_) {
    group.spacings = spacings;
    group.phases.assign(spacings.size(), 0.0f);
  }
  return true;
}

void MotionStreakComponent::OnAttached() {
  Configure(Data(), DataBytes());
  location_ = LookupInterface<ILocation>();
  physics_ = LookupInterface<IShipPhysics>();
  ship_ = LookupInterface<ISpaceShip>();
  control_ = LookupInterface<IShipControl>();
  docking_ = LookupInterface<IShipDocking>();
  supercruise_ = LookupInterface<ISupercruise>();
  graphics_ = LookupInterface<IGraphicsManager>();
  map_ = LookupInterface<IGalaxyMapService>();
}

bool MotionStreakComponent::UnderControl() const { return control_ != nullptr && control_->IsFlownByLocalPlayer(); }

// A ship the local player does not fly is ready at once, without a valid record or a model;
// otherwise readiness waits until the ship offers its model geometry.
bool MotionStreakComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!UnderControl()) return true;
  if (refused_ != nullptr) return reporter.AddReasonText(refused_);
  if (ship_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(ISpaceShip::kInterfaceName));
  model_ = ship_->GetModelGeometry();
  return model_ != nullptr;
}

void MotionStreakComponent::OnActivated() {
  if (!UnderControl() || phaseSubscribed_) return;
  phaseSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(phaseSlot_, kPhasePass) != nullptr;
}

void MotionStreakComponent::OnSecondaryOn() {
  if (!UnderControl() || linesSubscribed_) return;
  // The show slot is placed on its list, at kVisibilityOrder, before it subscribes.
  SubscriberSlot::MoveToList(showSlot_, gFrameUpdateHub, kShowPass, kVisibilityOrder);
  SubscriberSlot::SubscribeFrameUpdate(showSlot_, kShowPass);
  SubscriberSlot::SubscribeFrameUpdate(drawSlot_, kDrawPass);
  linesSubscribed_ = true;
}

// The stops leave whatever their starts joined, also once the player has
// left the ship.
void MotionStreakComponent::OnDeactivated() {
  if (!phaseSubscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(phaseSlot_, kPhasePass);
  phaseSubscribed_ = false;
}

void MotionStreakComponent::OnSecondaryOff() {
  if (!linesSubscribed_) return;
  // ShowLines stops running here, so the list has to be switched off by hand.
  if (InstanceRecordList* lines = graphics_ != nullptr ? graphics_->GetLineList() : nullptr) lines->SetEnabled(false);
  SubscriberSlot::UnsubscribeFrameUpdate(showSlot_, kShowPass);
  SubscriberSlot::UnsubscribeFrameUpdate(drawSlot_, kDrawPass);
  linesSubscribed_ = false;
}

bool MotionStreakComponent::MovePhases(float dt) {
  oVector4 world = oVector4::Zero();
  if (physics_ != nullptr) physics_->GetLinearVelocity(&world);
  oMatrix44 frame = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetTransform(&frame);
  // Dot products with the frame's axes give the velocity in ship space: a velocity of (100, 0, 0)
  // with the third axis along world x becomes (0, 0, 100).
  oVector4 local(motion_streak::Dot3(world, frame.rows[0]), motion_streak::Dot3(world, frame.rows[1]),
                 motion_streak::Dot3(world, frame.rows[2]), 0.0f);
  // While supercruise is being left, the last velocity from before it keeps the streaks moving,
  // whatever the physics reports.
  if (supercruise_ != nullptr && supercruise_->IsExiting()) {
    local = lastValid_;
  } else {
    lastValid_ = local;
  }
  Advance(dt, local);
  return false;
}

void MotionStreakComponent::Advance(float dt, const oVector4& velocity) {
  velocity_ = velocity;
  for (uint32_t g = 0; g < kGroupCount; ++g) {
    if ((enabled_ & (1u << g)) == 0) continue;
    Group& group = groups_[g];
    const float component = velocity.Lane(PlacementOf(g).along);
    // A group whose component is not finite keeps its phases and its last velocity.
    if (!std::isfinite(component)) continue;
    group.velocity = component;
    for (size_t i = 0; i < group.spacings.size(); ++i) {
      // The phase counts spacings: at velocity 200, dt 0.01 and spacing 100 it moves by 0.02, so
      // 0.01 becomes -0.01 and wraps to 0.99.
      const float amount = component * dt / group.spacings[i];
      // A NaN let into a phase would stay there, so such steps are skipped, as are those no larger
      // than kSmallestStep.
      if (!std::isfinite(amount) || !(std::fabs(amount) > kSmallestStep)) continue;
      float phase = group.phases[i] - amount;
      if (phase < 0.0f || phase > 1.0f) phase -= std::floor(phase);
      group.phases[i] = phase;
    }
  }
}

bool MotionStreakComponent::ShowLines(float dt) {
  (void)dt;
  InstanceRecordList* lines = graphics_ != nullptr ? graphics_->GetLineList() : nullptr;
  if (lines != nullptr) lines->SetEnabled(map_ == nullptr || !map_->IsMapShown());
  return false;
}

bool MotionStreakComponent::DrawLines(float dt) {
  (void)dt;
  if (docking_ != nullptr && docking_->IsDocked()) return false;
  if (limitedToControlState_ && control_ != nullptr && control_->state != 0) return false;
  InstanceRecordList* lines = graphics_ != nullptr ? graphics_->GetLineList() : nullptr;
  if (lines == nullptr) return false;
  float intensity = 1.0f;
  if (supercruise_ != nullptr && supercruise_->IsExiting()) intensity = 1.0f - supercruise_->GetExitProgress();
  Build(model_ != nullptr ? *model_ : oMatrix44::Identity(), intensity, *lines);
  return false;
}

void MotionStreakComponent::Instances(const std::vector<float>& phases, float span, std::vector<Instance>* out) {
  out->clear();
  // Instances stand one apart from phase - span up to but not including span: phase 0.25 and span
  // 2.5 give -2.25, -1.25, -0.25, 0.75 and 1.75. Phases 0 and 1 differ only in the instance at
  // -span, where a positive fade length makes Fade give 0, so wrapping shows no jump.
  for (uint32_t track = 0; track < phases.size(); ++track) {
    for (float position = phases[track] - span; position < span; position += 1.0f) {
      out->push_back({position, track});
    }
  }
}

float MotionStreakComponent::Fade(float position, float span, float fade) {
  if (!(fade > 0.0f)) return 1.0f;
  // The distance to the nearer end decides: with span 2.5 and fade 0.5, position 2.25 gets 0.5.
  const float nearer = std::min(std::fabs(span + position), std::fabs(position - span));
  return std::clamp(nearer / fade, 0.0f, 1.0f);
}

// Compares speed and spacing on a log2 scale on which the listed spacings, largest first, are
// taken as evenly apart. For 64, 16, 4 a speed of 16 gives the middle track 1 and the others 0; a
// speed of 32 gives the first two 0.5 each.
float MotionStreakComponent::Weight(float spacing, float speed, const std::vector<float>& spacings) {
  if (spacings.size() < 2) return 1.0f;
  const float first = std::log2(spacings.front());
  const float last = std::log2(spacings.back());
  const float range = first - last;
  // Equal first and last spacings leave no scale: every track suits.
  if (!(range > 0.0f)) return 1.0f;
  // Speed 0 gives minus infinity, which the clamp turns into the smallest spacing; NaN would pass
  // through a clamp and so is caught first.
  float u = std::log2(std::fabs(speed));
  u = std::isnan(u) ? last : std::clamp(u, last, first);
  const float off = std::fabs(std::log2(spacing) - u) * static_cast<float>(spacings.size() - 1) / range;
  return std::max(0.0f, 1.0f - off);
}

void MotionStreakComponent::Build(const oMatrix44& model, float intensity, InstanceRecordList& lines) {
  lines.Clear();
  for (uint32_t g = 0; g < kGroupCount; ++g) {
    if ((enabled_ & (1u << g)) == 0) continue;
    const Group& group = groups_[g];
    const Placement& place = PlacementOf(g);
    Instances(group.phases, place.span, &instances_);
    const float tracks = static_cast<float>(group.spacings.size());
    for (const Instance& instance : instances_) {
      const float fade = Fade(instance.position, place.span, place.fade) * intensity;
      const float weight = Weight(group.spacings[instance.track], group.velocity, group.spacings);
      // Tracks widen with their index: of three, the first gets 1.5 / 3.5, about 0.43 of the
      // lateral vector, and the last exactly 1.
      const float share = (static_cast<float>(instance.track) + 1.5f) / (tracks + 0.5f);
      float point[3] = {place.offset[0], place.offset[1], place.offset[2]};
      point[place.along] += instance.position * place.step;
      float a[3], b[3];
      for (int l = 0; l < 3; ++l) {
        const float lateral = share * place.lateral[l];
        // A centred line reaches the lateral amount to both sides of its point, any other only to
        // one side.
        a[l] = place.centred ? point[l] - lateral : point[l];
        b[l] = point[l] + lateral;
      }
      LineRecord line;
      motion_streak::ToWorld(model, a, line.start);
      motion_streak::ToWorld(model, b, line.end);
      // Squaring favours the best match: a weight of 0.5 brings the colour just a quarter of the
      // way to matchedColour_.
      const float mix = weight * weight;
      for (int c = 0; c < 4; ++c) {
        line.colour[c] = (endColour_[c] + (matchedColour_[c] - endColour_[c]) * mix) * fade;
      }
      lines.Append(line);
    }
  }
}

/*
 * Steers a searchlight along a smooth curve through aim points picked near the members of a
 * tracked group, and lets it drift back to its rest direction when there is nothing reachable to
 * follow. SearchlightAimSource supplies the group's transform and random points in the group's
 * frame; SearchlightTracker keeps four of them in points_ and evaluates the curve between the
 * middle two. Update either accepts the new point or falls through to Relax, and Direction turns
 * the resulting aimPoint_ into a unit vector.
 */
#include "game/lighting/searchlight.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "game/interfaces/docking_module_targets.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/lighting/rig_light_activity.h"

namespace searchlight_detail {

float SearchDot3(const oVector4& a, const oVector4& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }

// NaN marks a curve slot still to be filled, as no real coordinate compares like it. IsInvalid
// looks at x alone, so a marker must have NaN there.
oVector4 InvalidPoint() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return oVector4(nan, nan, nan, nan);
}

bool IsInvalid(const oVector4& point) { return std::isnan(point.x()); }

// The point (w ignored) placed by the frame: x row0 + y row1 + z row2 + translation.
oVector4 PlaceInFrame(const oVector4& p, const oMatrix44& frame) {
  const oVector4 placed = frame.rows[0] * p.x() + frame.rows[1] * p.y() + frame.rows[2] * p.z() + frame.translation;
  return oVector4(placed.x(), placed.y(), placed.z(), 1.0f);
}

// A world point in the frame's space (the frame's rows orthonormal).
oVector4 IntoFrame(const oVector4& p, const oMatrix44& frame) {
  const oVector4 d = p - frame.translation;
  // Undoes PlaceInFrame by projecting on the rows, which holds for orthonormal rows only. With an
  // unrotated frame at (10, 0, 0), the point (12, 0, 0) becomes (2, 0, 0).
  return oVector4(SearchDot3(d, frame.rows[0]), SearchDot3(d, frame.rows[1]), SearchDot3(d, frame.rows[2]), 1.0f);
}

}  // namespace searchlight_detail

oVector4 PickSearchlightAimPoint(const std::vector<oVector4>& members, const oVector4& lightPosition,
                                 KissRandom& random) {
  std::vector<oVector4> candidates;
  for (const oVector4& member : members) {
    const float length = std::sqrt(searchlight_detail::SearchDot3(member, member));
    // Positions are relative to the group's origin. Members practically at the origin, or not on
    // the light's side of it (dot product zero or below), are skipped.
    if (!(length > 0.001f) || searchlight_detail::SearchDot3(member, lightPosition) <= 0.0f) continue;
    // Scales a random value from 0 to 1 into an offset between -2 and 2, so the light aims around
    // a member and not exactly at it.
    const float dx = random.NextFloat() * 4.0f - 2.0f;
    const float dy = random.NextFloat() * 4.0f - 2.0f;
    const float dz = random.NextFloat() * 4.0f - 2.0f;
    candidates.push_back(oVector4(member.x() + dx, member.y() + dy, member.z() + dz, 1.0f));
  }
  if (candidates.empty()) return oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const auto pick = static_cast<size_t>(random.NextFloat() * static_cast<float>(candidates.size()));
  // With 3 candidates a draw of 0.7 gives 2.1 and so index 2. The min keeps a draw that reaches
  // 1.0 inside the list.
  return candidates[std::min(pick, candidates.size() - 1)];
}

bool SearchlightAimSource::TrackedTransform(oMatrix44* world) {
  if (targets_ == nullptr) return false;
  const GameObjectHandle group = targets_->GetAimGroup();
  if (!group.IsLive()) return false;
  return LocationTransformOf(group, world);
}

oVector4 SearchlightAimSource::NextPoint() {
  oMatrix44 groupWorld;
  // Also guards the targets_ use below, because TrackedTransform returns false when it is null.
  if (!TrackedTransform(&groupWorld)) return oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  const GameObject* group = GameObject::FromHandle(targets_->GetAimGroup());
  std::vector<oVector4> members;
  if (group != nullptr) {
    for (const GameObject* child : group->Children()) {
      const GameObjectHandle member = child->Handle();
      oVector4 position;
      if (member.IsLive() && LocationPositionOf(member, &position)) {
        members.push_back(searchlight_detail::IntoFrame(position, groupWorld));
      }
    }
  }
  // The light has to be in the same frame as the members for the side test to mean anything.
  const oVector4 light = searchlight_detail::IntoFrame(LightNodeWorld(*node_).translation, groupWorld);
  return PickSearchlightAimPoint(members, light, *random_);
}

SearchlightTracker::SearchlightTracker(const KinematicOutput* node, const float restAxis[3])
    : node_(node), restAxis_(restAxis[0], restAxis[1], restAxis[2], 0.0f) {
  direction_ = restAxis_;
  // Needs node_ and restAxis_ already set, and reads the node at once, so the node must not be
  // null.
  aimPoint_ = RestPoint();
  for (oVector4& point : points_) point = searchlight_detail::InvalidPoint();
}

oMatrix44 SearchlightTracker::NodeWorld() const { return LightNodeWorld(*node_); }

oVector4 SearchlightTracker::RestPoint() const {
  const oMatrix44 world = NodeWorld();
  const oVector4 axis = world.rows[0] * restAxis_.x() + world.rows[1] * restAxis_.y() + world.rows[2] * restAxis_.z();
  // The rest point lies one axis length from the node and moves with it, as it is recomputed from
  // the node's current transform.
  const oVector4 point = world.translation + axis;
  return oVector4(point.x(), point.y(), point.z(), 1.0f);
}

oVector4 SearchlightTracker::ToNodeFrame(const oVector4& world) const {
  return searchlight_detail::IntoFrame(world, NodeWorld());
}

void SearchlightTracker::SetAimSource(ISearchlightAim* source) {
  source_ = source;
  hasSource_ = true;
  parameter_ = 0.0f;
  points_[0] = points_[1] = ToNodeFrame(aimPoint_);
  // The first two slots hold the current aim; the last two are marked so that Update asks the new
  // source for them.
  points_[2] = points_[3] = searchlight_detail::InvalidPoint();
}

bool SearchlightTracker::CanAimAt(const oVector4& point) const {
  const oMatrix44 world = NodeWorld();
  const oVector4 offset = point - world.translation;
  const float distance = std::sqrt(searchlight_detail::SearchDot3(offset, offset));
  oVector4 local = searchlight_detail::IntoFrame(point, world);
  const float length = std::sqrt(searchlight_detail::SearchDot3(local, local));
  local = length > 0.0f ? local * (1.0f / length) : oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
  // the clamp prevents that.
  const float angle = std::acos(std::clamp(searchlight_detail::SearchDot3(local, restAxis_), -1.0f, 1.0f));
  return angle < kMaximumAngle && distance < kMaximumRange;
}

oVector4 SearchlightTracker::Direction() const {
  const oVector4 offset = aimPoint_ - NodeWorld().translation;
  const float length = std::sqrt(searchlight_detail::SearchDot3(offset, offset));
  // An aim point on the node itself, or one that is not finite, has no usable direction, so world
  // +Z is returned.
  if (!(length > 0.0f) || !std::isfinite(length)) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return oVector4(offset.x() / length, offset.y() / length, offset.z() / length, 0.0f);
}

void SearchlightTracker::Update(float dt) {
  if (hasSource_ && source_ != nullptr) {
    oMatrix44 tracked;
    if (source_->TrackedTransform(&tracked)) {
      for (oVector4& point : points_) {
        if (searchlight_detail::IsInvalid(point)) point = source_->NextPoint();
      }
      parameter_ += kSegmentsPerSecond * dt;
      if (parameter_ > 1.0f) {
        // Shifting by one slot keeps the motion continuous: the old segment ended at slot 2, which
        // is now slot 1, the start of the next. A parameter of 1.05 carries on at 0.05.
        points_[0] = points_[1];
        points_[1] = points_[2];
        points_[2] = points_[3];
        points_[3] = source_->NextPoint();
        parameter_ -= 1.0f;
      }
      const float t = parameter_;
      const float t2 = t * t;
      const float t3 = t2 * t;
      const oVector4& p0 = points_[0];
      const oVector4& p1 = points_[1];
      const oVector4& p2 = points_[2];
      const oVector4& p3 = points_[3];
      // A Catmull-Rom segment, which gives p1 at t = 0 and p2 at t = 1, with p0 and p3 shaping the
      // tangents. For x values 0, 0, 4, 4 and t = 0.5 it gives 2.
      const oVector4 local = (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
                              (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
                             0.5f;
      // Taken only when the light can reach it; otherwise the light relaxes
      // from where it last aimed.
      const oVector4 point = searchlight_detail::PlaceInFrame(local, tracked);
      if (CanAimAt(point)) {
        aimPoint_ = point;
        return;
      }
    } else {
      parameter_ = 0.0f;
    }
  }
  Relax(dt);
}

void SearchlightTracker::Relax(float dt) {
  const oVector4 rest = RestPoint();
  // Covers the fraction dt of the remaining way, so the drift slows as it nears rest: 10 units
  // away with dt = 0.1 leaves 9.
  const oVector4 moved = aimPoint_ + (rest - aimPoint_) * dt;
  aimPoint_ = oVector4(moved.x(), moved.y(), moved.z(), 1.0f);
  points_[0] = points_[1] = ToNodeFrame(aimPoint_);
  // Drops the upcoming points, so the next tracked update draws new ones instead of resuming the
  // old path.
  points_[2] = points_[3] = searchlight_detail::InvalidPoint();
}

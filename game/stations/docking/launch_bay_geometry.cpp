/*
 * Turns docking nodes into poses, distances and inside/outside answers, holding no state between
 * calls. Both path samplers feed one walker, Sample, which asks for waypoints by index, so going
 * backwards is only a different index. An Entrance starts as NaN and becomes usable through
 * Between; its containment and turn-velocity queries check validity and then rely on the distance
 * to the axis. Pad sorting works on byte indices and compares the sizes behind them.
 */
#include "game/stations/docking/launch_bay_geometry.h"

#include <cmath>
#include <limits>
#include <utility>

namespace launch_bay {

namespace {

constexpr float kEntranceMargin = 10.0f;
constexpr uint32_t kInsertionRange = 15;

// Forces w to 1, whatever vector arithmetic left in that lane, so the result can serve as a matrix
// translation row.
oVector4 Point(const oVector4& v) { return oVector4(v.Lane(0), v.Lane(1), v.Lane(2), 1.0f); }

oMatrix44 Pose(const oQuaternion& q, const oVector4& p) {
  oRotationTranslation rt;
  rt.rotation = Normalise4(q);
  rt.translation = p;
  oMatrix44 m = oMatrix44::FromQuaternionTranslation(rt);
  m.translation = Point(p);
  return m;
}

template <class Walk>
oMatrix44 Sample(float distance, size_t count, Walk waypoint) {
  if (count == 0) return oMatrix44::Identity();
  // Written as a negated test so that NaN, like a negative distance, starts at the first waypoint.
  if (!(distance > 0.0f)) distance = 0.0f;
  oMatrix44 from = waypoint(0);
  for (size_t i = 1; i < count; ++i) {
    const oMatrix44 to = waypoint(i);
    const float l = Length3f(to.translation - from.translation);
    // As distance is at least 0 here, passing this test means l is above 0, so zero-length
    // segments are skipped and never divide. With waypoints at 0, 10 and 30 m, distance 16 leaves
    // 6 after the first segment, then t = 6 / 20 = 0.3.
    if (distance < l) {
      const float t = distance / l;
      const oQuaternion q =
          oQuaternion::Slerp(oQuaternion::FromMatrix(from), oQuaternion::FromMatrix(to), oVector4(t, t, t, t));
      return Pose(q, from.translation + (to.translation - from.translation) * t);
    }
    distance -= l;
    from = to;
  }
  return from;
}

}  // namespace

oMatrix44 PathWaypoint::World() const {
  if (node == nullptr) return local;
  return RowProduct(local, KinematicOutputFrame(*node));
}

// Measures the same straight segments that Sample consumes, so this is the distance at which
// SamplePath reaches the last waypoint.
float PathLength(const std::vector<PathWaypoint>& path) {
  float length = 0.0f;
  for (size_t i = 1; i < path.size(); ++i) {
    length += Length3f(path[i].World().translation - path[i - 1].World().translation);
  }
  return length;
}

oMatrix44 SamplePath(float distance, const std::vector<PathWaypoint>& path) {
  return Sample(distance, path.size(), [&](size_t i) { return path[i].World(); });
}

oMatrix44 SamplePathReverse(float distance, const std::vector<PathWaypoint>& path) {
  oMatrix44 m = Sample(distance, path.size(), [&](size_t i) { return path[path.size() - 1 - i].World(); });
  if (path.empty()) return m;
  // Negating two axes is a half turn about Y and keeps the handedness; negating one would mirror
  // the frame.
  m.rows[0] = oVector4(0.0f, 0.0f, 0.0f, 0.0f) - m.rows[0];
  m.rows[2] = oVector4(0.0f, 0.0f, 0.0f, 0.0f) - m.rows[2];
  return m;
}

// Only a partial order: 10 by 40 and 20 by 30 are each not less than the other. Two nulls also
// compare as equal.
bool PadSizeLess(const launch_pad::PadSize* a, const launch_pad::PadSize* b) {
  if (a == nullptr) return false;
  if (b == nullptr) return true;
  return (a->width < b->width && a->length < b->length) || (a->width < b->length && a->length < b->width);
}

namespace {

using Less = std::function<bool(uint8_t, uint8_t)>;

void InsertionSort(std::vector<uint8_t>& v, int32_t lo, int32_t hi, const Less& less) {
  for (int32_t i = lo + 1; i <= hi; ++i) {
    const uint8_t value = v[i];
    int32_t j = i - 1;
    while (j >= lo && less(value, v[j])) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = value;
  }
}

// Sorts lo to hi, both inclusive. The indices are signed because j can step to lo - 1.
void QuickSort(std::vector<uint8_t>& v, int32_t lo, int32_t hi, const Less& less) {
  while (hi - lo + 1 > static_cast<int32_t>(kInsertionRange)) {
    const int32_t mid = lo + (hi - lo) / 2;
    // These swaps leave the median in the middle: 5, 9, 1 becomes 1, 5, 9.
    if (less(v[mid], v[lo])) std::swap(v[mid], v[lo]);
    if (less(v[hi], v[lo])) std::swap(v[hi], v[lo]);
    if (less(v[hi], v[mid])) std::swap(v[hi], v[mid]);
    // A copy, since the partition below may move the element at mid.
    const uint8_t pivot = v[mid];
    int32_t i = lo;
    int32_t j = hi;
    while (i <= j) {
      while (i < hi && less(v[i], pivot)) ++i;
      while (j > lo && less(pivot, v[j])) --j;
      if (i <= j) std::swap(v[i++], v[j--]);
    }
    // Recurse into the smaller side, loop on the larger.
    if (j - lo < hi - i) {
      // The call gets at most half of the range, which keeps the recursion depth logarithmic.
      QuickSort(v, lo, j, less);
      lo = i;
    } else {
      QuickSort(v, i, hi, less);
      hi = j;
    }
  }
  InsertionSort(v, lo, hi, less);
}

}  // namespace

std::vector<uint8_t> SortPadsBySize(const std::vector<const launch_pad::PadSize*>& sizes) {
  // Indices are bytes, so entries from 256 on are left out of the result.
  const size_t count = sizes.size() < 256 ? sizes.size() : 256;
  std::vector<uint8_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint8_t>(i);
  if (count > 1) {
    QuickSort(order, 0, static_cast<int32_t>(count) - 1,
              [&](uint8_t a, uint8_t b) { return PadSizeLess(sizes[a], sizes[b]); });
  }
  return order;
}

Entrance::Entrance() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 4; ++i) frame.Row(i) = oVector4(nan, nan, nan, nan);
}

bool Entrance::IsValid() const {
  for (int i = 0; i < 4; ++i) {
    const oVector4& row = frame.Row(i);
    for (int lane = 0; lane < 3; ++lane) {
      if (std::isnan(row.Lane(lane))) return false;
    }
  }
  return true;
}

// A's Y axis need not be square to the line between the nodes, but must not be parallel to it, or
// the cross product has no direction. Nodes 40 m apart give a half length of 20.
Entrance Entrance::Between(const oMatrix44& a, const oMatrix44& b) {
  Entrance entrance;
  const oVector4 centre = (a.translation + b.translation) * 0.5f;
  const oVector4 z = Normalise3(b.translation - centre);
  const oVector4 x = Normalise3(Cross3(a.rows[1], z));
  const oVector4 y = Cross3(z, x);
  entrance.frame.rows[0] = oVector4(x.Lane(0), x.Lane(1), x.Lane(2), 0.0f);
  entrance.frame.rows[1] = oVector4(y.Lane(0), y.Lane(1), y.Lane(2), 0.0f);
  entrance.frame.rows[2] = oVector4(z.Lane(0), z.Lane(1), z.Lane(2), 0.0f);
  entrance.frame.translation = Point(centre);
  entrance.halfLength = Length3f(b.translation - centre);
  return entrance;
}

// Past an end the distance is taken to the end point: with half length 50, a point 80 along and 40
// off the axis is sqrt(30² + 40²) = 50 away.
float Entrance::DistanceToAxis(const oVector4& point, oVector4* closest) const {
  const oVector4 z = frame.rows[2];
  float along = Dot3f(point - frame.translation, z);
  if (along > halfLength) along = halfLength;
  if (along < -halfLength) along = -halfLength;
  const oVector4 c = Point(frame.translation + z * along);
  if (closest != nullptr) *closest = c;
  return Length3f(point - c);
}

bool Entrance::Contains(const oVector4& point, float dockingRadius, float scale) const {
  if (!IsValid()) return false;
  const float h = halfLength * scale;
  const float along = Dot3f(point - frame.translation, Normalise3(frame.rows[2])) / h;
  // The negated range also rejects NaN, which a zero half length can produce as 0 / 0.
  if (!(along >= -1.0f && along <= 1.0f)) return false;
  return DistanceToAxis(point) < dockingRadius * scale + kEntranceMargin;
}

oVector4 Entrance::RotationVelocityAt(const oVector4& point, float omega) const {
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  if (!IsValid() || !(omega > 0.0f)) return zero;
  oVector4 c;
  const float r = DistanceToAxis(point, &c);
  // On the axis there is no outward direction to normalise.
  if (!(r > 0.0f)) return zero;
  const oVector4 u = Normalise3(point - c);
  return Cross3(frame.rows[2], u) * (r * std::tan(omega));
}

bool IsInCylinder(const oMatrix44& node, float length, float radius, const oVector4& point) {
  const float half = 0.5f * length;
  const oVector4 z = Normalise3(node.rows[2]);
  const float along = Dot3f(point - node.translation, z);
  // A zero, negative or NaN length holds no point; both end planes count as inside, the radius
  // itself does not.
  if (!(half > 0.0f) || !(along / half >= -1.0f && along / half <= 1.0f)) return false;
  const oVector4 onAxis = node.translation + z * along;
  return Length3f(point - onAxis) < radius;
}

// Both outputs must be non-null. With half length 50 they lie 150 m and 550 m from the centre.
void DefaultApproach(const Entrance& entrance, oMatrix44* first, oMatrix44* second) {
  const oVector4 z = entrance.frame.rows[2];
  *first = entrance.frame;
  first->translation = Point(entrance.frame.translation - z * (entrance.halfLength + 100.0f));
  *second = entrance.frame;
  second->translation = Point(first->translation - z * 400.0f);
}

}  // namespace launch_bay

/*
 * Evaluates a curve through a sliding window of points and moves followers along it. A follower
 * holds an absolute segment index and a parameter t; Step passes t to Advance, which returns the
 * frame and moves t, and Step then turns any excess over the segment's range into index changes.
 * ScrollAppend shifts the points down one slot, which keeps those absolute indices right only
 * together with the owner's increment of firstIndex. The spline must outlive its followers, since
 * they keep a plain pointer to it.
 */
#include "game/travel/hyperspace/tunnel_spline.h"

#include <new>

#include "src/core/maths/catmull_rom.h"

namespace {

// The exact derivative of the Catmull-Rom curve (src/core/maths) at t.
oVector4 CatmullRomDerivative(oVector4 p0, oVector4 p1, oVector4 p2, oVector4 p3, oVector4 t) {
  const oVector4 t2 = t * t;
  return oVector4::Splat(0.5f) * ((p2 - p0) + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t * 2.0f +
                                  (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t2 * 3.0f);
}

oMatrix44 FrameOf(oVector4 position, oVector4 tangent) {
  oMatrix44 frame = oMatrix44::Identity();
  frame.SetBasisZY(Normalise3(tangent), oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  frame.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  return frame;
}

}  // namespace

TunnelSpline::TunnelSpline(uint32_t segmentCount, uint32_t startIndex) : startIndex_(startIndex) {
  // The last usable segment reads six points from its base: with 10 segments, segment 9 reads
  // slots 9 to 14, so 15 are needed. The sum is taken in 64 bits so that a huge count can't wrap
  // to a small one.
  const uint64_t capacity = uint64_t{segmentCount} + 5;
  if (capacity * sizeof(oVector4) > 0xFFFFFFFFull) return;
  steps_.reset(new (std::nothrow) oVector4[capacity]);
  points_.reset(new (std::nothrow) oVector4[capacity]);
  // Both arrays or neither: IsValid looks at points_ alone, so a lone points_ would pass as a
  // usable spline.
  if (steps_ == nullptr || points_ == nullptr) {
    steps_.reset();
    points_.reset();
    return;
  }
  for (uint64_t i = 0; i < capacity; ++i) steps_[i] = points_[i] = oVector4::Zero();
  capacity_ = static_cast<uint32_t>(capacity);
  segmentCount_ = segmentCount;
}

// Needs a valid spline, because the fallback slot capacity_ − 1 exists only when there are points.
void TunnelSpline::SegmentPoints(uint32_t index, oVector4 out[6]) const {
  // Segment i runs between points[i − first + 2] and points[i − first + 3];
  // its outer control points are one further out, and the smoothed tangents
  // reach one further still.
  const uint32_t base = index - firstIndex;
  for (uint32_t k = 0; k < 6; ++k) {
    const uint32_t at = base + k;
    // Past the window's end the last point is repeated instead of reading outside the array.
    out[k] = at < capacity_ ? points_[at] : points_[capacity_ - 1];
  }
}

void TunnelSpline::EvaluatePoint(oVector4 parameter, uint32_t index, oVector4* position, oVector4* tangent) const {
  // The parameter is lane 0; the curve takes it in every lane.
  const oVector4 t = oVector4::Splat(parameter.x());
  oVector4 p[6];
  SegmentPoints(index, p);
  // P(−1) = p[0], P0 = p[1], P1 = p[2], P2 = p[3], P3 = p[4], P4 = p[5].
  if (position != nullptr) *position = CatmullRom(p[1], p[2], p[3], p[4], t);
  if (tangent == nullptr) return;
  const oVector4 exact = CatmullRomDerivative(p[1], p[2], p[3], p[4], t);
  const oVector4 half = oVector4::Splat(0.5f);
  // Central differences at the four inner points. Running the same curve through them gives a
  // tangent whose rate of change also agrees where two segments meet.
  const oVector4 s0 = (p[2] - p[0]) * half;
  const oVector4 s1 = (p[3] - p[1]) * half;
  const oVector4 s2 = (p[4] - p[2]) * half;
  const oVector4 s3 = (p[5] - p[3]) * half;
  const oVector4 smoothed = CatmullRom(s0, s1, s2, s3, t);
  const float u = t.x();
  // The smoothed tangent has weight 1 at both ends and 0 at the middle; u = 0.25 gives a = 0.5 and
  // w = 0.25. At t = 0 and t = 1 both tangents are equal, so the blend doesn't alter the direction
  // there.
  float w = 0.0f;
  if (u < 0.5f) {
    const float a = 1.0f - u / 0.5f;
    w = a * a;
  } else if (u > 0.5f) {
    const float a = (u - 0.5f) / 0.5f;
    w = a * a;
  }
  *tangent = exact + (smoothed - exact) * w;
}

oMatrix44 TunnelSpline::EvaluateFrame(oVector4 t, uint32_t index) const {
  oVector4 position, tangent;
  EvaluatePoint(t, index, &position, &tangent);
  return FrameOf(position, tangent);
}

oMatrix44 TunnelSpline::Advance(oVector4 speed, float dt, uint32_t index, oVector4* t) const {
  oVector4 position, tangent;
  EvaluatePoint(*t, index, &position, &tangent);
  const float length = Length3f(tangent);
  // A segment without length gives no finite step: t stays.
  const float step = speed.x() * dt / length;
  // The first test rejects NaN (0 / 0) and the second infinity, for which step − step is NaN. A
  // speed · dt of 5 on a tangent of length 50 moves t by 0.1.
  if (step == step && step - step == 0.0f) *t = *t + oVector4::FromScalar(step);
  // Position and tangent were taken before t moved, so the frame shows the start of the step.
  return FrameOf(position, tangent);
}

void TunnelSpline::ScrollAppend() {
  if (capacity_ < 2) return;
  // With firstIndex going from 4 to 5, segment 7 goes from base 3 to base 2, where the shift has
  // put the same point.
  for (uint32_t i = 0; i + 1 < capacity_; ++i) points_[i] = points_[i + 1];
  points_[capacity_ - 1] = points_[capacity_ - 2] + NewestStep();
}

TunnelFollower::TunnelFollower() = default;

TunnelFollower::TunnelFollower(float speed, float t0, const TunnelSpline* spline, bool forward, uint32_t index)
    : spline_(spline),
      speed_(oVector4::FromScalar(speed)),
      forward_(forward),
      t_(oVector4::FromScalar(t0)),
      index_(index),
      finished_(false) {
  // Without a valid spline the frame stays the identity, and Step returns 0 without moving.
  if (spline_ != nullptr && spline_->IsValid()) frame_ = spline_->EvaluateFrame(t_, index_);
}

uint32_t TunnelFollower::Step(float dt) {
  if (finished_ || spline_ == nullptr || !spline_->IsValid()) return 0;
  const uint32_t first = spline_->firstIndex;
  const uint64_t end = uint64_t{first} + spline_->SegmentCount();
  // An index the window has scrolled past is left alone: frame, t and the finished flag keep their
  // values.
  if (index_ < first || index_ >= end) return 0;
  uint32_t crossed = 0;
  if (forward_) {
    frame_ = spline_->Advance(speed_, dt, index_, &t_);
    // Exactly 1 stays in the segment. Segment 4 with t = 2.3 becomes segment 6 with t = 0.3 and
    // two crossings; the excess is carried as a parameter, not rescaled to the next segment's
    // length.
    while (t_.x() > 1.0f) {
      // A step so long that a whole segment no longer changes t (a segment
      // of almost no length) passes every segment left at once.
      if (t_.x() - 1.0f == t_.x()) {
        // Subtracting 1 from so large a float changes nothing, so the loop would never end. From
        // index 4 with end 10 this counts 6 crossings.
        crossed += static_cast<uint32_t>(end - index_);
        index_ = static_cast<uint32_t>(end);
        finished_ = true;
        t_ = oVector4::FromScalar(1.0f);
        break;
      }
      t_ = t_ - oVector4::FromScalar(1.0f);
      ++index_;
      // Finishing doesn't leave the loop; t is still brought down to 1 or less.
      if (index_ >= end) finished_ = true;
      ++crossed;
    }
  } else {
    // The speed is negated here, so a positive speed moves a backward follower towards lower
    // indices.
    frame_ = spline_->Advance(oVector4::Zero() - speed_, dt, index_, &t_);
    while (t_.x() < 0.0f) {
      if (t_.x() + 1.0f == t_.x()) {
        // The extra 1 is the exit from the first segment itself: from index 6 with first 4 there
        // are 3 crossings.
        crossed += index_ - first + 1;
        index_ = first;
        finished_ = true;
        t_ = oVector4::Zero();
        break;
      }
      t_ = t_ + oVector4::FromScalar(1.0f);
      // The index never goes below the first segment, so a follower finished backwards still names
      // a usable segment, while one finished forwards stands at the end or beyond.
      if (index_ > first) {
        --index_;
      } else {
        finished_ = true;
      }
      ++crossed;
    }
  }
  return crossed;
}

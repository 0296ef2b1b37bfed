// The hyperspace tunnel's path: a uniform Catmull-Rom spline through a
// window of points that scrolls as the ship advances (TunnelSpline), and the
// objects that ride along it (TunnelFollower). The tunnel component fills
// the points by a random walk and scrolls the window; every tunnel object
// has a follower of its own on the same spline.
//
// Segment indices are absolute: `firstIndex` grows by one at every scroll,
// so a follower's index stays valid while the points move under it.
//
// Threads: the owner's (the game thread); no allocation after construction.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class TunnelSpline {
 public:
  // Room for segmentCount + 5 points and steps; a count whose arrays would
  // pass 32 bits of bytes makes nothing (IsValid false).
  TunnelSpline(uint32_t segmentCount, uint32_t startIndex);
  TunnelSpline(const TunnelSpline&) = delete;
  TunnelSpline& operator=(const TunnelSpline&) = delete;

  bool IsValid() const { return points_ != nullptr; }

  // Position and tangent at parameter t (lane 0) of segment index
  // (absolute).
  void EvaluatePoint(oVector4 t, uint32_t index, oVector4* position, oVector4* tangent) const;
  // The frame at t: Z along the tangent ((0, 0, 1) when it has no
  // direction), Y perpendicular to Z and (1, 0, 0), X = Y × Z; the
  // translation row the position.
  oMatrix44 EvaluateFrame(oVector4 t, uint32_t index) const;
  // The frame at the current t, and t moved on by speed · dt over the
  // tangent's length (the distance speed · dt along the curve, to first
  // order).
  oMatrix44 Advance(oVector4 speed, float dt, uint32_t index, oVector4* t) const;
  // Drops the oldest point and appends the last one plus the step at the
  // ring's newest slot. The owner first advances `ringOffset`, writes the
  // new step there (`NewestStep`) and increments `firstIndex`.
  void ScrollAppend();

  uint32_t Capacity() const { return capacity_; }
  uint32_t SegmentCount() const { return segmentCount_; }
  uint32_t StartIndex() const { return startIndex_; }
  uint32_t StartIndexAhead() const { return startIndex_ + 2; }
  oVector4* Points() { return points_.get(); }
  const oVector4* Points() const { return points_.get(); }
  oVector4* Steps() { return steps_.get(); }
  // The slot the newest step goes to: (ringOffset + capacity − 1) mod
  // capacity.
  oVector4& NewestStep() { return steps_[(ringOffset + capacity_ - 1) % capacity_]; }

  uint32_t ringOffset = 0;
  uint32_t firstIndex = 0;

 private:
  // The points around segment index: P(−1) .. P4 (six points), index
  // relative to the window.
  void SegmentPoints(uint32_t index, oVector4 out[6]) const;

  uint32_t capacity_ = 0;
  uint32_t segmentCount_ = 0;
  uint32_t startIndex_ = 0;
  std::unique_ptr<oVector4[]> steps_;
  std::unique_ptr<oVector4[]> points_;
};

class TunnelFollower {
 public:
  // The identity frame, finished, every other field 0.
  TunnelFollower();
  // Starts at (t0, index) on spline, its frame evaluated there.
  TunnelFollower(float speed, float t0, const TunnelSpline* spline, bool forward, uint32_t index);

  // Moves along the spline by one step of dt: the number of segment
  // boundaries crossed (0 when finished or outside the usable segments).
  uint32_t Step(float dt);

  const oMatrix44& Frame() const { return frame_; }
  bool IsFinished() const { return finished_; }
  uint32_t Index() const { return index_; }
  float T() const { return t_.x(); }
  // The spline it rides (null for the default follower).
  const TunnelSpline* Spline() const { return spline_; }

 private:
  const TunnelSpline* spline_ = nullptr;
  oVector4 speed_ = oVector4::Zero();
  bool forward_ = false;
  oVector4 t_ = oVector4::Zero();
  uint32_t index_ = 0;
  oMatrix44 frame_ = oMatrix44::Identity();
  bool finished_ = true;
};

/*
 * Does the arithmetic and locking behind the map's shared helpers. A worker's list waits in the
 * back buffer until the frame's Swap takes it, and a second Publish before that replaces the
 * first.
 */
#include "game/galaxymap/map_utility.h"

#include <cmath>
#include <utility>

namespace {

// 2^-23: below it the segment counts as parallel to the plane.
constexpr float kParallel = 1.1920929e-7f;

}  // namespace

oVector4 ClipSegmentToPlane(const oVector4& plane, const oVector4& start, const oVector4& end) {
  // The plane's normal must have unit length, since d times n stands for a point on it. With n =
  // (0, 1, 0), d = 2, start y 0 and end y 8, q is 8 and t is 2 / 8 = 0.25.
  const oVector4 along = end - start;
  const float q = Dot3(along, plane).x();
  if (std::fabs(q) < kParallel) return start;
  const float t = Dot3(plane.w() * plane - start, plane).x() / q;
  if (t < 0.0f) return start;
  if (t > 1.0f) return end;
  return start + along * t;
}

void SystemRequestDoubleBuffer::Publish(std::vector<SystemRequestRef> list) {
  lock_.Lock();
  back_.swap(list);
  published_.store(true, std::memory_order_release);
  lock_.Unlock();
  // The back list it replaced (never swapped in) goes with `list`.
}

const std::vector<SystemRequestRef>& SystemRequestDoubleBuffer::Swap() {
  if (!published_.load(std::memory_order_acquire)) return front_;
  lock_.Lock();
  front_.swap(back_);
  published_.store(false, std::memory_order_relaxed);
  // Declared outside the locked work's end, so the old front's references drop on return, after
  // Unlock, and the spin lock is never held while requests are released.
  std::vector<SystemRequestRef> released;
  released.swap(back_);
  lock_.Unlock();
  return front_;
}

void NeighbourhoodScan::SetCentre(SystemAddress centre) {
  if (centre.Value() == centre_.Value()) return;
  centre_ = centre;
  ++changes_;
  dirty_ = true;
}

// Small routines the galaxy map renderer, the system map and the route
// plotter share: a segment clipped against a plane, a double-buffered
// list of star-system requests that a worker publishes and the frame swaps
// in, and the holder of a map's neighbourhood scan.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "galaxy/model/system_address.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/maths/vector.h"
#include "src/core/platform/locks.h"

// The point where the segment from `start` to `end` meets the plane
// (n.x, n.y, n.z, d: the points p with p . n = d), clamped to the segment;
// a segment (nearly) parallel to the plane gives its start.
oVector4 ClipSegmentToPlane(const oVector4& plane, const oVector4& start, const oVector4& end);

// The front list is the frame's; a writer fills the back list and
// publishes it, and the next Swap takes it to the front, releasing the
// requests of the list it replaces. Publish and Swap may run on two
// threads.
class SystemRequestDoubleBuffer {
 public:
  SystemRequestDoubleBuffer() = default;
  SystemRequestDoubleBuffer(const SystemRequestDoubleBuffer&) = delete;
  SystemRequestDoubleBuffer& operator=(const SystemRequestDoubleBuffer&) = delete;

  // Replaces the back list by `list` and marks it published.
  void Publish(std::vector<SystemRequestRef> list);
  // With a published list: it becomes the front, and the old front's
  // requests are released. Answers the front list.
  const std::vector<SystemRequestRef>& Swap();
  const std::vector<SystemRequestRef>& Front() const { return front_; }
  bool HasPublished() const { return published_.load(std::memory_order_acquire); }

 private:
  std::vector<SystemRequestRef> front_;
  std::vector<SystemRequestRef> back_;
  std::atomic<bool> published_{false};
  oSpinLock lock_;
};

// The systems around a centre system that a map keeps requested: the
// centre's address and the radius in light years, a dirty flag and a
// change counter for whoever walks the neighbourhood, and the requests it
// publishes. A new centre marks it dirty and counts one change; the same
// centre again changes nothing.
class NeighbourhoodScan {
 public:
  NeighbourhoodScan(SystemAddress centre, float radius, int32_t value)
      : value_(value), centre_(centre), radius_(radius) {}
  NeighbourhoodScan(const NeighbourhoodScan&) = delete;
  NeighbourhoodScan& operator=(const NeighbourhoodScan&) = delete;

  void SetCentre(SystemAddress centre);
  void ClearDirty() { dirty_ = false; }

  SystemAddress Centre() const { return centre_; }
  float Radius() const { return radius_; }
  int32_t Value() const { return value_; }
  bool IsDirty() const { return dirty_; }
  int32_t Changes() const { return changes_; }
  SystemRequestDoubleBuffer& Requests() { return requests_; }

 private:
  int32_t value_;
  bool dirty_ = true;
  int32_t changes_ = 0;
  SystemAddress centre_;
  float radius_;
  SystemRequestDoubleBuffer requests_;
};

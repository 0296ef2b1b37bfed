// The Milky Way layers' level records and their requests: the coarse layer
// that fills the whole galaxy (set A, one level) and the three nested
// layers of the galactic plane around the viewer (set B, levels 0 to 2).
// A request snaps a box around the viewer to the level's grid inside the
// set's slab about the plane (y = 40959) and marks the record pending; a
// layer job then walks that box and publishes a new star list. The fence
// list keeps {time stamp, fence} of the posted jobs for the waits of the
// map's renderer.
//
// Threads: requests run on the map's update thread; the record's lock
// guards the swap of its star list (job) against the drawing (renderer);
// the fence list has its own lock. Bad input: positions outside the galaxy
// are clamped by the unsigned corner rules (never below 0, never above
// 100000 in x and z); a box wholly outside the slab, or a position that is
// not finite, is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "src/core/maths/vector.h"
#include "src/core/platform/locks.h"

class JobQueue;

namespace milky_way {

inline constexpr uint32_t kPlaneY = 40959;  // 0x9FFF
inline constexpr uint32_t kGalaxyEdge = 100000;
inline constexpr uint32_t kSetAThickness = 16000;
inline constexpr uint32_t kSetBThickness = 1280;
inline constexpr uint32_t kDefaultStepBase = 1066;
inline constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

// One point of a layer (28 bytes).
struct LayerStar {
  float x, y, z;
  float brightness;
  float size;
  float angle;
  uint32_t colourIndex;
};
static_assert(sizeof(LayerStar) == 28);

enum RecordState : int32_t { kIdle = 0, kPending = 1, kNewData = 2 };

struct LayerRecord {
  uint8_t regionRequested = 0;  // cleared when a new region is requested
  float halfSize = 0.0f;        // of the data held
  uint8_t level = 0;
  uint8_t key[3] = {255, 255, 255};
  std::vector<LayerStar> stars;
  oVector4 centre = oVector4::Zero();
  std::atomic<int32_t> state{kIdle};
  // The last request.
  float requestHalfSize = 0.0f;
  uint8_t requestKey[3] = {255, 255, 255};
  uint32_t lower[3] = {0, 0, 0};
  uint32_t upper[3] = {0, 0, 0};
  uint32_t running[3] = {0, 0, 0};
  uint32_t step = 0;
  uint32_t stepY = 0;
  oVector4 requested = oVector4::Zero();
  oCriticalSection* lock = nullptr;
};

// What a request did.
enum class Request {
  kPosted,       // the record is pending: post its job
  kPending,      // set B: the record's job has not finished; dropped
  kNotMoved,     // the viewer has not moved a quarter of the region
  kOutsideSlab,  // the box lies wholly outside the slab, or p is not finite
  kSameBox,      // the snapped box equals the last request's
};

// Plans the request of a record for position p on `level` in a slab of
// `thickness` about the plane with the set's step base (set B's rules; the
// caller of set A waits for its jobs before asking again, so a pending
// record is planned anew there: `waitedForJobs`).
Request PlanRequest(LayerRecord& record, const oVector4& p, uint32_t level, bool force, uint32_t thickness,
                    uint32_t stepBase, bool waitedForJobs = false);

// (81919 - ystep) / 2 <= y < (81919 + ystep) / 2, integer halves.
bool InPlaneBand(uint32_t y, uint32_t stepY);

// The jobs posted, oldest first, and the waits on them.
class LayerJobFences {
 public:
  explicit LayerJobFences(JobQueue* queue) : queue_(queue) {}
  void Add(uint64_t stamp, uint32_t fence);
  // Waits for the oldest listed fence (no helping) and removes it.
  void WaitOldest();
  // Waits for and removes every fence listed more than `age` ticks before
  // now.
  void WaitOlderThan(uint64_t now, uint64_t age);
  // Closes the queue's batch, waits for its fence and empties the list.
  void WaitAll();
  size_t Count() const;

 private:
  struct Entry {
    uint64_t stamp;
    uint32_t fence;
  };
  JobQueue* queue_;
  mutable oCriticalSection lock_;
  std::deque<Entry> entries_;
};

}  // namespace milky_way

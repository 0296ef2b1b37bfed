#include "game/galaxymap/milky_way_layers.h"

#include <algorithm>
#include <cmath>

#include "src/core/jobs/job_queue.h"

namespace milky_way {

namespace {

class SectionGuard {
 public:
  explicit SectionGuard(oCriticalSection& section) : section_(section) { section_.Lock(); }
  ~SectionGuard() { section_.Unlock(); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;

 private:
  oCriticalSection& section_;
};

uint32_t Truncated(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

uint8_t KeyByte(float v, uint32_t size) { return static_cast<uint8_t>(Truncated(v / static_cast<float>(size))); }

}  // namespace

Request PlanRequest(LayerRecord& record, const oVector4& position, uint32_t level, bool force, uint32_t thickness,
                    uint32_t stepBase, bool waitedForJobs) {
  // A position that is not finite would become the record's centre and
  // hold every later unforced request as "not moved": dropped.
  if (!std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(position.z())) {
    return Request::kOutsideSlab;
  }
  // 1. The slab about the plane; the viewer's height clamped into it.
  const uint32_t bottom = kPlaneY - thickness / 2;
  const uint32_t top = kPlaneY + thickness / 2;
  const float py = std::clamp(position.y(), static_cast<float>(bottom), static_cast<float>(top));
  const oVector4 p(position.x(), py, position.z(), position.w());
  // 2. A pending record is left to its job.
  if (!waitedForJobs && record.state.load(std::memory_order_acquire) == kPending) return Request::kPending;
  // 3, 4. The region and its key.
  const uint32_t size = level == 0 ? kUnbounded : kGalaxyEdge >> (level + 1);
  const uint32_t sizeY = level == 0 ? kUnbounded : 81910u >> (level + 1);
  const uint8_t key[3] = {KeyByte(p.x(), size), KeyByte(p.y(), sizeY), KeyByte(p.z(), size)};
  // 5. Not moved a quarter of the region.
  if (!force) {
    const oVector4 d = p - record.centre;
    const float moved = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
    if (!(moved > 0.5f * record.halfSize)) return Request::kNotMoved;
  }
  // 6, 7. The box snapped to the level's step.
  const uint32_t step = std::max(stepBase >> level, 1u);
  const uint32_t half = size / 2;
  const uint32_t tx = Truncated(p.x()), tz = Truncated(p.z());
  uint32_t lower[3], upper[3];
  lower[0] = tx <= half ? 0 : tx - half;
  lower[2] = tz <= half ? 0 : tz - half;
  const uint32_t m = std::min(thickness, sizeY);
  lower[1] = m >= kPlaneY ? 0 : kPlaneY - m;
  upper[1] = kPlaneY + m;
  upper[0] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{tx} + half, kGalaxyEdge));
  upper[2] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{tz} + half, kGalaxyEdge));
  if (upper[1] < bottom || lower[1] > top) return Request::kOutsideSlab;
  lower[1] = std::max(lower[1], bottom);
  upper[1] = std::min(upper[1], top);
  for (uint32_t& v : lower) v -= v % step;
  // 8. The same box as last time.
  if (std::equal(lower, lower + 3, record.lower) && std::equal(upper, upper + 3, record.upper)) {
    return Request::kSameBox;
  }
  // 9. The request.
  record.regionRequested = 0;
  std::copy(lower, lower + 3, record.lower);
  std::copy(upper, upper + 3, record.upper);
  std::copy(lower, lower + 3, record.running);
  record.step = step;
  record.stepY = step;
  record.requestHalfSize = static_cast<float>(size) * 0.5f;
  record.level = static_cast<uint8_t>(level);
  record.requested = p;
  std::copy(key, key + 3, record.requestKey);
  record.state.store(kPending, std::memory_order_release);
  return Request::kPosted;
}

bool InPlaneBand(uint32_t y, uint32_t stepY) {
  const uint64_t low = (81919u - uint64_t{std::min(stepY, 81919u)}) / 2;
  const uint64_t high = (81919u + uint64_t{stepY}) / 2;
  return y >= low && y < high;
}

void LayerJobFences::Add(uint64_t stamp, uint32_t fence) {
  SectionGuard guard(lock_);
  entries_.push_back({stamp, fence});
}

void LayerJobFences::WaitOldest() {
  SectionGuard guard(lock_);
  if (entries_.empty()) return;
  if (queue_ != nullptr) queue_->WaitForFence(entries_.front().fence, kJobWaitOwnJobsOnly);
  entries_.pop_front();
}

void LayerJobFences::WaitOlderThan(uint64_t now, uint64_t age) {
  SectionGuard guard(lock_);
  while (!entries_.empty() && now >= entries_.front().stamp && now - entries_.front().stamp > age) {
    if (queue_ != nullptr) queue_->WaitForFence(entries_.front().fence, kJobWaitOwnJobsOnly);
    entries_.pop_front();
  }
}

void LayerJobFences::WaitAll() {
  SectionGuard guard(lock_);
  if (queue_ != nullptr) queue_->WaitForFence(queue_->CloseBatch(), kJobWaitOwnJobsOnly);
  entries_.clear();
}

size_t LayerJobFences::Count() const {
  SectionGuard guard(lock_);
  return entries_.size();
}

}  // namespace milky_way

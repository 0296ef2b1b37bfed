// What the cruise passes read of a system's bodies each frame, one compact
// slot per body table slot: the kind, the radius (GetRadius) and a
// station's cluster flag. The slots are made again only when the system's
// bodies change (StarSystem::BodyChanges) or a stamped body field is
// written (BodyFieldChanges); between those a frame reads the slots in
// table order instead of each body object.
//
// Each thread keeps its own (ThreadBodySnapshot), so the passes stay usable
// from any thread that holds the system.
#pragma once

#include <cstdint>
#include <vector>

class StarSystem;
struct BodyFrameRecord;

namespace supercruise {

struct BodySlot {
  static constexpr uint32_t kNoBody = 0xFFFFFFFFu;  // an empty table slot
  uint32_t kind = kNoBody;
  float radius = 0.0f;
  uint8_t inCluster = 0;  // stations only
};

class BodySnapshot {
 public:
  // Makes the slots again when they were made from another system, before
  // its last change or before the last write of a stamped field; true when
  // it did.
  bool Refresh(const StarSystem& system);
  uint32_t Count() const { return static_cast<uint32_t>(slots_.size()); }
  const BodySlot& operator[](uint32_t slot) const { return slots_[slot]; }

 private:
  const StarSystem* system_ = nullptr;
  uint64_t stamp_ = 0;
  uint64_t fields_ = 0;
  std::vector<BodySlot> slots_;
};

// The calling thread's snapshot, refreshed for the system.
const BodySnapshot& ThreadBodySnapshot(const StarSystem& system);

// The bodies' centres seen from one point, made once a frame and read by
// every pass that measures from that point: for each body table slot the
// offset point - centre (the centre is the origin of the body's composed
// frame), its squared length (x x + y y + z z, in that order) and its
// length, each a contiguous row of doubles. The rows are made again when
// the point (to the bit), the system, its bodies (StarSystem::BodyChanges)
// or their frames (StarSystem::FrameChanges) differ from what they were
// made from, so a pass reads exactly what it would work out itself.
class BodyOffsets {
 public:
  // True when it made the rows again.
  bool Refresh(const StarSystem& system, const double point[3]);
  uint32_t Count() const { return count_; }
  const double* X() const { return x_.data(); }
  const double* Y() const { return y_.data(); }
  const double* Z() const { return z_.data(); }
  const double* SquaredDistance() const { return squared_.data(); }
  const double* Distance() const { return distance_.data(); }
  // Whether every centre is finite (then no pass need look at one again).
  bool CentresFinite() const { return centresFinite_; }

 private:
  const StarSystem* system_ = nullptr;
  uint64_t bodies_ = 0;
  uint64_t frames_ = 0;
  double point_[3] = {0.0, 0.0, 0.0};
  uint32_t count_ = 0;
  bool made_ = false;
  bool centresFinite_ = true;
  std::vector<double> x_, y_, z_, squared_, distance_;
};

// The calling thread's offsets, refreshed for the system and the point.
const BodyOffsets& ThreadBodyOffsets(const StarSystem& system, const double point[3]);

// The rows BodyOffsets makes, from n frame records into arrays of n;
// true when every centre is finite. Four bodies a step on CPUs with AVX,
// two on the others; both give the same bits.
bool OffsetRows(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y, double* z,
                double* squared, double* distance);

// OffsetRows' two forms, open so that they can be checked against each
// other. OffsetRowsFourLanes runs only where HasFourLanes().
namespace body_offsets_detail {
bool OffsetRowsTwoLanes(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y,
                        double* z, double* squared, double* distance);
bool OffsetRowsFourLanes(const BodyFrameRecord* records, uint32_t n, const double point[3], double* x, double* y,
                         double* z, double* squared, double* distance);
bool HasFourLanes();
}  // namespace body_offsets_detail

}  // namespace supercruise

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

}  // namespace supercruise

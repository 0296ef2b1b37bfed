// MachineSlotRegistry: named providers that keep one slot object per machine
// index (per-machine schedules of letter requests, per-machine statistics).
// The transport grows every provider's slots when a new index does not fit
// and tells them when an index goes.
//
// Every operation takes the registry's lock; providers' callbacks run under
// it and must not call back into the registry.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

namespace oNet2 {

class MachineSlotProvider {
 public:
  virtual ~MachineSlotProvider() = default;
  // Slot arrays now hold `capacity` indices (new slots empty).
  virtual void GrowSlots(uint32_t capacity) = 0;
  // The machine of this index is going: destroy its slot.
  virtual void MachineGoing(uint32_t index) = 0;
};

class MachineSlotRegistry {
 public:
  static constexpr uint32_t kInitialCapacity = 16;

  void Register(const oStringA& name, MachineSlotProvider* provider);
  void Unregister(MachineSlotProvider* provider);
  // Grows every provider when the index does not fit: the capacity doubles,
  // or becomes index + 1 when that is larger.
  void EnsureIndex(uint32_t index);
  void MachineGoing(uint32_t index);
  uint32_t Capacity();
  // The name a provider was registered under (empty when unknown).
  oStringA NameOf(const MachineSlotProvider* provider);

 private:
  struct Entry {
    oStringA name;
    MachineSlotProvider* provider;
  };
  oSpinLock lock_;
  std::vector<Entry> entries_;
  uint32_t capacity_ = kInitialCapacity;
};

}  // namespace oNet2

// INiggleTracker: how much other ships have been a nuisance to a ship (its
// weapons hit, it rammed, it got in the way), as the ship's combat
// components record it and the docking computer and group logic read it.
// Values run from 1 (once) to 10 and decay while the object is left alone.
// Implemented by the ship's niggle tracker component. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class INiggleTracker {
 public:
  static constexpr const char* kInterfaceName = "INiggleTracker";

  // A known object gains 1 (at most 10); a new one enters with 1.
  virtual void RecordNuisance(const GameObjectHandle& object) = 0;
  // 0 for an object not recorded.
  virtual float NuisanceOf(const GameObjectHandle& object) const = 0;
  // The object of the largest value (the first of equal ones); empty when
  // none is recorded.
  virtual GameObjectHandle WorstObject() const = 0;
  virtual void SetFlag(uint8_t flag) = 0;
  virtual uint8_t GetFlag() const = 0;
  virtual void Forget(const GameObjectHandle& object) = 0;

 protected:
  ~INiggleTracker() = default;
};

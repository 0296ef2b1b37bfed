// The chunk of debris a limpet drone leaves behind when it is destroyed.
//
// The drone component holds a LimpetDroneDebris: it registers the step as a
// replicated call without arguments (to every machine of the drone's
// sessions) and calls OnDestroyed when its drone is destroyed. That marks
// the drone first, so the chunk is left at most once per drone, sends the
// call, and runs the step here when the call says so; every peer runs it
// for its own copy of the drone.
//
// The step: the drone's frame object (the object its location was set
// from) must be Live and offer IDebrisSpawner; the drone describes the
// chunk (nothing when its debris kind name is empty) and the spawner gets a
// copy of the description, which is released at once.
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>

#include "game/interfaces/debris.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

class ILocation;
class MessageDispatcher;
template <class... Args>
class TypedRemoteMethod;

// What the drone tells of itself for its chunk.
struct DroneDebrisSource {
  // The drone's own location and motion.
  const ILocation* location = nullptr;
  // The chunk kind (empty: the drone leaves no chunk).
  oStringA kindName;
  // The drone's item, whose data holds the chunk's model.
  ItemHandle item;
};

// The drone's description of its chunk: its kind and item, its frame and
// motion, no outward velocity or spin, the sound "debris_destroyed" without
// the spawner's gate and one part of 500. False, leaving out as it was,
// when the kind name is empty or the drone has no location.
bool DescribeDroneDebris(DebrisChunkSpawn* out, const DroneDebrisSource& drone);

// The step for one copy of the drone: true when a chunk was handed to the
// frame object's spawner.
bool LeaveDroneDebris(const DroneDebrisSource& drone);

class LimpetDroneDebris {
 public:
  static constexpr const char* kSoundName = "debris_destroyed";
  static constexpr float kPartValue = 500.0f;
  // Every machine of the drone's sessions.
  static constexpr uint32_t kRoute = 14;

  // Registers the replicated step; step runs the drone's LeaveDroneDebris.
  // A received call that accept refuses (its sender, say) neither marks
  // the drone nor runs the step.
  void RegisterVariables(MessageDispatcher& dispatcher, std::function<void()> step, std::function<bool()> accept = {});
  // Marks the drone and sends the step (running it here when the call says
  // so); false when the drone was marked before.
  bool OnDestroyed();
  bool IsMarked() const { return marked_; }

 private:
  TypedRemoteMethod<>* call_ = nullptr;
  std::function<void()> step_;
  std::function<bool()> accept_;
  bool marked_ = false;
};

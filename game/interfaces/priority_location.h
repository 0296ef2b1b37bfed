// Location priorities: objects with a position and a size (item models,
// kinematic rigs) register with the location priority manager of an
// object above them, which rates each of them 0 to 1 once a frame from its
// distance to the "MainView" camera and calls the record's callback.
//
// Threads: the main thread (owners' readiness phases, the frame update).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

// What a location tells the manager about itself.
class IPriorityLocation {
 public:
  static constexpr const char* kInterfaceName = "IPriorityLocation";
  virtual oVector4 GetPriorityPosition() const = 0;
  virtual oVector4 GetPriorityVelocity() const = 0;
  // The priority of the location's own record.
  virtual float GetPriority() const = 0;

 protected:
  ~IPriorityLocation() = default;
};

// One registered location. Owners may set radius, weight, label and the
// callback (called every frame after the priority was computed).
struct PriorityLocationRecord {
  float priority = 0.0f;
  float radius = 1.0f;
  float weight = 1.0f;
  float position[4] = {0, 0, 0, 0};
  float velocity[4] = {0, 0, 0, 0};
  void (*callback)(void* target, PriorityLocationRecord* record) = nullptr;
  void* target = nullptr;
  const char* label = nullptr;
  GameObjectHandle object;
  ObjectId cachedId = 0;
  IPriorityLocation* location = nullptr;
};

class IPriorityManager {
 public:
  static constexpr const char* kInterfaceName = "IPriorityManager";
  // A new record for the object, appended at the end of the list; the
  // caller removes it.
  virtual PriorityLocationRecord* AddLocation(const GameObjectHandle& object) = 0;
  // Unlinks and frees the record and clears the caller's pointer.
  virtual void RemoveLocation(PriorityLocationRecord** record) = 0;

 protected:
  ~IPriorityManager() = default;
};

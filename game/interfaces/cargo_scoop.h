// ICargoScoop: a ship's cargo scoop as the cockpit's scoop display reads it
// (declared minimal for the scoop module to implement): whether it is busy
// (an object in reach, a collection under way, or a pickup result younger
// than the window), the last pickup's kind and result, its reach and the
// geometry of an object relative to the scoop. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

struct CargoScoopLimits {
  float range = 0.0f;                // metres
  float maxRelativeSpeed = 0.0f;     // metres per second
  float horizontalHalfAngle = 0.0f;  // degrees
  float verticalHalfAngle = 0.0f;    // degrees
};

// Zeroed: nothing in view.
struct CargoScoopGeometry {
  float distance = 0.0f;
  float horizontalAngle = 0.0f;  // radians
  float verticalAngle = 0.0f;    // radians
  bool outOfView = false;
  float relativeSpeed = 0.0f;
};

class ICargoScoop {
 public:
  static constexpr const char* kInterfaceName = "ICargoScoop";
  // Pickup kinds and results.
  static constexpr int32_t kCanister = 1;
  static constexpr int32_t kFragment = 2;
  static constexpr int32_t kCollected = 2;
  static constexpr int32_t kDestroyed = 3;

  virtual bool IsBusy(float window) const = 0;
  virtual int32_t GetPickupKind() const = 0;
  virtual int32_t GetPickupResult() const = 0;
  virtual CargoScoopLimits GetLimits() const = 0;
  virtual void GetRelativeGeometry(const GameObjectHandle& object, CargoScoopGeometry* out) const = 0;
  // The scoop's deploy state (kDeployed: lowered).
  static constexpr int32_t kDeployed = 3;
  virtual int32_t GetState() const { return 0; }

 protected:
  ~ICargoScoop() = default;
};

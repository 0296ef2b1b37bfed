// ICargoHatch: the cargo hatch module through which units leave a ship and
// the cargo scoop takes them in: its door state, the ejection queue, the
// eject bones and the scoop's maw. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/cargo_container.h"
#include "src/core/maths/matrix.h"

// The hatch data block of a hatch module's item (its further module
// record): words at these byte offsets, angles in degrees.
struct CargoHatchData {
  uint32_t ejectBoneCount = 0;       // 0
  uint32_t ejectSpeedA = 0;          // 4, a float's word
  uint32_t ejectSpeedB = 0;          // 8, a float's word
  float ejectAngle = 0.0f;           // 12
  uint32_t ejectParameterD = 0;      // 16, a float's word
  float ejectInterval = 0.0f;        // 20, seconds
  float mawRange = 0.0f;             // 24
  float mawMaxRelativeSpeed = 0.0f;  // 28
  uint32_t unused32 = 0;             // 32
  uint32_t unused36 = 0;             // 36
  float mawOffset = 0.0f;            // 40
  float mawHalfAngleH = 0.0f;        // 44
  float mawHalfAngleV = 0.0f;        // 48
};
static_assert(sizeof(CargoHatchData) == 52);

// What one maw test found out about a target.
struct CargoMawTest {
  float distance = 0.0f;
  float horizontalAngle = 0.0f;  // radians, within +-pi
  float verticalAngle = 0.0f;
  float relativeSpeed = 0.0f;
  bool inCone = false;
  bool inMaw = false;
};

// The event list the hatch's event pass listens on (raised by whoever
// sees a scooped target's event); the pass reads only the handle.
struct CargoHatchEventHub {
  static constexpr const char* kInterfaceName = "CargoHatchEventHub";
};
struct CargoHatchEvent {
  uint32_t value = 0;
  GameObjectHandle object;
};

class ICargoHatch {
 public:
  static constexpr const char* kInterfaceName = "ICargoHatch";

  // Hatch states, replicated as they are; other values change nothing.
  enum State : int32_t {
    kDoorsClosed = 0,
    kDoorsSwungOpen = 1,
    kDoorsSlidOpen = 2,
    kCargoScoopLowered = 3,
    kDoorsLowered = 4,
    kDockingTubeExtended = 5,
    kMalfunction = 6,
  };

  // Queues a unit to be launched with the hatch's own launch values (the
  // 8-bit argument is the request's count).
  virtual void EjectUnit(const CargoEntry& unit, uint8_t flag) = 0;
  // Whether the module runs (its power state is on).
  virtual bool IsOperational() const = 0;
  // Whether the scoop is busy (IsScoopBusy) past a time in its phase.
  virtual bool TestCondition(float level) const = 0;
  // The random-eject value (a drone's siphon sets it); -1 when none.
  virtual int32_t GetPendingEjectCount() const = 0;
  virtual void SetPendingEjectCount(int32_t count) = 0;
  // Sets the hatch state and holds it until ClearStateRequest.
  virtual void RequestState(int32_t state) = 0;
  // Releases the hold.
  virtual void ClearStateRequest() = 0;
  virtual bool AreDoorsOpen() const = 0;
  // Queues one unit with its launch parameters (the cone in radians, the
  // speeds and the spin as their float words; the 8-bit argument is the
  // request's count).
  virtual void QueueEject(float cone, uint32_t launchA, uint32_t launchB, const CargoEntry& unit, uint8_t flag,
                          uint32_t launchC) = 0;

  virtual bool IsScoopDeployed() const { return false; }
  virtual bool CanCollect() const { return false; }
  virtual bool IsOpenOrMalfunctioning() const { return false; }
  // Replicated to every machine that holds the ship.
  virtual void SetHatchState(int32_t state) { (void)state; }
  virtual int32_t GetHatchState() const { return kDoorsClosed; }
  virtual bool IsMalfunctioning() const { return false; }
  // Whether ejection requests are queued.
  virtual bool IsEjecting() const { return false; }
  // The maw test of a target; true when the target is in the maw.
  virtual bool TestMaw(const GameObjectHandle& target, CargoMawTest* result) const {
    (void)target;
    (void)result;
    return false;
  }
  // The module item's hatch data; null when the item has none.
  virtual const CargoHatchData* GetHatchData() const { return nullptr; }
  // The world transform of an eject bone; false (identity) when there is
  // no such bone.
  virtual bool GetEjectBoneTransform(uint32_t index, oMatrix44* out) const {
    (void)index;
    *out = oMatrix44::Identity();
    return false;
  }
  // Asks the hatch's authority to throw out random cargo.
  virtual void EjectRandomCargo(int32_t value) { (void)value; }
  virtual int32_t GetTargetKind() const { return 0; }
  virtual int32_t GetScoopPhase() const { return 0; }
  virtual float GetTimeInScoopPhase() const { return 0.0f; }

 protected:
  ~ICargoHatch() = default;
};

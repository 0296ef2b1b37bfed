// The camera component's faces and the small interfaces around it, as the
// ship, the cockpit and the game flow reach them:
//   HeadlookState      the headlook axes the pilot's controls write and the
//                      headlook cameras read, with the last yaw, pitch and
//                      angular travel the cameras publish back;
//   CameraControl      camera-set selection and positioner swaps;
//   ICameraTargetShip  which of the ship and its cockpit the cameras aim at,
//                      and the object weights of the chosen view;
//   ICameraEventTrigger the events of the object's "GameCamera" machine;
//   ICameraTargetSource the object the cameras belong to;
//   ICockpitViewObjects the objects a cockpit shows with itself;
//   IPlayerViewState   whether the player looks around himself.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

struct CameraSettings;

// A look-at bone the headlook turns to while it is registered: the bone's
// rig node name, the forward lean (metres) and the field-of-view offset
// (degrees) while looking at it.
struct HeadlookTargetBone {
  float lean = 0.0f;
  float fieldOfViewOffset = 0.0f;
  const char* boneName = nullptr;
};

class HeadlookState {
 public:
  static constexpr const char* kInterfaceName = "HeadlookState";

  uint8_t enabled = 0;
  float yaw = 0.0f;    // normalised
  float pitch = 0.0f;  // normalised
  oArray<HeadlookTargetBone*> targetBones;
  float lastYaw = 0.0f;
  float lastPitch = 0.0f;
  float angularTravel = 0.0f;
};

class CameraControl {
 public:
  static constexpr const char* kInterfaceName = "CameraControl";

  virtual void AttachHangar(const GameObjectHandle& ship) = 0;
  virtual void SwapPositioner(bool module, const GameObjectHandle& positioner) = 0;
  // True when a ship-specific or prefixed set was found.
  virtual bool SelectCameraSet(const int32_t* shipItemKey) = 0;
  virtual void RequestSwap() = 0;

 protected:
  ~CameraControl() = default;
};

class ICameraTargetShip {
 public:
  static constexpr const char* kInterfaceName = "ICameraTargetShip";

  virtual void AimAtShipPoint(const char* name) = 0;
  virtual void AimAtShip() = 0;
  virtual void AimAtCockpitPoint(const char* name) = 0;
  virtual void AimAtCockpit() = 0;
  virtual void SetTargetShip(const GameObjectHandle& ship) = 0;
  virtual bool IsReady() const = 0;
  virtual void FillObjectWeights(CameraSettings* camera) const = 0;

 protected:
  ~ICameraTargetShip() = default;
};

class ICameraEventTrigger {
 public:
  static constexpr const char* kInterfaceName = "ICameraEventTrigger";

  virtual bool SendEvent(const oStringA& event) = 0;
  // The current state's name against a pattern ('*' and '?').
  virtual bool IsInState(const char* pattern) const = 0;

 protected:
  ~ICameraEventTrigger() = default;
};

class ICameraTargetSource {
 public:
  static constexpr const char* kInterfaceName = "ICameraTargetSource";
  virtual GameObjectHandle GetCameraTarget() const = 0;
  // Whether the source can take slot changes yet.
  virtual bool IsReady() const { return true; }
  // Sets (value non-zero) or clears one of its two target slots (0 the
  // first) and makes it the active one.
  virtual void SetTargetSlot(uint32_t slot, uint32_t value) {
    (void)slot;
    (void)value;
  }

 protected:
  ~ICameraTargetSource() = default;
};

class ICockpitViewObjects {
 public:
  static constexpr const char* kInterfaceName = "ICockpitViewObjects";
  // Appends the objects the cockpit shows with itself.
  virtual void ListViewObjects(oArray<GameObjectHandle>* out) const = 0;

 protected:
  ~ICockpitViewObjects() = default;
};

// The player's view state: true while the player looks around himself.
class IPlayerViewState {
 public:
  static constexpr const char* kInterfaceName = "IPlayerViewState";
  virtual bool IsLookingAround() const = 0;

 protected:
  ~IPlayerViewState() = default;
};

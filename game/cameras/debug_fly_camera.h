// DebugFlyCamera: the developers' free camera. It starts at the camera
// below it in its layer and from then on keeps its own transform, flown by
// sixteen named controls at a speed that doubles or halves per speed step
// (2^level, the level kept within ±24). It can focus the objects of the
// current location lying in front of it ("DebugFocusObject" of the owner's
// generic parameters, cycled nearer or farther) and follows the focused
// object: riding along with it, or, with the look-at flag, keeping it in
// view at its distance. A frame-of-reference shift of the location moves
// the camera with the world.
//
// A stored place puts the camera once: "DebugFlyCameraAddress" of the
// owner's generic parameters (a "UniversalAddress" value: a body's address
// and a transform relative to that body) is found through the galaxy body
// service on the first frame and taken into the location's frame; setting
// the owner's "Cinematic_ResetCamera" to true places it there again on the
// next frame (the flag is consumed). A place whose body is not found (its
// system not ready) leaves the camera where it is.
//
// Data: header word, `StackName`, `Layer`, forward, lateral and vertical
// speed (m/s), pitch, roll and yaw rate (degrees/s), look-at flag (byte).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/cameras/camera_activity.h"
#include "src/core/input/input_control_ref.h"

class GameObject;
class GenericParamTable;

class DebugFlyCamera final : public CameraActivity {
 public:
  static constexpr const char* kClassName = "DebugFlyCamera";
  static constexpr uint32_t kClassKey = 0x386D4460u;
  static constexpr int32_t kSpeedLevelLimit = 24;
  // Candidates for the focus lie more than this far ahead of the camera...
  static constexpr float kFocusNearest = 1.0f;
  // ...and within this ratio of their distance from the view axis to it.
  static constexpr float kFocusCone = 0.5f;

  enum Control : uint32_t {
    kSpeedInc,
    kSpeedDec,
    kFocusNext,
    kFocusPrev,
    kFocusHighlight,
    kFocusClear,
    kForwardReverse,
    kForwardReverseInc,
    kVertical,
    kLateral,
    kPitch,
    kYaw,
    kRoll,
    kPitchInc,
    kYawInc,
    kRollInc,
    kControlCount
  };
  static const char* const kControlNames[kControlCount];
  static constexpr const char* kFocusName = "DebugFocusObject";
  static constexpr const char* kAddressName = "DebugFlyCameraAddress";

  DebugFlyCamera(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DebugFlyCamera() override;

  void Start() override;
  void Stop() override;
  void CameraPass() override;

  int32_t SpeedLevel() const { return speedLevel_; }
  const GameObjectHandle& Followed() const { return followed_; }
  bool ShiftPassSubscribed() const { return shiftSlot_.slot.GetState() != SubscriberSlot::kNone; }
  // The stored place has been taken (or there was none) since the start or
  // the last reset.
  bool AddressApplied() const { return addressApplied_; }

 private:
  float Value(Control c) const;
  bool Pressed(Control c) const;
  bool LookAtMode() const { return (Param(8) & 0xFFu) != 0; }

  void Fly(float dt);
  // The object of the location in front of the camera after (next) or
  // before (previous) the current focus by depth; empty when none.
  GameObjectHandle CycleFocus(bool next) const;
  // The look-at basis toward the point from the camera's position.
  oMatrix33 LookAtBasis(oVector4 target) const;
  // Consumes the reset flag and, while the stored place is not yet taken,
  // takes it.
  void ApplyStoredAddress();
  void ApplyFollow();
  void StoreFollowOffset();
  bool OriginShift(const oMatrix44& shift);
  void ReleaseControls();

  InputControlRef controls_[kControlCount];
  GameObjectHandle* focus_ = nullptr;
  GenericParamTable* params_ = nullptr;
  GameObjectHandle followed_;
  // Ride-along: the camera in the object's frame. Look-at: the rotation
  // relative to the look-at basis (rows) and the distance.
  oMatrix44 offset_ = oMatrix44::Identity();
  float distance_ = 0.0f;
  int32_t speedLevel_ = 0;
  bool started_ = false;
  bool addressApplied_ = false;
  UpdateSlot shiftSlot_;

  static const UpdatePass<DebugFlyCamera, &DebugFlyCamera::shiftSlot_, const oMatrix44&, &DebugFlyCamera::OriginShift>
      kShiftPass;
};

// The hardpoint's small targetting and aim activities:
//   InheritShipTarget     every frame gives the weapon the ship's selected
//                         target (parameter byte 4 nonzero: not while the
//                         ship is owned); it joins its list only with a
//                         weapon bound.
//   TrackTargetSignature  widens the weapon's tracking angle (the aim's
//                         largest deflection) for a strongly seen target:
//                         min(strength × angle per unit, maximum) degrees,
//                         never narrowing it. The strength is the ship
//                         sensors' rule under the activity's own profile
//                         (reference ranges at bytes 12, 16, 20, exponent at
//                         24; angle per unit at 28, maximum at 32).
//   SetBaseAimFromInput   points the weapon's neutral aim from the pilot's
//                         yaw and pitch demands (byte 4 pitch scale, byte 8
//                         yaw scale, radians per unit): identity turned
//                         about Y by the yaw, then about the turned X by the
//                         pitch; its Z axis is the aim.
//   SetHardpointUnitState sets the hardpoint's deploy state to byte 4 as it
//                         starts; no list. The hardpoint is the owner's
//                         own, else the nearest in its parents (an aiming
//                         rig's machine moves its hardpoint).
//   PickTargetInfront     binds its services; no behaviour.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class IHardpoint;
class IKinematicRig;
class ILocation;
class ISensorContacts;
class IShipControl;
class ITargeting;
class IWeaponControl;
class ReadinessReporter;

class InheritShipTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "InheritShipTarget";
  static constexpr uint32_t kClassKey = 0x4E6A4CF3u;
  static constexpr uint32_t kPoolElements = 20;

  InheritShipTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~InheritShipTarget() override;

  void Start() override;
  void Stop() override;
  bool Update(float dt);

 private:
  ITargeting* targeting_ = nullptr;
  IShipControl* control_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<InheritShipTarget, &InheritShipTarget::slot_, float, &InheritShipTarget::Update> kPass;
};

class TrackTargetSignature final : public Activity {
 public:
  static constexpr const char* kClassName = "TrackTargetSignature";
  static constexpr uint32_t kClassKey = 0x2B43B513u;
  static constexpr uint32_t kPoolElements = 20;

  TrackTargetSignature(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TrackTargetSignature() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // The tracking angle (radians) a strength asks for.
  float AngleFor(float strength) const;

 private:
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  ISensorContacts* sensors_ = nullptr;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<TrackTargetSignature, &TrackTargetSignature::slot_, float, &TrackTargetSignature::Update>
      kPass;
};

class SetBaseAimFromInput final : public Activity {
 public:
  static constexpr const char* kClassName = "SetBaseAimFromInput";
  static constexpr uint32_t kClassKey = 0x94F4AAE7u;
  static constexpr uint32_t kPoolElements = 20;

  SetBaseAimFromInput(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~SetBaseAimFromInput() override;

  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // The aim for yaw and pitch angles (radians).
  static oVector4 AimFor(float yaw, float pitch);

 private:
  IKinematicRig* rig_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
  IShipControl* control_ = nullptr;
  SubscriberSlot slot_;
  bool subscribed_ = false;

 public:
  static const UpdatePass<SetBaseAimFromInput, &SetBaseAimFromInput::slot_, float, &SetBaseAimFromInput::Update> kPass;
};

class SetHardpointUnitState final : public Activity {
 public:
  static constexpr const char* kClassName = "SetHardpointUnitState";
  static constexpr uint32_t kClassKey = 0x035F145Bu;
  static constexpr uint32_t kPoolElements = 128;

  SetHardpointUnitState(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  void Start() override;

 private:
  IHardpoint* hardpoint_ = nullptr;
};

class PickTargetInfront final : public Activity {
 public:
  static constexpr const char* kClassName = "PickTargetInfront";
  static constexpr uint32_t kClassKey = 0xC53FB5D3u;
  static constexpr uint32_t kPoolElements = 20;

  PickTargetInfront(IActivityOwner* owner, const uint32_t* block, uint32_t words);

 private:
  ILocation* location_ = nullptr;
  ISensorContacts* sensors_ = nullptr;
  IWeaponControl* weapon_ = nullptr;
};

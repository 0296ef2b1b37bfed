// BodyLocationComponent: the place of a game object in a star system (ships,
// stations, the scene's anchor). Its authoritative state is a
// BodyFrameLocation replicated as "UniversalAddress", with the velocity and
// angular velocity replicated as "fVector3". From these and the scene's
// origin it derives single-precision scene transforms, keeps them through
// frame-of-reference shifts, re-bases its location onto the best body from
// time to time, lets the anchor object request the scene's shifts, and
// smooths the displayed transform of objects whose authority is elsewhere
// (three critically damped springs stepped at 1/120 s, stiffness 30).
//
// Component data (BodyLocationData): word 2 smooth remote objects (bool),
// word 3 the shift threshold (metres, float), word 4 the re-base period
// (seconds, float); a shorter block keeps the defaults (logged).
//
// Game thread: hooks, phases, the per-frame update and the shift handler
// (run by the scene's shift update).
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/system_body.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "src/core/app/subscriber_hub.h"

class IKilnstar;
class ITimeRate;

struct BodyLocationData {
  uint32_t unused0 = 0;
  uint32_t unused1 = 0;
  uint32_t smoothRemote = 1;
  float shiftThreshold = 20000.0f;
  float rebasePeriod = 5.0f;
};
static_assert(sizeof(BodyLocationData) == 20);

class BodyLocationComponent final : public ComponentBase, public ILocation, public ILocationControl {
 public:
  static constexpr const char* kClassName = "BodyLocationComponent";
  static constexpr uint32_t kClassKey = 0xB848911Du;
  static constexpr double kSpringStep = 1.0 / 120.0;
  static constexpr double kSpringStiffness = 30.0;

  BodyLocationComponent(GameObject* owner, const void* data);
  ~BodyLocationComponent() override;

  // Hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsOwner() override;
  void OnVariablesReceived() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // The per-frame update (never leaves its list) and the shift handler.
  bool Update(float frameTime);
  bool OnShift(const ForShiftMatrix& shift);
  // Applies a shift to the scene, displayed and render transforms and the
  // two vectors.
  void ApplyShift(const ForShiftMatrix& shift);
  void Smooth(float frameTime, bool allowed);
  bool ResolveReferenceBody();
  void RebuildTransforms();

  // The reference-object interface: the object the location was set from
  // while it is going live or later.
  bool FindReferenceObject(GameObjectHandle* out) const;

  // ILocation.
  bool IsValid() const override { return referenceBody_ && transformValid_; }
  void GetTransform(oMatrix44* out) const override;
  void GetFrame(oMatrix44d* out) const override;
  void GetSceneTransform(oMatrix44* out) const override { *out = sceneTransform_; }
  void GetRawFrame(oMatrix44d* out) const override { *out = location_.value.Frame(); }
  void GetVelocity(oVector4* out) const override { *out = velocity_.value; }
  void GetAngularVelocity(oVector4* out) const override { *out = angularVelocity_.value; }
  void GetRenderTransform(oMatrix44* out) const override { *out = renderTransform_; }
  BodyFrameLocation GetLocation() const override { return location_.value; }
  uint64_t GetBodyAddress() const override { return location_.value.bodyAddress; }
  uint64_t GetSystemAddress() const override { return location_.value.bodyAddress & BodyAddress::kSystemMask; }
  bool GetReferenceObject(GameObjectHandle* out) const override;

  // ILocationControl.
  void MakeFORAnchor() override { anchor_ = true; }
  void SetLocationFrom(const GameObjectHandle& reference, const BodyFrameLocation& location) override;
  void SetTransformInScene(const GameObjectHandle& sceneObject, const oMatrix44& transform) override;
  void SetMotion(const oVector4& velocity, const oVector4& angularVelocity, const oMatrix44& transform, float frameTime,
                 bool smoothingAllowed) override;
  void SetPendingTransform(const oVector4& velocity, const oVector4& angularVelocity,
                           const oMatrix44& transform) override;
  void SetTransformAndSmooth(const oMatrix44& transform, float frameTime, bool smoothingAllowed) override;
  void SetVelocity(const oVector4& velocity) override { velocity_.value = velocity; }
  void SetAngularVelocity(const oVector4& angularVelocity) override { angularVelocity_.value = angularVelocity; }
  void SetRenderTransform(const oMatrix44& transform) override { renderTransform_ = transform; }
  void SetLocation(const BodyFrameLocation& location) override;
  void SetCallerFlag(bool value) override { callerFlag_ = value; }
  bool GetCallerFlag() const override { return callerFlag_; }

  // What tests and tools read.
  bool IsAnchor() const { return anchor_; }
  bool HasLocalAuthority() const { return localAuthority_; }
  void SetLocalAuthority(bool authority) { localAuthority_ = authority; }
  const BodyFrameLocation& PreviousLocation() const { return previous_; }
  const oMatrix44& DisplayedTransform() const { return displayedTransform_; }
  bool DisplayedValid() const { return displayedValid_; }
  SystemBody* ReferenceBody() const { return referenceBody_.Get(); }
  float RebaseTimer() const { return rebaseTimer_; }
  double SpringAccumulator() const { return accumulator_; }
  uint32_t SpringSteps() const { return springSteps_; }
  const BodyLocationData& LocationData() const { return data_; }
  ReplicatedLocation& ReplicatedValue() { return location_; }

 private:
  IStarSystemScene* Scene();
  // The scene transform as a frame relative to the reference body.
  void SetTransform(const oMatrix44& transform);
  void CopyToDisplayed();

  BodyLocationData data_;
  UpdateSlot frameSlot_;
  UpdateSlot shiftSlot_;
  IKilnstar* kilnstar_ = nullptr;
  ITimeRate* timeRate_ = nullptr;
  InterfaceRef<IStarSystemScene> scene_;
  GameObjectHandle referenceObject_;
  SystemBodyRef referenceBody_;
  ReplicatedLocation location_;
  BodyFrameLocation previous_;
  oMatrix44 sceneTransform_ = oMatrix44::Identity();
  oMatrix44 displayedTransform_ = oMatrix44::Identity();
  oMatrix44 renderTransform_ = oMatrix44::Identity();
  oMatrix44 pendingTransform_ = oMatrix44::Identity();
  bool pending_ = false;
  ReplicatedVector velocity_;
  ReplicatedVector angularVelocity_;
  double shiftThreshold_ = 20000.0;
  float rebaseTimer_ = 5.0f;
  bool anchor_ = false;
  bool localAuthority_ = true;
  double springs_[3][3] = {};
  double accumulator_ = 0.0;
  uint32_t springSteps_ = 0;
  bool rebuildPending_ = false;
  bool transformValid_ = false;
  bool displayedValid_ = false;
  bool callerFlag_ = false;
  bool frameSubscribed_ = false;

 public:
  static const UpdatePass<BodyLocationComponent, &BodyLocationComponent::frameSlot_, float,
                          &BodyLocationComponent::Update>
      kFramePass;
  static const UpdatePass<BodyLocationComponent, &BodyLocationComponent::shiftSlot_, const ForShiftMatrix&,
                          &BodyLocationComponent::OnShift>
      kShiftPass;
};

// LaunchPad (key 0xD1BD8455): one landing pad of a station, an object below
// the station object. It knows the ship that owns it (replicated, changed
// only on its authority), whether that ship is allocated the pad or has
// landed on it, its landing point on the station's rig, its size and its
// hangar. Its data: {hangar flag u32, landing node name slot, pad rig node
// name slot, height offset f32}; the footprint {width, length} is the
// first two f32 of its IModule's item data.
//
// Readiness phase 2 waits for the station's rig, the pad's rig and its
// IModule, then finds the station node that carries the pad's object name
// and hangs the pad on it; the teardown phase leaves the station's pad
// registry. On going live the pad joins the registry, binds its "LandingPad"
// (and with a hangar "PadRetraction") machine and sets its number textures.
// Each frame the authority takes the pad back from owners that are gone or
// overstay 20 s, then every machine shows the pad's state and moves the
// hangar. A second list switches the pad's own rig: on while the station
// is locked or a ship is in its docking volume or inner region, off
// otherwise (nothing without the station's turn). Game thread.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/activities/bound_interface.h"
#include "engine/net/machine_handle.h"
#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/launch_pad.h"
#include "game/stations/docking/launch_pad_rules.h"
#include "src/core/app/subscriber_hub.h"

struct LaunchPadData {
  uint32_t hangar = 0;
  uint32_t landingNodeName = 0;
  uint32_t padRigNodeName = 0;
  float heightOffset = 0.0f;
};
static_assert(sizeof(LaunchPadData) == 16);

class LaunchPad final : public ComponentBase, public ILaunchPad, public ILaunchPadOwner {
 public:
  static constexpr const char* kClassName = "LaunchPad";
  static constexpr uint32_t kClassKey = 0xD1BD8455u;
  static constexpr uint32_t kPoolElements = 20;

  LaunchPad(GameObject* owner, const void* data);
  ~LaunchPad() override;

  // ILaunchPad.
  void SetPadIndex(uint8_t index) override { padIndex_ = index; }
  uint8_t GetPadIndex() const override { return padIndex_; }
  bool IsAvailable() const override { return occupancy_ == launch_pad::kAvailable; }
  bool IsTaken() const override { return occupancy_ != launch_pad::kAvailable; }
  bool IsOccupied() const override { return occupancy_ == launch_pad::kOccupied; }
  GameObjectHandle GetOwner() const override { return owner_; }
  void SetOwner(const GameObjectHandle& ship) override;
  void ClearOwner() override;
  bool HasHangar() const override { return hasHangar_; }
  bool IsInsideHangar() const override;
  bool IsReadyForLanding() const override;
  bool IsOutsideHangar() const override;
  void RequestHangarState(uint8_t state) override;
  uint8_t GetEffectiveHangarState() const override { return effectiveHangar_; }
  uint8_t GetHangarStatus() const override;
  const char* GetHangarStateName() const override { return retraction_.GetName(); }
  oMatrix44 GetLandingPointInStation() const override;
  oMatrix44 GetLandingPointWorld() const override;
  const char* GetLandingNodeName() const override { return landingNodeName_.Text(); }
  const KinematicOutput* GetLandingNode() const override;
  IKinematicRig* GetPadRig() const override;
  void GetPadSize(float* width, float* length) const override;
  float GetHeightOffset() const override { return heightOffset_; }
  bool IsFootprintOnPad(float width, float length, const oMatrix44& ship) const override;
  bool Fits(const oVector4& size) const override;
  bool OverlapsPadVolume(const oVector4& halfExtents, const oMatrix44& ship) const override;
  oMatrix44 GetHeightOffsetTransform() const override { return launch_pad::HeightTransform(heightOffset_); }
  oMatrix44 GetRaisedPointWorld() const override;
  oMatrix44 GetMarkerOffsetTransform() const override { return launch_pad::HeightTransform(launch_pad::kMarkerHeight); }
  oMatrix44 GetMarkerPointWorld() const override;
  oStringA DescribeLandingState() const override;
  oStringA DescribeHangarState() const override;
  void SetOutfittingLights(uint8_t value) override;
  // ILaunchPadOwner.
  GameObjectHandle GetPadOwner() const override { return owner_; }

  // Both at once (on the authority).
  void SetOwnerAndHangarState(const GameObjectHandle& ship, uint8_t state);
  // The pad rig's node faces the landing point's way (true without one).
  bool IsPadRigNodeAligned() const;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override { RecomputeEffectiveHangar(); }
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { authority_ = false; }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool Update(float dt);
  // Switches the pad's own rig from the station's turn; stays listed.
  bool UpdateRigEnable(float dt);
  // The scene's frame of reference moved: the stored local transform moves
  // with it.
  bool OnReferenceFrameShift(const oMatrix44& shift);
  const oMatrix44& LocalTransform() const { return local_; }

  uint8_t Occupancy() const { return occupancy_; }
  uint8_t ReplicatedHangarState() const { return hangarState_; }
  float OwnershipTimer() const { return ownershipTimer_; }
  bool HasStationNode() const { return stationNode_ != nullptr; }
  const launch_pad::PadPresentation& Presentation() const { return presentation_; }

 private:
  GameObjectHandle Station() const;
  IKinematicRig* StationRig() const;
  // The pad object's own rig (null when it has none apart from the
  // station's).
  IKinematicRig* OwnRig() const;
  launch_pad::OwnerDocking OwnerView() const;
  void RecomputeOccupancy();
  void RecomputeEffectiveHangar() { effectiveHangar_ = launch_pad::EffectiveHangarState(hangarRequest_, hangarState_); }
  void ApplySetOwner(const GameObjectHandle& ship);
  void ApplyClearOwner();
  void ApplyRequestHangarState(uint8_t state);
  void PoliceOwnership(float dt);
  void Present(float dt);
  void MarkDirty();

  bool hasHangar_ = false;
  oStringA landingNodeName_;
  oStringA padRigNodeName_;
  float heightOffset_ = 0.0f;

  GameObjectHandle owner_;
  BoundInterface landingPad_;
  BoundInterface retraction_;
  const KinematicOutput* stationNode_ = nullptr;
  const KinematicOutput* padRigNode_ = nullptr;
  oMatrix44 local_ = oMatrix44::Identity();
  uint8_t padIndex_ = launch_pad::kNoPadIndex;
  uint8_t occupancy_ = launch_pad::kAvailable;
  uint8_t hangarState_ = launch_pad::kReadyForLanding;
  uint8_t hangarRequest_ = launch_pad::kNoRequest;
  uint8_t effectiveHangar_ = launch_pad::kReadyForLanding;
  bool* playerCanSeeInside_ = nullptr;
  bool authority_ = false;
  bool* outfittingLights_ = nullptr;
  oNet2::MachineHandle authorityMachine_;
  float ownershipTimer_ = 0.0f;
  launch_pad::PadPresentation presentation_;
  bool registered_ = false;

  TypedRemoteMethod<uint8_t>* requestHangar_ = nullptr;
  TypedRemoteMethod<GameObjectHandle, uint8_t>* setOwnerAndHangar_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* setOwner_ = nullptr;
  TypedRemoteMethod<>* clearOwner_ = nullptr;

  SubscriberSlot slot_;
  bool subscribed_ = false;
  UpdateSlot shiftSlot_;
  static const UpdatePass<LaunchPad, &LaunchPad::slot_, float, &LaunchPad::Update> kPass;
  SubscriberSlot rigSlot_;
  bool rigSubscribed_ = false;
  static const UpdatePass<LaunchPad, &LaunchPad::rigSlot_, float, &LaunchPad::UpdateRigEnable> kRigPass;
  static const UpdatePass<LaunchPad, &LaunchPad::shiftSlot_, const oMatrix44&, &LaunchPad::OnReferenceFrameShift>
      kShiftPass;
};

// ShipAudioComponent: every ship's meeting point between its game state and
// the audio activities that voice it. It plays nothing itself: once an
// audio frame it samples the ship (motion, rotation, pilot flags, docking,
// drive, interdiction, refinery) and raises each change on one of twenty
// ShipAudioChannels; game code reports discrete ship events through
// IShipAudio, most of which the component forwards to the ship voice
// (IShipAudioListener) as callouts.
//
// Channels (value; when):
//    0 ShipMotionArgument        every frame
//    1 ShipRotationArgument      every frame
//    2 bool control demand       on change
//    3 bool docked               on change
//    4 bool docking window       on change of phase
//    5 AudioChannelSignal        once when the docking state reaches 9
//    6 bool speed flag           on change (player's ship)
//    7 oVector4 speed difference every frame (other ships)
//    8 int32_t drive state       on change
//    9 bool assist mode 2        on change
//   10 bool pilot flag B         on change
//   11 const ShipPowerBlock*     every frame (player's ship)
//   12 const ShipDamageBlock*    every frame (player's ship with defences)
//   13 bool pilot flag A         on change (player's ship)
//   14 const ShipRadarBlock*     every frame (player's ship)
//   15 oVector4 nearest ship     every frame (player's ship)
//   16 const ShipStatusBlock*    every frame while the drive names a live
//                                status object (player's ship)
//   17 const ShipFuelScoopBlock* by SetFuelScoopState
//   18 ShipInterdictionArgument  while interdicted and once after
//   19 const ShipRefineryBlock*  when a refinery event waits
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_channel.h"
#include "game/interfaces/ship_audio.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class AudioCondition;
class IAudioConditionData;
class IAudioConditionManager;
class IAudioEmitterManager;
class ICockpitFeedback;
class IDamageStatus;
class IDriveProperties;
class IPowerPlant;
class ISensorContacts;
class IFlightTransitionAudio;
class IPhysicsSystem;
class IShipControl;
class IShipDocking;
class IShipPhysics;
class ISpaceShip;
class ISpeedProperty;
class ISupercruiseModule;
class IFuelScoopModule;

// The square-root approach: moves x towards t by at most
// sqrt(|t - x|) * k * dt, never past t.
float SquareRootApproach(float x, float t, float k, float dt);

// The description: the rate of the smoothed accelerations and the docking
// window (seconds).
struct ShipAudioDesc {
  float accelerationSmoothing = 0.0f;
  float dockingWindow = 0.0f;
};
static_assert(sizeof(ShipAudioDesc) == 8);

// Channel 0's block: M0 the relative speed, M1 the signed speed, M2 the
// pilot's second demand, M3 and M4 the accelerations, M5 and M6 their
// smoothed values, M7 the thrust (first lanes unless said).
struct ShipMotionBlock {
  oVector4 m[8];
  bool exitBoostApplied = false;
};
struct ShipMotionArgument {
  const ShipMotionBlock* block;
  float stepTime;
};
// Channel 1's block: pitch, yaw and roll rates and the rotation magnitude.
struct ShipRotationBlock {
  oVector4 r[4];
};
struct ShipRotationArgument {
  const ShipRotationBlock* block;
  float stepTime;
};
// Channel 11: P0 the player's cockpit feedback in percent, P1 to P3 the
// fill of the distributor channels of the kinds 2, 1 and 0; channel 12:
// shield and hull strength in percent; channel 14: the radar's contacts
// and ship contacts (first lanes).
struct ShipPowerBlock {
  oVector4 p[4];
};
struct ShipDamageBlock {
  oVector4 d[2];
};
struct ShipRadarBlock {
  oVector4 c[2];
};
// Channel 16: the drive's status object's value (first lane), text and code.
struct ShipStatusBlock {
  oVector4 value;
  std::string text;
  int32_t code = 0;
};
struct ShipFuelScoopBlock {
  bool on = false;
  oVector4 value;
  oVector4 completion;
};
struct ShipInterdictionBlock {
  uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};  // active, sibling, end A, end B, result, result is 0
  oVector4 balance;
  bool dirty = false;
};
struct ShipInterdictionArgument {
  const ShipInterdictionBlock* block;
  float dt;
};
struct ShipRefineryBlock {
  uint8_t bytes[4] = {0, 0, 0, 0};  // enabled, then the events one, two and three
  bool dirty = false;
};

class ShipAudioComponent final : public ComponentBase, public IShipAudio {
 public:
  static constexpr const char* kClassName = "AudioShipControl";
  static constexpr const char* kChannelName = "ShipAudioChannel";
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr uint32_t kChannelCount = 20;
  static constexpr float kExitBoostTime = 6.0f;
  static constexpr float kExitBoostTarget = 150.0f;
  static constexpr float kAttackerCalloutTime = 240.0f;
  static constexpr const char* kShieldOnline = "PlayerShieldOnline";

  using ChannelIds = AudioChannelIds<ShipAudioComponent, kChannelCount>;
  static InterfaceId ChannelId(uint32_t channel) { return ChannelIds::Of(channel); }

  ShipAudioComponent(GameObject* owner, const void* data);
  ~ShipAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The two audio-frame entry points (the update hubs A and B run them).
  bool FrameUpdate(float dt);
  bool InterdictionUpdate(float dt);

  // IShipAudio.
  GameObjectHandle GetShipHandle() const override;
  GameObjectHandle GetAlertConditionsObject() const override { return GetShipHandle(); }
  void SetThrust(const oVector4& thrust) override { thrust_ = thrust; }
  void SetFuelScoopState(bool on, float value) override;
  void ReportInterdictionBeginSibling();
  void ReportInterdictionResult(int32_t result);
  void ReportInterdictionBegin();
  void ReportInterdictionEndB();
  void ReportInterdictionEndA();
  void ReportDockingGranted(uint32_t) override { Forward(1); }
  void ReportDockingDenied(uint32_t) override { Forward(2); }
  void ReportLandingGearReminder() override { Forward(3); }
  void ReportCallout4() override { Forward(4); }
  void ReportCallout5() override { Forward(5); }
  void ReportCallout6() override { Forward(6); }
  void ReportCallout9() override { Forward(9); }
  void ReportObjectEvent(const GameObjectHandle& object) override;
  void ReportCallout8() override { Forward(8); }
  void SetRefineryAudioEnabled(bool enabled);
  void ReportRefineryEventOne() { ReportRefineryEvent(1); }
  void ReportRefineryEventThree() { ReportRefineryEvent(3); }
  void ReportRefineryEventTwo() { ReportRefineryEvent(2); }
  void ReportCallout10() override { Forward(10); }
  void ReportCallout11() override { Forward(11); }
  void ReportCallout12() override { Forward(12); }
  void ReportCallout13() override { Forward(13); }
  void ReportCallout30(int32_t value) override { Forward(30, value); }
  void ReportCallout31(int32_t value) override { Forward(31, value); }
  void ReportHitBy(const GameObjectHandle& attacker) override;
  void ReportCallout18() override { Forward(18); }
  void ReportCallout19() override { Forward(19); }
  void ReportCallout20() override { Forward(20); }
  void ReportCallout23() override { Forward(23); }
  void ReportCallout24() override { Forward(24); }
  void ReportPairedCalloutBegin() override;
  void ReportPairedCalloutEnd() override;
  void SetListener(IShipAudioListener* listener) override { listener_ = listener; }
  void ClearListener(uint32_t) override { listener_ = nullptr; }

  // The names the ship's other subsystems call.
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void SetRefineryActive(bool active) override { SetRefineryAudioEnabled(active); }
  void PlayRefineryFragmentCue() override { ReportRefineryEventOne(); }
  void PlayRefineryAllocateCue() override { ReportRefineryEventTwo(); }
  void PlayRefineryEmptyCue() override { ReportRefineryEventThree(); }
  void OnBeingInterdicted() override { ReportInterdictionBeginSibling(); }
  void OnInterdictionBegin() override { ReportInterdictionBegin(); }
  void OnInterdictionResult(int32_t result) override { ReportInterdictionResult(result); }
  void OnInterdicted() override { ReportInterdictionEndA(); }
  void OnInterdictionEvaded() override { ReportInterdictionEndB(); }
  // A weapon impact names the ship whose shot hit the local player's ship.
  void SetAttacker(const GameObjectHandle& attacker) override { ReportHitBy(attacker); }

  // The channels, for the activities that subscribe to them.
  AudioChannel& Channel(uint32_t index) { return channels_[index]; }

  bool IsPlayerShip() const { return isPlayerShip_; }
  float AttackerCalloutTimer() const { return attackerCalloutTimer_; }
  uint32_t AttackerCount() const { return static_cast<uint32_t>(attackers_.size()); }
  float ExitBoostRemaining() const { return exitBoostRemaining_; }
  const ShipMotionBlock& Motion() const { return motion_; }
  const ShipRotationBlock& Rotation() const { return rotation_; }
  const ShipInterdictionBlock& Interdiction() const { return interdiction_; }
  const ShipRefineryBlock& Refinery() const { return refinery_; }
  const ShipStatusBlock& Status() const { return statusBlock_; }
  bool InUpdateLists() const { return updateA_.slot.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKeyA();
  static const UpdatePassInvoker& PassKeyB();

  void Forward(uint32_t callout, int32_t value = 0) {
    if (listener_ != nullptr) listener_->Callout(callout, value);
  }
  void ReportRefineryEvent(uint32_t byte);
  void SetInterdictionBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
  void UpdateMotion(float dt, bool docked, float stepTime);
  void UpdateRotation(bool docked, float stepTime);
  void UpdateDocking(float dt, bool docked);
  void UpdateDamage();
  void UpdateRadar();
  void UpdatePower();
  void UpdateStatus();
  bool IsLocalPlayer() const;
  ShipAudioDesc Desc() const;

  AudioChannel channels_[kChannelCount];
  UpdateSlot updateA_;
  UpdateSlot updateB_;

  IAudioConditionManager* conditions_ = nullptr;
  IAudioConditionData* conditionData_ = nullptr;
  IFlightTransitionAudio* flightTransition_ = nullptr;
  IPhysicsSystem* physics_ = nullptr;
  IShipDocking* docking_ = nullptr;
  IDriveProperties* drive_ = nullptr;
  ISpeedProperty* speedProperty_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipPhysics* shipPhysics_ = nullptr;
  ISpaceShip* spaceShip_ = nullptr;
  IAudioEmitterManager* emitters_ = nullptr;
  ISupercruiseModule* supercruise_ = nullptr;
  IFuelScoopModule* fuelScoop_ = nullptr;
  IDamageStatus* defence_ = nullptr;
  ISensorContacts* radar_ = nullptr;
  IPowerPlant* powerPlant_ = nullptr;
  ICockpitFeedback* feedback_ = nullptr;

  // Previous values of the channels that report changes.
  int32_t driveState_ = 0;
  bool demand_ = false;
  bool docked_ = false;
  bool speedFlag_ = false;
  bool assistMode2_ = false;
  bool flagB_ = false;
  bool flagA_ = false;
  float dockingTimer_ = 0.0f;
  bool dockingPhase_ = false;
  bool dockingComplete_ = false;

  ShipMotionBlock motion_{};
  oVector4 previousM0_ = oVector4::Zero();
  oVector4 previousM1_ = oVector4::Zero();
  float smoothedA_ = 0.0f;
  float smoothedB_ = 0.0f;
  ShipRotationBlock rotation_{};
  float rotationAverage_[3] = {0.0f, 0.0f, 0.0f};
  ShipPowerBlock powerBlock_{};
  ShipDamageBlock damageBlock_{};
  ShipRadarBlock radarBlock_{};
  ShipStatusBlock statusBlock_{};
  ShipFuelScoopBlock fuelScoopBlock_{};
  ShipInterdictionBlock interdiction_{};
  ShipRefineryBlock refinery_;

  bool isPlayerShip_ = false;
  float exitBoostRemaining_ = 0.0f;
  oVector4 thrust_ = oVector4::Zero();
  IShipAudioListener* listener_ = nullptr;
  bool pairedCallout_ = false;
  std::vector<GameObjectHandle> attackers_;
  float attackerCalloutTimer_ = 0.0f;
  AudioCondition* shieldOnline_ = nullptr;
};

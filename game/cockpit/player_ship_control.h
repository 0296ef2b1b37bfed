// PlayerShipControl: the activity that turns the local player's input into
// the demands of the ship the player flies. Once a frame it reads 56 named
// input controls of the player's scheme and writes the translation and
// rotation demands, the flight-assist mode, the weapon, countermeasure,
// targeting, jump, power, cargo and utility requests into the ship's
// control block, and the two headlook inputs into the ship's HeadlookState.
// It writes the ship's speed feedback and whether it has a target back into
// the scheme ("CurrentSpeedFeedback", "HasNoTarget"), posts the button-up
// and fire-group messages, switches the cockpit's drawing and tells the
// audio conditions when the button-up control changes. Flight physics is
// the flight controller's: it acts on what this writes.
//
// The demand setter adds the unclamped change to the block's activity
// (capped at 1) and stores the demand clamped to [-1, 1]; the assist setter
// adds 1 when the mode changes. A frame of dt 0 writes nothing. While the
// drive forces the ship (drive state 2), the input is overridden or a
// hyperspace departure runs, the ship gets full forward thrust and no
// rotation, and the fire, radar and one-shot requests are cleared; with the
// controls locked the thrust demands stay and the rotation is zeroed.
//
// Pool of 20 under class key 0x59c67447; runs in its own frame-update list.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class IShipControl;
class HeadlookState;
class IDriveProperties;
class IDriveState;
class IShipControlLock;
class IShipRotationFilter;
class ICockpitRendering;
class IShipMessages;
class IShipTargeting;
class IFireGroups;
class IControlBindings;
class IAudioButtonUp;
class IPlayerService;

class PlayerShipControl final : public Activity {
 public:
  static constexpr const char* kClassName = "PlayerShipControl";
  static constexpr uint32_t kClassKey = 0x59c67447u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kControlCount = 56;
  // The named controls in the order they are bound.
  static const char* const kControlNames[kControlCount];
  // The control option that asks for a fire-group check when firing.
  static constexpr uint32_t kFireGroupOption = 22;

  PlayerShipControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  // Releases the controls newest first.
  ~PlayerShipControl() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // One frame; never finished (runs until stopped).
  bool Update(float dt);

  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  bool NoFireGroupsReported() const { return noFireGroupsReported_; }

 private:
  enum Control : uint32_t {
    kDeployHeatSink,
    kFireChaffLauncher,
    kLaunchFlares,
    kToggleHeatRadiators,
    kToggleButtonUp,
    kFlightAssistFinal,
    kDisableRotationCorrect,
    kCameraDamping,
    kForwardReverseThrust,
    kLateralThrust,
    kVerticalThrust,
    kPitch,
    kYaw,
    kRoll,
    kTrimYawAxis,
    kTrimRollAxis,
    kTrimPitchAxis,
    kUseBoostJuice,
    kDeployHardpointToggle,
    kPrimaryFire,
    kSecondaryFire,
    kCycleFireGroupNext,
    kCycleFireGroupPrevious,
    kRadarIncreaseRange,
    kRadarDecreaseRange,
    kHyperSuperCombination,
    kSupercruise,
    kHyperspace,
    kCargoScoopLowered,
    kEjectAllCargo,
    kShipSpotLightToggle,
    kLandingGearToggle,
    kToggleCockpitRender,
    kSelectTarget,  // the first of the nine target controls
    kSelectHighestThreat,
    kCycleNextTarget,
    kCyclePreviousTarget,
    kSelectSubTarget,
    kCycleNextSubsystem,
    kCyclePreviousSubsystem,
    kCycleNextHostileTarget,
    kCyclePreviousHostileTarget,
    kCurrentSpeedFeedback,
    kHasNoTarget,
    kSubtargetMode,
    kCargoBayDoorsOpen,
    kToggleShields,
    kUseShieldCell,
    kIncreaseEnginesPower,
    kIncreaseWeaponsPower,
    kResetPowerDistribution,
    kIncreaseSystemsPower,
    kBackwardKey,
    kHeadlookYaw,
    kHeadlookPitch,
    kUIFocus,
  };
  static const UpdatePassInvoker& PassKey();

  bool Pressed(Control c) const;
  bool Held(Control c) const;
  float Value(Control c) const;
  // The block the pilot's input goes to this frame: the pre-flight check's
  // ship while the local player's check runs, else the own block.
  IShipControl* TargetBlock(bool* driveForcing) const;

  SubscriberSlot slot_;
  IShipControl* control_;
  HeadlookState* headlook_;
  IDriveProperties* drive_;
  IDriveState* driveState_;
  IShipControlLock* lock_;
  IShipRotationFilter* filter_;
  ICockpitRendering* cockpit_;
  IShipMessages* messages_;
  IShipTargeting* targeting_;
  IFireGroups* fireGroups_;
  IControlBindings* options_;
  IAudioButtonUp* audio_;
  IPlayerService* players_;
  InputControlRef controls_[kControlCount];
  bool noFireGroupsReported_ = false;
  bool powerCommandsFullSaid_ = false;
};

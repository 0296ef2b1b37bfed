/*
 * Turns one pilot's input into the fields of one ship control block, once a frame. The constructor
 * looks up the ship's services and binds the named controls; Start puts Update in the frame list,
 * Stop and the destructor take it out. Update reads its conditions from the own block, gets the
 * block to write from TargetBlock, then runs steps whose order matters: flight assist may raise
 * the throttle value that the thrust demand reads later, and the neutral step returns before
 * normal flight. The services may be null and are tested before use.
 */
#include "game/cockpit/player_ship_control.h"

#include <algorithm>
#include <cmath>

#include "engine/input/control_bindings.h"
#include "engine/input/input_manager_interface.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cockpit_switches.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_services.h"

namespace {

template <class I>
I* Find(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

void AddActivity(IShipControl& block, float change) { block.activity = std::min(1.0f, block.activity + change); }

// The demand setter: the unclamped change counts towards the activity.
void SetDemand(IShipControl& block, int channel, float x) {
  // Measured before the store, against the clamped value held so far: from 0.2, an x of 1.5 counts
  // 1.3 and stores 1; if 1.5 stays, each later call still counts 0.5.
  AddActivity(block, std::fabs(x - block.controls[channel].x()));
  block.controls[channel] = oVector4(std::clamp(x, -1.0f, 1.0f), -1.0f, -1.0f, -1.0f);
}

// The assist setter; flightAssistOff follows the mode for the flight
// controller.
void SetAssistMode(IShipControl& block, uint8_t mode) {
  if (mode != block.flightAssistMode) AddActivity(block, 1.0f);
  block.flightAssistMode = mode;
  block.flightAssistOff = mode != 0;
}

// A named control's value becomes x only when |x| is larger.
void RaiseValue(InputControl* control, float x) {
  // Writes into the input control itself, so later reads in the same frame see it. A speed of 0.6
  // replaces 0.2 or -0.3 but leaves -0.8; equal sizes keep the old value.
  if (control != nullptr && std::fabs(x) > std::fabs(control->value)) control->value = x;
}

}  // namespace

// Position is the link to the Control enum: name i is bound to controls_[i], which is then read by
// enumerator. A name added or moved here needs the same change in the enum, and a new length in
// kControlCount.
const char* const PlayerShipControl::kControlNames[kControlCount] = {
    "DeployHeatSink",
    "FireChaffLauncher",
    "LaunchFlares",
    "ToggleHeatRadiators",
    "ToggleButtonUp",
    "FlightAssistFinal",
    "DisableRotationCorrect",
    "CameraDamping",
    "ForwardReverseThrust",
    "LateralThrust",
    "VerticalThrust",
    "Pitch",
    "Yaw",
    "Roll",
    "TrimYawAxis",
    "TrimRollAxis",
    "TrimPitchAxis",
    "UseBoostJuice",
    "DeployHardpointToggle",
    "PrimaryFire",
    "SecondaryFire",
    "CycleFireGroupNext",
    "CycleFireGroupPrevious",
    "RadarIncreaseRange",
    "RadarDecreaseRange",
    "HyperSuperCombination",
    "Supercruise",
    "Hyperspace",
    "CargoScoopLowered",
    "EjectAllCargo",
    "ShipSpotLightToggle",
    "LandingGearToggle",
    "ToggleCockpitRender",
    "SelectTarget",
    "SelectHighestThreat",
    "CycleNextTarget",
    "CyclePreviousTarget",
    "SelectSubTarget",
    "CycleNextSubsystem",
    "CyclePreviousSubsystem",
    "CycleNextHostileTarget",
    "CyclePreviousHostileTarget",
    "CurrentSpeedFeedback",
    "HasNoTarget",
    "SubtargetMode",
    "CargoBayDoorsOpen",
    "ToggleShields",
    "UseShieldCell",
    "IncreaseEnginesPower",
    "IncreaseWeaponsPower",
    "ResetPowerDistribution",
    "IncreaseSystemsPower",
    "BackwardKey",
    "HeadlookYaw",
    "HeadlookPitch",
    "UIFocus",
};

const UpdatePassInvoker& PlayerShipControl::PassKey() {
  static const UpdatePass<PlayerShipControl, &PlayerShipControl::slot_, float, &PlayerShipControl::Update> key;
  return key;
}

PlayerShipControl::PlayerShipControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      control_(Find<IShipControl>(owner)),
      headlook_(Find<HeadlookState>(owner)),
      drive_(Find<IDriveProperties>(owner)),
      driveState_(Find<IDriveState>(owner)),
      lock_(Find<IShipControlLock>(owner)),
      filter_(Find<IShipRotationFilter>(owner)),
      cockpit_(Find<ICockpitRendering>(owner)),
      messages_(Find<IShipMessages>(owner)),
      targeting_(Find<IShipTargeting>(owner)),
      fireGroups_(Find<IFireGroups>(owner)),
      options_(Find<IControlBindings>(owner)),
      audio_(Find<IAudioButtonUp>(owner)),
      players_(Find<IPlayerService>(owner)) {
  // Without an input manager no control is bound here; the readers below take a control without a
  // record as not pressed, not held and 0.
  if (auto* input = Find<IInputManager>(owner)) {
    for (uint32_t i = 0; i < kControlCount; ++i) controls_[i] = input->GetControl(kControlNames[i]);
  }
}

PlayerShipControl::~PlayerShipControl() {
  // Repeated here for an activity destroyed without a Stop: the list must not call Update on a
  // dead object.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  for (uint32_t i = kControlCount; i-- > 0;) controls_[i].Reset();
}

void PlayerShipControl::Start() { SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey()); }

void PlayerShipControl::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey()); }

bool PlayerShipControl::Pressed(Control c) const {
  const InputControl* r = controls_[c].Record();
  return r != nullptr && r->presses > 0;
}

bool PlayerShipControl::Held(Control c) const {
  const InputControl* r = controls_[c].Record();
  return r != nullptr && r->down != 0;
}

float PlayerShipControl::Value(Control c) const {
  const InputControl* r = controls_[c].Record();
  return r != nullptr ? r->value : 0.0f;
}

// Needs a non-null control_, which Update checks first. A missing link falls back to the own block
// and leaves driveForcing alone; only a redirect clears it, since the drive state was read from
// the own ship and not from the one now steered.
IShipControl* PlayerShipControl::TargetBlock(bool* driveForcing) const {
  if (!control_->IsPilotedByLocalPlayer() || players_ == nullptr) return control_;
  const GameObjectHandle player = players_->GetLocalCharacter();
  if (!player.IsSet() || player.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return control_;
  const IPreflightCheck* check = player.GetInterfacePlain<IPreflightCheck>();
  if (check == nullptr || !check->HasPreflightObject()) return control_;
  IShipControl* redirected = check->GetPreflightObject().GetInterfacePlain<IShipControl>();
  if (redirected == nullptr) return control_;
  *driveForcing = false;
  return redirected;
}

bool PlayerShipControl::Update(float dt) {
  // The null test also covers the later reads of the own block and TargetBlock's use of it.
  if (dt == 0.0f || control_ == nullptr) return false;
  // 2. The cockpit's drawing.
  if (Pressed(kToggleCockpitRender) && cockpit_ != nullptr)
    cockpit_->SetCockpitRendered(!cockpit_->IsCockpitRendered());
  // 3. Headlook.
  if (headlook_ != nullptr) {
    // Written ahead of the blocking tests, so headlook keeps following the input while the
    // controls are locked or a jump departs.
    headlook_->enabled = 1;
    headlook_->yaw = Value(kHeadlookYaw);
    headlook_->pitch = Value(kHeadlookPitch);
  }
  // 4. The conditions, from the own block.
  bool driveForcing = driveState_ != nullptr && driveState_->GetState() == 2;
  const bool controlLocked = lock_ != nullptr && lock_->IsControlLocked();
  const bool departing = control_->hyperspaceDeparting;
  const bool override = control_->inputOverride;
  // An override is not part of this: button-up and the countermeasures still pass under it, and
  // the steps below test it separately.
  const bool blocked = controlLocked || departing;
  const bool localPilot = control_->IsPilotedByLocalPlayer();
  // 5. The block written this frame.
  IShipControl& b = *TargetBlock(&driveForcing);
  // 6.
  b.uiFocusHeld = Held(kUIFocus);
  // 7.
  if (!blocked) {
    const bool buttonUp = Held(kToggleButtonUp);
    // The block keeps the last state, so the message and the audio call go out once on a change
    // and not on every frame the control is held.
    if (b.buttonUpHeld != buttonUp) {
      if (messages_ != nullptr) messages_->Broadcast(0, oStringA(buttonUp ? "$ButtonUpBegin;" : "$ButtonUpEnd;"));
      if (localPilot && audio_ != nullptr) audio_->SetButtonUp(buttonUp);
      b.buttonUpHeld = buttonUp;
    }
    if (!driveForcing) {
      b.heatSinkHeld = Held(kDeployHeatSink);
      b.chaffHeld = Held(kFireChaffLauncher);
      b.flaresHeld = Held(kLaunchFlares);
      b.heatRadiatorToggle = Pressed(kToggleHeatRadiators);
    }
    if (!override) {
      if (Pressed(kShipSpotLightToggle)) b.headlightsOn = !b.headlightsOn;
      b.fireGroupNext = Pressed(kCycleFireGroupNext);
      b.fireGroupPrevious = Pressed(kCycleFireGroupPrevious);
      b.rangeUpRequest = Pressed(kRadarIncreaseRange);
      b.rangeDownRequest = Pressed(kRadarDecreaseRange);
      // At most one power command a frame, the first that applies.
      IShipControl::PowerCommand command{-1, -1};
      // Priority follows the order of the tests: engines, weapons, systems, reset. Engines and
      // reset pressed together queue only {2, 1}.
      if (Pressed(kIncreaseEnginesPower)) {
        command = {2, 1};
      } else if (Pressed(kIncreaseWeaponsPower)) {
        command = {2, 0};
      } else if (Pressed(kIncreaseSystemsPower)) {
        command = {2, 2};
      } else if (Pressed(kResetPowerDistribution)) {
        command = {0, -1};
      }
      if (command.kind >= 0) {
        // Nothing may be reading the commands yet: the queue stays bounded.
        if (b.powerCommands.Count() < IShipControl::kMaxPowerCommands) {
          b.powerCommands.Append(command);
        } else if (!powerCommandsFullSaid_) {
          powerCommandsFullSaid_ = true;
          ObjectLogFormat(0, "PlayerShipControl: %u power commands pending, later ones are dropped",
                          IShipControl::kMaxPowerCommands);
        }
      }
    }
  }
  InputControl* throttle = controls_[kForwardReverseThrust].Record();
  const float speed = drive_ != nullptr ? drive_->GetSignedSpeedProportion() : 0.0f;
  // 8. A hyperspace departure takes flight assist off at the current speed.
  if (departing && b.flightAssistMode == 0) {
    RaiseValue(throttle, speed);
    AddActivity(b, 1.0f);
    b.flightAssistMode = 2;
    b.flightAssistOff = true;
  }
  // 9. Flight assist.
  if (!departing && !controlLocked && !override) {
    if (!Held(kFlightAssistFinal)) {
      if (b.flightAssistMode == 0) {
        // Done only on leaving mode 0, and ahead of the thrust demand: with a speed of 0.6 and a
        // throttle of 0.2, normal flight below demands 0.6 in this same frame.
        RaiseValue(throttle, speed);
        SetAssistMode(b, 2);
      }
      SetAssistMode(b, Held(kDisableRotationCorrect) ? 1 : 2);
    } else if (b.flightAssistMode != 0) {
      SetAssistMode(b, 0);
    }
  }
  // 10. Forced forward.
  if ((departing && !controlLocked) || override || driveForcing) {
    SetDemand(b, IShipControl::kDemandForward, 1.0f);
    SetDemand(b, IShipControl::kDemandRight, 0.0f);
    SetDemand(b, IShipControl::kDemandUp, 0.0f);
  }
  // 11. Neutral.
  if (blocked || override || driveForcing) {
    SetDemand(b, IShipControl::kDemandYaw, 0.0f);
    SetDemand(b, IShipControl::kDemandPitch, 0.0f);
    SetDemand(b, IShipControl::kDemandRoll, 0.0f);
    b.firePrimary = b.fireSecondary = false;
    b.fireGroupNext = false;
    b.rangeUpRequest = b.rangeDownRequest = false;
    // The block's own flag decides whether pending jump requests survive a blocked frame.
    if (b.clearJumpRequestsWhenBlocked) b.hyperSuperRequested = b.supercruiseRequested = b.hyperspaceRequested = false;
    return false;
  }
  // 12. Normal flight.
  if (Pressed(kLandingGearToggle)) b.landingGearDown = !b.landingGearDown;
  if (InputControl* feedback = controls_[kCurrentSpeedFeedback].Record()) {
    feedback->value = drive_ != nullptr ? drive_->GetSpeedProportion() : 0.0f;
  }
  b.cameraDamping = Value(kCameraDamping);
  SetDemand(b, IShipControl::kDemandForward, Value(kForwardReverseThrust));
  SetDemand(b, IShipControl::kDemandRight, Value(kLateralThrust));
  SetDemand(b, IShipControl::kDemandUp, Value(kVerticalThrust));
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // yaw, pitch, roll
  if (!b.rotationLocked) {
    // Axis and trim are summed unclamped and the filter sees that sum: 0.8 plus 0.4 passes on 1.2,
    // which SetDemand stores as 1 if no filter changes it.
    rotation[0] = Value(kYaw) + Value(kTrimYawAxis);
    rotation[1] = Value(kPitch) + Value(kTrimPitchAxis);
    rotation[2] = Value(kRoll) + Value(kTrimRollAxis);
    if (filter_ != nullptr) filter_->Filter(rotation);
  }
  SetDemand(b, IShipControl::kDemandPitch, rotation[1]);
  SetDemand(b, IShipControl::kDemandYaw, rotation[0]);
  SetDemand(b, IShipControl::kDemandRoll, rotation[2]);
  // The gear state is this frame's, but the scoop state is the one the block already held, as it
  // is written further down.
  b.boostInput = Pressed(kUseBoostJuice) && !b.landingGearDown && !b.cargoScoopLowered;
  if (Pressed(kDeployHardpointToggle)) b.hardpointsDeployed = !b.hardpointsDeployed;
  // Pressed catches a tap that began and ended between two frames, when down is already 0 again.
  b.firePrimary = Pressed(kPrimaryFire) || Held(kPrimaryFire);
  b.fireSecondary = Pressed(kSecondaryFire) || Held(kSecondaryFire);
  const bool firing = b.firePrimary || b.fireSecondary;
  if (firing && options_ != nullptr && options_->GetBoolByKind(kFireGroupOption)) {
    const bool usable = fireGroups_ != nullptr && fireGroups_->HasWeapons(fireGroups_->GetCurrentGroup());
    if (usable) {
      // Comes after the hardpoint toggle and wins over it: a toggle pressed while firing a usable
      // group cannot leave the hardpoints stowed.
      b.hardpointsDeployed = true;
    } else if (!noFireGroupsReported_) {
      // Said once per trigger pull: the flag holds until a frame without firing, or with the
      // option off, clears it below.
      if (messages_ != nullptr) messages_->Broadcast(1, oStringA("$NoFiregroupsDefined;"));
      noFireGroupsReported_ = true;
    }
  } else {
    noFireGroupsReported_ = false;
  }
  b.hyperSuperRequested = Pressed(kHyperSuperCombination);
  b.supercruiseRequested = Pressed(kSupercruise);
  b.hyperspaceRequested = Pressed(kHyperspace);
  // Relies on the nine enumerators from kSelectTarget on staying contiguous and in order: request
  // 2 is kSelectTarget + 2, which is kCycleNextTarget.
  for (uint32_t i = 0; i < 9; ++i) b.targetRequests[i] = Pressed(static_cast<Control>(kSelectTarget + i));
  b.cargoScoopLowered = Held(kCargoScoopLowered);
  b.ejectAll = Pressed(kEjectAllCargo) ? 1 : 0;
  if (InputControl* noTarget = controls_[kHasNoTarget].Record()) {
    GameObjectHandle target;
    const bool has = targeting_ != nullptr && targeting_->GetTarget(&target) && target.IsLive();
    noTarget->down = has ? 0 : 1;
  }
  b.subtargetMode = Held(kSubtargetMode);
  b.cargoBayDoorsOpen = Held(kCargoBayDoorsOpen);
  b.toggleShields = Pressed(kToggleShields);
  b.shieldCellRequest = Held(kUseShieldCell) ? 6 : 7;
  return false;
}

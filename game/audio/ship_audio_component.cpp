/*
 * Samples the ship's drive, physics, controls, docking, defence and radar once per audio frame and
 * raises the results on numbered channels that are registered as interfaces. OnActivated caches
 * the services and subscribes two updates: FrameUpdate for most channels and InterdictionUpdate
 * for channel 18. State channels are raised when a remembered value changes, while continuous ones
 * go out every frame. Report calls from the game either forward a callout at once or set bytes in
 * a block, marked dirty, which the next update publishes and partly clears. Any service may be
 * missing, so its pointer is tested before use.
 */
#include "game/audio/ship_audio_component.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/cockpit_feedback.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Scalars travel in the x lane of a vector, with the other lanes zero.
oVector4 Lane0(float value) { return oVector4(value, 0.0f, 0.0f, 0.0f); }

// The channels' ids are taken together at start-up, so they follow each
// other in channel order.
const bool gShipChannelIdsTaken = ShipAudioComponent::ChannelIds::Consecutive();

}  // namespace

// Moves x towards t by sqrt(gap) x k x dt, so it goes faster in absolute terms when far away and
// settles gently. From 0 to 4 with k = 1 and dt = 0.5 the step is 2 x 0.5 = 1. The min with the
// gap stops it from overshooting.
float SquareRootApproach(float x, float t, float k, float dt) {
  const float d = t - x;
  const float gap = std::fabs(d);
  // Written as a negated test so that a NaN gap also returns x unchanged, besides avoiding a
  // division by zero when x equals t.
  if (!(gap > 0.0f)) return x;
  return x + d * std::min(gap, std::sqrt(gap) * k * dt) / gap;
}

const UpdatePassInvoker& ShipAudioComponent::PassKeyA() {
  static const UpdatePass<ShipAudioComponent, &ShipAudioComponent::updateA_, float, &ShipAudioComponent::FrameUpdate>
      key;
  return key;
}

const UpdatePassInvoker& ShipAudioComponent::PassKeyB() {
  static const UpdatePass<ShipAudioComponent, &ShipAudioComponent::updateB_, float,
                          &ShipAudioComponent::InterdictionUpdate>
      key;
  return key;
}

ShipAudioComponent::ShipAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  (void)gShipChannelIdsTaken;
  // The ids are set here so that RegisterInterfaces finds each channel already carrying the id it
  // is registered under.
  for (uint32_t i = 0; i < kChannelCount; ++i) channels_[i].SetId(ChannelId(i));
}

ShipAudioComponent::~ShipAudioComponent() {
  // Repeats the unsubscribing of OnDeactivated for a component destroyed while still active.
  SubscriberSlot::UnsubscribeLocal(updateA_, PassKeyA());
  SubscriberSlot::UnsubscribeLocal(updateB_, PassKeyB());
  if (shieldOnline_ != nullptr) shieldOnline_->Release();
}

void ShipAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipAudio>(registry, this, clearing);
  for (uint32_t i = 0; i < kChannelCount; ++i) {
    // The same loop publishes and withdraws: when clearing, a null pointer replaces the channel's
    // marker under its id.
    registry.Register(ChannelId(i), clearing ? nullptr : channels_[i].Marker());
  }
}

bool ShipAudioComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // Looked up afresh because emitters_ is filled only in OnActivated. Without a manager there is
  // nothing to wait for.
  auto* emitters = LookupInterface<IAudioEmitterManager>();
  return emitters == nullptr || emitters->IsReady(reporter);
}

// Returns a copy. When the data is missing, short or outside the arena, the descriptor's own
// default values are used, so callers need no null test.
ShipAudioDesc ShipAudioComponent::Desc() const {
  ShipAudioDesc desc;
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() != nullptr && DataBytes() >= sizeof(ShipAudioDesc) && arena != nullptr &&
      arena->Contains(Data(), sizeof(ShipAudioDesc))) {
    desc = *static_cast<const ShipAudioDesc*>(Data());
  }
  return desc;
}

bool ShipAudioComponent::IsLocalPlayer() const { return control_ != nullptr && control_->IsFlownByLocalPlayer(); }

void ShipAudioComponent::OnActivated() {
  conditions_ = LookupInterface<IAudioConditionManager>();
  conditionData_ = LookupInterface<IAudioConditionData>();
  flightTransition_ = LookupInterface<IFlightTransitionAudio>();
  physics_ = LookupInterface<IPhysicsSystem>();
  docking_ = LookupInterface<IShipDocking>();
  drive_ = LookupInterface<IDriveProperties>();
  speedProperty_ = LookupInterface<ISpeedProperty>();
  control_ = LookupInterface<IShipControl>();
  shipPhysics_ = LookupInterface<IShipPhysics>();
  spaceShip_ = LookupInterface<ISpaceShip>();
  emitters_ = LookupInterface<IAudioEmitterManager>();
  supercruise_ = LookupInterface<ISupercruiseModule>();
  fuelScoop_ = LookupInterface<IFuelScoopModule>();
  defence_ = LookupInterface<IDamageStatus>();
  radar_ = LookupInterface<ISensorContacts>();
  powerPlant_ = LookupInterface<IPowerPlant>();
  feedback_ = LookupInterface<ICockpitFeedback>();

  // Fixed for the whole activation. ReportObjectEvent asks IsLocalPlayer again instead of using
  // this.
  isPlayerShip_ = IsLocalPlayer();
  // The current docking, assist and flag states are stored as already seen, so the first frame
  // raises only what has changed since activation.
  docked_ = docking_ != nullptr && docking_->IsLanded();
  if (control_ != nullptr) {
    assistMode2_ = control_->flightAssistMode == 2;
    flagB_ = control_->flagsA[1];
    flagA_ = control_->flagsA[0];
  }
  exitBoostRemaining_ = kExitBoostTime;
  // A second activation would otherwise drop the reference held from the first.
  if (shieldOnline_ != nullptr) shieldOnline_->Release();
  shieldOnline_ = conditions_ != nullptr ? conditions_->GetCondition(kShieldOnline) : nullptr;
  // Each slot is bound to its hub before the subscription that uses it.
  updateA_.BindHub(LookupInterface<AudioUpdateHubA>());
  updateB_.BindHub(LookupInterface<AudioUpdateHubB>());
  SubscriberSlot::SubscribeLocal(updateA_, PassKeyA());
  SubscriberSlot::SubscribeLocal(updateB_, PassKeyB());
}

void ShipAudioComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(updateA_, PassKeyA());
  SubscriberSlot::UnsubscribeLocal(updateB_, PassKeyB());
  // The condition data lives outside this component, so the scoop flag must be cleared here or it
  // would outlast the activation.
  if (conditionData_ != nullptr) conditionData_->SetFuelScoopActive(false);
}

// --- IShipAudio ----------------------------------------------------------------------

GameObjectHandle ShipAudioComponent::GetShipHandle() const {
  // The handle returned is that of the cockpit object, and it is empty on ships not flown by the
  // local player.
  if (!isPlayerShip_ || spaceShip_ == nullptr) return GameObjectHandle();
  return spaceShip_->GetCockpitObject();
}

void ShipAudioComponent::SetFuelScoopState(bool on, float value) {
  if (!isPlayerShip_) return;
  bool changed = false;
  if (on != fuelScoopBlock_.on) {
    fuelScoopBlock_.on = on;
    changed = true;
    // The cockpit's sound follows the scoop's working flag.
    const GameObjectHandle linked =
        conditions_ != nullptr ? conditions_->GetPlayerShipLinkedObject() : GameObjectHandle();
    if (linked.IsLive()) {
      if (auto* cockpit =
              static_cast<IAudioCockpitControl*>(linked.LookupInterface(InterfaceIdFor<IAudioCockpitControl>()))) {
        cockpit->SetSystemsFlag(on);
      }
    }
  }
  // While on, every call refreshes the block and raises it. Off is raised once, on the change, and
  // carries the value and completion of the last call that was on.
  if (on) {
    fuelScoopBlock_.value = Lane0(value);
    fuelScoopBlock_.completion = Lane0(fuelScoop_ != nullptr ? fuelScoop_->GetCompletionValue() : 0.0f);
    channels_[17].Raise(static_cast<const ShipFuelScoopBlock*>(&fuelScoopBlock_));
  } else if (changed) {
    channels_[17].Raise(static_cast<const ShipFuelScoopBlock*>(&fuelScoopBlock_));
  }
  if (conditionData_ != nullptr) conditionData_->SetFuelScoopActive(on);
}

// Writes bytes 0 to 3 only. Setting dirty makes InterdictionUpdate publish the block even when
// byte 0 is now 0.
void ShipAudioComponent::SetInterdictionBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  interdiction_.bytes[0] = a;
  interdiction_.bytes[1] = b;
  interdiction_.bytes[2] = c;
  interdiction_.bytes[3] = d;
  interdiction_.dirty = true;
}

// Byte 0 keeps the block being published every frame, and byte 1 tells this begin from the plain
// one. The two ends clear byte 0 and set byte 3 or byte 2.
void ShipAudioComponent::ReportInterdictionBeginSibling() { SetInterdictionBytes(1, 1, 0, 0); }
void ShipAudioComponent::ReportInterdictionBegin() { SetInterdictionBytes(1, 0, 0, 0); }
void ShipAudioComponent::ReportInterdictionEndB() { SetInterdictionBytes(0, 0, 0, 1); }
void ShipAudioComponent::ReportInterdictionEndA() { SetInterdictionBytes(0, 0, 1, 0); }

void ShipAudioComponent::ReportInterdictionResult(int32_t result) {
  SetInterdictionBytes(0, 0, 0, 0);
  // Byte 4 keeps the low eight bits, while byte 5 tests the whole number. A result of 256 gives 0
  // in both, and only a result of 0 sets byte 5.
  interdiction_.bytes[4] = static_cast<uint8_t>(result & 0xFF);
  interdiction_.bytes[5] = result == 0 ? 1 : 0;
}

void ShipAudioComponent::ReportObjectEvent(const GameObjectHandle& object) {
  if (listener_ == nullptr) return;
  // The IsSet test keeps an unset object from matching when there is no current target.
  if (conditions_ != nullptr && object.IsSet() && conditions_->GetCurrentTarget() == object) {
    // The player's target: the player's own ship calls it out.
    const GameObjectHandle ship = conditions_->GetPlayerShip();
    if (ship.IsLive()) {
      if (auto* audio = static_cast<IShipAudio*>(ship.LookupInterface(InterfaceIdFor<IShipAudio>()))) {
        audio->ReportCallout8();
      }
    }
    // Events about the target end here, even when the player's ship is gone, so they are never
    // called out as event 7 too.
    return;
  }
  if (IsLocalPlayer()) Forward(7);
}

void ShipAudioComponent::SetRefineryAudioEnabled(bool enabled) {
  if (isPlayerShip_) refinery_.bytes[0] = enabled ? 1 : 0;
}

void ShipAudioComponent::ReportRefineryEvent(uint32_t byte) {
  if (!isPlayerShip_) return;
  // The byte is used directly as an index: 0 is the enabled flag, and 1 to 3 are the ones
  // FrameUpdate clears after publishing. Repeated reports before that merge into one.
  refinery_.bytes[byte] = 1;
  refinery_.dirty = true;
}

// A new attacker is called out at once. One already in the list is called out again only when the
// timer has reached kAttackerCalloutTime, and each callout restarts the timer for all attackers.
void ShipAudioComponent::ReportHitBy(const GameObjectHandle& attacker) {
  const auto known = std::find_if(attackers_.begin(), attackers_.end(), [&attacker](const GameObjectHandle& h) {
    // Both handles must be set, so an unset attacker never counts as known.
    return h.IsSet() && attacker.IsSet() && h.GetId() == attacker.GetId();
  });
  if (known == attackers_.end()) {
    // Without a listener the attacker is not stored, so its first hit after one is attached still
    // counts as new.
    if (listener_ == nullptr) return;
    Forward(14);
    attackerCalloutTimer_ = 0.0f;
    attackers_.push_back(attacker);
    return;
  }
  if (listener_ != nullptr && attackerCalloutTimer_ >= kAttackerCalloutTime) {
    Forward(14);
    attackerCalloutTimer_ = 0.0f;
  }
}

void ShipAudioComponent::ReportPairedCalloutBegin() {
  // The flag makes begin and end alternate: a second begin, or an end without a begin, forwards
  // nothing.
  if (pairedCallout_) return;
  Forward(21);
  pairedCallout_ = true;
}

void ShipAudioComponent::ReportPairedCalloutEnd() {
  if (!pairedCallout_) return;
  Forward(22);
  pairedCallout_ = false;
}

// --- The audio frame -------------------------------------------------------------------

bool ShipAudioComponent::FrameUpdate(float dt) {
  // A missing manager counts as audible. While silent the remembered states are not updated
  // either, so a change that still holds is raised on the first audible frame.
  if (emitters_ == nullptr || !emitters_->IsSilent()) {
    const float stepTime = physics_ != nullptr ? physics_->GetStepLength().x() : 0.0f;
    const bool docked = docking_ != nullptr && docking_->IsLanded();

    // Channel 9: flight assist off (mode 2); the high-pass restarts from
    // the current rotation.
    if (control_ != nullptr) {
      const bool mode2 = control_->flightAssistMode == 2;
      if (mode2 != assistMode2_) {
        channels_[9].Raise(mode2);
        assistMode2_ = mode2;
        // rotation_ still holds the previous frame's values, as UpdateRotation runs further down.
        // On leaving mode 2 those are the unfiltered rates, so the filtered output restarts near 0
        // instead of jumping.
        for (int i = 0; i < 3; ++i) rotationAverage_[i] = rotation_.r[i].x();
      }
    }
    // Channel 10.
    if (control_ != nullptr && (spaceShip_ == nullptr || !spaceShip_->IsAudioSuppressed())) {
      const bool flag = control_->flagsA[1];
      if (flag != flagB_) {
        channels_[10].Raise(flag);
        flagB_ = flag;
      }
    }
    UpdateMotion(dt, docked, stepTime);
    UpdateRotation(docked, stepTime);
    // Channel 2: a lateral or yaw demand.
    if (control_ != nullptr) {
      // Compared with exactly 0, so the smallest input counts as a demand.
      const bool demand = control_->controls[3].x() != 0.0f || control_->controls[2].x() != 0.0f;
      if (demand != demand_) {
        channels_[2].Raise(demand);
        demand_ = demand;
      }
    }
    UpdateDocking(dt, docked);
    // Channel 6 (player's ship).
    if (isPlayerShip_) {
      const bool flag = speedProperty_ != nullptr && speedProperty_->GetFlag();
      if (flag != speedFlag_) {
        channels_[6].Raise(flag);
        speedFlag_ = flag;
      }
    }
    // Channel 7 (other ships): how far this ship's speed is from the
    // player's ship's.
    if (!isPlayerShip_ && conditions_ != nullptr) {
      const GameObjectHandle player = conditions_->GetPlayerShip();
      const IShipPhysics* playerPhysics = player.IsLive() ? player.GetInterfacePlain<IShipPhysics>() : nullptr;
      if (playerPhysics != nullptr) {
        oVector4 theirs = oVector4::Zero();
        oVector4 ours = oVector4::Zero();
        playerPhysics->GetLinearVelocity(&theirs);
        if (shipPhysics_ != nullptr) shipPhysics_->GetLinearVelocity(&ours);
        // Speeds are compared, not velocities: 300 against 250 gives 50, and two ships flying
        // apart at equal speed give 0.
        channels_[7].Raise(oVector4(std::fabs(Length3f(theirs) - Length3f(ours)), 0.0f, 0.0f, 0.0f));
      }
    }
    // Channel 8.
    if (drive_ != nullptr) {
      const int32_t state = drive_->GetDriveState();
      if (state != driveState_) {
        channels_[8].Raise(state);
        driveState_ = state;
      }
    }
    // Channel 12 (player's ship): shield and hull strength.
    if (isPlayerShip_ && defence_ != nullptr) UpdateDamage();
    // Channel 13 (player's ship).
    if (isPlayerShip_ && control_ != nullptr) {
      const bool flag = control_->flagsA[0];
      if (flag != flagA_) {
        channels_[13].Raise(flag);
        flagA_ = flag;
      }
    }
    // Channel 14 (player's ship): the radar's counts.
    if (isPlayerShip_) UpdateRadar();
    // Channel 15 (player's ship): the distance to the nearest other ship.
    if (isPlayerShip_ && conditions_ != nullptr) channels_[15].Raise(conditions_->NearestShipDistance());
    // Channel 16 (player's ship): the drive's status object.
    if (isPlayerShip_) UpdateStatus();
    // Channel 19: refinery events wait until enabled; the one-frame flags
    // are cleared once published.
    if (refinery_.bytes[0] != 0 && refinery_.dirty) {
      channels_[19].Raise(static_cast<const ShipRefineryBlock*>(&refinery_));
      refinery_.bytes[1] = refinery_.bytes[2] = refinery_.bytes[3] = 0;
      refinery_.dirty = false;
    }
    // Channel 11 (player's ship): the distributor and the cockpit feedback.
    if (isPlayerShip_) UpdatePower();
  }
  // Attackers that have gone are forgotten; the callout timer runs only
  // while the shield is online.
  attackers_.erase(
      std::remove_if(attackers_.begin(), attackers_.end(), [](const GameObjectHandle& h) { return !h.IsLive(); }),
      attackers_.end());
  if (shieldOnline_ != nullptr && shieldOnline_->Evaluate()) {
    // The cap is the very value ReportHitBy compares with, so the timer can reach it and then wait
    // there for the next hit.
    attackerCalloutTimer_ = std::min(attackerCalloutTimer_ + dt, kAttackerCalloutTime);
  } else {
    // Losing the shield starts the wait over: a known attacker is called out again only after the
    // shield has been online for the full time.
    attackerCalloutTimer_ = 0.0f;
  }
  return false;
}

// Fills the motion block in order: velocity share, speed, control input, then rates of change,
// which need the first two finished. Previous values are stored last, after the raise.
void ShipAudioComponent::UpdateMotion(float dt, bool docked, float stepTime) {
  const ShipAudioDesc desc = Desc();
  ShipMotionBlock& b = motion_;
  for (int i = 0; i < 7; ++i) b.m[i] = oVector4::Zero();
  // The vectors before this one are rebuilt every frame, while thrust_ is carried over from a
  // member this method does not change.
  b.m[7] = thrust_;
  b.exitBoostApplied = false;
  float s = 0.0f;
  if (!docked) {
    oVector4 v = shipPhysics_ != nullptr ? shipPhysics_->GetSpeedVector() : oVector4::Zero();
    s = drive_ != nullptr ? drive_->GetSpeed() : 0.0f;
    // Inside a station the drive's station velocity and speed replace the ship's own, unless the
    // control state is 1.
    if (control_ != nullptr && control_->state != 1 && conditions_ != nullptr && conditions_->IsPlayerInStation() &&
        drive_ != nullptr) {
      v = Lane0(drive_->GetStationVelocity());
      s = drive_->GetStationSpeed();
    }
    const float m = drive_ != nullptr ? drive_->GetMaxSpeed() : 0.0f;
    // Only x is scaled: 150 at a maximum of 300 becomes 0.5. With no positive maximum the vector
    // stays zero.
    if (m > 0.0f) b.m[0] = oVector4(v.x() / m, v.y(), v.z(), v.w());
  }
  if (isPlayerShip_) {
    if (shipPhysics_ != nullptr && !docked) {
      oMatrix44 orientation = oMatrix44::Identity();
      shipPhysics_->GetOrientation(&orientation);
      oVector4 velocity = oVector4::Zero();
      shipPhysics_->GetLinearVelocity(&velocity);
      // A velocity of more than 1 against row 2 of the orientation makes the speed negative. The
      // margin keeps the sign from flickering near standstill.
      if (Dot3(velocity, orientation.rows[2]).x() < -1.0f) s = -s;
    }
  } else {
    // Other ships publish the drive's speed fraction instead, and do so when docked as well.
    s = drive_ != nullptr ? drive_->GetSpeedFraction() : 0.0f;
  }
  // A NaN or infinity here would pass into previousM1_ and the smoothed values and spoil later
  // frames too.
  if (!std::isfinite(s)) s = 0.0f;
  b.m[1] = Lane0(s);
  b.m[2] = control_ != nullptr ? control_->controls[1] : oVector4::Zero();

  // Derives the rates from the change since the last frame. They are divided by stepTime, but the
  // smoothing advances by dt. With no step time the raw rates are zero and the smoothed ones hold.
  const auto accelerations = [&](float k) {
    if (stepTime > 0.0f) {
      b.m[3] = Lane0((b.m[0].x() - previousM0_.x()) / stepTime);
      // This is the change in the size of the speed, while the next line keeps its sign. Going
      // from -10 to -12 in 0.1 s gives a = 20 and c = -20.
      const float a = (std::fabs(b.m[1].x()) - std::fabs(previousM1_.x())) / stepTime;
      const float c = (b.m[1].x() - previousM1_.x()) / stepTime;
      smoothedA_ = SquareRootApproach(smoothedA_, a, k, dt);
      smoothedB_ = SquareRootApproach(smoothedB_, c, k, dt);
      b.m[4] = Lane0(a);
    } else {
      b.m[3] = oVector4::Zero();
      b.m[4] = oVector4::Zero();
    }
    b.m[5] = Lane0(smoothedA_);
    b.m[6] = Lane0(smoothedB_);
  };
  const float k = desc.accelerationSmoothing;
  accelerations(k);

  if (isPlayerShip_ && flightTransition_ != nullptr && flightTransition_->IsExitBoostActive() == 1 &&
      exitBoostRemaining_ > 0.0f) {
    // The weight runs from 1 down to 0 as the time is used up. At half time it is 0.5, and m[0].x
    // moves half way to kExitBoostTarget.
    const float w = exitBoostRemaining_ / kExitBoostTime;
    b.exitBoostApplied = true;
    b.m[0] = oVector4(b.m[0].x() + w * (kExitBoostTarget - b.m[0].x()), b.m[0].y(), b.m[0].z(), b.m[0].w());
    const oVector4 m2 = b.m[2];
    // During the boost the speed entry is built from the control input in m[2], not from the
    // measured speed.
    b.m[1] = oVector4(m2.x() + w * (kExitBoostTarget - m2.x()), m2.y(), m2.z(), m2.w());
    // The blend has just changed m[0] and m[1], so the rates taken from them must be worked out
    // again.
    accelerations(k);
    // OnActivated refills this time; once it is at or below 0 the test above keeps the boost off.
    exitBoostRemaining_ -= dt;
  }
  channels_[0].Raise(ShipMotionArgument{&motion_, stepTime});
  // Stored after the boost blend, so the next frame's rates compare with the values that were
  // actually published.
  previousM0_ = b.m[0];
  previousM1_ = b.m[1];
}

// Raised every frame, with zeros when the ship is docked or has no drive.
void ShipAudioComponent::UpdateRotation(bool docked, float stepTime) {
  for (oVector4& r : rotation_.r) r = oVector4::Zero();
  if (!docked && drive_ != nullptr) {
    const oVector4 rates = drive_->GetRotationRates();
    float values[3] = {rates.x(), rates.y(), rates.z()};
    if (isPlayerShip_ && !assistMode2_) {
      for (int i = 0; i < 3; ++i) {
        // A high-pass for the player's ship outside mode 2: the average takes 5% of the new rate
        // per call, and only the difference is heard. A rate stepping from 0 to 1 gives an average
        // of 0.05 and 0.95 x 2.5 = 2.375, limited to 2; held steady, it fades to 0.
        rotationAverage_[i] = 0.05f * values[i] + 0.95f * rotationAverage_[i];
        values[i] = std::clamp((values[i] - rotationAverage_[i]) * 2.5f, -2.0f, 2.0f);
      }
    }
    float magnitude = 0.0f;
    for (int i = 0; i < 3; ++i) {
      // Cleared before the magnitude is taken, since std::clamp would pass a NaN on.
      if (!std::isfinite(values[i])) values[i] = 0.0f;
      rotation_.r[i] = Lane0(values[i]);
      // The magnitude is limited to 1, although the single rates may be larger.
      magnitude = std::max(magnitude, std::fabs(std::clamp(values[i], -1.0f, 1.0f)));
    }
    rotation_.r[3] = Lane0(magnitude);
  }
  channels_[1].Raise(ShipRotationArgument{&rotation_, stepTime});
}

void ShipAudioComponent::UpdateDocking(float dt, bool docked) {
  if (docked != docked_) {
    channels_[3].Raise(docked);
    docked_ = docked;
  }
  const int32_t state = docking_ != nullptr ? docking_->GetDockingState() : 0;
  const float window = Desc().dockingWindow;
  // The timer counts only in state 4. Channel 4 goes on at the first such frame inside the window
  // and off once the timer reaches it; with a window of 0 it never goes on.
  if (state == 4) {
    dockingTimer_ += dt;
    if (dockingTimer_ < window && !dockingPhase_) {
      channels_[4].Raise(true);
      dockingPhase_ = true;
    } else if (!(dockingTimer_ < window) && dockingPhase_) {
      channels_[4].Raise(false);
      dockingPhase_ = false;
    }
  } else if (state == 5) {
    if (dockingPhase_) {
      channels_[4].Raise(false);
      dockingPhase_ = false;
    }
    dockingComplete_ = false;
    dockingTimer_ = 0.0f;
  } else if (state == 9) {
    // State 9 can last many frames, so the flag limits the signal to one until state 5 has been
    // seen again.
    if (!dockingComplete_) {
      channels_[5].Raise(AudioChannelSignal{});
      dockingComplete_ = true;
    }
  }
}

// The caller must have checked defence_. An average shield damage of 0.25 publishes 75, and a
// health of 0.8 publishes 80.
void ShipAudioComponent::UpdateDamage() {
  // The shield's damage fraction and the hull's (1 - health), as strengths.
  damageBlock_.d[0] = Lane0((1.0f - defence_->GetAverageShieldDamage()) * 100.0f);
  damageBlock_.d[1] = Lane0(defence_->GetHealth() * 100.0f);
  channels_[12].Raise(static_cast<const ShipDamageBlock*>(&damageBlock_));
}

void ShipAudioComponent::UpdateRadar() {
  const RadarContactMap* contacts = radar_ != nullptr ? radar_->GetContactMap() : nullptr;
  const RadarContactMap* ships = radar_ != nullptr ? radar_->GetShipContactMap() : nullptr;
  // A missing radar or map counts as 0 contacts, so the channel is still raised.
  radarBlock_.c[0] = Lane0(static_cast<float>(contacts != nullptr ? contacts->Count() : 0u));
  radarBlock_.c[1] = Lane0(static_cast<float>(ships != nullptr ? ships->Count() : 0u));
  channels_[14].Raise(static_cast<const ShipRadarBlock*>(&radarBlock_));
}

void ShipAudioComponent::UpdatePower() {
  // Cleared first, so a missing module or feedback service publishes zeros instead of the last
  // frame's values.
  for (oVector4& p : powerBlock_.p) p = oVector4::Zero();
  const GameObjectHandle module = powerPlant_ != nullptr ? powerPlant_->GetDistributorModule() : GameObjectHandle();
  if (module.IsLive()) {
    if (const auto* distributor = module.GetInterfacePlain<IPowerDistributor>()) {
      for (int32_t i = 0; i < 3; ++i) {
        // The order is reversed: p[1] takes channel 2, p[2] channel 1 and p[3] channel 0, each
        // through MapChannel. powerPlant_ needs no test here because a live module can only have
        // come from it.
        powerBlock_.p[1 + i] = Lane0(distributor->ChargeFraction(powerPlant_->MapChannel(2 - i)));
      }
    }
    const auto* malfunctions = module.GetInterfacePlain<IMalfunctions>();
    if (conditionData_ != nullptr) {
      // Updated only while a distributor module is live; a module without the malfunction
      // interface counts as working.
      conditionData_->SetPowerDistributorMalfunctioning(malfunctions != nullptr && malfunctions->IsMalfunctioning());
    }
  }
  if (feedback_ != nullptr) powerBlock_.p[0] = Lane0(feedback_->GetCockpitShakeLevel() * 100.0f);
  channels_[11].Raise(static_cast<const ShipPowerBlock*>(&powerBlock_));
}

void ShipAudioComponent::UpdateStatus() {
  statusBlock_.code = 0;
  statusBlock_.value = oVector4::Zero();
  const GameObjectHandle status = drive_ != nullptr ? drive_->GetStatusObject() : GameObjectHandle();
  // Without a live status object nothing is raised, so listeners on channel 16 hear of a status
  // only while there is one.
  if (!status.IsLive()) return;
  if (const auto* code = status.GetInterfacePlain<IStatusCode>()) statusBlock_.code = code->GetCode();
  if (const auto* text = status.GetInterfacePlain<IStatusText>()) {
    statusBlock_.value = Lane0(text->GetValue());
    const char* t = text->GetText();
    // A null text is stored as an empty string.
    statusBlock_.text = t != nullptr ? t : "";
  }
  channels_[16].Raise(static_cast<const ShipStatusBlock*>(&statusBlock_));
}

bool ShipAudioComponent::InterdictionUpdate(float dt) {
  if (!isPlayerShip_) return false;
  const bool flag = supercruise_ != nullptr && supercruise_->IsInterdicted();
  // Covers an interdiction that stops with no end report: byte 0 is dropped and dirty makes the
  // block go out one last time.
  if (!flag && interdiction_.bytes[0] != 0) {
    interdiction_.bytes[0] = 0;
    interdiction_.dirty = true;
  }
  // Published every frame while byte 0 is set, and otherwise once for each change.
  if (interdiction_.bytes[0] != 0 || interdiction_.dirty) {
    const float balance = supercruise_ != nullptr ? supercruise_->GetInterdictionBalance() : 0.0f;
    interdiction_.balance = Lane0(std::isfinite(balance) ? balance : 0.0f);
    channels_[18].Raise(ShipInterdictionArgument{&interdiction_, dt});
    // Bytes 2 to 5 are one-frame signals and are cleared once raised. Bytes 0 and 1 describe the
    // running state and stay.
    for (int i = 2; i < 6; ++i) interdiction_.bytes[i] = 0;
    interdiction_.dirty = false;
  }
  return false;
}

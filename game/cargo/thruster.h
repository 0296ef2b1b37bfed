// ThrusterModule: the component of a ship's thruster module that turns the
// drive's demands into a thrust value from 0 to 1 for this thruster. It
// writes the value into the ship's generic parameter "Thrust", keeps the
// module's "Thruster" state variable at "Active" or "Off", links the
// drive's three speed values to the module's own parameter names, and
// pushes a decaying rumble level into the local player's "RumbleControl".
// A thruster whose raw thrust changes sign twice within 0.3 seconds is
// silent; an override, when set, replaces the value. With the ship's
// thruster sound (IAudioThrusterControl) the module is ready once that is,
// registering itself under its item's name, and places its emitter where
// its location is when it goes live.
//
// It waits for the ship's rig and its own, its module and, when it follows
// the drive's object (IDriveLink), for that object to be live. Then it
// hangs itself on the ship rig's node its module names (a name beginning
// with "!" belongs to the ship's item: the item's name comes first) and,
// going live, hands the link the drive's object. Its own visual (the
// module's object, at its mount) shows thrust, retro thrust, trails and
// control surfaces as every ship's thrusters do.
//
// Game thread. The rumble decay rate is word 181 of the ship item's ship
// record, read only when the record holds it.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_thruster_visuals.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/maths/vector.h"

class GenericParamTable;

class ThrusterModule final : public ComponentBase, public IThruster, public ShipThrusterVisuals {
 public:
  static constexpr const char* kClassName = "ThrusterModule";
  static constexpr uint32_t kClassKey = 0x00B8926Cu;
  static constexpr float kSignWindow = 0.3f;
  static constexpr uint32_t kRumbleDecayWord = 181;

  ThrusterModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~ThrusterModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { authority_ = true; }
  void OnAuthorityLost() override { authority_ = false; }

  void SetSlotFlag(bool flag) override { slotFlag_ = flag; }

  // The two frame updates (both stay subscribed).
  bool UpdateThrust(float dt);
  bool UpdateRumble(float dt);

  // Replaces the thrust, the visual's too.
  void SetOverride(bool set, float value) {
    overrideActive_ = set;
    overrideValue_ = value;
  }
  void RaiseRumble(float level) { rumble_ = level > rumble_ ? level : rumble_; }
  void SetMount(const oVector4& direction, const oVector4& position) {
    direction_ = direction;
    position_ = position;
  }
  float Output() const { return previousOutput_; }
  bool Thrusting() const { return thrusting_; }
  float Clock() const { return clock_; }
  float Rumble() const { return rumble_; }
  const oStringA& ThrusterState() const { return state_; }
  // The ship rig's node the module hangs on (-1 before it is bound).
  int32_t RigNode() const { return rigNode_; }
  // The rig node name as looked up.
  const oStringA& RigNodeName() const { return rigNodeName_; }

  SubscriberSlot thrustSlot_;
  SubscriberSlot rumbleSlot_;

 private:
  void SetThrusterState(const char* text);
  // The ship's parameter table (through the module's parent).
  GenericParamTable* ShipParams() const;

  oVector4 direction_ = oVector4(0.0f, 1.0f, 0.0f);
  oVector4 position_ = oVector4(0.0f, 0.0f, 0.0f);
  bool slotFlag_ = false;
  std::deque<float> signChanges_;
  float clock_ = 0.0f;
  float previousRaw_ = 0.0f;
  bool thrusting_ = false;
  int32_t lastDriveState_ = 0;
  float* thrust_ = nullptr;
  float previousOutput_ = 0.0f;
  InputControlRef rumbleControl_;
  float rumble_ = 0.0f;
  bool authority_ = false;
  oStringA state_;
  bool subscribed_ = false;
  bool visualBound_ = false;
  int32_t rigNode_ = -1;
  oStringA rigNodeName_;
};

// ShipControl: the ship component that carries the ship's control block
// (IShipControl): the pilot's demands, buttons and requests, the pilot and
// owner, the ship's name and the AI-piloted flag, replicated to the other
// machines. The player's control activity and the AI pilots write the
// block; the flight controller, the ship physics and many others read it.
// No update passes and no readiness waits.
//
// Seven debug rows, one per control channel ("Thrust R", "Thrust U",
// "Thrust F", "Yaw", "Pitch", "Roll", "Fire"), live as long as the
// component; on activation they take their names and size 4, and the
// "Fire" row joins the ship's debug-message root 0 under "ControlInputs"
// when the ship has the service. Deactivation takes them out again.
//
// Settings record: byte 8 non-zero starts the ship with the second identity
// flag set, byte 9 with the start flag (a shorter block: both false,
// reported once). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/devtools/debug_message_node.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/ship_control.h"

// The marker a ship-control capable object answers (no operations).
class IShipControllable {
 public:
  static constexpr const char* kInterfaceName = "IShipControllable";

 protected:
  ~IShipControllable() = default;
};

class ShipControl final : public ComponentBase, public IShipControl, public IShipControllable {
 public:
  static constexpr const char* kClassName = "ShipControl";
  static constexpr uint32_t kClassKey = 0x6BEBD8DAu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kSettingsBytes = 10;
  static constexpr uint32_t kDebugChannelCount = 7;
  static constexpr const char* kDebugChannels[kDebugChannelCount] = {"Thrust R", "Thrust U", "Thrust F", "Yaw",
                                                                     "Pitch",    "Roll",     "Fire"};
  static constexpr const char* kDebugGroup = "ControlInputs";

  ShipControl(GameObject* owner, const void* data);
  ~ShipControl() override;

  // True when the local player service names a character and the pilot
  // handle is that character's.
  bool IsFlownByLocalPlayer() const override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  // Reads the settings, then names an unnamed ship for "Pilot".
  void OnAttached() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  // Names the debug rows and hangs the "Fire" row on the debug root.
  void OnActivated() override;
  void OnDeactivated() override;

  DebugLabelValueRow* DebugNode(uint32_t channel) const {
    return channel < kDebugChannelCount ? debugNodes_[channel].Get() : nullptr;
  }

  bool IdentityAnnounced() const { return identityAnnounced_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  void ReadSettings();
  void NameShip();
  void AnnounceShipToPilot();
  void BuildDebugNodes();

  bool identityAnnounced_ = false;
  DebugRef<DebugLabelValueRow> debugNodes_[kDebugChannelCount];
};

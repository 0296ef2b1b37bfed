// InputManager: the game-object component (class key 0x7A6B4C10, on the
// root) that turns the state of the input devices into named controls
// once per frame. It owns the control table, the control groups read from
// the controls overlay "Win32/Controls/Controls" with the requests that run
// them, the binding arbiter, and runs the input node hub.
//
// Update(dt), in order: rumble and vibrate outputs (off unless enabled),
// the control table's frame start, the control groups (a group the request
// rule runs gets an instance, is advanced and starts its ready nodes once
// none is still readying; a group that no longer runs is stopped and parked
// until its nodes are gone), the device manager's frame, then the input
// node hub (lists in ascending order number).
//
// Life: added (IInputManager and IBindingArbiter registered), initialised
// (hook 11: an overlay node of two slots, the input activity provider in
// slot 1, the controls overlay loading in slot 0, the listener that enters
// every loaded "ControlGroup" item that validates; a refused item logs
// "ControlGroup '<name>': <reason>"), activated (the rumble and vibrate
// controls bound), deactivated (running groups parked, the shutting-down
// pass subscribed to the frame-update hub, non-zero rumble and vibrate set
// to 0), then readiness phases 3 and 4 wait for the parked groups, empty
// the group table and release the overlay.
//
// Update thread ("RunLoop"); GetControl from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "engine/activities/activity_owner.h"
#include "engine/input/binding_arbiter.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"

class ResourceOverlay;
class ResourceOverlayNode;
class ResourceVisitor;

class InputManager final : public ComponentBase, public IInputManager {
 public:
  static constexpr const char* kClassName = "InputManager";
  static constexpr uint32_t kClassKey = 0x7A6B4C10u;
  static constexpr const char* kControlsOverlay = "Win32/Controls/Controls";
  static constexpr const char* kRumbleControl = "RumbleControl";
  static constexpr const char* kVibrateControl = "VibrateControl";

  InputManager(GameObject* owner, const void* data);
  ~InputManager() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // IInputManager.
  void Update(float dt) override;
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override;
  ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) override;
  InputControlRef GetControl(const char* name) override;
  GroupIterator GroupsBegin() const override { return groups_.begin(); }
  GroupIterator GroupsEnd() const override { return groups_.end(); }
  bool GetCursorPositionNormalised(float* x, float* y, bool onlyWhenActive) override;
  bool GetCursorPosition(int32_t* x, int32_t* y, bool onlyWhenActive) override;

  // The frame-update pass of the stopped component: parked instances that
  // are ready to be destroyed go, the others are advanced.
  bool ShuttingDownPass(float dt);

  // Enters one loaded "ControlGroup" item after validating it (the
  // listener's work); false with the reason logged when refused.
  bool EnterGroup(const char* name, uintptr_t dataAddress, const void* loadInfo);

  // Inspection.
  const ControlGroupTable& Groups() const { return groups_; }
  size_t ShuttingDownCount() const { return shuttingDown_.size(); }
  BindingArbiter& Arbiter() { return arbiter_; }
  InputControlTable& Controls() { return controls_; }
  ResourceOverlay* ControlsOverlay() const { return overlay_; }
  void SetRumbleEnabled(bool enabled) { rumbleEnabled_ = enabled; }
  void SetVibrateEnabled(bool enabled) { vibrateEnabled_ = enabled; }

  SubscriberSlot shutdownSlot_;

 private:
  void StopGroups();
  void ReleaseOverlay();

  ComponentActivityOwner activityOwner_{this};
  InputControlTable controls_;
  BindingArbiter arbiter_;
  ControlGroupTable groups_;
  std::unordered_set<std::shared_ptr<ControlGroupInstance>> shuttingDown_;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
  ResourceVisitor* listener_ = nullptr;
  InputControlRef rumble_;
  InputControlRef vibrate_;
  bool rumbleEnabled_ = false;
  bool vibrateEnabled_ = false;
  bool shutdownSubscribed_ = false;
  bool released_ = false;
};

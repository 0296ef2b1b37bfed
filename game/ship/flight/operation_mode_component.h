// OperationModeComponent: the ship's operation mode (IOperationMode), with
// per mode the value the ship's record gives it (0: the ship has no such
// mode). The mode chosen on the authority is replicated; a machine in
// "Stealth" or "Dying" keeps it against received modes until it selects
// another itself. A received mode outside 0-5 is ignored (reported once);
// the requested mode 65535 (a settings name that is none of the six) reads
// as a mode the ship does not have.
//
// The ship's named interface "Operation" (a text variable of the owner's
// state machine host, for the ship's item) is bound when the component
// attaches, starting at the requested mode's value, and is handed the
// value of every mode the ship enters after; a value is handed as its
// decimal text. A requested mode that names none of the six starts it
// with no text.
//
// Settings record: the initial mode's name, a NUL-terminated text from
// offset 8 (case-sensitive). Game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/operation_mode.h"

class OperationModeComponent final : public ComponentBase, public IOperationMode {
 public:
  static constexpr const char* kClassName = "OperationModeComponent";
  static constexpr uint32_t kClassKey = 0xE40651ADu;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kNameOffset = 8;
  static constexpr const char* kOperationInterface = "Operation";

  // The mode index of one of the six names; kNoMode for another text.
  static int32_t ModeOfName(const char* name);

  OperationModeComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;

  void SetRequestedMode(int32_t index) override { requested_ = index; }
  void SelectMode(int32_t index) override;
  bool IsModeAvailable(int32_t index) const override { return ModeValue(index) != 0; }
  int32_t GetMode() const override { return current_; }

  // The mode value of index; 0 for an index that names no mode.
  uint32_t ModeValue(int32_t index) const;
  int32_t RequestedMode() const { return requested_; }
  uint32_t ReplicatedMode() const { return replicated_; }
  // Written directly by tests standing in for a peer.
  void SetReplicatedModeForTest(uint32_t mode) { replicated_ = mode; }

  static std::atomic<bool> gBadModeReported;

 private:
  uint32_t values_[kModeCount] = {0, 0, 0, 0, 0, 0};
  uint32_t replicated_ = 0;
  int32_t current_ = 0;
  int32_t requested_ = kNoMode;
  BoundInterface operation_;
  // Hands the mode's value to the "Operation" interface when it is bound.
  void InvokeOperation(int32_t index) const;
};

// RenderValueBroadcaster: the component that holds the IRenderValue of its
// game object. A new value goes to every infrastructure callback, then to
// every callback, in the order they were added. Removal moves the last
// entry into the freed place. The object is not ready to go while any
// callback is still registered (its third readiness phase).
//
// Threads: the game thread. Bad input: a callback that is added or removed
// by a callback during SetValue changes nothing of that call's round: the
// round runs over the lists as they were when it began, leaving out
// callbacks removed meanwhile, so no callback is skipped, called twice or
// called after its removal. Removing a callback that is not registered
// changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/render_value.h"

class RenderValueBroadcaster final : public ComponentBase, public IRenderValue {
 public:
  static constexpr const char* kClassName = "RenderValueBroadcaster";

  // The construction data, when given, holds the initial value (int32).
  RenderValueBroadcaster(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The initial value from the data block.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Waits until both callback lists are empty.
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  void SetValue(int32_t value) override;
  void AddInfrastructureCallback(IRenderValueCallback* callback) override;
  void RemoveInfrastructureCallback(IRenderValueCallback* callback) override;
  void AddCallback(IRenderValueCallback* callback) override;
  void RemoveCallback(IRenderValueCallback* callback) override;
  int32_t GetValue() const override { return value_; }

  size_t CallbackCount() const { return callbacks_.size(); }
  size_t InfrastructureCallbackCount() const { return infrastructureCallbacks_.size(); }

 private:
  std::vector<IRenderValueCallback*> infrastructureCallbacks_;
  std::vector<IRenderValueCallback*> callbacks_;
  int32_t value_ = 0;
};

// PhysicsDebugRender: the small component that binds the input control
// "PhysicsDebugRender" so that a key binding can address it, and stays in
// its per-type list of the frame-end hub while its object is active. It
// draws nothing. Made by its factory (class key 0x5152F1CE, a pool of one)
// on the game thread; its hooks run on the game thread.
//
// Without an input manager (no IInputManager reachable from the object) it
// reports that once and holds no control.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class PhysicsDebugRender final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "PhysicsDebugRender";
  static constexpr const char* kControlName = "PhysicsDebugRender";
  static constexpr uint32_t kClassKey = 0x5152F1CEu;
  static constexpr uint32_t kPoolElements = 1;

  PhysicsDebugRender(GameObject* owner, const void* data);
  ~PhysicsDebugRender() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The list's function: nothing to draw.
  bool Update(float dt);

  const InputControlRef& Control() const { return control_; }
  bool IsListed() const { return subscribed_; }

  SubscriberSlot slot_;

 private:
  InputControlRef control_;
  bool subscribed_ = false;
};

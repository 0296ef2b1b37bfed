// CameraEventTrigger: binds its object's camera state machine "GameCamera"
// (through the object's state machine host, once the host is there) and
// sends it event texts; camera activities and the game flow switch camera
// states through it. An unbound machine takes no events and is in no
// state. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/camera_control.h"

class CameraEventTrigger final : public ComponentBase, public ICameraEventTrigger {
 public:
  static constexpr const char* kClassName = "CameraEventTrigger";
  static constexpr uint32_t kClassKey = 0xDDDE3208u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kMachineName = "GameCamera";

  CameraEventTrigger(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override { Bind(); }

  bool SendEvent(const oStringA& event) override;
  bool IsInState(const char* pattern) const override;

  bool IsBound() const { return machine_.IsBound(); }

 private:
  bool Bind();
  BoundInterface machine_;
};

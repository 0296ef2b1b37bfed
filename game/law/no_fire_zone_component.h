// NoFireZoneComponent (class key 0x4B254737): gives its object a sphere in
// which firing weapons and dumping cargo are offences (INoFireZone). The
// component data holds the radius in metres, a 32-bit float at byte 8 (0
// for a shorter block or a radius that is not finite). No update, nothing
// replicated. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/law_services.h"

class NoFireZoneComponent final : public ComponentBase, public INoFireZone {
 public:
  static constexpr const char* kClassName = "NoFireZoneComponent";
  static constexpr uint32_t kClassKey = 0x4B254737u;

  NoFireZoneComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;

  oVector4 GetRadius() const override { return oVector4(radius_, 0.0f, 0.0f, 0.0f); }

 private:
  float radius_ = 0.0f;
};

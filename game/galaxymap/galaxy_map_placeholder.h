// GalaxyMapPlaceholder: a bare component of the map's object. Its hooks are
// empty, its checks pass at once, it registers no interface and joins no
// pass; it only exists under its class type id and factory key. Game
// thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"

class GalaxyMapPlaceholder final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "GalaxyMapPlaceholder";
  static constexpr uint32_t kClassKey = 0xB9243AE5u;

  GalaxyMapPlaceholder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

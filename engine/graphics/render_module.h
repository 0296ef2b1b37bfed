// IRenderModule: the render module as the celestial bodies see it: the
// resource types of the renderer by number (1 the environment-map texture
// type) and the scope its resources are found in. The game registers the
// implementation at start-up; lower code holds the interface only.
//
// Game thread.
#pragma once

#include <cstdint>

class ResourceObject;
class ResourceTypeInfo;

class IRenderModule {
 public:
  static constexpr const char* kInterfaceName = "IRenderModule";
  virtual const ResourceTypeInfo* GetResourceType(uint32_t number) const = 0;
  virtual ResourceObject* GetResourceScope() const = 0;

 protected:
  ~IRenderModule() = default;
};

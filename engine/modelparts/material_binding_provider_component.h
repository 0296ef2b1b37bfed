// MaterialBindingProviderComponent: the game-object component that owns a
// MaterialBindingProvider for the components of its object and of the
// objects below it (found as the interface "MaterialBindingProvider").
// Its definition record names a package of "MaterialParameter" resources
// ({slot to the package name}); the package loads when the component is
// attached and is released in the first shutdown phase.
//
// Threads: the game thread (hooks, readiness).
// Bad input: a definition block shorter than its record, or a null name,
// loads no package (FindMaterialParameter then answers null).
#pragma once

#include <cstdint>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/component_base.h"
#include "src/core/memory/ptr32.h"

struct MaterialBindingProviderDefinition {
  Ptr32<const char> packageName;
};
static_assert(sizeof(MaterialBindingProviderDefinition) == 4);

class MaterialBindingProviderComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "MaterialBindingProviderComponent";
  static constexpr uint32_t kClassKey = 0x439C5D14u;

  MaterialBindingProviderComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  MaterialBindingProvider& Provider() { return provider_; }

 private:
  MaterialBindingProvider provider_;
};

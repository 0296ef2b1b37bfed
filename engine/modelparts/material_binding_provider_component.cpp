/*
 * Ties a provider to the life of its component, from registration as an interface through the
 * package load to the release at shutdown.
 */
#include "engine/modelparts/material_binding_provider_component.h"

#include "engine/objects/component_type.h"

void MaterialBindingProviderComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<MaterialBindingProvider>(registry, &provider_, clearing);
}

void MaterialBindingProviderComponent::OnAttached() {
  if (Data() == nullptr || DataBytes() < sizeof(MaterialBindingProviderDefinition)) return;
  const auto* definition = static_cast<const MaterialBindingProviderDefinition*>(Data());
  const char* name = definition->packageName.Get();
  if (name != nullptr) provider_.LoadPackage(name);
}

bool MaterialBindingProviderComponent::ReadinessPhase3(ReadinessReporter&) {
  // The provider's destructor calls this again and then finds no package to release.
  provider_.ReleasePackage();
  return true;
}

// FactionRegistryComponent (class key 0x76808564): the world object's
// faction registry. It registers IFactionRegistry, and for the galaxy
// band FactionLookup and IFactionService, on its owner; other components
// find them in their ancestors.
//
// Component data: byte 8, a slot to the package path (a terminated text,
// may be null). Attached, it requests "Win32/" + path; readiness phase 1
// waits for the package ("Waiting for faction package <path>"), then walks
// it (FactionRegistry::OnResource), applies the relationships and is
// ready. Without a package it is ready at once with no resource factions,
// logging that once. Phase 3 releases the package. Live, it ages the
// server factions once a frame.
//
// Game thread; the update runs in the frame-update hub.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/factions/faction_package.h"
#include "game/factions/faction_registry.h"
#include "src/core/app/subscriber_hub.h"

class FactionRegistryComponent final : public ComponentBase, public FactionRegistry {
 public:
  static constexpr const char* kClassName = "FactionRegistryComponent";
  static constexpr uint32_t kClassKey = 0x76808564u;

  FactionRegistryComponent(GameObject* owner, const void* data);
  ~FactionRegistryComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  const FactionPackage& Package() const { return package_; }

 private:
  bool Update(float seconds);

  FactionPackage package_;
  SubscriberSlot slot_;
  static const UpdatePass<FactionRegistryComponent, &FactionRegistryComponent::slot_, float,
                          &FactionRegistryComponent::Update>
      kPass;
};

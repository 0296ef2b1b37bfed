// RootServiceFinder: what game objects find past their ancestors. First a
// registry's services (the application's), then the game root's own: the
// root that the registry's IRootObjectProvider names, then those of the
// root's children in their order (the galaxy's services live beside the
// game flow, under the root). An object without a parent (one made outside
// the tree, or one another machine made) so reaches the root's services as
// the root's children do, and the galaxy's as the galaxy's children do.
//
// Threads: whatever may search the registry. The root and its children are
// asked for their own interfaces only (not their ancestors'), so a search
// never comes back here. Without a registry nothing is found.
#pragma once

#include "src/core/serialisation/service_registry.h"

class RootServiceFinder final : public ServiceFinder {
 public:
  explicit RootServiceFinder(const ServiceFinder* registry = nullptr) : registry_(registry) {}
  void SetRegistry(const ServiceFinder* registry) { registry_ = registry; }
  void* FindNewest(InterfaceId id) const override;

 private:
  const ServiceFinder* registry_;
};

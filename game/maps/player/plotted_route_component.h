// PlottedRouteComponent: the player character's store of the plotted route
// (IPlottedRoute). It outlives the galaxy map, which finds it again through
// the character when it reopens. It is ready at once and neither updates
// nor draws. Game thread.
#pragma once

#include <cstdint>
#include <list>

#include "engine/objects/component_base.h"
#include "game/interfaces/plotted_route.h"

class PlottedRouteComponent final : public ComponentBase, public IPlottedRoute {
 public:
  static constexpr const char* kClassName = "PlottedRouteComponent";
  static constexpr uint32_t kClassKey = 0x7B3856C9u;
  static constexpr uint32_t kPoolBlock = 20;

  PlottedRouteComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlottedRoute>(registry, this, clearing);
  }

  void Clear() override { route_.clear(); }
  void DropUntil(SystemAddress system) override;
  void Assign(const std::list<SystemAddress>& route) override;
  const std::list<SystemAddress>& GetRoute() const override { return route_; }
  SystemAddress GetDestination() const override { return route_.empty() ? SystemAddress() : route_.back(); }
  SystemAddress GetNextAfter(SystemAddress system) const override;
  bool Contains(SystemAddress system) const override;

 private:
  std::list<SystemAddress> route_;
};

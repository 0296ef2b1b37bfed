// OwnerLinkComponent (key 0x7B4E2C7E): IOwnerLink for objects that belong
// to a ship or another owner. The owner is the one the ship above the
// object reports (ISpaceShip::GetShipOwner), else the one an owner source above
// it reports, else none. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/owner_link.h"

class OwnerLinkComponent final : public ComponentBase, public IOwnerLink {
 public:
  static constexpr const char* kClassName = "OwnerLinkComponent";
  static constexpr uint32_t kClassKey = 0x7B4E2C7Eu;

  OwnerLinkComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void GetOwner(GameObjectHandle* out) const override;
};

#include "game/radar/schematic_owner_component.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/scene_services.h"

void SchematicOwnerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISchematicOwnerService>(registry, this, clearing);
}

ItemHandle SchematicOwnerComponent::GetLocationItem() const {
  // The location's own rig, not one of its parents'.
  const GameObject* self = GetOwner();
  const auto* rig = self != nullptr
                        ? static_cast<const IKinematicRig*>(self->LookupInterface(InterfaceIdFor<IKinematicRig>()))
                        : nullptr;
  return rig != nullptr ? rig->GetItem() : ItemHandle();
}

SchematicDisplay* SchematicOwnerComponent::GetSchematicDisplay() {
  const auto* scene = LookupInterface<ISceneServices>();
  return scene != nullptr ? scene->GetSchematicDisplay() : nullptr;
}

SchematicImpactView* SchematicOwnerComponent::GetImpactView() {
  const auto* scene = LookupInterface<ISceneServices>();
  return scene != nullptr ? scene->GetSchematicImpactView() : nullptr;
}

void SchematicOwnerComponent::RegisterSchematic(ILocationSchematic* schematic) {
  if (schematic == nullptr || std::find(schematics_.begin(), schematics_.end(), schematic) != schematics_.end()) {
    return;
  }
  schematics_.push_back(schematic);
}

void SchematicOwnerComponent::UnregisterSchematic(ILocationSchematic* schematic) { std::erase(schematics_, schematic); }

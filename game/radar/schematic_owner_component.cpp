/*
 * Answers a location's schematic displays with what they share: the location's item, the scene's
 * display and impact view, and the register of displays. The scene services are looked up anew on
 * each call and no result is kept, so a display that appears or goes away later needs no notice
 * here. ElementOf is the gate for both the render data and the id reports.
 */
#include "game/radar/schematic_owner_component.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/scene_services.h"
#include "game/radar/schematic_display.h"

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

// The pointers are kept but not owned, so a schematic has to unregister before it is destroyed.
void SchematicOwnerComponent::RegisterSchematic(ILocationSchematic* schematic) {
  if (schematic == nullptr || std::find(schematics_.begin(), schematics_.end(), schematic) != schematics_.end()) {
    return;
  }
  schematics_.push_back(schematic);
}

void SchematicOwnerComponent::UnregisterSchematic(ILocationSchematic* schematic) { std::erase(schematics_, schematic); }

const SchematicElement* SchematicOwnerComponent::ElementOf(uint32_t element) const {
  const auto* scene = LookupInterface<ISceneServices>();
  const SchematicDisplay* display = scene != nullptr ? scene->GetSchematicDisplay() : nullptr;
  return display != nullptr ? display->Element(element) : nullptr;
}

bool SchematicOwnerComponent::GetElementRenderData(uint32_t element, SchematicElementRenderData* out) const {
  const SchematicElement* e = ElementOf(element);
  // On false, `out` is left untouched.
  if (e == nullptr || out == nullptr) return false;
  out->id = element;
  for (int i = 0; i < 4; ++i) {
    out->corners[i] = e->corners[i];
    out->texcoords[i][0] = e->texcoords[i][0];
    out->texcoords[i][1] = e->texcoords[i][1];
  }
  return true;
}

void SchematicOwnerComponent::OnElementIdChanged(uint32_t element, uint32_t id) {
  if (ElementOf(element) == nullptr) return;
  // The table grows to the highest element reported: element 5 on an empty table makes six
  // entries, 0 to 4 still 0. The check above keeps an index the display lacks from growing it.
  if (element >= ids_.size()) ids_.resize(element + 1, 0);
  ids_[element] = id;
}

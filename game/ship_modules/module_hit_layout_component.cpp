/*
 * Connects a ship object to its two hit layouts: it works out a base name, finds the two records
 * and passes registrations and picks on to the layout object it holds. Naming is tried at
 * attachment and again at the start of registrations and of the point and segment picks, until a
 * base name is found. It has to come before a module is registered, because giving a layout its
 * record empties that layout.
 */
#include "game/ship_modules/module_hit_layout_component.h"

#include "engine/objects/game_object.h"
#include "engine/startup_resources/resource_directory.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_resource_tables.h"

ModuleHitLayoutComponent::ModuleHitLayoutComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void ModuleHitLayoutComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModuleHitLayout>(registry, this, clearing);
}

oStringA ModuleHitLayoutComponent::BaseName() const {
  // The definition is read only when the data block is large enough to hold it.
  if (Data() != nullptr && DataBytes() >= sizeof(Definition)) {
    const char* name = static_cast<const Definition*>(Data())->layoutName.Get();
    if (name != nullptr && name[0] != '\0') return oStringA(name);
  }
  const ISpaceShip* ship = LookupInterface<ISpaceShip>();
  return ship != nullptr ? ship->GetItemName() : oStringA();
}

const ModuleHitLayoutRecord* ModuleHitLayoutComponent::FindLayout(const oStringA& name) const {
  const IModuleTables* own = LookupInterface<IModuleTables>();
  // Tables found through the component's own lookup take precedence: a name they do not know is
  // not tried in the resource directory.
  if (own != nullptr) return static_cast<const ModuleHitLayoutRecord*>(own->FindHitLayout(name.Text()));
  const ModuleResourceTables filed(LookupInterface<IResourceDirectory>());
  return static_cast<const ModuleHitLayoutRecord*>(filed.FindHitLayout(name.Text()));
}

void ModuleHitLayoutComponent::SetInternalLayoutName(const oStringA& name) {
  internalName_ = name;
  // Changing the name drops the spheres registered in this layout, even if the name is the same as
  // before.
  layout_.SetLayout(ModuleHitLayout::kInternal, FindLayout(name));
}

void ModuleHitLayoutComponent::SetExternalLayoutName(const oStringA& name) {
  externalName_ = name;
  layout_.SetLayout(ModuleHitLayout::kExternal, FindLayout(name));
}

void ModuleHitLayoutComponent::NameLayouts() {
  // Naming a second time would empty both layouts and lose the modules already bound.
  if (named_) return;
  const oStringA base = BaseName();
  if (base.Length() == 0) return;
  // Set whatever the lookups below find, so an unknown name leaves its layout empty and is not
  // looked up again on later calls.
  named_ = true;
  SetExternalLayoutName(base + "_External");
  SetInternalLayoutName(base + "_Internal");
}

void ModuleHitLayoutComponent::OnAttached() { NameLayouts(); }

oVector4 ModuleHitLayoutComponent::RegisterModule(const GameObjectHandle& module) {
  NameLayouts();
  const IModule* m = module.GetInterfacePlain<IModule>();
  // Without an IModule the slot name is empty and matches no entry: the module is bound without a
  // sphere and the answer is zero.
  return layout_.RegisterModule(module, m != nullptr ? m->GetSlotName() : oStringA());
}

void ModuleHitLayoutComponent::UnregisterModule(const GameObjectHandle& module) { layout_.UnregisterModule(module); }

GameObjectHandle ModuleHitLayoutComponent::PickModuleAtPoint(const oVector4& point) {
  NameLayouts();
  return layout_.PickModuleAtPoint(point);
}

GameObjectHandle ModuleHitLayoutComponent::PickModuleAlongSegment(const oVector4& start, const oVector4& end) {
  NameLayouts();
  return layout_.PickModuleAlongSegment(start, end);
}

// Needs no naming first: spheres come only from RegisterModule, which has already tried it.
GameObjectHandle ModuleHitLayoutComponent::PickRandomModule() { return layout_.PickRandomModule(); }

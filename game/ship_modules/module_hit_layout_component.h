// ModuleHitLayoutComponent: the ship's hit-layout component. It names the
// ship's two "ModuleHitLayout" resources, "<base>_External" and
// "<base>_Internal" (the base is the definition's layout name, else the
// name of the ship's item), looks them up in the module resource tables
// and answers IModuleHitLayout over them: each module that registers is
// bound by its slot name (IModule::GetSlotName on the module object).
//
// The ship's item can be learnt after the component is set up; while the
// base name is empty the layouts are named at the next registration or
// pick. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/module_hit_layout.h"
#include "game/ship_modules/module_hit_layout.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class ModuleHitLayoutComponent final : public ComponentBase, public IModuleHitLayout {
 public:
  static constexpr const char* kClassName = "ModuleHitLayoutComponent";
  static constexpr uint32_t kClassKey = 0x96217CABu;
  static constexpr uint32_t kPoolSize = 32;

  // The definition: the base name of the ship's layouts (null: the ship's
  // item name).
  struct Definition {
    Ptr32<const char> layoutName;
  };
  static_assert(sizeof(Definition) == 4);

  ModuleHitLayoutComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;  // set-up: names the two layouts

  // Store the name and give the layout its record (null when the tables do
  // not know the name: an empty layout) with every entry free.
  void SetInternalLayoutName(const oStringA& name);
  void SetExternalLayoutName(const oStringA& name);
  const oStringA& InternalLayoutName() const { return internalName_; }
  const oStringA& ExternalLayoutName() const { return externalName_; }

  // IModuleHitLayout.
  oVector4 RegisterModule(const GameObjectHandle& module) override;
  void UnregisterModule(const GameObjectHandle& module) override;
  GameObjectHandle PickModuleAtPoint(const oVector4& point) override;
  GameObjectHandle PickModuleAlongSegment(const oVector4& start, const oVector4& end) override;
  GameObjectHandle PickRandomModule() override;

  const ModuleHitLayout& Layout() const { return layout_; }

 private:
  // The definition's name when it has one, else the ship's item name.
  oStringA BaseName() const;
  // Names both layouts once a base name is known.
  void NameLayouts();
  const ModuleHitLayoutRecord* FindLayout(const oStringA& name) const;

  oStringA internalName_;
  oStringA externalName_;
  bool named_ = false;
  ModuleHitLayout layout_;
};

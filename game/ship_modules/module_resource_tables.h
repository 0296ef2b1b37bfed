// ModuleResourceTables: the module resource tables as the rack and the hit
// layouts read them, over the loaded module resources that the resource
// directory has filed (the default module prototype of each category
// mask, named loadouts, named hit layouts). Loadout and hit-layout names
// are lowered ('A' to 'Z' only) and must then match a filed name exactly;
// a category mask must match a filed mask exactly. Game thread.
#pragma once

#include <cstdint>

#include "engine/startup_resources/resource_directory.h"
#include "game/interfaces/module_rack_records.h"

class ModuleResourceTables final : public IModuleTables {
 public:
  // The name of the prototype of a category without a default one; no
  // prototype has it, so its spawn fails.
  static constexpr const char* kNoDefaultPrototype = "NoDefaultModulePrototypeExists";

  explicit ModuleResourceTables(const IResourceDirectory* directory) : directory_(directory) {}

  // The default prototype of exactly that category mask, or
  // kNoDefaultPrototype.
  const char* FindDefaultPrototype(uint64_t categoryMask) const;

  // IModuleTables.
  const ModuleLoadoutRecord* FindLoadout(const char* name) const override;
  // Null where FindDefaultPrototype answers kNoDefaultPrototype.
  const char* DefaultPrototype(uint64_t categoryMask) const override;
  const void* FindHitLayout(const char* name) const override;

 private:
  const IResourceDirectory* directory_;
};

// The build-time writer of the stand-in combat set "StandInCombat": it
// translates the set's source (data/standin/combat/) into an object pack
// and writes it as one overlay. Not part of the client.
//
// Source:
//   <StandInCombat>
//     <Prototype ..>..</Prototype>          copied as it is (module, mount,
//                                           munition and drone prototypes)
//     <StateMachine ..>..</StateMachine>    copied as it is (the machines
//                                           those prototypes run)
//     <DefaultPrototype mask=".." prototype=".."/>
//                                           a row of the one
//                                           "ModuleDefaultPrototypes" table
//                                           "standincombatdefaults"
//     <Ship name=".." loadout="..">         a ship prototype: its
//       <Component ..>..</Component>        components as given, then the
//                                           module rack and the hit-layout
//                                           component
//       <Slot name=".." mask=".." classes="least most" flags=".."
//             default=".." ammunition=".." part=".." postfix=".."
//             mount=".." mountName=".." drive="0|1"
//             external="x y z r" internal="x y z r"/>
//                                           a slot of the rack (56 bytes;
//                                           absent texts are null slots)
//                                           and its spheres
//       <Loadout name=".." value="..">      a "ModuleLoadout" record
//         <Fit slot=".." item=".." ammunition=".."/>
//       </Loadout>
//     </Ship>
//   </StandInCombat>
// A ship's loadout names and its hit layouts "<ship>_external" and
// "<ship>_internal" (the spheres of its slots in slot order) are written in
// lower case: the module tables lower a name and need an exact key. The
// rack's default loadout is the ship's "loadout" attribute, lowered.
//
// Single-threaded; failures are answered as false with an error text
// naming the element.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/module_rack_records.h"
#include "src/core/text/string.h"

class ResourceOverlayNode;
class ResourceRef;

namespace standin_combat {

// The object pack source of a combat source.
bool Translate(const std::string& sourceText, std::string* objectPack, std::string* error);
// Reads the sources and writes their items into "<outputBase>.ovl".
bool WriteCombatOverlay(const std::vector<std::string>& sourcePaths, const std::string& outputBase, std::string* error);

// The module tables of a mounted combat set, for tools and tests that run
// without the start-up resource directory: each table is found by its
// name in the node (the writer's lower-case names) and answered only when
// it passes, over its loaded block, the check the directory files it by.
class CombatTables final : public IModuleTables {
 public:
  explicit CombatTables(ResourceOverlayNode* node);
  ~CombatTables();

  const ModuleLoadoutRecord* FindLoadout(const char* name) const override;
  // From the table "standincombatdefaults".
  const char* DefaultPrototype(uint64_t categoryMask) const override;
  const void* FindHitLayout(const char* name) const override;

 private:
  using Check = bool (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, oStringA*);
  const void* Find(const char* name, const char* tag, Check check) const;

  ResourceOverlayNode* node_;
  // One bound reference per name asked for.
  mutable std::map<std::string, std::unique_ptr<ResourceRef>> refs_;
};

}  // namespace standin_combat

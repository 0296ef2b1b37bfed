/*
 * Sends the target's module list and the picked module to the movies. UpdateList keeps no state
 * and rebuilds the whole list on each call, while Update compares the picked module with the last*
 * fields and sends only what differs. Both apply the same scan-level test, and both number a
 * module by its place in Modules(), so the picked index matches a row of the list.
 */
#include "game/hud/target_modules.h"

#include <algorithm>

#include "engine/ui/ui_data_builders.h"
#include "game/hud/hud_movie_calls.h"

namespace hud_target_modules {

bool HasSubTargets(int32_t scanLevel) { return scanLevel == 3 || scanLevel == -1; }

}  // namespace hud_target_modules

void TargetModules::Reset() {
  lastModule_ = 0;
  lastPresent_ = false;
  lastName_ = oStringA();
  lastHull_ = 0.0f;
  lastShields_.clear();
}

void TargetModules::UpdateList(int32_t tab, const ITargetModuleSource& source, ExternalDataPanelProxy* external) {
  if (tab != kModuleTab || !source.HasTarget() || !hud_target_modules::HasSubTargets(source.TargetScanLevel())) return;
  const std::vector<uint64_t>& modules = source.Modules();
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(modules.size()));
  if (!list) return;
  for (uint32_t i = 0; i < modules.size(); ++i) {
    const TargetModuleFacts facts = source.Describe(modules[i]);
    list->Append(UIData::MakeTargetModuleEntry(i, facts.typeKey, facts.label, facts.powerOn, FiniteOrZero(facts.hull)));
  }
  if (external != nullptr) external->SetTargetModuleList(list);
}

void TargetModules::Update(int32_t tab, bool tabChanged, const ITargetModuleSource& source,
                           ExternalDataPanelProxy* external, GaugePanelProxy* gauge) {
  // No target, an unfinished scan and no pick all become 0, so losing any of them takes the same
  // clearing path below.
  const uint64_t module =
      source.HasTarget() && hud_target_modules::HasSubTargets(source.TargetScanLevel()) ? source.PickedObject() : 0;
  const bool moduleChanged = module != lastModule_;
  lastModule_ = module;
  if (module == 0) {
    if (moduleChanged) {
      // The remembered name, hull and shields go too, so the next module picked is compared with
      // empty values rather than with the old module's.
      Reset();
      if (external != nullptr) external->ClearTargetModule();
      if (gauge != nullptr) gauge->ClearTargetedSystem();
    }
    return;
  }
  const TargetModuleFacts facts = source.Describe(module);
  const float hull = FiniteOrZero(facts.hull);
  const bool nameChanged = facts.label != lastName_;
  // A hull that compares unequal (also one that was not a number) counts
  // as changed.
  const bool damageChanged = facts.present != lastPresent_ || !(hull == lastHull_) || facts.shields != lastShields_;
  // These are stored whether or not a movie is there to receive the change, so a change is
  // reported in one update only.
  lastName_ = facts.label;
  lastPresent_ = facts.present;
  lastHull_ = hull;
  lastShields_ = facts.shields;

  // The external movie needs the module again when its tab opens, even if nothing about the module
  // changed.
  if (nameChanged || moduleChanged || tabChanged) {
    const std::vector<uint64_t>& modules = source.Modules();
    const auto found = std::find(modules.begin(), modules.end(), module);
    // With modules 7, 9 and 12 and 9 picked, the index is 1.
    const int32_t index = found != modules.end() ? static_cast<int32_t>(found - modules.begin()) : 0;
    const UIValueRef data = UIData::MakeModule(index, facts.label);
    if (tab == kModuleTab && external != nullptr) external->SetTargetModule(data);
    // The gauge gets the name on any tab. Moving between two modules with the same label sends
    // nothing here, although the external movie is told.
    if (nameChanged && gauge != nullptr) gauge->SetTargetedSystem(data);
  }
  if (damageChanged && gauge != nullptr) gauge->SetTargetedSystemDamage(UIValue::MakeFloat(hull));
}

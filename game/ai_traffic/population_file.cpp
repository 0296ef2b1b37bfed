/*
 * Walks a loaded population record from its root downwards and returns the first broken rule as a
 * fixed text, or null when the tests pass. CheckPopulationFile tests the root and the entry array,
 * then hands each entry to CheckPopulationEntry, which tests its texts, numbers, customisation
 * lists and choices. Order matters: an array is shown to lie inside the block before its elements
 * are read.
 */
#include "game/ai_traffic/population_file.h"

#include <cmath>

using resource_checks::ArrayInside;
using resource_checks::NameInside;
using resource_checks::RootInside;

namespace {

// A text that may be absent, else ends inside the block.
bool OptionalNameInside(Ptr32<const char> slot, ResourceBlock block) {
  return slot.IsNull() || NameInside(slot, block);
}

// Covers the slot array first, since the loop reads it, then just the first word of each record; a
// record's full length is not known here.
const char* CheckCustomisations(Ptr32<const Ptr32<const uint32_t>> slot, uint32_t count, ResourceBlock block) {
  if (!ArrayInside(slot, count, block)) return "customisations outside the block";
  const Ptr32<const uint32_t>* records = slot.Get();
  for (uint32_t i = 0; i < count; ++i) {
    if (!RootInside(records[i].Get(), sizeof(uint32_t), block)) return "a customisation lies outside the block";
  }
  return nullptr;
}

}  // namespace

const char* CheckPopulationEntry(const ShipPopulationEntry& entry, ResourceBlock block) {
  if (!NameInside(entry.groupName, block)) return "a group name does not end inside the block";
  if (!OptionalNameInside(entry.limitTag, block)) return "a limit tag does not end inside the block";
  if (!OptionalNameInside(entry.role, block)) return "a role does not end inside the block";
  for (float axis : entry.ellipsoid) {
    if (!std::isfinite(axis)) return "an ellipsoid axis is not finite";
  }
  // A NaN interval would come through std::max in the spawner's EndCycle unchanged, and a NaN
  // timer does not compare above zero, so a spawn would be tried on each update with no ship
  // pending.
  if (!std::isfinite(entry.clearance) || !std::isfinite(entry.interval)) return "a clearance or interval is not finite";
  if (const char* reason = CheckCustomisations(entry.customisations, entry.customisationCount, block)) return reason;
  if (!ArrayInside(entry.choices, entry.choiceCount, block)) return "choices outside the block";
  const ShipPopulationChoice* choices = entry.choices.Get();
  for (uint32_t i = 0; i < entry.choiceCount; ++i) {
    const ShipPopulationChoice& choice = choices[i];
    if (!NameInside(choice.model, block)) return "a model name does not end inside the block";
    // Negative weights pass; ChooseNext counts them as zero.
    if (!std::isfinite(choice.weight)) return "a weight is not finite";
    if (const char* reason = CheckCustomisations(choice.customisations, choice.customisationCount, block)) {
      return reason;
    }
  }
  return nullptr;
}

const char* CheckPopulationFile(const void* record, ResourceBlock block) {
  if (!RootInside(record, sizeof(ShipPopulationFile), block)) return "the record lies outside its block";
  const auto& file = *static_cast<const ShipPopulationFile*>(record);
  if (!ArrayInside(file.entries, file.count, block)) return "entries outside the block";
  const ShipPopulationEntry* entries = file.entries.Get();
  for (uint32_t i = 0; i < file.count; ++i) {
    if (const char* reason = CheckPopulationEntry(entries[i], block)) return reason;
  }
  return nullptr;
}

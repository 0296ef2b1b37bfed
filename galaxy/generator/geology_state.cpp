/*
 * Resets geology records in place and spreads one material entry over the whole array.
 */
#include "galaxy/generator/geology_state.h"

void MaterialStateArray::Clear() {
  for (MaterialState& entry : entries) {
    entry.activity = WideFloat();
    entry.vaporisation = WideFloat();
    entry.primaryAmount = WideFloat();
    entry.secondaryAmount = WideFloat();
  }
}

// Each material's isMajor and phase survive, so a cleared record can differ from a newly
// constructed one.
void GeologyState::Clear() {
  hasSolidSurface = 0;
  materials.Clear();
  internalHeatIndex = WideFloat();
  totalHeatIndex = WideFloat();
  magneticMoment = WideFloat();
  magnetosphereRadius = WideFloat();
  internalTemperature = WideFloat();
}

// Unlike Clear, this overwrites isMajor and phase too.
void GeologyState::FillMaterials(MaterialStateArray& materials, const MaterialState& entry) {
  for (MaterialState& target : materials.entries) target = entry;
}

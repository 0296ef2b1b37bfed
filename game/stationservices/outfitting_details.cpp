#include "game/stationservices/outfitting_details.h"

#include <algorithm>

namespace OutfittingFields {

namespace {

const char* const kKeys[] = {
    "$OutfittingFieldType_Size;",
    "$OutfittingFieldType_Class;",
    "$OutfittingFieldType_Mass;",
    "$OutfittingFieldType_Integrity;",
    "$OutfittingFieldType_PowerCapacity;",
    "$OutfittingFieldType_HeatEfficiency;",
    "$OutfittingFieldType_PowerDraw;",
    "$OutfittingFieldType_EngineOptimalMass;",
    "$OutfittingFieldType_MaximumMass;",
    "$OutfittingFieldType_FSDOptimalMass;",
    "$OutfittingFieldType_MaxFuelPerJump;",
    "$OutfittingFieldType_WeaponsCapacity;",
    "$OutfittingFieldType_WeaponsRecharge;",
    "$OutfittingFieldType_EnginesCapacity;",
    "$OutfittingFieldType_EnginesRecharge;",
    "$OutfittingFieldType_SystemsCapacity;",
    "$OutfittingFieldType_SystemsRecharge;",
    "$OutfittingFieldType_Range;",
    "$OutfittingFieldType_CargoCapacity;",
    "$OutfittingFieldType_ShieldGenOptimalMass;",
    "$OutfittingFieldType_ShieldGenMaximumMass;",
    "$OutfittingFieldType_ShieldGenStrength;",
    "$OutfittingFieldType_ArmourStrength;",
    "$OutfittingFieldType_ArmourResistance;",
    "$OutfittingFieldType_ScannerType;",
    "$OutfittingFieldType_ScannerRange;",
    "$OutfittingFieldType_ScannerTimeToScan;",
    "$OutfittingFieldType_ScannerDescription;",
    "$OutfittingFieldType_AmmoClipSize;",
    "$OutfittingFieldType_AmmoMaximum;",
    "$OutfittingFieldType_AFMRepairCapacity;",
    "$OutfittingFieldType_DamageType;",
    "$OutfittingFieldType_Damage;",
    "$OutfittingFieldType_ArmourPenetration;",
    "$OutfittingFieldType_CombatEffectiveness;",
    "$OutfittingFieldType_RateOfFire;",
    "$OutfittingFieldType_DamagePerSecond;",
    "$OutfittingFieldType_ThermalLoad;",
    "$OutfittingFieldType_EffectiveRange;",
    "$OutfittingFieldType_MaximumRange;",
    "$OutfittingFieldType_OxygenTimeCapacity;",
    "$OutfittingFieldType_FuelCapacity;",
    "$OutfittingFieldType_RefineryBins;",
    "$OutfittingFieldType_Health;",
    "$OutfittingFieldType_WeaponMode;",
    "MAX FIELD",
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == kFieldCount + 1, "one key per field type and the marker");

int32_t Compare(bool lowerIsBetter, float value, float other) {
  if (value == other) return 0;
  if (lowerIsBetter) return value < other ? 2 : -2;
  return value > other ? 1 : -1;
}

}  // namespace

const char* Key(uint32_t type) { return type <= kFieldCount ? kKeys[type] : "UNKNOWN FIELD"; }

bool LowerIsBetter(uint32_t type) { return type == 2 || type == 5 || type == 6 || type == 26 || type == 37; }

int32_t CompareState(uint32_t type, float value, float other) { return Compare(LowerIsBetter(type), value, other); }

oStringA BandText(float value, float top, uint32_t bands) {
  const float v = std::clamp(value, 0.0f, std::max(top, 0.0f));
  const float width = bands != 0 ? top / static_cast<float>(bands) : 0.0f;
  const int32_t band = width > 0.0f ? static_cast<int32_t>((top - v) / width) : 0;
  return oStringA::FromFormat("$OutfittingBand_%d;", band);
}

oStringA ClassText(uint32_t moduleClass) {
  if (moduleClass > 8) return oStringA();
  return oStringA::FromFormat("$OutfittingBand_%u;", 8 - moduleClass);
}

int32_t SummaryBenefit(uint32_t kind, float whatIf, float current) {
  const bool lower = kind == 0 || kind == 1 || kind == 7 || kind == 8;
  return Compare(lower, whatIf, current);
}

}  // namespace OutfittingFields

// The generator's thirteen materials and their property records.
//
// Each MaterialProperties record holds a material's abundance in the Ice,
// Rock and Metal mass types, its greenhouse coefficient, molar mass, the
// specific gas constant R/M, its phase-diagram data (triple and critical
// points, latent heats, the volume change on melting) and two flags. The
// process-wide MaterialTable is constant data, read by material index from
// any job thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

enum eMaterials : int32_t {
  eMaterials_Water = 0,
  eMaterials_Oxygen = 1,
  eMaterials_CarbonDioxide = 2,
  eMaterials_SulphurDioxide = 3,
  eMaterials_Ammonia = 4,
  eMaterials_Methane = 5,
  eMaterials_Nitrogen = 6,
  eMaterials_Hydrogen = 7,
  eMaterials_Helium = 8,
  eMaterials_Neon = 9,
  eMaterials_Argon = 10,
  eMaterials_Silicates = 11,
  eMaterials_Iron = 12,
  // The number of materials; as a material index it means "none".
  eMaterials_Count = 13,
};

struct MaterialProperties {
  const char* name;
  WideFloat iceFraction;          // A: mass fraction in the Ice mass type
  WideFloat rockFraction;         // B: mass fraction in the Rock mass type
  WideFloat metalFraction;        // C: mass fraction in the Metal mass type
  WideFloat greenhouse;           // D: greenhouse coefficient
  WideFloat molarMass;            // g/mol
  WideFloat specificGasConstant;  // R/M, J/(kg K)
  WideFloat tripleTemperature;    // K
  WideFloat triplePressure;       // Pa
  WideFloat criticalTemperature;  // K
  WideFloat criticalPressure;     // Pa
  WideFloat meltVolumeChange;     // m^3/kg (negative for water)
  WideFloat heatOfFusion;         // J/kg
  WideFloat heatOfSublimation;    // J/kg, below the triple-point pressure
  WideFloat heatOfVaporisation;   // J/kg, above the triple-point pressure
  uint8_t flag1;                  // carbon dioxide and sulphur dioxide
  uint8_t flag2;                  // water, oxygen, CO2, SO2, ammonia, methane, nitrogen

  // Stores every argument and computes the specific gas constant:
  // GasConstant / (Lit(1, -3) x molar mass).
  MaterialProperties(const char* name, const WideFloat& a, const WideFloat& b, const WideFloat& c, const WideFloat& d,
                     const WideFloat& molarMass, const WideFloat& tripleTemperature, const WideFloat& triplePressure,
                     const WideFloat& criticalTemperature, const WideFloat& criticalPressure,
                     const WideFloat& meltVolumeChange, const WideFloat& heatOfFusion,
                     const WideFloat& heatOfSublimation, const WideFloat& heatOfVaporisation, uint8_t flag1,
                     uint8_t flag2);
  // Every field as given (the table's constant form).
  constexpr MaterialProperties(const char* name_, WideFloat a, WideFloat b, WideFloat c, WideFloat d, WideFloat molar,
                               WideFloat rm, WideFloat tt, WideFloat tp, WideFloat ct, WideFloat cp, WideFloat dv,
                               WideFloat lf, WideFloat ls, WideFloat lv, uint8_t f1, uint8_t f2)
      : name(name_),
        iceFraction(a),
        rockFraction(b),
        metalFraction(c),
        greenhouse(d),
        molarMass(molar),
        specificGasConstant(rm),
        tripleTemperature(tt),
        triplePressure(tp),
        criticalTemperature(ct),
        criticalPressure(cp),
        meltVolumeChange(dv),
        heatOfFusion(lf),
        heatOfSublimation(ls),
        heatOfVaporisation(lv),
        flag1(f1),
        flag2(f2) {}
};

// The thirteen records in eMaterials order.
extern const MaterialProperties MaterialTable[eMaterials_Count];

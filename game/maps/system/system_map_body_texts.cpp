/*
 * Builds the information rows shown for a star, a planet or a belt. AddStarRows, AddPlanetRows and
 * AddBeltRows append to the caller's array in display order and share the helpers for orbit,
 * rotation, atmosphere, mass, ring and catalogue rows. For stars and planets the survey levels
 * decide which rows appear, each level being tested by itself. Labels and values are text tokens
 * of the form "$NAME;" or "$NAME:#value=...", and stored quantities are converted to the unit
 * their token shows.
 */
#include "game/maps/system/system_map_body_texts.h"

#include <cmath>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generator/wide_float.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/body_descriptions.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/frontend/location_texts.h"

namespace system_map {

namespace body_texts_detail {

// mantissa x 2^-24 x 10^exponent.
double WideToDouble(const WideFloat& value) {
  // A mantissa of 8388608 (2^23) with exponent 1 is 0.5 x 10 = 5.
  return std::ldexp(static_cast<double>(value.mantissa), -24) * std::pow(10.0, static_cast<double>(value.exponent));
}

float WideToFloat(const WideFloat& value) { return static_cast<float>(WideToDouble(value)); }

// The classes whose atmosphere and mass rows are shown: the terrestrial ones.
bool IsTerrestrial(int32_t planetClass) { return planetClass >= 0 && planetClass <= 7; }

// Token("$GALAXY_MAP_PLANETCLASS_", "Error") gives "$GALAXY_MAP_PLANETCLASS_Error;". The closing
// semicolon ends the token, so text can follow it directly. name is appended as it is, which is
// why callers replace a null key first.
oStringA Token(const char* prefix, const char* name) {
  oStringA text(prefix);
  text.AppendCString(name);
  text.AppendChar(';');
  return text;
}

}  // namespace body_texts_detail

const char* PlanetClassText(int32_t planetClass) {
  const char* key = PlanetClassKey(planetClass);
  // Never null, so the result can go straight into a token.
  return key != nullptr ? key : "Error";
}

const char* VolcanismClassText(int32_t volcanismClass) {
  // The table is reached through a pointer that may be null, so that is tested first, and the
  // range before the entry is read.
  if (VolcanismClassTable == nullptr || volcanismClass < 0 ||
      volcanismClass >= static_cast<int32_t>(kVolcanismClassCount) ||
      VolcanismClassTable[volcanismClass].key == nullptr)
    return "Error";
  return VolcanismClassTable[volcanismClass].key;
}

const char* RingClassText(int32_t ringClass) {
  if (ringClass < 0 || ringClass >= static_cast<int32_t>(kRingClassCount) || RingClassTable[ringClass].key == nullptr)
    return "Error";
  return RingClassTable[ringClass].key;
}

int32_t RingClassOf(const RingBody& ring) { return static_cast<int32_t>(ring.classBlock[0]); }

// Null without a metadata source, without a record for the address, or when the record yields no
// key. Callers differ on null: ring rows fall back to pristine resources, belt rows leave the line
// out.
const char* SystemResourceLevelKey(const SystemMapFacts& system) {
  if (system.metaData == nullptr) return nullptr;
  const SystemMetaData* record = system.metaData->FindMetaData(system.address);
  return record != nullptr ? ResourceLevelKey(*record) : nullptr;
}

void AddOrbitRows(UIValueArray& rows, const Orbit& orbit, OrbitUnits units, const SurveyLevels& record) {
  // Without a record nothing is held back. With one, level 0 opens the period and the axis, and
  // level 1 opens the shape and angles below.
  if (!record.present || record.Has(0)) {
    // The stored period is in seconds: 172800 shows as 2 days.
    AddInfoRow(rows, "$GALAXY_MAP_INFO_Period;", "$TIME_DAYS:#value=", orbit.period * kDaysPerSecond);
    if (units == OrbitUnits::kKilometres) {
      AddInfoRow(rows, "$GALAXY_MAP_INFO_SemiMajorAxis;",
                 "$KILOMETERS_DISTANCE:#value=", orbit.semiMajorAxis / kKilometreMetres);
    } else {
      AddInfoRow(rows, "$GALAXY_MAP_INFO_SemiMajorAxis;",
                 "$ASTRO_DISTANCE:#value=", orbit.semiMajorAxis / kAstronomicalUnitMetres);
    }
  }
  // Independent of level 0: a record holding only level 1 shows these three rows without the
  // period and the axis.
  if (record.present && !record.Has(1)) return;
  AddInfoRow(rows, "$GALAXY_MAP_INFO_Eccentricity;", "$ECCENTRICITY:#value=", orbit.eccentricity);
  // Angles are stored in radians, the inclination first and the periapsis second.
  AddInfoRow(rows, "$GALAXY_MAP_INFO_Inclination;", "$DEGREES:#value=", orbit.angles[0] * kDegreesPerRadian);
  AddInfoRow(rows, "$GALAXY_MAP_INFO_Periapsis;", "$DEGREES:#value=", orbit.angles[1] * kDegreesPerRadian);
}

void AddRotationRows(UIValueArray& rows, const Spin& rotation, bool tidallyLocked) {
  // The time for one full turn in seconds; a negative rate gives a negative period, which is shown
  // with its sign.
  const double period = static_cast<double>(kFullTurn) / rotation.rotationRate;
  // A speed of 0 would print "inf" days: such a body has no period to show.
  if (std::isfinite(period)) {
    // Put together by hand because the tidal lock note has to come after the value's closing
    // semicolon: "$TIME_DAYS:#value=1.000000; ($GALAXY_MAP_INFO_TidallyLocked;) ".
    oStringA detail("$TIME_DAYS:#value=");
    detail.Append(oStringA::FromFormat("%f", period * kDaysPerSecond));
    detail.AppendChar(';');
    if (tidallyLocked) detail.AppendCString(" ($GALAXY_MAP_INFO_TidallyLocked;) ");
    AddInfoRow(rows, "$GALAXY_MAP_INFO_RotationalPeriod;", "", detail, true);
  }
  // Shown even when the period was left out, since the tilt does not depend on the rate.
  AddInfoRow(rows, "$GALAXY_MAP_INFO_AxialTilt;", "$DEGREES:#value=", rotation.tilt * kDegreesPerRadian);
}

void AddAtmosphereRows(UIValueArray& rows, const PlanetClassRecord& planet) {
  const bool terrestrial = body_texts_detail::IsTerrestrial(planet.planetClass);
  // Other classes get no type row and go straight to the composition.
  if (terrestrial) {
    AddInfoRow(rows, "$GALAXY_MAP_INFO_AtmosphereType;", "$GALAXY_MAP_ATMOSPHERECLASS_",
               AtmosphereClassName(static_cast<uint32_t>(planet.atmosphereClass)));
    // Class 0 ends here: the type row is shown but no composition follows it.
    if (planet.atmosphereClass == 0) return;
  }
  const TopMaterials gases = TopGases(planet);
  if (gases.count == 0) return;
  oStringA text;
  bool first = true;
  for (uint32_t i = 0; i < gases.count && i < 3; ++i) {
    const float percent = body_texts_detail::WideToFloat(gases.fraction[i]) * 100.0f;
    // Drops traces: a fraction of 0.0005 is 0.05% and is skipped, 0.001 prints as "0.1% ". Written
    // as a negation so that NaN is dropped too. The index test keeps the MaterialTable lookup
    // below in range.
    if (!(percent > 0.06f) || gases.index[i] >= static_cast<uint32_t>(eMaterials_Count)) continue;
    // Follows what has been written, not the loop index, so skipping the first gas leaves no line
    // break at the front.
    if (!first) text.AppendCString("<br>");
    first = false;
    text.Append(oStringA::FromFormat("%.1f%% ", static_cast<double>(percent)));
    text.AppendCString("$GALAXY_MAP_ATMOSPHERE_Material_");
    text.AppendCString(MaterialTable[gases.index[i]].name);
    text.AppendCString("; ");
  }
  AddInfoRow(rows, "$GALAXY_MAP_INFO_AtmosphericComposition;", "", text, true);
}

void AddMassProportionRows(UIValueArray& rows, const PlanetClassRecord& planet) {
  if (!body_texts_detail::IsTerrestrial(planet.planetClass)) return;
  // Indexed by mass type, so the order must match the enum: gas, ice, rock, metal. A new type
  // needs its entry here.
  const WideFloat* const fractions[eMassTypes_Count] = {&planet.gasFraction, &planet.iceFraction, &planet.rockFraction,
                                                        &planet.metalFraction};
  oStringA text;
  bool first = true;
  // Starts at ice: the gas share is never listed, so the percentages shown can add up to less than
  // 100.
  for (int32_t type = eMassTypes_Ice; type < eMassTypes_Count; ++type) {
    const float percent = body_texts_detail::WideToFloat(*fractions[type]) * 100.0f;
    // Unlike the gas threshold, this one lets exactly 0.06 through.
    if (!(percent >= 0.06f)) continue;
    if (!first) text.AppendCString("<br>");
    first = false;
    text.Append(oStringA::FromFormat("%.1f%% ", static_cast<double>(percent)));
    text.AppendCString("$GALAXY_MAP_INFO_MassType_eMassTypes_");
    text.AppendCString(MassTypeName(type));
    text.AppendCString("; ");
  }
  AddInfoRow(rows, "$GALAXY_MAP_INFO_MassProportions;", "", text, true);
}

void AddRingRows(UIValueArray& rows, const SurveyLevels& record, const std::vector<const RingBody*>& rings,
                 const SystemMapFacts& system) {
  // The resource level line belongs to the rings, so a planet without any gets neither.
  if (!record.Has(0) || rings.empty()) return;
  const char* level = SystemResourceLevelKey(system);
  // One line for the whole system, ahead of the rings, not one per ring.
  AddTextRow(rows, body_texts_detail::Token("$", level != nullptr ? level : "GALAXY_MAP_INFO_PristineResources"));
  for (const RingBody* ring : rings) {
    if (ring == nullptr) continue;
    AddHeaderRow(rows, ring->name, 5);
    // Type and mass need level 2, while the name, axis and radii below need only the level 0
    // tested at the top.
    if (record.Has(2)) {
      AddInfoRow(rows, "$GALAXY_MAP_INFO_RingType;", "$GALAXY_MAP_RINGTYPE_", RingClassText(RingClassOf(*ring)));
      AddInfoRow(rows, "$GALAXY_MAP_INFO_Mass;", "$MASS_MEGATONNES:#value=",
                 body_texts_detail::WideToDouble(WideFloat::SumOfFour(ring->mass)) * kMegatonnesPerKg);
    }
    // The axis is shown in astronomical units but the radii in kilometres; all are stored in
    // metres, so an inner radius of 70000000 shows as 70000.
    AddInfoRow(rows, "$GALAXY_MAP_INFO_SemiMajorAxis;",
               "$ASTRO_DISTANCE:#value=", ring->GetOrbit().semiMajorAxis / kAstronomicalUnitMetres);
    AddInfoRow(rows, "$GALAXY_MAP_INFO_InnerRadius;", "$KILOMETERS_DISTANCE:#value=", ring->innerRadius * 0.001);
    AddInfoRow(rows, "$GALAXY_MAP_INFO_OuterRadius;", "$KILOMETERS_DISTANCE:#value=", ring->outerRadius * 0.001);
  }
}

void AddCatalogueRows(UIValueArray& rows, const SystemMapFacts& system) {
  if (!system.hasRequest) return;
  const SystemCatalogue& names = system.catalogue;
  // Returns before the title, so no heading stands without an entry under it. Null or 0 means the
  // star has no number in that catalogue.
  if (names.gliese == nullptr && names.hipparcos == 0 && names.henryDraper == 0) return;
  AddTitleRow(rows, oStringA("$GALAXY_MAP_INFO_Catalogue;"));
  if (names.gliese != nullptr) AddInfoRow(rows, "$GALAXY_MAP_INFO_Gliese;", "", names.gliese, true);
  if (names.hipparcos != 0) AddInfoRow(rows, "$GALAXY_MAP_INFO_Hip;", "$UNIT:#value=", names.hipparcos);
  if (names.henryDraper != 0) AddInfoRow(rows, "$GALAXY_MAP_INFO_HD;", "$UNIT:#value=", names.henryDraper);
}

void AddStarRows(UIValueArray& rows, const StarBody& star, const SurveyLevels& record, bool hasParent,
                 const SystemMapFacts& system) {
  AddTextRow(rows, body_texts_detail::Token("$GALAXY_MAP_STARCLASS_", star.classText.Text()));
  // Not tied to a survey level; without a request the age is shown as 0.
  AddInfoRow(rows, "$GALAXY_MAP_INFO_Age;",
             "$TIME_MILLIONS_OF_YEARS:#value=", static_cast<uint16_t>(system.hasRequest ? system.ageMillionYears : 0));
  if (record.Has(0)) {
    AddInfoRow(rows, "$GALAXY_MAP_INFO_MassType_Solar;", "$EARTH_MASSES:#value=", star.mass);
    // Metres divided by the solar radius, so a star of the Sun's size shows 1.
    AddInfoRow(rows, "$GALAXY_MAP_INFO_RadiusType_Solar;",
               "$EARTH_MASSES:#value=", static_cast<double>(star.radius.Get()) / kSolarRadiusMetres);
  }
  if (record.Has(2)) AddInfoRow(rows, "$GALAXY_MAP_INFO_SurfaceTemp;", "$TEMP:#value=", star.temperature);
  // A star without a parent has no orbit to describe. AddOrbitRows applies the record's levels
  // itself.
  if (hasParent) AddOrbitRows(rows, star.GetOrbit(), OrbitUnits::kAstronomical, record);
  AddCatalogueRows(rows, system);
}

void AddPlanetRows(UIValueArray& rows, const PlanetBody& planet, const SurveyLevels& record,
                   const std::vector<const RingBody*>& rings, const SystemMapFacts& system) {
  const PlanetClassRecord& classes = planet.classRecord;
  if (record.Has(1)) {
    AddTextRow(rows, body_texts_detail::Token("$GALAXY_MAP_PLANETCLASS_", PlanetClassText(classes.planetClass)));
    // Nested on purpose of the level 1 test: the terraforming line needs both levels, as it
    // follows the class line.
    if (record.Has(2)) {
      static const char* const kTerraforming[4] = {nullptr, "$GALAXY_MAP_TERRAFORMABLE;", "$GALAXY_MAP_TERRAFORMING;",
                                                   "$GALAXY_MAP_TERRAFORMED;"};
      const uint32_t state = classes.atmosphere.state;
      // States 1 to 3 have a text. The range test keeps out the null entry at 0 and anything past
      // the array's end.
      if (state >= 1 && state <= 3) AddTextRow(rows, oStringA(kTerraforming[state]));
    }
  }
  if (record.Has(0)) {
    // The four parts are summed and divided as wide floats, and only the ratio, 1 for a planet of
    // Earth's mass, is narrowed.
    const WideFloat mass = WideFloat::Divide(WideFloat::SumOfFour(planet.massComposition), EarthMass);
    AddInfoRow(rows, "$GALAXY_MAP_INFO_MassType_Earth;", "$EARTH_MASSES:#value=", body_texts_detail::WideToFloat(mass));
    AddInfoRow(rows, "$GALAXY_MAP_INFO_Radius;", "$KILOMETERS_DISTANCE:#value=", planet.radius.Get() * 0.001);
  }
  if (record.Has(2)) {
    AddInfoRow(rows, "$GALAXY_MAP_INFO_SurfaceTemp;",
               "$PLANET_SURFACE_TEMP:#value=", body_texts_detail::WideToFloat(classes.atmosphere.surfaceTemperature));
    if (body_texts_detail::IsTerrestrial(classes.planetClass)) {
      // Pressure needs an atmosphere, but the volcanism row below appears for every terrestrial
      // class, airless ones included.
      if (classes.atmosphereClass != 0) {
        // Pascals become standard atmospheres: 202650 Pa shows as 2.
        AddInfoRow(rows, "$GALAXY_MAP_INFO_SurfacePressure;", "$PRESSURE:#value=",
                   body_texts_detail::WideToDouble(classes.atmosphere.surfacePressure) / kStandardAtmospherePa);
      }
      AddInfoRow(rows, "$GALAXY_MAP_INFO_Volcanism;", "$GALAXY_MAP_VOLCANISM_CLASS_",
                 VolcanismClassText(classes.volcanismClass));
    }
    AddAtmosphereRows(rows, classes);
    AddMassProportionRows(rows, classes);
  }
  // Outside the level tests above because AddOrbitRows does its own, and shows everything when
  // there is no record.
  AddOrbitRows(rows, planet.GetOrbit(), OrbitUnits::kAstronomical, record);
  if (record.Has(1)) AddRotationRows(rows, planet.spin, classes.tidallyLocked != 0);
  AddRingRows(rows, record, rings, system);
}

void AddBeltRows(UIValueArray& rows, const RingBody& belt, const SystemMapFacts& system) {
  // No fallback here: without a level the line is simply missing.
  if (const char* level = SystemResourceLevelKey(system)) AddTextRow(rows, body_texts_detail::Token("$", level));
  AddInfoRow(rows, "$GALAXY_MAP_INFO_RingType;", "$GALAXY_MAP_RINGTYPE_", RingClassText(RingClassOf(belt)));
  // Belts are light, so their mass is given in Moon masses rather than Earth masses.
  const WideFloat mass = WideFloat::Divide(WideFloat::SumOfFour(belt.mass), MoonMass);
  AddInfoRow(rows, "$GALAXY_MAP_INFO_MassType_Moon;", "$MOON_MASSES:#value=", body_texts_detail::WideToFloat(mass));
  // This function takes no survey record, so the viewer's levels have no say in a belt's rows.
  AddOrbitRows(rows, belt.GetOrbit(), OrbitUnits::kAstronomical, SurveyLevels::None());
}

void AppendPlanetTitle(oStringA& text, const PlanetBody& planet, const SurveyLevels& record) {
  // Below level 1 the text is left exactly as the caller passed it.
  if (!record.Has(1)) return;
  const PlanetClassRecord& classes = planet.classRecord;
  text.Append(body_texts_detail::Token("$GALAXY_MAP_PLANETTITLE_", PlanetClassText(classes.planetClass)));
  // The atmosphere line needs level 2 on top of level 1 and a class other than 0, so an airless
  // planet's title stays one line. It starts with its own break, since the class title always
  // precedes it.
  if (record.Has(2) && classes.atmosphereClass != 0) {
    text.AppendCString("<BR>$GALAXY_MAP_INFO_AtmosphereType; ");
    text.Append(body_texts_detail::Token("$GALAXY_MAP_ATMOSPHERECLASS_",
                                         AtmosphereClassName(static_cast<uint32_t>(classes.atmosphereClass)).Text()));
  }
}

}  // namespace system_map

/*
 * Gathers the quantities the mapping rules test from a planet's class record and mass composition,
 * and reads single words of a star record by index.
 */
#include "galaxy/bodydata/planet_data_services.h"

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/systems/body_kinds.h"

PlanetPhysicalRecord PhysicalRecordOf(const PlanetBody& planet) {
  const PlanetClassRecord& classRecord = planet.classRecord;
  PlanetPhysicalRecord record;
  record.planetClass = classRecord.planetClass;
  record.p = classRecord.atmosphere.surfaceTemperature;
  WideFloat mass;
  // The total mass is the sum of the composition parts; dividing by EarthMass gives Q.
  for (const WideFloat& part : planet.massComposition) mass = WideFloat::Add(mass, part);
  record.q = WideFloat::Divide(mass, EarthMass);
  record.surfacePressure = classRecord.atmosphere.surfacePressure;
  record.atmosphereThickness = classRecord.atmosphereThickness;
  record.atmosphereClass = classRecord.atmosphereClass;
  record.volcanismClass = classRecord.volcanismClass;
  const TopMaterials top = TopSurfaceMaterials(classRecord);
  record.materialCount = top.count;
  // The ranked list is read only when it has an entry.
  record.firstMaterial = top.count > 0 ? top.index[0] : 13u;
  return record;
}

uint32_t StarResourceData::Word(uint32_t index) const {
  if (index >= kWords) return 0;
  // Relies on the record being 162 contiguous words, so word 6 is values[0].
  const auto* words = reinterpret_cast<const uint32_t*>(this);
  return words[index];
}

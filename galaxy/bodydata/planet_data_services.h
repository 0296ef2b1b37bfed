// The interfaces of the planet and star look data: the planet mapping rules
// (IPlanetMapping) and the star resources (IStarResources), with the
// physical record of a planet that the rules test. The planet overrides'
// interface, IPlanetOverrides, is the star systems' (star_system_services.h).
//
// The components of this library implement them; lookups answer from data
// loaded before the component reported ready and take no lock (any thread).
#pragma once

#include <cstdint>

#include "galaxy/bodydata/planet_data_formats.h"
#include "galaxy/generator/wide_float.h"

class PlanetBody;

// What the mapping rules read of a planet: its class code, the quantities
// P (surface temperature, K) and Q (mass in Earth masses), the surface
// pressure (Pa), the atmosphere thickness and class, the volcanism class,
// and its surface material composition (first material code, 13 none, and
// the number of ranked materials).
struct PlanetPhysicalRecord {
  int32_t planetClass = 0;
  WideFloat p;
  WideFloat q;
  WideFloat surfacePressure;
  int32_t atmosphereThickness = 0;
  int32_t atmosphereClass = 21;
  int32_t volcanismClass = 0;
  uint32_t firstMaterial = 13;
  uint32_t materialCount = 0;
};
// The record of a generated planet (from the class record the generator
// decided it from).
PlanetPhysicalRecord PhysicalRecordOf(const PlanetBody& planet);

class IPlanetMapping {
 public:
  static constexpr const char* kInterfaceName = "IPlanetMapping";
  // The result of the first matching rule of each list, or null.
  virtual const SurfaceGeneratorChoice* SelectSurfaceGenerator(const PlanetPhysicalRecord& planet,
                                                               uint64_t bodyAddress) const = 0;
  virtual const ThicknessProfile* SelectThicknessProfile(const PlanetPhysicalRecord& planet,
                                                         uint64_t bodyAddress) const = 0;
  virtual const CloudProfile* SelectCloudProfile(const PlanetPhysicalRecord& planet, uint64_t bodyAddress) const = 0;
  // The copied profile of an index; null outside 0-3 and 0-8 or when no
  // rule carried that index.
  virtual const ThicknessProfile* GetThicknessProfile(int32_t index) const = 0;
  virtual const CloudProfile* GetCloudProfile(int32_t index) const = 0;
  // The texts of the records these return.
  virtual const char* TextOf(Ptr32<const char> slot) const = 0;

 protected:
  ~IPlanetMapping() = default;
};

class IStarResources {
 public:
  static constexpr const char* kInterfaceName = "IStarResources";
  // The star data registered under a resource name (any case), or null.
  virtual const StarResourceData* FindByName(const char* name) const = 0;
  // The first star data, in bucket order, whose first key array holds K1,
  // second holds K3 and one of whose third-array entries begins with K2.
  virtual const StarResourceData* FindByClass(uint32_t k1, uint8_t k2, uint32_t k3) const = 0;
  // The name a word of the star data registered under `name` points at
  // (words 57-61: the surface materials and parameter sets); null for
  // another word, a null slot or a star not registered.
  virtual const char* FindWordText(const char* name, uint32_t word) const {
    (void)name, (void)word;
    return nullptr;
  }

 protected:
  ~IStarResources() = default;
};

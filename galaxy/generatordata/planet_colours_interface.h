// IPlanetColours: the planet colour queries and the planet render values.
// Implemented by PlanetColours; every query is read-only and runs on any
// thread with the caller's own state.
#pragma once

#include <cstdint>
#include <vector>

struct Colour4;
struct PlanetClassRecord;
struct PlanetRenderValues;
class IAtmosphereColours;

class IPlanetColours {
 public:
  static constexpr const char* kInterfaceName = "IPlanetColours";
  virtual ~IPlanetColours() = default;
  virtual Colour4 Colour(float x, int32_t kind, uint32_t* state) const = 0;      // 3
  virtual Colour4 ColourSeeded(float x, int32_t kind, uint64_t seed) const = 0;  // 4
  virtual void Colours(const std::vector<float>& values, int32_t kind, uint32_t* state,
                       std::vector<Colour4>* out) const = 0;  // 5
  virtual void ColoursSeeded(const std::vector<float>& values, int32_t kind, uint64_t seed,
                             std::vector<Colour4>* out) const = 0;  // 6
  // Fills the render values of a completed planet: surfaceTemperature is its
  // derived slot 2 (K), density its mean density (kg/m^3), seed the 64-bit
  // colour seed of its completion; atmosphereColours must not be null.
  virtual void ComputeRenderValues(PlanetRenderValues* out, double surfaceTemperature,
                                   const PlanetClassRecord& classRecord, double density, uint64_t seed, bool authored,
                                   const IAtmosphereColours* atmosphereColours) const = 0;   // 7
  virtual void SettlementLights(uint64_t population, float radius, float out[4]) const = 0;  // 8
  virtual bool DumpGradients(const char* folder) const = 0;                                  // 9
};

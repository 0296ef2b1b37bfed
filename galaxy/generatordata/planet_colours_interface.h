// IPlanetColours: the planet colour queries (slot 7, the planet render
// values, belongs to the generator's render values). Implemented by
// PlanetColours; the colour queries are read-only and run on any thread with
// the caller's own state.
#pragma once

#include <cstdint>
#include <vector>

struct Colour4;

class IPlanetColours {
 public:
  static constexpr const char* kInterfaceName = "IPlanetColours";
  virtual ~IPlanetColours() = default;
  virtual Colour4 Colour(float x, int32_t kind, uint32_t* state) const = 0;                       // 3
  virtual Colour4 ColourSeeded(float x, int32_t kind, uint64_t seed) const = 0;                   // 4
  virtual void Colours(const std::vector<float>& values, int32_t kind, uint32_t* state,
                       std::vector<Colour4>* out) const = 0;                                      // 5
  virtual void ColoursSeeded(const std::vector<float>& values, int32_t kind, uint64_t seed,
                             std::vector<Colour4>* out) const = 0;                                // 6
  virtual void SettlementLights(uint64_t population, float radius, float out[4]) const = 0;       // 8
  virtual bool DumpGradients(const char* folder) const = 0;                                       // 9
};

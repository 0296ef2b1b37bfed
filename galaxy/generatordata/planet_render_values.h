// PlanetRenderValues: the part of a completed planet's derived values that
// the planet renderer reads: for a giant the seven temperature bands with
// their colours and ten shape parameters (GiantRenderBlock), for any other
// planet the surface, ocean, melt and liquid levels and the atmosphere's
// colour, class and thickness.
//
// A plain value owned by the planet's generation job; PlanetColours fills it
// (ComputeRenderValues). Fields the generator never writes keep their
// construction values.
#pragma once

#include <cstdint>

// Four 32-bit floats (x, y, z, w).
struct RenderVector {
  float x, y, z, w;
};

// A parameter slot: the value in the first double; the other three carry no
// meaning.
struct RenderSlot {
  double value[4];
};

struct GiantRenderBlock {
  RenderSlot param0{};
  RenderSlot bandColours[7]{};  // (r, g, b, 1), band 6 first down to band 0
  float bandTemperatures[7]{};  // K, band 6 first down to band 0
  uint32_t unwritten0 = 0;
  RenderSlot params1to7[7]{};
  RenderSlot param8{};
  RenderSlot param9{};
  RenderVector unwritten1[3]{};
  RenderSlot meanColour{};
  RenderSlot baseChroma{};

  // Parameter 0 to 9 (ENGINE_ASSERT on the index).
  double& Param(int index);
  double Param(int index) const { return const_cast<GiantRenderBlock*>(this)->Param(index); }
  // The colour and temperature of band 0 to 6, by band number.
  RenderSlot& BandColour(int band) { return bandColours[6 - band]; }
  const RenderSlot& BandColour(int band) const { return bandColours[6 - band]; }
  float& BandTemperature(int band) { return bandTemperatures[6 - band]; }
  float BandTemperature(int band) const { return bandTemperatures[6 - band]; }
};

struct PlanetRenderValues {
  static constexpr int32_t kNoAtmosphereClass = 21;
  static constexpr int32_t kNoMaterial = 13;

  uint8_t giantFilled = 0;
  uint8_t surfaceFilled = 0;
  uint8_t atmosphereFilled = 0;
  uint8_t unwrittenByte = 0;
  uint32_t unwrittenWord = 0;
  RenderVector unwrittenVector{-1, -1, -1, -1};
  RenderVector surfaceTone{-1, -1, -1, -1};
  RenderVector classTone{-1, -1, -1, -1};
  RenderVector oceanLevel{-1, -1, -1, -1};
  RenderVector meltLevel{-1, -1, -1, -1};
  GiantRenderBlock giantBlock{};
  RenderVector atmosphereColour{0, 0, 0, 0};  // red, green, blue, alpha
  int32_t atmosphereClass = kNoAtmosphereClass;
  int32_t atmosphereThickness = 0;
  int32_t topSurfaceMaterial = kNoMaterial;
  RenderVector liquidLevel{-1, -1, -1, -1};
  RenderVector surfaceTone2{-1, -1, -1, -1};
};

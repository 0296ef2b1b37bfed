// The 39 body classes of the compiled body-class generators: their keys (the
// class names given to AstroTextureGenerator::Create and the effect names
// asked of the effect cache), their layout, the output kinds they answer
// HasOutput for and the family of stand-in shading their effect draws, in
// the alphabetical order of the keys; the fixed preload order of their
// effects; and the DJB2 hash that selects a class by name.
//
// Read-only data; any thread. A hash or name that no class has gives null.
#pragma once

#include <cstdint>

// Which members a class adds to the common generator.
enum class BodyClassLayout : uint8_t { kCommon, kReference, kJovian };

// The stand-in shading of a class's effect.
enum class BodyClassFamily : uint8_t {
  kTerrestrial,  // ridged height warped by curl noise, large craters, liquid and ice
  kJovian,       // gas-giant bands and storms
  kClouds,       // cloud fields
  kStar,         // billow granulation, emissive
  kReference,    // the reference texture with ridged detail
  kMissedNoise,  // Perlin noise
  kBlackHole,    // height 0, colour (0, 0, 0, 0.5), emissive 0
};

struct BodyClassInfo {
  const char* key;
  BodyClassLayout layout;
  uint8_t outputs;  // bit k set: HasOutput(k)
  BodyClassFamily family;
  // Terrestrial classes: magma lies low (emissive where the height is low).
  bool magma;
  // Reference bodies: the item whose texture they draw ("Earth", "Mars", "Moon").
  const char* referenceItem;
};

constexpr uint32_t kBodyClassCount = 39;

// The table, alphabetical by key.
const BodyClassInfo* BodyClassTable();
// The index in the table of the class with this DJB2 hash, or -1.
int32_t FindBodyClassByHash(uint32_t hash);
// The index of the class named exactly `name`, or -1.
int32_t FindBodyClass(const char* name);

// h = 5381, then h = h · 33 + c for every byte taken as signed, wrapping.
uint32_t BodyClassHash(const char* text);

// The fixed order in which the effect cache preloads the class effects.
extern const char* const kGeneratorClassList[kBodyClassCount];

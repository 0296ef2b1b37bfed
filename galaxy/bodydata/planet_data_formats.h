// The records of the authored planet and star look data, as they lie in
// the packed resource files of the group "Project" (version 1):
// "PlanetVisOverrideList" ("poverrides"), "Star" ("star") and
// "PlanetMapping" ("PlanetMapping"). Pointer slots are 32-bit arena
// offsets (Ptr32); each struct is the file's record byte for byte.
//
// The records are read only after the checks of planet_data_checks.h have
// passed over the block that holds them; readers then resolve slots
// against the same base the checks used (the resource arena, or the bytes
// a test or fuzzer hands in) with SlotTarget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/file/record_view.h"
#include "src/core/memory/ptr32.h"

struct PlanetOverrideGroup1;
struct PlanetOverrideGroup2;
struct PlanetOverrideGroup3;

// One override entry (32 bytes).
struct PlanetVisOverrideEntry {
  uint32_t bodyAddress[2];  // low word first
  int32_t seed;
  uint8_t seedApplies;
  uint8_t padding[3];
  Ptr32<const PlanetOverrideGroup1> group1;
  Ptr32<const PlanetOverrideGroup2> group2;
  Ptr32<const PlanetOverrideGroup3> group3;
  uint32_t reserved;

  uint64_t BodyAddress() const { return (static_cast<uint64_t>(bodyAddress[1]) << 32) | bodyAddress[0]; }
};
static_assert(sizeof(PlanetVisOverrideEntry) == 32, "an override entry is 32 bytes");
static_assert(offsetof(PlanetVisOverrideEntry, group1) == 16 && offsetof(PlanetVisOverrideEntry, group3) == 24);

struct PlanetVisOverrideList {
  Ptr32<const PlanetVisOverrideEntry> entries;
  uint32_t count;
};
static_assert(sizeof(PlanetVisOverrideList) == 8);

// Group 1: the giant's values (flag bit 0 S0, 1 the colours, 2-10 S1-S9,
// 11 C7, 12 C8). 58 bytes in the file.
struct PlanetOverrideGroup1 {
  static constexpr uint32_t kFileBytes = 58;
  uint32_t flags;
  float s0;
  Ptr32<const uint8_t> colours;  // R, G, B per colour
  uint32_t colourCount;
  float s[9];  // S1 .. S9
  uint8_t c7[3];
  uint8_t c8[3];
  uint8_t padding[2];
};
static_assert(offsetof(PlanetOverrideGroup1, s) == 16 && offsetof(PlanetOverrideGroup1, c7) == 52 &&
              offsetof(PlanetOverrideGroup1, c8) == 55);

// Group 2: five scalars V0-V4 (flag bit n for Vn).
struct PlanetOverrideGroup2 {
  static constexpr uint32_t kFileBytes = 24;
  uint32_t flags;
  float v[5];
};
static_assert(sizeof(PlanetOverrideGroup2) == 24);

// Group 3: colour K (bit 0), atmosphere class (1) and thickness (2),
// material code (3), W0 (4), W1 (5).
struct PlanetOverrideGroup3 {
  static constexpr uint32_t kFileBytes = 28;
  uint32_t flags;
  uint8_t k[3];
  uint8_t padding;
  int32_t atmosphereClass;
  int32_t atmosphereThickness;
  uint32_t materialCode;
  float w0;
  float w1;
};
static_assert(sizeof(PlanetOverrideGroup3) == 28 && offsetof(PlanetOverrideGroup3, atmosphereClass) == 8);

// "Star": 162 words. Words 0-5 are the three key arrays (kinds, luminosity
// classes, subclasses: 4-byte entries of which the first byte counts) and
// their counts; the rest is read by the star renderer.
struct StarResourceData {
  static constexpr uint32_t kWords = 162;
  Ptr32<const uint32_t> kinds;
  Ptr32<const uint32_t> luminosities;
  Ptr32<const uint32_t> subclasses;
  uint32_t kindCount;
  uint32_t luminosityCount;
  uint32_t subclassCount;
  uint32_t values[kWords - 6];

  uint32_t Word(uint32_t index) const;

  // Words 57-61 are text slots: the two surface materials, then the three
  // parameter sets of the star's drawing.
  static constexpr uint32_t kFirstNameWord = 57;
  static constexpr uint32_t kNameWords = 5;
};
static_assert(sizeof(StarResourceData) == 648, "a star record is 162 words");

struct MappingCondition;

// A rule: its result record, its conditions (an array of condition slots).
struct MappingRule {
  Ptr32<const int32_t> result;  // every result record begins with an int32
  Ptr32<const Ptr32<const MappingCondition>> conditions;
  uint32_t conditionCount;
};
static_assert(sizeof(MappingRule) == 12, "a mapping rule is 12 bytes");

// kind, then A, B, C (kind 0: A the slot of a condition-slot array, B its
// count; kind 10: B, C the low and high word of a body address).
struct MappingCondition {
  enum Kind : uint32_t {
    kAny = 0,
    kPlanetClass = 1,
    kQuantityP = 2,
    kQuantityQ = 3,
    kFirstMaterial = 4,
    kVolcanismCategory = 5,
    kVolcanismClass = 6,
    kThickness = 7,
    kPressure = 8,
    kAtmosphereClass = 9,
    kBodyAddress = 10,
  };
  uint32_t kind;
  uint32_t a;
  uint32_t b;
  uint32_t c;
};
static_assert(sizeof(MappingCondition) == 16, "a mapping condition is 16 bytes");

struct PlanetMappingData {
  Ptr32<const MappingRule> surfaceRules;
  uint32_t surfaceCount;
  Ptr32<const MappingRule> thicknessRules;
  uint32_t thicknessCount;
  Ptr32<const MappingRule> cloudRules;
  uint32_t cloudCount;
};
static_assert(sizeof(PlanetMappingData) == 24);

// Result of a surface-generator rule.
struct SurfaceGeneratorChoice {
  int32_t kindCode;
  Ptr32<const char> generatorName;
  Ptr32<const char> secondName;
};
static_assert(sizeof(SurfaceGeneratorChoice) == 12);

// Result of a thickness-profile rule (7 words): index 0-3.
struct ThicknessProfile {
  static constexpr int32_t kCount = 4;
  int32_t index;
  Ptr32<const char> name;
  float values[5];
};
static_assert(sizeof(ThicknessProfile) == 28);

// Result of a cloud-profile rule (6 words): index 0-8, 0 no cloud layer.
struct CloudProfile {
  static constexpr int32_t kCount = 9;
  int32_t index;
  Ptr32<const char> generatorName;
  Ptr32<const char> secondName;
  float values[3];
};
static_assert(sizeof(CloudProfile) == 24);

// The record a slot names, resolved against the base a check used: the
// view's bytes (null for a null slot).
template <class T>
const T* SlotTarget(const RecordView& view, Ptr32<T> slot) {
  return slot.IsNull() ? nullptr : reinterpret_cast<const T*>(view.Bytes() + slot.Offset());
}
// A text slot's characters ("" for a null slot).
inline const char* SlotText(const RecordView& view, Ptr32<const char> slot) {
  const char* text = SlotTarget(view, slot);
  return text != nullptr ? text : "";
}

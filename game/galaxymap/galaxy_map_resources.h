// The map renderer's settings record, as the "GalaxyMapResources" package
// and the renderer's description store it: a block of kWords 32-bit words
// (little-endian) followed by the texts and tables the words point at.
// A pointer word holds the byte offset of its target from the start of the
// data, 0 meaning none; a name is a NUL-terminated text.
//
//   word 2         full-screen layer effect
//   word 3         massive-star size (f32)
//   words 4 to 8   star effects: near, far, single-colour near and far,
//                  black holes
//   word 9         background brightness (f32)
//   words 10 to 15 sky objects, sprite layer, layer, nebulae with and
//                  without depth, sprite layer 3
//   words 16, 17   pointers to the star-adjustment triples ("MapModeNoVis",
//                  "MapModeWithVis"): three f32 each
//   word 18        system markers effect
//   words 19, 20   pointer to and count of the dark-nebula templates, 24
//                  bytes each {name pointer, weight, angle A and angle B in
//                  degrees, vertical spread (f32), flip percentage (i32)}
//   word 21        pointer to the dark nebulae's level values: four rows
//                  (detail levels 0, 1, 2, then any other) of four f32
//   word 24        line effect (its "_nodepth" variant is the line batch
//                  without depth)
//   words 26 to 34 the nine models of the global set
//   words 35, 36   the density volume effects (side A, side B)
//   words 40 to 43 the four alpha-fade values
//   words 61 to 63 body-offset minimum, maximum and gain (f32)
//   words 64 to 86 the display settings in GalaxyMapRenderSettings' stored
//                  order (the three sector-mask switches one word each)
// Every other word is kept as stored.
//
// Pure reader and writer; any thread. Bad input: data shorter than the
// word block, a pointer whose target does not lie wholly inside the data,
// or a name without its terminator refuses the whole record with a message
// naming the word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/galaxy_map_export.h"
#include "game/galaxymap/map_renderer_setup.h"

struct GalaxyMapResourcesRecord {
  static constexpr uint32_t kWords = 87;

  enum Word : uint32_t {
    kFullScreenEffect = 2,
    kMassiveStarSize = 3,
    kStarsNearEffect = 4,
    kStarsFarEffect = 5,
    kSingleColourNearEffect = 6,
    kSingleColourFarEffect = 7,
    kBlackHoleEffect = 8,
    kBackgroundBrightness = 9,
    kSkyObjectEffect = 10,
    kSpriteLayerEffect = 11,
    kLayerEffect = 12,
    kNebulaDepthEffect = 13,
    kNebulaNoDepthEffect = 14,
    kSpriteLayer3Effect = 15,
    kStarAdjustNoVis = 16,
    kStarAdjustWithVis = 17,
    kSystemMarkerEffect = 18,
    kTemplates = 19,
    kTemplateCount = 20,
    kDarkNebulaLevels = 21,
    kLineEffect = 24,
    kFirstModel = 26,
    kLastModel = 34,
    kVolumeEffectA = 35,
    kVolumeEffectB = 36,
    kFade = 40,
    kBodyOffsetMin = 61,
    kBodyOffsetMax = 62,
    kBodyOffsetGain = 63,
    kDisplay = 64,
  };
  static constexpr uint32_t kDisplayWords = 23;
  static constexpr size_t kTemplateBytes = 24;
  static constexpr size_t kBlockBytes = size_t{kWords} * 4;

  // The words as stored (pointer words hold their offsets).
  std::array<uint32_t, kWords> words{};
  // The text of each name word (empty for other words and null pointers).
  std::array<std::string, kWords> names;

  float massiveStarSize = 0.0f;
  float backgroundBrightness = 0.0f;
  float starAdjustment[2][3] = {};
  bool hasStarAdjustment[2] = {false, false};
  std::vector<map_renderer::DarkNebulaTemplateEntry> templates;
  float darkNebulaLevels[4][4] = {};
  bool hasDarkNebulaLevels = false;
  float fade[4] = {};
  float bodyOffsetMin = 0.0f, bodyOffsetMax = 0.0f, bodyOffsetGain = 0.0f;
  // The scalars only; the records after them are the renderer's tunables.
  GalaxyMapRenderSettings display;

  // The name of word k ("" when none).
  const std::string& Name(uint32_t k) const;
  // Whether word k holds a name.
  static bool IsNameWord(uint32_t k);
};

namespace galaxy_map_resources {

// Where the record's pointer words (names, star adjustments, templates and
// their names) point: offsets into the data, or, in a description loaded
// into the resource arena, arena slots (their texts and blocks anywhere in
// the arena's committed memory).
enum class PointerWords { kOffsets, kArenaSlots };

// Fills out from the data; false (out untouched) with a message when the
// data does not hold the record.
bool Read(const uint8_t* data, size_t size, GalaxyMapResourcesRecord& out, std::string* error,
          PointerWords pointers = PointerWords::kOffsets);

// The data of a record: the block, then the names, triples and templates
// (empty names and absent triples stored as null pointers). Reading it back
// gives the same record.
std::vector<uint8_t> Write(const GalaxyMapResourcesRecord& record);

}  // namespace galaxy_map_resources

// The stand-in celestial look data as records: the sources of
// data/standin/celestial/ parsed into plain descriptions, and the blocks of
// the three resource types built from them ("PlanetVisOverrideList",
// "Star", "PlanetMapping"; group "Project", version 1) with their pointer
// slots declared, ready for the pack writer or for resolving in place
// (tests and fuzz seeds read the bytes directly, slots as block offsets).
//
// Build-time tool and tests; single-threaded. Parsing fails with a message
// naming the file and line.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin_celestial {

// Where every built record starts in its block (the bytes before it are
// never a record, so offset 0 stays null when a block is read in place).
constexpr uint32_t kRootOffset = 16;

struct OverrideSource {
  std::string name;
  uint64_t bodyAddress = 0;
  bool hasSeed = false;
  int32_t seed = 0;
  bool group1 = false, group2 = false, group3 = false;
  uint32_t flags1 = 0, flags2 = 0, flags3 = 0;
  float s[10] = {};              // S0 .. S9
  std::vector<uint8_t> colours;  // R, G, B per colour
  uint8_t c7[3] = {}, c8[3] = {};
  float v[5] = {};
  uint8_t k[3] = {};
  int32_t atmosphereClass = 0, atmosphereThickness = 0;
  uint32_t material = 0;
  float w0 = 0.0f, w1 = 0.0f;
};

struct StarSource {
  std::string name;
  std::vector<uint32_t> kinds, luminosities;
  std::vector<uint8_t> subclasses;
  std::map<uint32_t, float> words;  // word index (6-161) -> value
  // Words 57-61 hold names: the two surface materials and the three
  // parameter sets of the star's drawing.
  std::map<uint32_t, std::string> names;
};
inline constexpr uint32_t kStarFirstNameWord = 57;
inline constexpr uint32_t kStarLastNameWord = 61;

// A mapping condition; kind 0 holds its sub-conditions.
struct ConditionSource {
  uint32_t kind = 0;
  uint32_t a = 0, b = 0, c = 0;
  std::vector<ConditionSource> any;
};

struct RuleSource {
  int32_t code = 0;  // surface kind code, or profile index
  std::string name, second;
  std::vector<float> values;
  std::vector<ConditionSource> conditions;
};

struct MappingSource {
  std::vector<RuleSource> surface, thickness, cloud;
};

// One ring cell model ("RingCellModel"): the rocks it may place, their
// variant records, its size classes and pockets, and its fog.
struct CellRockSource {
  std::string item;
  float weight = 0.0f;
  uint32_t kind = 0, flags = 0;
  float maxSpinRate = 0.0f, spinSpread = 0.0f;
};

struct CellModelSource {
  std::string name;
  float fogNear = 0.0f, fogFar = 0.0f;
  uint32_t fogWanted = 0;
  std::vector<std::pair<float, uint32_t>> sizeClasses;  // radius, base count
  std::vector<std::pair<float, float>> pockets;         // x-z scale, y scale
  std::vector<CellRockSource> rocks;
  std::vector<std::array<uint32_t, 3>> variants;
};

struct CelestialSources {
  std::vector<OverrideSource> overrides;
  std::vector<StarSource> stars;
  MappingSource mapping;
  std::vector<CellModelSource> cellModels;
};

// overrides.tsv, stars.tsv and mapping.tsv of a folder.
bool ReadSources(const std::string& folder, CelestialSources* out, std::string* error);
bool ParseOverrides(const std::string& text, const std::string& file, std::vector<OverrideSource>* out,
                    std::string* error);
bool ParseStars(const std::string& text, const std::string& file, std::vector<StarSource>* out, std::string* error);
bool ParseMapping(const std::string& text, const std::string& file, MappingSource* out, std::string* error);
// ringcells.tsv: one model per line (see the data folder's README).
bool ParseCellModels(const std::string& text, const std::string& file, std::vector<CellModelSource>* out,
                     std::string* error);
// One condition term ("class=5", "P<=300", "any(class=8|class=9)").
bool ParseCondition(const std::string& term, ConditionSource* out, std::string* error);

// The blocks (records at kRootOffset).
BlockBuilder BuildOverrideList(const std::vector<OverrideSource>& entries);
// Words not given take the "Default" star's value, and 1.0 in "Default".
BlockBuilder BuildStar(const StarSource& star, const StarSource* defaults);
BlockBuilder BuildMapping(const MappingSource& mapping);
// The 48-byte model record, then its rocks, variants, size classes, pockets
// and item names.
BlockBuilder BuildCellModel(const CellModelSource& model);

// A block's bytes with every declared slot written as its target's offset.
std::vector<uint8_t> ResolveInPlace(const BlockBuilder& block);

// The three overlays under a root, at the paths the components open:
// "Win32/Planet/PlanetOverrides.ovl", "Win32/Planet/Planet.ovl" and
// "Win32/Astro/Star/Star.ovl".
bool WriteOverlays(const CelestialSources& sources, const std::string& root, std::string* error);
// The cell models as "Win32/Celestial/RingCells.ovl" under a root (the
// start-up set's, beside the global overlay: the root's resource directory
// opens both).
bool WriteCellModels(const CelestialSources& sources, const std::string& root, std::string* error);

// The fuzz seeds of the look-data targets under a corpus folder, each record
// resolved in place: "planet_overrides_fuzzer/standin",
// "planet_mapping_fuzzer/standin", "star_resource_fuzzer/<star name>" and
// "ring_cell_model_fuzzer/<model name>".
bool WriteFuzzSeeds(const CelestialSources& sources, const std::string& corpus, std::string* error);

}  // namespace standin_celestial

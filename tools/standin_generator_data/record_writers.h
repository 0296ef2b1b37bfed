// Writers of the generator's data records into a RecordPackWriter: one function per
// resource kind, each laying the record out as the loaders read it (pointer
// slots relocated, texts after the records in the same block).
//
// Used by the stand-in data tool and by tests; single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

struct ElementSource {
  std::string name;
  std::string symbol;
  uint32_t number = 0;
  float molarMass = 0;
  uint32_t category = 0;
  float weight = 0;
  float summed = 0;
  float average[4] = {};
};
void AddElement(RecordPackWriter& pack, const ElementSource& element);

struct CompoundSource {
  std::string name;
  float ordering = 0;
  std::vector<std::pair<std::string, uint32_t>> components;  // element name, atoms
};
void AddCompound(RecordPackWriter& pack, const CompoundSource& compound);

struct ReactionSource {
  std::string name;
  float low = 0, high = 0, probability = 1;
};
void AddReaction(RecordPackWriter& pack, const ReactionSource& reaction);

struct StationQuantSource {
  std::string name;
  std::vector<std::string> factions;
  uint32_t id = 0;
  uint64_t minPopulation = 0, maxPopulation = ~uint64_t{0};
  uint32_t kind = 0;
  uint32_t economyMask = 0, governmentMask = 0;
  uint8_t restrictedForQueries = 0, restrictedForPicker = 0;
  float weight = 1;
};
void AddStationQuantTable(RecordPackWriter& pack, const std::string& name,
                          const std::vector<StationQuantSource>& entries);

struct StationNameSource {
  std::string text;
  uint8_t flags = 4;
};
struct StationTypeSource {
  std::string text;
  uint32_t firstMask = 0xFFFFFFFFu, sizeMask = 7, secondMask = 0xFFFFFFFFu;
};
void AddStationNames(RecordPackWriter& pack, const std::string& name, const std::vector<StationNameSource>& names,
                     const std::vector<StationTypeSource>& types);

struct NebulaSource {
  uint32_t id = 0;
  uint32_t weight = 1;
  uint32_t categories = 0;
  uint8_t selectable = 1;
  uint8_t data[28] = {};
};
void AddNebulae(RecordPackWriter& pack, const std::string& name, const std::vector<NebulaSource>& entries);

struct GroupSource {
  uint64_t value = 0;
  uint32_t word = 0;
  uint8_t byte12 = 0, byte13 = 0;
  uint64_t id = ~uint64_t{0};
  uint8_t government = 1;
};
struct StationEntrySource {
  uint32_t index = 0, value = 0;
  uint64_t id = 0, value16 = 0;
  uint8_t byte24 = 0, primaryEconomy = 1, secondaryEconomy = 1, byte27 = 0;
};
struct SystemMetaSource {
  uint64_t address = 0;
  uint32_t value8 = 0;
  uint64_t faction = ~uint64_t{0};
  uint8_t primaryEconomy = 1, secondaryEconomy = 1, government = 1, byte27 = 0;
  uint16_t value28 = 0;
  uint8_t wealth = 0;
  uint64_t population = 0;
  uint8_t allegianceLevel = 0, byte41 = 0, placementLevel = 0, surveyState = 0;
  uint64_t surveyParameters = 0;
  uint8_t resourceLevel = 0;
  std::vector<GroupSource> groups;
  std::vector<uint16_t> shares;
  std::vector<StationEntrySource> stations;
};
void AddSystemMetaDataTable(RecordPackWriter& pack, const std::vector<SystemMetaSource>& systems);
void AddSystemsWithDescriptions(RecordPackWriter& pack, const std::vector<std::string>& names);

struct SwatchSource {
  int32_t kind = 2;
  float lower = 0, upper = 1;
  uint32_t width = 2;
  // rows[row] holds width RGB triples (0-255).
  std::vector<std::vector<std::array<uint8_t, 3>>> rows;
};
// Rows are written run-length encoded (repeat runs for equal neighbours).
void AddColourSwatchCollection(RecordPackWriter& pack, const std::string& name,
                               const std::vector<SwatchSource>& swatches);
// A colour list {word, word, RGB triples, count} (type "atmcol").
void AddAtmosphereColours(RecordPackWriter& pack, const std::string& name,
                          const std::vector<std::array<uint8_t, 3>>& colours);
// Four {RGB triples, count} pairs (type "ringpal").
void AddRingPalettes(RecordPackWriter& pack, const std::string& name,
                     const std::vector<std::vector<std::array<uint8_t, 3>>>& palettes);
// Encodes one row of samples.
std::vector<uint16_t> EncodeRow(const std::vector<uint16_t>& samples);

}  // namespace standin

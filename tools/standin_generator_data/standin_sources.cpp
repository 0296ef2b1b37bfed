/*
 * Turns a folder of tab-separated text tables into seven in-memory record packs and, on request,
 * writes them under a root folder. ReadTable splits a file into rows that remember their line
 * numbers, a Parser made for each row converts its fields and keeps the first failure, and the
 * converted rows go to the Add functions of the record writers. BuildGeneratorData works through
 * the tables in a fixed order and stops at the first bad one, so on failure the packs may be
 * partly filled. WriteGeneratorData finishes the whole build before it opens an output file, so
 * bad input is found before anything is written.
 */
#include "tools/standin_generator_data/standin_sources.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "tools/standin_generator_data/record_writers.h"

namespace standin {

const char* const kPeriodicTablePath = "Win32/Shared/Kilnstar/PeriodicTable/PeriodicTable.ovl";
const char* const kCompoundsPath = "Win32/Shared/Kilnstar/Compounds/Compounds.ovl";
const char* const kReactionsPath = "Win32/Shared/Kilnstar/Reactions/Reactions.ovl";
const char* const kStationGenerationPath = "Win32/Shared/Kilnstar/StationGeneration/StationGeneration.ovl";
const char* const kNebulaePath = "Win32/Shared/Kilnstar/Nebulae/Nebulae.ovl";
const char* const kPlanetColoursPath = "Win32/Shared/Kilnstar/PlanetColours/PlanetColours.ovl";
const char* const kSystemMetaDataPath = "Win32/Shared/Kilnstar/Galaxies/SystemMetaData.ovl";

namespace {

using Row = std::vector<std::string>;

// The line number is stored with the fields because blank and comment lines are dropped: a row's
// place in the vector does not tell where it stands in the file, and error messages need that.
struct Table {
  std::string file;
  std::vector<std::pair<int, Row>> rows;  // line number, fields
};

// Rows are appended, so the table passed in should be a fresh one. A file that opens but holds
// nothing except comments gives true with no rows; whether that is acceptable is left to the
// caller.
bool ReadTable(const std::string& folder, const char* name, Table* table, std::string* error) {
  table->file = folder + "/" + name;
  std::ifstream in(table->file);
  if (!in) {
    *error = "cannot open " + table->file;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A carriage return left by Windows line endings would otherwise stay on the last field, and
    // the number parsers would refuse it as trailing text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Row row;
    // Splitting with getline keeps an empty field between two tabs but gives none after a final
    // tab: "a<tab><tab>b" has three fields, "a<tab>b<tab>" has two. An empty last column therefore
    // counts as missing when Need checks the row.
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) row.push_back(field);
    table->rows.push_back({number, row});
  }
  return true;
}

// One is made per row and borrows the table and the error string, so both must outlive it. The
// converters return a value even when they fail, which lets a caller convert a whole row and test
// ok once, as long as it does so before the values are used.
struct Parser {
  const Table& table;
  int line;
  std::string* error;
  bool ok = true;

  void Bad(const std::string& what) {
    // The first message is kept; later failures in the same row leave it alone.
    if (ok) *error = table.file + ":" + std::to_string(line) + ": " + what;
    ok = false;
  }
  uint64_t U64(const std::string& text) {
    char* end = nullptr;
    // Base 0 lets the text choose its base: "10" is ten, "0x10" is sixteen and "010" is eight, so
    // decimal columns must not be padded with zeros. Empty text needs its own test below, since
    // the end pointer then already stands on the terminator.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') Bad("not a number: \"" + text + "\"");
    return v;
  }
  uint32_t U32(const std::string& text) {
    const uint64_t v = U64(text);
    // The test is made on the 64-bit value, before narrowing: 4294967296 would otherwise come out
    // as 0.
    if (v > 0xFFFFFFFFull) Bad("out of range: " + text);
    return static_cast<uint32_t>(v);
  }
  float F32(const std::string& text) {
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0') Bad("not a number: \"" + text + "\"");
    return v;
  }
  // Has to pass before a row is indexed. It sets a minimum and no maximum, because the compound
  // and system tables carry lists of open length in their last columns.
  bool Need(const Row& row, size_t count) {
    if (row.size() < count) Bad("expected at least " + std::to_string(count) + " fields");
    return ok;
  }
};

}  // namespace

// The entries point at this object's own members, so the list is usable only while the object
// stays alive and in place.
std::vector<GeneratorDataPacks::File> GeneratorDataPacks::Files() const {
  return {
      {&periodicTable, kPeriodicTablePath},         {&compounds, kCompoundsPath}, {&reactions, kReactionsPath},
      {&stationGeneration, kStationGenerationPath}, {&nebulae, kNebulaePath},     {&planetColours, kPlanetColoursPath},
      {&systemMetaData, kSystemMetaDataPath}};
}

bool WriteGeneratorData(const std::string& sourceFolder, const std::string& root, std::string* error) {
  GeneratorDataPacks packs;
  if (!BuildGeneratorData(sourceFolder, &packs, error)) return false;
  // Stops at the first pack that cannot be written; files written before it remain on disk.
  for (const GeneratorDataPacks::File& file : packs.Files()) {
    const std::string path = root + "/" + file.path;
    if (!file.pack->WriteFile(path)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

bool BuildGeneratorData(const std::string& sourceFolder, GeneratorDataPacks* packs, std::string* error) {
  // Elements: weights are each element's share of its category's mass-weighted molar mass.
  Table elements;
  if (!ReadTable(sourceFolder, "elements.tsv", &elements, error)) return false;
  std::vector<ElementSource> elementSources;
  // An element's weight needs the total of its whole category, so the table is walked twice: once
  // to parse and add up, once to compute weights and emit.
  std::map<uint32_t, float> categoryAbundance;
  for (const auto& [line, row] : elements.rows) {
    Parser p{elements, line, error};
    if (!p.Need(row, 6)) return false;
    ElementSource e;
    e.number = p.U32(row[0]);
    e.symbol = row[1];
    e.name = row[2];
    e.molarMass = p.F32(row[3]);
    e.category = p.U32(row[4]);
    e.summed = p.F32(row[5]);
    e.average[0] = static_cast<float>(e.number);
    e.average[1] = e.molarMass;
    // Tested before the sum below, so a field that failed to parse never enters a category's
    // total.
    if (!p.ok) return false;
    categoryAbundance[e.category] += e.summed;
    elementSources.push_back(e);
  }
  RecordPackWriter& periodic = packs->periodicTable;
  for (ElementSource& e : elementSources) {
    const float total = categoryAbundance[e.category];
    // For two elements of one category with summed values 3 and 1 and molar masses 10 and 20, the
    // weights are 10 x 0.75 = 7.5 and 20 x 0.25 = 5. A category that adds up to zero gives weight
    // 0 instead of a division by zero.
    e.weight = total > 0.0f ? e.molarMass * (e.summed / total) : 0.0f;
    AddElement(periodic, e);
  }

  Table compounds;
  if (!ReadTable(sourceFolder, "compounds.tsv", &compounds, error)) return false;
  RecordPackWriter& compoundPack = packs->compounds;
  for (const auto& [line, row] : compounds.rows) {
    Parser p{compounds, line, error};
    if (!p.Need(row, 3)) return false;
    CompoundSource c;
    c.name = row[0];
    c.ordering = p.F32(row[1]);
    // Fields from the third on are components split at the first colon: "Fe:2" becomes the name
    // "Fe" with the count 2. The minimum of three fields means that a compound has at least one.
    for (size_t k = 2; k < row.size(); ++k) {
      const size_t colon = row[k].find(':');
      if (colon == std::string::npos) {
        p.Bad("component without atom count: " + row[k]);
        // Leaves only the inner loop; the ok test after it turns the recorded failure into a false
        // return.
        break;
      }
      c.components.push_back({row[k].substr(0, colon), p.U32(row[k].substr(colon + 1))});
    }
    if (!p.ok) return false;
    AddCompound(compoundPack, c);
  }

  Table reactions;
  if (!ReadTable(sourceFolder, "reactions.tsv", &reactions, error)) return false;
  RecordPackWriter& reactionPack = packs->reactions;
  for (const auto& [line, row] : reactions.rows) {
    Parser p{reactions, line, error};
    if (!p.Need(row, 4)) return false;
    ReactionSource r{row[0], p.F32(row[1]), p.F32(row[2]), p.F32(row[3])};
    if (!p.ok) return false;
    AddReaction(reactionPack, r);
  }

  // Station generation: the quantity table and the names in one file.
  Table quantities, names, types;
  // The three tables are opened before any is parsed. The chain stops at the first that fails, so
  // the message names that file.
  if (!ReadTable(sourceFolder, "station_quantities.tsv", &quantities, error) ||
      !ReadTable(sourceFolder, "station_names.tsv", &names, error) ||
      !ReadTable(sourceFolder, "station_types.tsv", &types, error)) {
    return false;
  }
  std::vector<StationQuantSource> entries;
  for (const auto& [line, row] : quantities.rows) {
    Parser p{quantities, line, error};
    if (!p.Need(row, 11)) return false;
    StationQuantSource e;
    e.name = row[0];
    e.id = p.U32(row[1]);
    e.kind = p.U32(row[2]);
    e.economyMask = p.U32(row[3]);
    e.governmentMask = p.U32(row[4]);
    e.minPopulation = p.U64(row[5]);
    const uint64_t maxPopulation = p.U64(row[6]);
    // A maximum of 0 in the table means no upper limit and is stored as the largest 64-bit value.
    e.maxPopulation = maxPopulation == 0 ? ~uint64_t{0} : maxPopulation;
    e.restrictedForQueries = static_cast<uint8_t>(p.U32(row[7]));
    e.restrictedForPicker = static_cast<uint8_t>(p.U32(row[8]));
    e.weight = p.F32(row[9]);
    // A dash marks an empty list. The column cannot simply be left blank, since ReadTable gives no
    // field after a final tab and the row would come out one short of eleven.
    if (row[10] != "-") {
      std::stringstream list(row[10]);
      std::string faction;
      while (std::getline(list, faction, ',')) e.factions.push_back(faction);
    }
    if (!p.ok) return false;
    entries.push_back(e);
  }
  std::vector<StationNameSource> nameSources;
  for (const auto& [line, row] : names.rows) {
    Parser p{names, line, error};
    if (!p.Need(row, 2)) return false;
    nameSources.push_back({row[0], static_cast<uint8_t>(p.U32(row[1]))});
    if (!p.ok) return false;
  }
  std::vector<StationTypeSource> typeSources;
  for (const auto& [line, row] : types.rows) {
    Parser p{types, line, error};
    if (!p.Need(row, 4)) return false;
    typeSources.push_back({row[0], p.U32(row[1]), p.U32(row[2]), p.U32(row[3])});
    if (!p.ok) return false;
  }
  RecordPackWriter& stationPack = packs->stationGeneration;
  AddStationQuantTable(stationPack, "StationQuantities", entries);
  AddStationNames(stationPack, "StationNames", nameSources, typeSources);

  Table nebulae;
  if (!ReadTable(sourceFolder, "nebulae.tsv", &nebulae, error)) return false;
  std::vector<NebulaSource> nebulaSources;
  for (const auto& [line, row] : nebulae.rows) {
    Parser p{nebulae, line, error};
    if (!p.Need(row, 4)) return false;
    NebulaSource n;
    n.id = p.U32(row[0]);
    n.weight = p.U32(row[1]);
    n.categories = p.U32(row[2]);
    n.selectable = static_cast<uint8_t>(p.U32(row[3]));
    if (!p.ok) return false;
    nebulaSources.push_back(n);
  }
  RecordPackWriter& nebulaPack = packs->nebulae;
  AddNebulae(nebulaPack, "Nebulae", nebulaSources);

  Table swatches;
  if (!ReadTable(sourceFolder, "swatches.tsv", &swatches, error)) return false;
  std::vector<SwatchSource> swatchSources;
  for (const auto& [line, row] : swatches.rows) {
    Parser p{swatches, line, error};
    // Two kinds of line share this table: a "swatch" line opens a swatch and the "row" lines after
    // it add colours to the latest one. A "row" line before any swatch falls through to the error
    // branch.
    if (!row.empty() && row[0] == "swatch") {
      if (!p.Need(row, 5)) return false;
      SwatchSource s;
      // Read as unsigned and then reinterpreted, so a kind of -1 has to be given as 0xFFFFFFFF;
      // "-1" itself is refused as out of range.
      s.kind = static_cast<int32_t>(p.U32(row[1]));
      s.lower = p.F32(row[2]);
      s.upper = p.F32(row[3]);
      s.width = p.U32(row[4]);
      if (!p.ok) return false;
      swatchSources.push_back(s);
    } else if (!row.empty() && row[0] == "row" && !swatchSources.empty()) {
      SwatchSource& s = swatchSources.back();
      // The extra field is the word "row" itself: a swatch of width 4 needs lines of five fields.
      if (row.size() != s.width + 1) {
        p.Bad("a row must hold the swatch's width of colours");
        return false;
      }
      std::vector<std::array<uint8_t, 3>> colours;
      for (size_t k = 1; k < row.size(); ++k) {
        // Colours are bare hexadecimal and the prefix is added here: "FF8000" gives 255, 128, 0. A
        // field with its own "0x" is refused, because parsing stops at the second x.
        const uint32_t rgb = p.U32("0x" + row[k]);
        colours.push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
      }
      if (!p.ok) return false;
      s.rows.push_back(colours);
    } else {
      p.Bad("expected a swatch or row line");
      return false;
    }
  }
  auto readColours = [&](const Table& table, const Row& row, int line, size_t from,
                         std::vector<std::array<uint8_t, 3>>* out) {
    Parser p{table, line, error};
    for (size_t k = from; k < row.size(); ++k) {
      const uint32_t rgb = p.U32("0x" + row[k]);
      out->push_back({static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
    }
    return p.ok;
  };
  Table atmosphere, rings;
  if (!ReadTable(sourceFolder, "atmosphere_colours.tsv", &atmosphere, error) ||
      !ReadTable(sourceFolder, "ring_palettes.tsv", &rings, error)) {
    return false;
  }
  std::vector<std::array<uint8_t, 3>> atmosphereColours;
  for (const auto& [line, row] : atmosphere.rows) {
    // Colours of successive lines run on in one list, so they may be spread over any number of
    // lines as long as the total is right.
    if (!readColours(atmosphere, row, line, 0, &atmosphereColours)) return false;
  }
  std::vector<std::vector<std::array<uint8_t, 3>>> palettes;
  for (const auto& [line, row] : rings.rows) {
    // Here a line is one palette, unlike the atmosphere table, where line breaks carry no meaning.
    palettes.emplace_back();
    if (!readColours(rings, row, line, 0, &palettes.back())) return false;
  }
  if (atmosphereColours.size() != 21 || palettes.size() != 4) {
    *error = "expected 21 atmosphere colours and 4 ring palettes";
    return false;
  }
  RecordPackWriter& colourPack = packs->planetColours;
  AddColourSwatchCollection(colourPack, "Colours", swatchSources);
  AddAtmosphereColours(colourPack, "AtmosphereColours", atmosphereColours);
  AddRingPalettes(colourPack, "RingPalettes", palettes);

  Table systems, descriptions;
  if (!ReadTable(sourceFolder, "systems.tsv", &systems, error) ||
      !ReadTable(sourceFolder, "descriptions.tsv", &descriptions, error)) {
    return false;
  }
  std::vector<SystemMetaSource> systemSources;
  for (const auto& [line, row] : systems.rows) {
    Parser p{systems, line, error};
    if (!p.Need(row, 10)) return false;
    SystemMetaSource s;
    // The first column is not read; it counts towards the ten required fields all the same.
    s.address = p.U64(row[1]);
    s.population = p.U64(row[2]);
    s.primaryEconomy = static_cast<uint8_t>(p.U32(row[3]));
    s.secondaryEconomy = static_cast<uint8_t>(p.U32(row[4]));
    s.government = static_cast<uint8_t>(p.U32(row[5]));
    s.faction = p.U64(row[6]);
    s.wealth = static_cast<uint8_t>(p.U32(row[7]));
    s.surveyState = static_cast<uint8_t>(p.U32(row[8]));
    s.resourceLevel = static_cast<uint8_t>(p.U32(row[9]));
    GroupSource group;
    group.government = s.government;
    s.groups.push_back(group);
    // The remaining fields may come in any order. One that starts with "shares=" adds to the share
    // list, and any other must be a station entry.
    for (size_t k = 10; k < row.size(); ++k) {
      // "shares=a,b,...": the bodies' authored shares (65535 is a share of 1).
      if (row[k].rfind("shares=", 0) == 0) {
        std::stringstream list(row[k].substr(7));
        std::string value;
        while (std::getline(list, value, ',')) {
          const uint32_t share = p.U32(value);
          // Checked before the cast to 16 bits, which would turn 65536 into 0.
          if (share > 65535) {
            p.Bad("a share is at most 65535");
            return false;
          }
          s.shares.push_back(static_cast<uint16_t>(share));
        }
        continue;
      }
      std::stringstream parts(row[k]);
      std::string field;
      std::vector<std::string> f;
      while (std::getline(parts, field, ':')) f.push_back(field);
      // "3:1001:2:5" is index 3, identifier 1001 and economies 2 and 5. An entry that ends in a
      // colon splits into three parts and is refused too.
      if (f.size() != 4) {
        p.Bad("station entries are index:identifier:primary:secondary");
        return false;
      }
      StationEntrySource st;
      st.index = p.U32(f[0]);
      st.id = p.U64(f[1]);
      st.primaryEconomy = static_cast<uint8_t>(p.U32(f[2]));
      st.secondaryEconomy = static_cast<uint8_t>(p.U32(f[3]));
      s.stations.push_back(st);
    }
    if (!p.ok) return false;
    systemSources.push_back(s);
  }
  std::vector<std::string> described;
  for (const auto& [line, row] : descriptions.rows) {
    // Only the first column counts, and it is passed on as text, without conversion to a number.
    if (!row.empty()) described.push_back(row[0]);
  }
  RecordPackWriter& metaPack = packs->systemMetaData;
  AddSystemMetaDataTable(metaPack, systemSources);
  AddSystemsWithDescriptions(metaPack, described);
  return true;
}

}  // namespace standin

/*
 * Lays source structs out as binary records at fixed byte offsets and adds each result to a pack
 * as an item. An Add function fills one BlockBuilder and passes it to AddItemBlock, which places
 * the item's data at offset 0, so the root record or header has to be reserved first. Fixed-size
 * arrays are reserved next, and texts and other variable data are appended behind them, with
 * pointer slots tying the parts together. Bytes that are reserved but not written stay zero.
 * EncodeRow packs the sample rows for the swatch writer.
 */
#include "tools/standin_generator_data/record_writers.h"

namespace standin {

namespace {
// Each string has three parts split at the first and last colon. The pack writer derives the type
// key from all three, so a change to any part changes the key.
const char* const kElementType = "Project:PeriodicElement:element";
const char* const kCompoundType = "Project:Compound:compound";
const char* const kReactionType = "Project:Reaction:reaction";
const char* const kStationType = "Project:StationQuantTable:station";
const char* const kNamesType = "Project:StationNames:snames";
const char* const kNebulaType = "Project:NebulaDatabase:nebulae";
const char* const kSysMetaType = "Project:SystemMetaDataTable:sysmeta";
const char* const kSysDescType = "Project:SystemsWithDescriptions:sysDesc";
const char* const kSwatchType = "Vantor Quorlan:Colour Swatch Collection:csc";
const char* const kAtmosphereColourType = "Project:AtmosphereColourList:atmcol";
const char* const kRingPaletteType = "Project:RingColourPalettes:ringpal";

// Packs the colours with no padding, so colour k starts at 3k and the middle byte of colour 2 is
// at 7 from the returned offset. An empty list adds nothing and returns the current end of the
// block, which is why callers check for empty before pointing at it.
uint32_t AppendTriples(BlockBuilder& block, const std::vector<std::array<uint8_t, 3>>& colours) {
  const uint32_t at = block.Reserve(static_cast<uint32_t>(colours.size() * 3));
  for (size_t k = 0; k < colours.size(); ++k) {
    for (uint32_t c = 0; c < 3; ++c) block.PutU8(at + static_cast<uint32_t>(k * 3) + c, colours[k][c]);
  }
  return at;
}
}  // namespace

void AddElement(RecordPackWriter& pack, const ElementSource& e) {
  BlockBuilder block;
  const uint32_t at = block.Reserve(48);
  // Only the low 8 bits are kept, so the number must not exceed 255.
  block.PutU8(at + 8, static_cast<uint8_t>(e.number));
  block.PutF32(at + 12, e.molarMass);
  block.PutU32(at + 16, e.category);
  // The four averages are not contiguous: the first sits here at 24, and the other three follow at
  // 36, 40 and 44, after the weight and the sum.
  block.PutF32(at + 24, e.average[0]);
  block.PutF32(at + 28, e.weight);
  block.PutF32(at + 32, e.summed);
  block.PutF32(at + 36, e.average[1]);
  block.PutF32(at + 40, e.average[2]);
  block.PutF32(at + 44, e.average[3]);
  block.PointAtText(at, e.symbol.c_str());
  // The element's name goes only into the item, while the symbol is the text inside the record.
  pack.AddItemBlock(e.name, kElementType, block);
}

void AddCompound(RecordPackWriter& pack, const CompoundSource& c) {
  BlockBuilder block;
  const uint32_t at = block.Reserve(16);
  block.PutU32(at + 8, static_cast<uint32_t>(c.components.size()));
  block.PutF32(at + 12, c.ordering);
  // The whole component array is reserved before any text is appended; a text in between would
  // break the 8-byte stride. Each entry is a name slot followed by the atom count.
  const uint32_t list = block.Reserve(static_cast<uint32_t>(c.components.size() * 8));
  // With no components the array offset equals the end of the record, where the compound's name is
  // about to go. Skipping the pointer keeps the slot zero instead of aiming it at that text.
  if (!c.components.empty()) block.PointAt(at + 4, list);
  for (size_t k = 0; k < c.components.size(); ++k) {
    block.PutU32(list + static_cast<uint32_t>(k * 8) + 4, c.components[k].second);
    block.PointAtText(list + static_cast<uint32_t>(k * 8), c.components[k].first.c_str());
  }
  block.PointAtText(at, c.name.c_str());
  pack.AddItemBlock(c.name, kCompoundType, block);
}

// Holds no pointers. Bytes 8 to 31 of the record are left zero.
void AddReaction(RecordPackWriter& pack, const ReactionSource& r) {
  BlockBuilder block;
  const uint32_t at = block.Reserve(36);
  block.PutF32(at, r.low);
  block.PutF32(at + 4, r.high);
  block.PutF32(at + 32, r.probability);
  pack.AddItemBlock(r.name, kReactionType, block);
}

void AddStationQuantTable(RecordPackWriter& pack, const std::string& name,
                          const std::vector<StationQuantSource>& entries) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  block.PutU32(header + 4, static_cast<uint32_t>(entries.size()));
  // The 8-byte header already ends on a multiple of 8, so this adds nothing now; it keeps the
  // 64-bit populations aligned if the header grows. Entries are 88 bytes, also a multiple of 8, so
  // entry 1 starts at 96 and its minimum population at 136.
  block.Align(8);
  const uint32_t first = block.Reserve(static_cast<uint32_t>(entries.size() * 88));
  if (!entries.empty()) block.PointAt(header, first);
  for (size_t k = 0; k < entries.size(); ++k) {
    const StationQuantSource& e = entries[k];
    const uint32_t at = first + static_cast<uint32_t>(k * 88);
    block.PutU32(at + 16, static_cast<uint32_t>(e.factions.size()));
    block.PutU32(at + 20, e.id);
    block.PutU64(at + 40, e.minPopulation);
    block.PutU64(at + 48, e.maxPopulation);
    block.PutU32(at + 56, e.kind);
    block.PutU32(at + 68, e.economyMask);
    block.PutU32(at + 72, e.governmentMask);
    block.PutU8(at + 76, e.restrictedForQueries);
    block.PutU8(at + 77, e.restrictedForPicker);
    block.PutF32(at + 80, e.weight);
  }
  // Second pass for the variable part: names and faction lists go behind the complete entry array,
  // and the entry offsets are worked out again from the same stride.
  for (size_t k = 0; k < entries.size(); ++k) {
    const StationQuantSource& e = entries[k];
    const uint32_t at = first + static_cast<uint32_t>(k * 88);
    block.PointAtText(at, e.name.c_str());
    if (!e.factions.empty()) {
      // The name just appended can end at any offset, and the list holds 4-byte slots. With one
      // entry the array ends at 96; the name "Ab" takes 3 bytes up to 99, and the list then starts
      // at 100.
      block.Align(4);
      const uint32_t list = block.Reserve(static_cast<uint32_t>(e.factions.size() * 4));
      block.PointAt(at + 12, list);
      for (size_t f = 0; f < e.factions.size(); ++f)
        block.PointAtText(list + static_cast<uint32_t>(f * 4), e.factions[f].c_str());
    }
  }
  pack.AddItemBlock(name, kStationType, block);
}

void AddStationNames(RecordPackWriter& pack, const std::string& name, const std::vector<StationNameSource>& names,
                     const std::vector<StationTypeSource>& types) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(16);
  block.PutU32(header + 4, static_cast<uint32_t>(names.size()));
  block.PutU32(header + 12, static_cast<uint32_t>(types.size()));
  // Both arrays are reserved before the first text, so the type list follows the name list
  // directly. With 3 names it starts at 16 + 24 = 40, and type 1 is at 56.
  const uint32_t nameList = block.Reserve(static_cast<uint32_t>(names.size() * 8));
  const uint32_t typeList = block.Reserve(static_cast<uint32_t>(types.size() * 16));
  // Without names both arrays would start at 16, so a pointer set here would lead to the types.
  if (!names.empty()) block.PointAt(header, nameList);
  if (!types.empty()) block.PointAt(header + 8, typeList);
  for (size_t k = 0; k < names.size(); ++k) block.PutU8(nameList + static_cast<uint32_t>(k * 8) + 4, names[k].flags);
  for (size_t k = 0; k < types.size(); ++k) {
    const uint32_t at = typeList + static_cast<uint32_t>(k * 16);
    block.PutU32(at + 4, types[k].firstMask);
    block.PutU32(at + 8, types[k].sizeMask);
    block.PutU32(at + 12, types[k].secondMask);
  }
  for (size_t k = 0; k < names.size(); ++k)
    block.PointAtText(nameList + static_cast<uint32_t>(k * 8), names[k].text.c_str());
  for (size_t k = 0; k < types.size(); ++k)
    block.PointAtText(typeList + static_cast<uint32_t>(k * 16), types[k].text.c_str());
  pack.AddItemBlock(name, kNamesType, block);
}

void AddNebulae(RecordPackWriter& pack, const std::string& name, const std::vector<NebulaSource>& entries) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  block.PutU32(header + 4, static_cast<uint32_t>(entries.size()));
  // Entries have a stride of 44 bytes: 28 data bytes, three 32-bit words and the selectable byte,
  // then 3 bytes left zero. Entry 1 starts at 52 and its selectable byte is at 92.
  const uint32_t first = block.Reserve(static_cast<uint32_t>(entries.size() * 44));
  if (!entries.empty()) block.PointAt(header, first);
  for (size_t k = 0; k < entries.size(); ++k) {
    const uint32_t at = first + static_cast<uint32_t>(k * 44);
    for (uint32_t b = 0; b < 28; ++b) block.PutU8(at + b, entries[k].data[b]);
    block.PutU32(at + 28, entries[k].id);
    block.PutU32(at + 32, entries[k].weight);
    block.PutU32(at + 36, entries[k].categories);
    block.PutU8(at + 40, entries[k].selectable);
  }
  pack.AddItemBlock(name, kNebulaType, block);
}

void AddSystemMetaDataTable(RecordPackWriter& pack, const std::vector<SystemMetaSource>& systems) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  block.PutU32(header + 4, static_cast<uint32_t>(systems.size()));
  block.Align(8);
  // The entries are reserved as one array first; the groups, stations and shares of each system
  // are appended in the second loop below. An entry holds only their counts and slots.
  const uint32_t first = block.Reserve(static_cast<uint32_t>(systems.size() * 80));
  if (!systems.empty()) block.PointAt(header, first);
  for (size_t k = 0; k < systems.size(); ++k) {
    const SystemMetaSource& s = systems[k];
    const uint32_t at = first + static_cast<uint32_t>(k * 80);
    block.PutU64(at, s.address);
    block.PutU32(at + 8, s.value8);
    block.PutU64(at + 16, s.faction);
    block.PutU8(at + 24, s.primaryEconomy);
    block.PutU8(at + 25, s.secondaryEconomy);
    block.PutU8(at + 26, s.government);
    block.PutU8(at + 27, s.byte27);
    block.PutU16(at + 28, s.value28);
    block.PutU8(at + 30, s.wealth);
    block.PutU64(at + 32, s.population);
    block.PutU8(at + 40, s.allegianceLevel);
    block.PutU8(at + 41, s.byte41);
    block.PutU8(at + 42, s.placementLevel);
    block.PutU8(at + 43, s.surveyState);
    block.PutU64(at + 48, s.surveyParameters);
    block.PutU8(at + 56, s.resourceLevel);
    // The three counts are single bytes, so a system must have no more than 255 groups, shares or
    // stations.
    block.PutU8(at + 64, static_cast<uint8_t>(s.groups.size()));
    block.PutU8(at + 76, static_cast<uint8_t>(s.shares.size()));
    block.PutU8(at + 77, static_cast<uint8_t>(s.stations.size()));
  }
  for (size_t k = 0; k < systems.size(); ++k) {
    const SystemMetaSource& s = systems[k];
    const uint32_t at = first + static_cast<uint32_t>(k * 80);
    // The previous system may have ended with 2-byte shares, while groups and stations hold 64-bit
    // fields. With two systems the array ends at 168; 3 shares of the first take it to 174, and
    // the second system's lists start at 176.
    block.Align(8);
    if (!s.groups.empty()) {
      const uint32_t list = block.Reserve(static_cast<uint32_t>(s.groups.size() * 32));
      block.PointAt(at + 60, list);
      for (size_t g = 0; g < s.groups.size(); ++g) {
        const uint32_t e = list + static_cast<uint32_t>(g * 32);
        block.PutU64(e, s.groups[g].value);
        block.PutU32(e + 8, s.groups[g].word);
        block.PutU8(e + 12, s.groups[g].byte12);
        block.PutU8(e + 13, s.groups[g].byte13);
        block.PutU64(e + 16, s.groups[g].id);
        block.PutU8(e + 24, s.groups[g].government);
      }
    }
    if (!s.stations.empty()) {
      const uint32_t list = block.Reserve(static_cast<uint32_t>(s.stations.size() * 32));
      block.PointAt(at + 72, list);
      for (size_t t = 0; t < s.stations.size(); ++t) {
        const uint32_t e = list + static_cast<uint32_t>(t * 32);
        const StationEntrySource& st = s.stations[t];
        block.PutU32(e, st.index);
        block.PutU32(e + 4, st.value);
        block.PutU64(e + 8, st.id);
        block.PutU64(e + 16, st.value16);
        block.PutU8(e + 24, st.byte24);
        block.PutU8(e + 25, st.primaryEconomy);
        block.PutU8(e + 26, st.secondaryEconomy);
        block.PutU8(e + 27, st.byte27);
      }
    }
    // Shares come last because their length is only a multiple of 2. Placed before the stations,
    // they could leave the 64-bit fields there unaligned; groups and stations are 32 bytes each
    // and keep the alignment.
    if (!s.shares.empty()) {
      const uint32_t list = block.Reserve(static_cast<uint32_t>(s.shares.size() * 2));
      block.PointAt(at + 68, list);
      for (size_t v = 0; v < s.shares.size(); ++v) block.PutU16(list + static_cast<uint32_t>(v * 2), s.shares[v]);
    }
  }
  // The item name is fixed, so a second call on the same pack would add another item of the same
  // name.
  pack.AddItemBlock("SystemMetaDataTable", kSysMetaType, block);
}

void AddSystemsWithDescriptions(RecordPackWriter& pack, const std::vector<std::string>& names) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  block.PutU32(header + 4, static_cast<uint32_t>(names.size()));
  // The slot array is complete before the first name is appended, so slot k is at 8 + 4k whatever
  // the lengths of the names.
  const uint32_t list = block.Reserve(static_cast<uint32_t>(names.size() * 4));
  if (!names.empty()) block.PointAt(header, list);
  for (size_t k = 0; k < names.size(); ++k) block.PointAtText(list + static_cast<uint32_t>(k * 4), names[k].c_str());
  pack.AddItemBlock("SystemsWithDescriptions", kSysDescType, block);
}

// The output is a series of runs, each led by a count word. With the top bit set, the low 15 bits
// say how often the one sample that follows repeats; with it clear, that many separate samples
// follow. {5, 5, 5, 7, 8} becomes 0x8003, 5, 2, 7, 8. An empty row gives an empty result.
std::vector<uint16_t> EncodeRow(const std::vector<uint16_t>& samples) {
  std::vector<uint16_t> out;
  size_t k = 0;
  while (k < samples.size()) {
    // The count stops at 0x7FFF because the top bit is the repeat mark. A row of 40000 equal
    // samples becomes a run of 32767 and one of 7233.
    size_t same = 1;
    while (k + same < samples.size() && samples[k + same] == samples[k] && same < 0x7FFF) ++same;
    // Two equal samples stay in a literal run: a repeat run costs two words, so it would save
    // nothing on them.
    if (same >= 3) {
      out.push_back(static_cast<uint16_t>(0x8000u | same));
      out.push_back(samples[k]);
      k += same;
      continue;
    }
    size_t literal = 0;
    while (k + literal < samples.size() && literal < 0x7FFF) {
      // Stops the literal run where three equal samples begin, so the next round can write them as
      // a repeat: {1, 2, 2, 2} gives 1, 1, 0x8003, 2. This cannot hold at the first sample, since
      // such a triple was taken above, so the literal run has at least one sample and the outer
      // loop moves on.
      if (k + literal + 2 < samples.size() && samples[k + literal] == samples[k + literal + 1] &&
          samples[k + literal] == samples[k + literal + 2]) {
        break;
      }
      ++literal;
    }
    out.push_back(static_cast<uint16_t>(literal));
    for (size_t j = 0; j < literal; ++j) out.push_back(samples[k + j]);
    k += literal;
  }
  return out;
}

void AddColourSwatchCollection(RecordPackWriter& pack, const std::string& name,
                               const std::vector<SwatchSource>& swatches) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(8);
  block.PutU32(header + 4, static_cast<uint32_t>(swatches.size()));
  // The header leads to an array of slots, each slot to a 12-byte entry, and the entry to a
  // 32-byte swatch. Entries and swatches are appended one by one because the encoded rows between
  // them vary in length.
  const uint32_t entryTable = block.Reserve(static_cast<uint32_t>(swatches.size() * 4));
  if (!swatches.empty()) block.PointAt(header, entryTable);
  for (size_t k = 0; k < swatches.size(); ++k) {
    const SwatchSource& s = swatches[k];
    const uint32_t entry = block.Reserve(12);
    block.PointAt(entryTable + static_cast<uint32_t>(k * 4), entry);
    block.PutU32(entry + 8, static_cast<uint32_t>(s.kind));
    const uint32_t swatch = block.Reserve(32);
    block.PointAt(entry + 4, swatch);
    // The height is taken from the rows, but the width is written as given, so the caller must
    // supply rows of exactly that many colours.
    const uint32_t height = static_cast<uint32_t>(s.rows.size());
    block.PutU32(swatch, s.width);
    block.PutU32(swatch + 4, height);
    block.PutF32(swatch + 8, s.lower);
    block.PutF32(swatch + 12, s.upper);
    uint32_t dataBytes = 0;
    // Colours are stored by channel: the slots at 20, 24 and 28 of the swatch each lead to a table
    // of row slots, with that channel's encoded rows behind it.
    for (int c = 0; c < 3; ++c) {
      const uint32_t table = block.Reserve(height * 4);
      if (height != 0) block.PointAt(swatch + 20 + 4 * c, table);
      for (uint32_t r = 0; r < height; ++r) {
        std::vector<uint16_t> samples;
        for (const auto& rgb : s.rows[r]) samples.push_back(rgb[c]);
        const std::vector<uint16_t> encoded = EncodeRow(samples);
        const uint32_t row = block.Reserve(static_cast<uint32_t>(encoded.size() * 2));
        for (size_t w = 0; w < encoded.size(); ++w) block.PutU16(row + static_cast<uint32_t>(w * 2), encoded[w]);
        block.PointAt(table + 4 * r, row);
        // Counts the encoded bytes plus 4 for the row's slot in the table, over all three
        // channels. One row of two colours encodes to 3 words per channel, so the total is 3 × (6
        // + 4) = 30.
        dataBytes += static_cast<uint32_t>(encoded.size() * 2) + 4;
      }
    }
    // Written only now, because the total is known once all rows are encoded.
    block.PutU32(swatch + 16, dataBytes);
  }
  pack.AddItemBlock(name, kSwatchType, block);
}

void AddAtmosphereColours(RecordPackWriter& pack, const std::string& name,
                          const std::vector<std::array<uint8_t, 3>>& colours) {
  BlockBuilder block;
  // The first 8 bytes stay zero, the slot is at 8 and the count at 12, so the triples start at 16.
  const uint32_t header = block.Reserve(16);
  block.PutU32(header + 12, static_cast<uint32_t>(colours.size()));
  const uint32_t triples = AppendTriples(block, colours);
  if (!colours.empty()) block.PointAt(header + 8, triples);
  pack.AddItemBlock(name, kAtmosphereColourType, block);
}

void AddRingPalettes(RecordPackWriter& pack, const std::string& name,
                     const std::vector<std::vector<std::array<uint8_t, 3>>>& palettes) {
  BlockBuilder block;
  const uint32_t header = block.Reserve(32);
  // The header has room for four pairs of 8 bytes. The limit ignores further palettes, which would
  // otherwise write over the triples behind the header; with fewer than four, the remaining pairs
  // stay zero.
  for (size_t f = 0; f < palettes.size() && f < 4; ++f) {
    block.PutU32(header + static_cast<uint32_t>(f * 8) + 4, static_cast<uint32_t>(palettes[f].size()));
    // Palettes follow one another without padding: with 5 and 2 colours the first starts at 32 and
    // the second at 47.
    const uint32_t triples = AppendTriples(block, palettes[f]);
    if (!palettes[f].empty()) block.PointAt(header + static_cast<uint32_t>(f * 8), triples);
  }
  pack.AddItemBlock(name, kRingPaletteType, block);
}

}  // namespace standin

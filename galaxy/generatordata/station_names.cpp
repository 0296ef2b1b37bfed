/*
 * Loads station names and station types from packed files and picks from them with random numbers.
 * Build passes each matching item to VisitNames, which appends to one type list and three name
 * lists. The picking methods index those lists by a draw modulo their size, so a seed repeats its
 * name only while the contents and order of the lists stay the same. PickType and PickName take
 * the draw as a callable, which lets a minstd state and a MersenneTwister share the same code.
 * Full names draw the proper name first and the type second.
 */
#include "galaxy/generatordata/station_names.h"

#include <strings.h>
#include <cstring>

#include "galaxy/generatordata/generator_data_log.h"
#include "galaxy/model/fixed_point.h"

#include "src/core/text/string_keys.h"

StationNames::~StationNames() = default;

void StationNames::Build(const LoadedPackedFile& file, const FactionLookup& factions, std::vector<oStringA>* notes) {
  // Items add to the lists and nothing here empties them, so several matching items combine in
  // file order.
  for (uint32_t i = 0; i < file.ItemCount(); ++i) {
    const LoadedPackedFile::Item& item = file.ItemAt(i);
    BeginResource(factions);
    if (strcasecmp(item.tag.Text(), kTag) != 0) continue;
    VisitNames(item.name.Text(), file.View(item), item.dataOffset, item.dataSize, notes);
  }
  ready_ = true;
}

void StationNames::BeginResource(const FactionLookup& factions) {
  // Reserving changes only the capacity, so repeating this for each item keeps the entries already
  // loaded.
  types_.reserve(100);
  general_.reserve(1000);
  riviName_.reserve(1000);
  vazoName_.reserve(1000);
  vazodo_ = factions.FactionId("vazodo");
  rivirerovi_ = factions.FactionId("rivirerovi");
}

void StationNames::VisitNames(const char* name, const RecordView& contents, uint32_t offset, uint32_t size,
                              std::vector<oStringA>* notes) {
  auto note = [&](const char* why) {
    if (notes != nullptr) notes->push_back(oStringA::FromFormat("Station names \"%s\": %s", name, why));
  };
  if (size < 16 || !contents.Holds(offset, 16)) return note("header outside its file");
  // The list positions are used as offsets into the whole contents, not relative to this header.
  const uint32_t names = contents.U32(offset);
  const uint32_t nameCount = contents.U32(offset + 4);
  const uint32_t types = contents.U32(offset + 8);
  const uint32_t typeCount = contents.U32(offset + 12);
  // An empty list may carry any position, since nothing is read from it. Both lists are checked
  // before either is loaded, so a bad one leaves the members unchanged.
  if ((nameCount != 0 && !contents.HoldsArray(names, nameCount, kNameEntrySize)) ||
      (typeCount != 0 && !contents.HoldsArray(types, typeCount, StationTypeEntry::kEntrySize))) {
    return note("lists outside its file");
  }
  for (uint32_t k = 0; k < typeCount; ++k) {
    const uint32_t at = types + k * StationTypeEntry::kEntrySize;
    const char* text = nullptr;
    // A bad text position costs only its own entry; the others still load.
    if (!contents.Text(at, &text)) {
      note("type name outside its file, entry skipped");
      continue;
    }
    StationTypeEntry entry;
    entry.name.AssignCString(text);
    entry.firstMask = contents.U32(at + 4);
    entry.sizeMask = contents.U32(at + 8);
    entry.secondMask = contents.U32(at + 12);
    types_.push_back(entry);
  }
  for (uint32_t k = 0; k < nameCount; ++k) {
    const uint32_t at = names + k * kNameEntrySize;
    const char* text = nullptr;
    if (!contents.Text(at, &text)) {
      note("name outside its file, entry skipped");
      continue;
    }
    const uint8_t flags = contents.U8(at + 4);
    const oStringA proper(text);
    // The bits are independent: flags of 5 put the name in both riviName_ and general_, and a name
    // with none of the three bits is dropped.
    if ((flags & 1u) != 0) riviName_.push_back(proper);
    if ((flags & 2u) != 0) vazoName_.push_back(proper);
    if ((flags & 4u) != 0) general_.push_back(proper);
  }
}

// Returns a single bit to test against sizeMask: 9999 gives 1, 10000 and 1000000 give 2, and
// 1000001 gives 4.
uint32_t StationNames::SizeClass(uint64_t population, bool forceLarge) {
  if (forceLarge || population > 1000000u) return 4;
  return population > 9999u ? 2 : 1;
}

void StationNames::MatchingTypes(uint32_t firstCode, uint32_t secondCode, uint32_t sizeClass,
                                 std::vector<const StationTypeEntry*>* out) const {
  out->reserve(70);
  // Shifting a 32-bit value by 32 or more is undefined, so the code is reduced to its low five
  // bits; 33 selects the same bit as 1.
  const uint32_t firstBit = 1u << (firstCode & 31u);
  const uint32_t secondBit = 1u << (secondCode & 31u);
  for (const StationTypeEntry& entry : types_) {
    if ((entry.firstMask & firstBit) != 0 && (entry.secondMask & secondBit) != 0 && (entry.sizeMask & sizeClass) != 0) {
      // These pointers refer to elements of types_ and last only until that list changes.
      out->push_back(&entry);
    }
  }
}

template <class Draw>
oStringA StationNames::PickType(Draw draw, uint32_t firstCode, uint32_t secondCode, uint32_t sizeClass) const {
  std::vector<const StationTypeEntry*> matching;
  MatchingTypes(firstCode, secondCode, sizeClass, &matching);
  // Returns before drawing, so the generator does not advance when no type matches.
  if (matching.empty()) return oStringA("Station");
  return matching[draw() % matching.size()]->name;
}

const std::vector<oStringA>& StationNames::NamesOf(uint64_t faction) const {
  // An invalid id goes straight to the general list and is not compared with the stored faction
  // ids.
  if (FactionLookup::IsValid(faction)) {
    if (faction == rivirerovi_) return riviName_;
    if (faction == vazodo_) return vazoName_;
  }
  return general_;
}

template <class Draw>
oStringA StationNames::PickName(Draw draw, uint64_t faction) const {
  const std::vector<oStringA>& names = NamesOf(faction);
  // Drawn before the empty test, so an empty list still uses up one number and later draws keep
  // their place.
  const uint32_t x = draw();
  if (names.empty()) return oStringA();
  return names[x % names.size()];
}

oStringA StationNames::PickStationType(uint32_t* state, uint32_t firstCode, uint32_t secondCode, uint32_t population,
                                       bool forceLarge) const {
  // The lambda works through the caller's pointer, so the caller's state moves on with each draw.
  return PickType([state] { return MinstdNext(*state); }, firstCode, secondCode, SizeClass(population, forceLarge));
}

oStringA StationNames::PickStationName(uint32_t* state, uint64_t faction) const {
  return PickName([state] { return MinstdNext(*state); }, faction);
}

oStringA StationNames::PickStationTypeMT(MersenneTwister& generator, uint32_t firstCode, uint32_t secondCode,
                                         uint32_t population, bool forceLarge) const {
  return PickType([&generator] { return generator.Next(); }, firstCode, secondCode, SizeClass(population, forceLarge));
}

oStringA StationNames::PickStationNameMT(MersenneTwister& generator, uint64_t faction) const {
  return PickName([&generator] { return generator.Next(); }, faction);
}

oStringA StationNames::JoinName(const oStringA& proper, const oStringA& kind) {
  const char* kindText = kind.Text();
  // A kind such as "'s Dock" attaches without a space: "Adam" becomes "Adam's Dock". After a final
  // s the second character of the kind is left out, so "Atlas" becomes "Atlas' Dock".
  if (std::strstr(kindText, "'s ") == nullptr) {
    oStringA joined = proper;
    joined.AppendCString(" ");
    joined.AppendCString(kindText);
    return joined;
  }
  oStringA joined = proper;
  const int32_t length = proper.Length();
  // An empty proper name has no last character, and the zero avoids reading before its text.
  const char last = length > 0 ? proper.Text()[length - 1] : '\0';
  if ((last == 's' || last == 'S') && kind.Length() > 1) {
    joined.AppendChar(kindText[0]);
    joined.AppendCString(kindText + 2);
  } else {
    joined.AppendCString(kindText);
  }
  return joined;
}

oStringA StationNames::BuildName(MersenneTwister& generator, uint32_t firstCode, uint32_t secondCode, uint64_t key,
                                 uint64_t population, bool forceLarge) const {
  // Separate statements fix the order of the draws; as two arguments of one call their order would
  // be unspecified.
  const oStringA proper = PickName([&generator] { return generator.Next(); }, key);
  const oStringA kind =
      PickType([&generator] { return generator.Next(); }, firstCode, secondCode, SizeClass(population, forceLarge));
  return JoinName(proper, kind);
}

oStringA StationNames::UniqueName(uint64_t seed, uint32_t firstCode, uint32_t secondCode, uint64_t key,
                                  uint64_t population, bool forceLarge, const oHashSet<oStringA>& used,
                                  bool* gaveUp) const {
  if (gaveUp != nullptr) *gaveUp = false;
  oStringA name;
  for (uint32_t attempt = 0; attempt < kUniqueNameAttempts; ++attempt, ++seed) {
    // Each attempt starts a fresh state from the next seed, so the result depends on the arguments
    // and the loaded lists, not on earlier calls.
    uint32_t state = WangHashSeed(seed);
    const oStringA proper = PickName([&state] { return MinstdNext(state); }, key);
    const oStringA kind =
        PickType([&state] { return MinstdNext(state); }, firstCode, secondCode, SizeClass(population, forceLarge));
    name = JoinName(proper, kind);
    // The set is only read here; the caller has to add the returned name before asking for
    // another.
    if (used.Find(name) == nullptr) return name;
  }
  if (gaveUp != nullptr) *gaveUp = true;
  // The exchange lets only the first caller that gives up write the message, even with several
  // threads. The loop has raised seed once per attempt, so subtracting the attempt count restores
  // the first seed.
  if (!reportedGiveUp_.exchange(true)) {
    GeneratorDataLog(oStringA::FromFormat("Station names: every name tried from seed %llu is in use; \"%s\" repeats",
                                          static_cast<unsigned long long>(seed - kUniqueNameAttempts), name.Text())
                         .Text());
  }
  // After giving up, this is the last name tried, which is already in use.
  return name;
}

/*
 * Checks a voice description stored as offsets within one memory block, then builds from it the
 * sound lists, threshold tables and callouts that the Find methods look up by name.
 * ShipVoiceCheck::Check returns false at the first record or text that fails. Build follows the
 * same offsets without bounds checks, so it needs a block that has passed. It makes lists and
 * tables before callouts, because a callout line finds its sound among them by name and keeps a
 * pointer to it. PickEvent then draws a weighted random event from a list, and FindBand chooses a
 * table's band for a value.
 */
#include "game/audio/ship_voice_catalogue.h"

#include <algorithm>
#include <cstring>

#include "src/core/memory/arena_block_check.h"
#include "src/core/serialisation/random.h"

namespace ship_voice_detail {

const uint8_t* BytesAt(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

// Copies the record out with memcpy, so the offset need not be aligned for T, but T must be
// trivially copyable. The offset is not tested here; its range has to be checked before the call.
template <class T>
T RecordAt(uint32_t offset) {
  T record;
  std::memcpy(&record, BytesAt(offset), sizeof record);
  return record;
}

uint32_t WordAt(uint32_t offset) { return RecordAt<uint32_t>(offset); }

// A null pointer becomes an empty text, so callers can build a std::string from the result
// directly.
const char* TextOf(uint32_t offset) {
  const char* text = Ptr32<const char>::FromOffset(offset).Get();
  return text != nullptr ? text : "";
}

// Every slot of one block must lie inside [begin, end).
class VoiceBlock : public ArenaBlockCheck {
 public:
  using ArenaBlockCheck::ArenaBlockCheck;

  bool Record(uint32_t offset, uint32_t size, const std::string& what) {
    return Inside(offset, size) || Fail(what + " lies outside the block");
  }
  bool Items(uint32_t offset, uint32_t count, uint32_t size, const std::string& what) {
    return Array(offset, count, size) || Fail(what + " (" + std::to_string(count) + ") run past the block");
  }
  bool Name(uint32_t offset, const std::string& what) {
    return Text(offset) || Fail(what + " is unterminated or outside the block");
  }
  // The slot array is checked before it is read, then the text behind each slot. A slot takes 4
  // bytes, so 3 names need 12 readable bytes at slots.
  bool Names(uint32_t slots, uint32_t count, const std::string& what) {
    if (!Items(slots, count, 4, what)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!Name(WordAt(slots + 4 * i), what + " " + std::to_string(i))) return false;
    }
    return true;
  }
  // Works from the outside in, since each step reads through an offset that the step before has
  // checked. The name joins the messages once it is known to be terminated. Both the top-level
  // lists and the lists of threshold bands pass through here.
  bool SoundList(uint32_t offset, const std::string& what) {
    if (!Record(offset, sizeof(ShipVoiceSoundListDef), what)) return false;
    const auto def = RecordAt<ShipVoiceSoundListDef>(offset);
    if (!Name(def.name, what + "'s name")) return false;
    const std::string named = what + " '" + TextOf(def.name) + "'";
    if (!Items(def.entries, def.entryCount, sizeof(ShipVoiceSoundEntryDef), named + "'s entries")) return false;
    for (uint32_t i = 0; i < def.entryCount; ++i) {
      const auto entry = RecordAt<ShipVoiceSoundEntryDef>(def.entries + i * sizeof(ShipVoiceSoundEntryDef));
      if (!Name(entry.event, named + "'s event " + std::to_string(i))) return false;
    }
    return true;
  }
};

// Sorts the entries by falling weight, so PickEvent tends to stop early; equal weights keep their
// record order. totalWeight must stay the sum of the entry weights, because PickEvent draws from
// that range.
ShipVoiceSoundList MakeList(const ShipVoiceSoundListDef& def) {
  ShipVoiceSoundList list;
  for (uint32_t i = 0; i < def.entryCount; ++i) {
    const auto entry = RecordAt<ShipVoiceSoundEntryDef>(def.entries + i * sizeof(ShipVoiceSoundEntryDef));
    list.entries.push_back({oStringA(TextOf(entry.event)), entry.weight});
    list.totalWeight += entry.weight;
  }
  std::stable_sort(list.entries.begin(), list.entries.end(),
                   [](const ShipVoiceSound& a, const ShipVoiceSound& b) { return a.weight > b.weight; });
  list.id = ShipVoiceNameId(TextOf(def.name));
  return list;
}

std::vector<uint32_t> Ids(uint32_t slots, uint32_t count) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < count; ++i) ids.push_back(ShipVoiceNameId(TextOf(WordAt(slots + 4 * i))));
  return ids;
}

}  // namespace ship_voice_detail

// An offset of 0 for sounds, callouts or bindings means that section is absent and passes. The
// order matters: a record is copied only after its extent has been checked, and its arrays and
// texts only after that.
bool ShipVoiceCheck::Check(uint32_t root, uint32_t blockOffset, uint32_t blockBytes, std::string* reason) {
  ship_voice_detail::VoiceBlock b(blockOffset, blockBytes, reason);
  if (!b.Record(root, sizeof(ShipVoiceRoot), "the root")) return false;
  const auto r = ship_voice_detail::RecordAt<ShipVoiceRoot>(root);
  if (!b.Items(r.items, r.itemCount, 4, "the items")) return false;
  if (r.sounds != 0) {
    if (!b.Record(r.sounds, sizeof(ShipVoiceSoundRecord), "the sound record")) return false;
    const auto s = ship_voice_detail::RecordAt<ShipVoiceSoundRecord>(r.sounds);
    if (!b.Items(s.lists, s.listCount, sizeof(ShipVoiceSoundListDef), "the sound lists")) return false;
    for (uint32_t i = 0; i < s.listCount; ++i) {
      if (!b.SoundList(s.lists + i * sizeof(ShipVoiceSoundListDef), "sound list " + std::to_string(i))) return false;
    }
    if (!b.Items(s.tables, s.tableCount, sizeof(ShipVoiceTableDef), "the threshold tables")) return false;
    for (uint32_t i = 0; i < s.tableCount; ++i) {
      const std::string what = "threshold table " + std::to_string(i);
      const auto t = ship_voice_detail::RecordAt<ShipVoiceTableDef>(s.tables + i * sizeof(ShipVoiceTableDef));
      if (!b.Name(t.name, what + "'s name")) return false;
      const std::string named = what + " '" + ship_voice_detail::TextOf(t.name) + "'";
      // kUndefined is the highest direction accepted; it passes here, though FindBand finds no
      // band in such a table.
      if (t.direction > ShipVoiceThresholdTable::kUndefined) {
        return b.Fail(named + "'s direction " + std::to_string(t.direction) + " is not 0, 1 or 2");
      }
      if (!b.Items(t.bands, t.bandCount, sizeof(ShipVoiceBandDef), named + "'s bands")) return false;
      for (uint32_t k = 0; k < t.bandCount; ++k) {
        const auto band = ship_voice_detail::RecordAt<ShipVoiceBandDef>(t.bands + k * sizeof(ShipVoiceBandDef));
        const std::string bandName = named + "'s band " + std::to_string(k);
        // Unlike the optional sections, a band's list may not be 0: Build reads it without a test.
        if (band.list == 0) return b.Fail(bandName + " has no sound list");
        if (!b.SoundList(band.list, bandName + "'s sound list")) return false;
      }
    }
  }
  if (r.callouts != 0) {
    if (!b.Record(r.callouts, sizeof(ShipVoiceCalloutRecord), "the callout record")) return false;
    const auto c = ship_voice_detail::RecordAt<ShipVoiceCalloutRecord>(r.callouts);
    if (!b.Items(c.callouts, c.calloutCount, sizeof(ShipVoiceCalloutDef), "the callouts")) return false;
    for (uint32_t i = 0; i < c.calloutCount; ++i) {
      const auto def = ship_voice_detail::RecordAt<ShipVoiceCalloutDef>(c.callouts + i * sizeof(ShipVoiceCalloutDef));
      const std::string what = "callout " + std::to_string(i);
      if (!b.Name(def.name, what + "'s name")) return false;
      const std::string named = what + " '" + ship_voice_detail::TextOf(def.name) + "'";
      if (!b.Items(def.lines, def.lineCount, sizeof(ShipVoiceLineDef), named + "'s lines")) return false;
      for (uint32_t k = 0; k < def.lineCount; ++k) {
        const auto line = ship_voice_detail::RecordAt<ShipVoiceLineDef>(def.lines + k * sizeof(ShipVoiceLineDef));
        const std::string lineName = named + "'s line " + std::to_string(k);
        // Only the text itself is checked here. Whether it names a sound list or a threshold table
        // is settled in Build, which leaves out a callout whose lines do not resolve.
        if (!b.Name(line.sound, lineName + "'s sound name")) return false;
        if (!b.Names(line.interruptedBy, line.interruptedByCount, lineName + "'s interrupted-by names")) return false;
        if (!b.Names(line.cancels, line.cancelsCount, lineName + "'s cancels names")) return false;
      }
    }
  }
  if (r.bindings != 0) {
    if (!b.Record(r.bindings, sizeof(ShipVoiceBindingRecord), "the binding record")) return false;
    const auto g = ship_voice_detail::RecordAt<ShipVoiceBindingRecord>(r.bindings);
    for (uint32_t i = 0; i < 8; ++i) {
      const std::string what = "binding group " + std::to_string(i);
      // A group offset of 0 means the group is absent. A group that is present must hold the full
      // number of slots that kShipVoiceBindingSlots gives for its index.
      if (g.groups[i] == 0) continue;
      if (!b.Items(g.groups[i], kShipVoiceBindingSlots[i], 4, what + "'s slots")) return false;
      for (uint32_t k = 0; k < kShipVoiceBindingSlots[i]; ++k) {
        const uint32_t name = ship_voice_detail::WordAt(g.groups[i] + 4 * k);
        // A slot may be 0 and is then left unbound; other values must lead to a terminated text.
        if (name != 0 && !b.Name(name, what + "'s slot " + std::to_string(k))) return false;
      }
    }
  }
  return true;
}

// ---- Names ----

namespace {

// Multiplies by 33 and adds each byte, starting from 5381 and wrapping at 32 bits. Folding touches
// ASCII letters only: "A" gives 5381 * 33 + 65 = 177638 unfolded and 177670 folded, the same as
// "a". A null name gives 5381, like an empty one.
uint32_t VoiceDjb2(const char* name, bool fold) {
  uint32_t h = 5381;
  for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
    char c = *p;
    if (fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The cast through int8_t fixes the sign extension whether or not the platform's char is
    // signed. A byte of 0xFF adds -1, not 255, so changing the cast would change the ids of names
    // with non-ASCII bytes.
    h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  }
  return h;
}

// The null test is needed because a std::string key cannot be built from a null pointer. The
// lookup is case-sensitive, unlike ShipVoiceNameId: "Alert" and "alert" are two keys with one id.
template <class T>
const T* FindNamed(const std::unordered_map<std::string, const T*>& map, const char* name) {
  if (name == nullptr) return nullptr;
  const auto it = map.find(name);
  return it != map.end() ? it->second : nullptr;
}

}  // namespace

uint32_t ShipVoiceNameHash(const char* name) { return VoiceDjb2(name, false); }
uint32_t ShipVoiceNameId(const char* name) { return VoiceDjb2(name, true); }

// ---- The catalogue ----

void ShipVoiceCatalogue::Clear() {
  // Pointers obtained earlier from the Find methods dangle after this, and therefore after Build,
  // which calls it first.
  listMap_.clear();
  tableMap_.clear();
  simpleMap_.clear();
  thresholdMap_.clear();
  lists_.clear();
  tables_.clear();
  simple_.clear();
  threshold_.clear();
}

// Leaves the line's list and table pointers to the caller, which sets the one that fits the kind
// of callout.
VoiceLine ShipVoiceCatalogue::MakeLine(const ShipVoiceLineDef& def) const {
  VoiceLine line;
  line.delay = def.delay;
  line.priority = def.priority;
  line.expiry = def.expiry;
  line.persistent = def.persistent != 0;
  // The sense is reversed, unlike persistent above: a stored 0 gives true.
  line.spare = def.spare == 0;
  line.interruptedBy = ship_voice_detail::Ids(def.interruptedBy, def.interruptedByCount);
  line.cancels = ship_voice_detail::Ids(def.cancels, def.cancelsCount);
  return line;
}

// A null root leaves the catalogue empty. When two definitions of one kind share a name, the later
// one takes over the map entry, and the earlier stays in its array, out of reach by name.
void ShipVoiceCatalogue::Build(const ShipVoiceRoot* root) {
  Clear();
  if (root == nullptr) return;
  if (root->sounds != 0) {
    const auto s = ship_voice_detail::RecordAt<ShipVoiceSoundRecord>(root->sounds);
    // Reserved first: the maps point into the arrays.
    lists_.reserve(s.listCount);
    for (uint32_t i = 0; i < s.listCount; ++i) {
      const auto def = ship_voice_detail::RecordAt<ShipVoiceSoundListDef>(s.lists + i * sizeof(ShipVoiceSoundListDef));
      lists_.push_back(ship_voice_detail::MakeList(def));
      listMap_[ship_voice_detail::TextOf(def.name)] = &lists_.back();
    }
    tables_.reserve(s.tableCount);
    for (uint32_t i = 0; i < s.tableCount; ++i) {
      const auto def = ship_voice_detail::RecordAt<ShipVoiceTableDef>(s.tables + i * sizeof(ShipVoiceTableDef));
      ShipVoiceThresholdTable table;
      for (uint32_t k = 0; k < def.bandCount; ++k) {
        const auto band = ship_voice_detail::RecordAt<ShipVoiceBandDef>(def.bands + k * sizeof(ShipVoiceBandDef));
        const auto listDef = ship_voice_detail::RecordAt<ShipVoiceSoundListDef>(band.list);
        // Each band owns its own copy of its list, so these lists are not in listMap_ and a
        // callout line cannot name them.
        table.bands.push_back({band.threshold, ship_voice_detail::MakeList(listDef), 0});
        table.bands.back().id = ShipVoiceNameId(ship_voice_detail::TextOf(listDef.name));
      }
      table.direction = def.direction;
      // FindBand relies on this order. Equal thresholds keep their record order, and an undefined
      // direction leaves the bands as stored.
      if (def.direction == ShipVoiceThresholdTable::kIncreasing) {
        std::stable_sort(table.bands.begin(), table.bands.end(),
                         [](const ShipVoiceBand& a, const ShipVoiceBand& b) { return a.threshold < b.threshold; });
      } else if (def.direction == ShipVoiceThresholdTable::kDecreasing) {
        std::stable_sort(table.bands.begin(), table.bands.end(),
                         [](const ShipVoiceBand& a, const ShipVoiceBand& b) { return a.threshold > b.threshold; });
      }
      // Taken after the sort, so first and last are the lowest and highest thresholds of an
      // increasing table and the reverse for a decreasing one.
      if (!table.bands.empty()) {
        table.first = table.bands.front().threshold;
        table.last = table.bands.back().threshold;
      }
      table.id = ShipVoiceNameId(ship_voice_detail::TextOf(def.name));
      tables_.push_back(std::move(table));
      tableMap_[ship_voice_detail::TextOf(def.name)] = &tables_.back();
    }
  }
  if (root->callouts == 0) return;
  const auto c = ship_voice_detail::RecordAt<ShipVoiceCalloutRecord>(root->callouts);
  // A callout lands in at most one of the two arrays, so calloutCount is enough for each, and the
  // pointers in the maps stay valid while the arrays fill.
  simple_.reserve(c.calloutCount);
  threshold_.reserve(c.calloutCount);
  for (uint32_t i = 0; i < c.calloutCount; ++i) {
    const auto def = ship_voice_detail::RecordAt<ShipVoiceCalloutDef>(c.callouts + i * sizeof(ShipVoiceCalloutDef));
    std::vector<ShipVoiceLineDef> lines;
    for (uint32_t k = 0; k < def.lineCount; ++k) {
      lines.push_back(ship_voice_detail::RecordAt<ShipVoiceLineDef>(def.lines + k * sizeof(ShipVoiceLineDef)));
    }
    // Lists are tried before tables, so a name that is both counts as a list. A callout with no
    // lines also passes, because all_of is true for an empty range, and becomes a simple callout
    // without lines.
    const bool allLists = std::all_of(lines.begin(), lines.end(), [this](const ShipVoiceLineDef& l) {
      return FindSoundList(ship_voice_detail::TextOf(l.sound));
    });
    if (allLists) {
      ShipVoiceSimpleCallout callout;
      for (const ShipVoiceLineDef& l : lines) {
        callout.lines.push_back(MakeLine(l));
        callout.lines.back().list = FindSoundList(ship_voice_detail::TextOf(l.sound));
      }
      simple_.push_back(std::move(callout));
      simpleMap_[ship_voice_detail::TextOf(def.name)] = &simple_.back();
      continue;
    }
    // A callout that mixes lists and tables, or names an unknown sound, fails both tests and is
    // stored in neither map.
    const bool allTables = std::all_of(lines.begin(), lines.end(), [this](const ShipVoiceLineDef& l) {
      return FindThresholdTable(ship_voice_detail::TextOf(l.sound));
    });
    if (allTables) {
      // Lines after the first have no use in a threshold callout.
      ShipVoiceThresholdCallout callout;
      // front() is valid here because a callout without lines has already been taken by the branch
      // above.
      callout.line = MakeLine(lines.front());
      callout.line.table = FindThresholdTable(ship_voice_detail::TextOf(lines.front().sound));
      threshold_.push_back(std::move(callout));
      thresholdMap_[ship_voice_detail::TextOf(def.name)] = &threshold_.back();
    }
  }
}

const ShipVoiceSoundList* ShipVoiceCatalogue::FindSoundList(const char* name) const {
  return FindNamed(listMap_, name);
}

const ShipVoiceThresholdTable* ShipVoiceCatalogue::FindThresholdTable(const char* name) const {
  return FindNamed(tableMap_, name);
}

const ShipVoiceSimpleCallout* ShipVoiceCatalogue::FindSimpleCallout(const char* name) const {
  return FindNamed(simpleMap_, name);
}

const ShipVoiceThresholdCallout* ShipVoiceCatalogue::FindThresholdCallout(const char* name) const {
  return FindNamed(thresholdMap_, name);
}

// Draws r below the total weight and walks the entries, subtracting each weight passed. With
// weights 3 and 1, r = 2.5 gives the first event; r = 3.5 leaves 0.5 after the first and gives the
// second. An empty list gives an empty string.
oStringA ShipVoiceCatalogue::PickEvent(const ShipVoiceSoundList& list) {
  if (list.entries.empty()) return oStringA();
  float r = list.totalWeight > 0.0f ? RandomFloat(list.totalWeight) : 0.0f;
  for (const ShipVoiceSound& entry : list.entries) {
    if (r < entry.weight) return entry.event;
    r -= entry.weight;
  }
  // Reached when rounding leaves r at or above the last weight, or when the weights are all 0,
  // since 0 < 0 fails for each entry.
  return list.entries.back().event;
}

// Depends on the sort and the first and last values set by Build. Null means that x has not
// reached the first threshold, the table is empty or its direction is undefined.
const ShipVoiceBand* ShipVoiceCatalogue::FindBand(const ShipVoiceThresholdTable& table, float x) {
  if (table.bands.empty()) return nullptr;
  if (table.direction == ShipVoiceThresholdTable::kIncreasing) {
    if (x < table.first) return nullptr;
    if (x >= table.last) return &table.bands.back();
    // Between the ends, the nearest threshold at or above x wins. With 10, 20 and 30, x = 15 gives
    // the band of 20 and x = 20 gives that same band; 9 gives null and 35 the band of 30.
    for (const ShipVoiceBand& band : table.bands) {
      if (band.threshold >= x) return &band;
    }
    return nullptr;
  }
  if (table.direction == ShipVoiceThresholdTable::kDecreasing) {
    if (x > table.first) return nullptr;
    if (x <= table.last) return &table.bands.back();
    // The mirror case: with 30, 20 and 10, x = 25 gives the band of 20, x = 31 gives null and x =
    // 5 the band of 10.
    for (const ShipVoiceBand& band : table.bands) {
      if (band.threshold <= x) return &band;
    }
  }
  // Reached for an undefined direction, and for a NaN in a decreasing table, where each comparison
  // is false.
  return nullptr;
}

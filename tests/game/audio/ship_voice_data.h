// A ShipVoice resource laid out in one arena block for the ship voice
// tests, and audio conditions a test switches by their text.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/audio/ship_voice_catalogue.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace ship_voice_test {

// Copies the four bytes with memcpy, since reading a float through a uint32_t pointer is undefined
// behaviour. 1.0f gives 0x3F800000, so a float can sit in the same word arrays as the offsets and
// counts.
inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Every text answers a condition that holds while holds[text] is set; the
// transition state and the canopy value are the test's.
class VoiceConditions final : public IAudioConditionManager {
 public:
  class ByText final : public AudioCondition {
   public:
    ByText(VoiceConditions* owner, std::string text) : owner_(owner), text_(std::move(text)) {}
    // Looks the text up on each call, so a test can switch a condition after it was handed out. A
    // text the test has not set is inserted as false and does not hold.
    bool Evaluate() override { return owner_->holds[text_]; }

   private:
    VoiceConditions* owner_;
    std::string text_;
  };
  bool IsReady() const override { return ready; }
  // Each call makes a new object, even for a text asked before, and adds one reference for the
  // caller. The object keeps a plain pointer to this manager, so the manager must outlive it.
  AudioCondition* GetCondition(const char* text) override {
    // Keeps repeats and their order; a null text is recorded as an empty one.
    asked.emplace_back(text != nullptr ? text : "");
    auto* c = new ByText(this, text != nullptr ? text : "");
    c->AddRef();
    return c;
  }
  int32_t CurrentTransitionState() const override { return transition; }
  float CanopyCrackStepsThreshold() const override { return canopy; }
  std::map<std::string, bool> holds;
  std::vector<std::string> asked;
  int32_t transition = 0;
  float canopy = 0.0f;
  bool ready = true;
};

struct EntrySpec {
  float weight;
  const char* event;
};
struct ListSpec {
  const char* name;
  std::vector<EntrySpec> entries;
};
struct BandSpec {
  float threshold;
  ListSpec list;
};
struct TableSpec {
  const char* name;
  uint32_t direction;
  std::vector<BandSpec> bands;
};
// The defaults let a test name just the sound and the fields it cares about.
struct LineSpec {
  const char* sound;
  float delay = 0.0f;
  float priority = 0.0f;
  float expiry = 100.0f;
  bool persistent = false;
  std::vector<const char*> interruptedBy = {};
  std::vector<const char*> cancels = {};
};
struct CalloutSpec {
  const char* name;
  std::vector<LineSpec> lines;
};
struct VoiceSpec {
  std::vector<ListSpec> lists;
  std::vector<TableSpec> tables;
  std::vector<CalloutSpec> callouts;
  // {group, slot} to callout name.
  std::map<std::pair<uint32_t, uint32_t>, const char*> bindings;
};

// Lays a resource out in the block; Root() is its arena offset.
class VoiceLayout {
 public:
  explicit VoiceLayout(ArenaDataBlock* block) : block_(block) {}

  // A null text becomes word 0, the same word Place gives for an empty array.
  uint32_t Text(const char* text) { return text != nullptr ? block_->Text(text) : 0; }
  // Stores the words in the block and returns their arena offset. A parent holds its children's
  // offsets, so children have to be placed first.
  uint32_t Place(const std::vector<uint32_t>& words) {
    if (words.empty()) return 0;
    return ResourceArena::Get()->OffsetOf(block_->Words(words));
  }
  uint32_t Names(const std::vector<const char*>& names) {
    std::vector<uint32_t> slots;
    for (const char* n : names) slots.push_back(Text(n));
    return Place(slots);
  }
  // Returns the three words of a list unplaced, so that Build can either pack them side by side in
  // the array of lists or place them alone for a band. The last word counts entries, not words:
  // two entries take four words but give 2.
  std::vector<uint32_t> ListWords(const ListSpec& l) {
    std::vector<uint32_t> entries;
    for (const EntrySpec& e : l.entries) entries.insert(entries.end(), {Bits(e.weight), Text(e.event)});
    return {Text(l.name), Place(entries), static_cast<uint32_t>(l.entries.size())};
  }
  // Works from the leaves up: texts and inner arrays are placed while the words of the record
  // above them are collected, and the root comes last.
  uint32_t Build(const VoiceSpec& v) {
    std::vector<uint32_t> lists;
    for (const ListSpec& l : v.lists) {
      const auto w = ListWords(l);
      lists.insert(lists.end(), w.begin(), w.end());
    }
    std::vector<uint32_t> tables;
    for (const TableSpec& t : v.tables) {
      std::vector<uint32_t> bands;
      // A band holds the offset of its own list record, unlike the lists of the spec, whose words
      // lie inline in one array.
      for (const BandSpec& b : t.bands) bands.insert(bands.end(), {Bits(b.threshold), Place(ListWords(b.list))});
      tables.insert(tables.end(), {Text(t.name), t.direction, Place(bands), static_cast<uint32_t>(t.bands.size())});
    }
    const uint32_t sounds = Place(
        {Place(lists), static_cast<uint32_t>(v.lists.size()), Place(tables), static_cast<uint32_t>(v.tables.size())});
    std::vector<uint32_t> callouts;
    for (const CalloutSpec& c : v.callouts) {
      std::vector<uint32_t> lines;
      for (const LineSpec& l : c.lines) {
        // Ten words to a line. Each name array is followed by its count, and the last word is 0.
        lines.insert(lines.end(),
                     {Text(l.sound), Bits(l.delay), Bits(l.priority), Bits(l.expiry), l.persistent ? 1u : 0u,
                      Names(l.interruptedBy), static_cast<uint32_t>(l.interruptedBy.size()), Names(l.cancels),
                      static_cast<uint32_t>(l.cancels.size()), 0u});
      }
      callouts.insert(callouts.end(), {Text(c.name), Place(lines), static_cast<uint32_t>(c.lines.size())});
    }
    const uint32_t calloutRecord = Place({Place(callouts), static_cast<uint32_t>(v.callouts.size())});
    std::vector<uint32_t> groups(8, 0);
    for (uint32_t g = 0; g < 8; ++g) {
      // One word per slot of group g. A binding's slot must be below kShipVoiceBindingSlots[g], as
      // the index below is not checked.
      std::vector<uint32_t> slots(kShipVoiceBindingSlots[g], 0);
      bool any = false;
      for (const auto& [key, name] : v.bindings) {
        if (key.first != g) continue;
        slots[key.second] = Text(name);
        any = true;
      }
      // A group with no binding keeps word 0; a bound one gets its full array, with 0 in the slots
      // left unbound.
      if (any) groups[g] = Place(slots);
    }
    const uint32_t bindings = Place(groups);
    // The first three root words stay 0. The result is the offset to hand to RootAt.
    return Place({0, 0, 0, sounds, calloutRecord, bindings});
  }
  // The block's span as the check takes it.
  uint32_t BlockOffset() const { return ResourceArena::Get()->OffsetOf(block_->Span().start); }
  uint32_t BlockBytes() const { return static_cast<uint32_t>(block_->Span().bytes); }

 private:
  ArenaDataBlock* block_;
};

inline const ShipVoiceRoot* RootAt(uint32_t offset) { return Ptr32<const ShipVoiceRoot>::FromOffset(offset).Get(); }

}  // namespace ship_voice_test

// Track and pool resources laid out in one arena block for the music tests,
// and conditions a test switches by their text.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/audio/music_track.h"
#include "src/core/memory/resource_arena.h"
#include "tests/support/arena_data_block.h"

namespace music_test {

// Every text answers a condition that holds while holds[text] is set; each
// evaluation is counted.
class TextConditions final : public IAudioConditionManager {
 public:
  // A condition keeps only its text and a plain pointer to its manager, so the manager must
  // outlive it. The state is looked up at each evaluation, which is why a test can switch a text
  // after an activity has bound it.
  class ByText final : public AudioCondition {
   public:
    ByText(TextConditions* owner, std::string text) : owner_(owner), text_(std::move(text)) {}
    bool Evaluate() override {
      ++owner_->evaluated[text_];
      // A text that was never set is inserted as false by operator[], so unknown conditions simply
      // don't hold.
      return owner_->holds[text_];
    }

   private:
    TextConditions* owner_;
    std::string text_;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* text) override {
    // Each call makes a new object and takes a reference for the caller before handing it out.
    // Objects with the same text share one switch and one counter, and a null text counts as the
    // empty one.
    auto* c = new ByText(this, text != nullptr ? text : "");
    c->AddRef();
    return c;
  }
  std::map<std::string, bool> holds;
  std::map<std::string, int> evaluated;
};

inline uint32_t Bits(float f) {
  uint32_t u;
  // Copying the bytes gives the float's bit pattern for a word block; a cast would convert the
  // value instead.
  std::memcpy(&u, &f, 4);
  return u;
}

struct SectionSpec {
  const char* name;
  const char* switchValue;
  uint32_t rules = 0;  // offset of a rule list, 0 none
};

// One action entry: its kind and the words after the unread word.
struct ActionSpec {
  MusicActionKind kind;
  std::vector<uint32_t> words;  // name first
};

struct TrackSpec {
  const char* name = "Calm1";
  const char* switchGroup = "MusicSection";
  std::vector<SectionSpec> sections;
  std::vector<ActionSpec> actions;
  uint32_t startRules = 0;
  uint32_t transitionMode = 0;
  std::vector<const char*> exits;  // first, second, third (nullptr: not given)
};

// Lays records out in the block and answers their arena offsets.
class MusicLayout {
 public:
  explicit MusicLayout(ArenaDataBlock* block) : block_(block) {}

  uint32_t Text(const char* text) { return text != nullptr ? block_->Text(text) : 0; }
  uint32_t Words(const std::vector<uint32_t>& words) {
    // An empty list is placed as a single zero word, so there is always something to take an
    // offset of. Callers that want "none" write 0 themselves.
    return ResourceArena::Get()->OffsetOf(block_->Words(words.empty() ? std::vector<uint32_t>{0} : words));
  }
  uint32_t Texts(const std::vector<const char*>& texts) {
    std::vector<uint32_t> slots;
    for (const char* t : texts) slots.push_back(Text(t));
    return Words(slots);
  }
  // A rule: its condition texts and mode, then- and else-list offsets.
  struct Rule {
    std::vector<const char*> conditions;
    uint32_t mode = 0;
    uint32_t thenList = 0;
    uint32_t elseList = 0;
  };
  // Inner lists are placed first because each record stores the offsets of its children. A rule
  // takes four words and an action two, yet the counts are in records: one rule and two actions
  // end as {rules, 1, actions, 2}. The returned offset can serve as thenList or elseList of a
  // later rule, or as a section's rules.
  uint32_t RuleList(const std::vector<Rule>& rules, const std::vector<const char*>& actions) {
    std::vector<uint32_t> ruleWords;
    for (const Rule& r : rules) {
      const uint32_t cond = Words({Texts(r.conditions), static_cast<uint32_t>(r.conditions.size()), r.mode});
      ruleWords.insert(ruleWords.end(), {0, cond, r.thenList, r.elseList});
    }
    std::vector<uint32_t> actionWords;
    for (const char* a : actions) actionWords.insert(actionWords.end(), {0, Text(a)});
    return Words({rules.empty() ? 0 : Words(ruleWords), static_cast<uint32_t>(rules.size()),
                  actions.empty() ? 0 : Words(actionWords), static_cast<uint32_t>(actions.size())});
  }
  static ActionSpec Play(uint32_t name, uint32_t section) { return {MusicActionKind::kPlaySection, {name, section}}; }

  uint32_t Track(const TrackSpec& t) {
    std::vector<uint32_t> sectionWords;
    for (const SectionSpec& s : t.sections) {
      sectionWords.insert(sectionWords.end(), {0, Text(s.name), Text(s.switchValue), s.rules});
    }
    // Eight kinds with an offset and a count each make 16 words. Kind 3, for example, uses words 6
    // and 7, and a kind without actions keeps its zeros.
    std::vector<uint32_t> actionRecord(16, 0);
    for (uint32_t kind = 0; kind < 8; ++kind) {
      std::vector<uint32_t> entries;
      uint32_t count = 0;
      for (const ActionSpec& a : t.actions) {
        // Entries are grouped by kind but keep their order from the spec within each group.
        if (static_cast<uint32_t>(a.kind) != kind) continue;
        entries.push_back(0);
        entries.insert(entries.end(), a.words.begin(), a.words.end());
        ++count;
      }
      if (count == 0) continue;
      actionRecord[2 * kind] = Words(entries);
      actionRecord[2 * kind + 1] = count;
    }
    uint32_t exits = 0;
    // Without exits no exit record is written, so transitionMode has an effect only when exits has
    // at least one entry, even a null one.
    if (!t.exits.empty()) {
      std::vector<uint32_t> exitWords{0, t.transitionMode, 0, 0, 0};
      for (size_t i = 0; i < t.exits.size() && i < 3; ++i) {
        // An exit slot points to a one-word record that holds the text's offset, not to the text
        // itself. Slots keep their position: {nullptr, "X"} leaves the first at 0 and fills the
        // second.
        if (t.exits[i] != nullptr) exitWords[2 + i] = Words({Text(t.exits[i])});
      }
      exits = Words(exitWords);
    }
    const uint32_t events = Texts({"Music_Play", "Music_Stop", "Third", "Fourth"});
    return Words({Text(t.name), Text(t.switchGroup), events, Words(actionRecord), t.startRules,
                  t.sections.empty() ? 0 : Words(sectionWords), static_cast<uint32_t>(t.sections.size()), exits});
  }
  // Empty tracks or levels are written as offset 0 with count 0, not as a placed empty list.
  uint32_t Pool(const char* name, const std::vector<const char*>& tracks, const std::vector<uint32_t>& levels) {
    return Words({Text(name), tracks.empty() ? 0 : Texts(tracks), static_cast<uint32_t>(tracks.size()),
                  levels.empty() ? 0 : Words(levels), static_cast<uint32_t>(levels.size())});
  }

 private:
  ArenaDataBlock* block_;
};

}  // namespace music_test

/*
 * Checks a serialised track record held in a memory block and turns it into a track whose sections
 * are driven by rule lists. TrackCheck walks the record's offsets first, and MusicTrack::Create
 * builds the track only when that walk succeeds, because the constructor, MusicRuleList::Build and
 * MusicAction::FromEntry follow the same offsets without bounds tests. Each Update advances the
 * clocks and evaluates the current section's rules, whose conditions pick further lists that name
 * actions. Actions work on the track or on its pool's current track through one shared
 * MusicRuleContext, whose done flag ends the evaluation.
 */
#include "game/audio/music_track.h"

#include <algorithm>
#include <cstring>

#include "game/audio/audio_condition.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "src/core/memory/arena_block_check.h"
#include "src/core/serialisation/random.h"

namespace music_track_detail {

// Turns an arena offset into a pointer with no bounds test, so the caller must have checked the
// range, or be building from a record that passed TrackCheck.
const uint8_t* BytesAt(uint32_t offset) { return Ptr32<const uint8_t>::FromOffset(offset).Get(); }

uint32_t WordAt(uint32_t offset) {
  // memcpy reads the word whatever its alignment, so an odd offset in the data does no harm here.
  uint32_t w;
  std::memcpy(&w, BytesAt(offset), 4);
  return w;
}

float FloatAt(uint32_t offset) {
  float f;
  std::memcpy(&f, BytesAt(offset), 4);
  return f;
}

// The text of a checked slot ("" for null).
const char* TextOf(uint32_t offset) {
  const char* text = Ptr32<const char>::FromOffset(offset).Get();
  return text != nullptr ? text : "";
}

// Every slot of one block must lie inside [begin, end).
class TrackBlock : public ArenaBlockCheck {
 public:
  using ArenaBlockCheck::ArenaBlockCheck;

  bool RuleList(uint32_t offset, uint32_t depth, const std::string& what);

 private:
  std::vector<uint32_t> path_;  // the lists above the one being checked
  // Counts visits, not distinct lists: a list reached by two paths counts twice.
  uint32_t lists_ = 0;
};

// Walks a rule list and the lists below it, depth first. Null is a valid, absent list. Each range
// is tested before it is read, and a failure below returns at once with the reason already set by
// the deeper call. Success means Build can recurse through the same lists and come to an end.
bool TrackBlock::RuleList(uint32_t offset, uint32_t depth, const std::string& what) {
  if (offset == 0) return true;
  if (depth > TrackCheck::kMaxRuleDepth) {
    return Fail(what + " nests deeper than " + std::to_string(TrackCheck::kMaxRuleDepth) + " rule lists");
  }
  // Only the lists above this one count as a cycle, so two rules may share one list. A list that
  // reached itself would make Build recurse without end.
  if (std::find(path_.begin(), path_.end(), offset) != path_.end()) return Fail(what + " refers back to itself");
  // The depth limit alone does not bound the work, since shared lists multiply: if both branches
  // of each list lead to the same next list, ten levels already make 1 + 2 + ... + 512 = 1023
  // visits.
  if (++lists_ > TrackCheck::kMaxRuleLists) {
    return Fail(what + " makes more than " + std::to_string(TrackCheck::kMaxRuleLists) + " rule lists");
  }
  if (!Inside(offset, sizeof(TrackRuleListRecord))) return Fail(what + " lies outside the block");
  TrackRuleListRecord list;
  std::memcpy(&list, BytesAt(offset), sizeof list);
  if (!Array(list.rules.Offset(), list.ruleCount, sizeof(TrackRuleRecord))) {
    return Fail(what + "'s " + std::to_string(list.ruleCount) + " rules run past the block");
  }
  if (!Array(list.actions.Offset(), list.actionCount, sizeof(TrackActionNameRecord))) {
    return Fail(what + "'s " + std::to_string(list.actionCount) + " action names run past the block");
  }
  for (uint32_t i = 0; i < list.actionCount; ++i) {
    TrackActionNameRecord name;
    std::memcpy(&name, BytesAt(list.actions.Offset() + i * sizeof name), sizeof name);
    if (!Text(name.name.Offset(), false))
      return Fail(what + "'s action name " + std::to_string(i) + " is unterminated");
  }
  // Pushed only while the branches below are walked and popped after them, so siblings do not see
  // each other. The early returns leave it in place, which does not matter because a failure ends
  // the whole check.
  path_.push_back(offset);
  for (uint32_t i = 0; i < list.ruleCount; ++i) {
    const std::string rule = what + "'s rule " + std::to_string(i);
    TrackRuleRecord r;
    std::memcpy(&r, BytesAt(list.rules.Offset() + i * sizeof r), sizeof r);
    // Build dereferences the conditions without a null test, so a rule needs this record, unlike
    // its then-list and else-list, which may be null.
    if (!Inside(r.conditions.Offset(), sizeof(TrackConditionRecord))) {
      return Fail(rule + "'s conditions lie outside the block");
    }
    TrackConditionRecord c;
    std::memcpy(&c, BytesAt(r.conditions.Offset()), sizeof c);
    if (!Array(c.texts.Offset(), c.textCount, 4)) return Fail(rule + "'s condition texts run past the block");
    for (uint32_t t = 0; t < c.textCount; ++t) {
      if (!Text(WordAt(c.texts.Offset() + 4 * t), false)) {
        return Fail(rule + "'s condition " + std::to_string(t) + " is unterminated");
      }
    }
    if (!RuleList(r.thenList.Offset(), depth + 1, rule + "'s then-list")) return false;
    if (!RuleList(r.elseList.Offset(), depth + 1, rule + "'s else-list")) return false;
  }
  path_.pop_back();
  return true;
}

// The section names of a random-section entry: {name slots, count, from-all}.
struct RandomFields {
  // Copied from offset 8 of the entry, so the names lie at 8, the count at 12 and the from-all
  // flag at 16, as FromEntry reads them.
  uint32_t names;
  uint32_t count;
  uint32_t fromAll;
};

}  // namespace music_track_detail

// Tests each offset before following it and stops at the first failure, with that failure's text
// as the reason. What it accepts is what the MusicTrack constructor relies on, so a field newly
// read there needs its test here too.
bool TrackCheck::Check(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason) {
  using music_track_detail::BytesAt;
  using music_track_detail::WordAt;
  music_track_detail::TrackBlock b(blockOffset, blockBytes, reason);
  if (!b.Inside(record, sizeof(TrackRecord))) return b.Fail("the track record lies outside the block");
  TrackRecord t;
  std::memcpy(&t, BytesAt(record), sizeof t);
  if (!b.Text(t.name.Offset(), false)) return b.Fail("the name is unterminated");
  // The slots checked with true, such as this one and the event names, are those the constructor
  // or FromEntry reads with an empty-string fallback for null.
  if (!b.Text(t.switchGroup.Offset(), true)) return b.Fail("the switch group is unterminated");
  if (!b.Inside(t.events.Offset(), 16)) return b.Fail("the event names lie outside the block");
  for (uint32_t i = 0; i < 4; ++i) {
    if (!b.Text(WordAt(t.events.Offset() + 4 * i), true)) {
      return b.Fail("event name " + std::to_string(i) + " is unterminated");
    }
  }
  if (!b.Inside(t.actions.Offset(), sizeof(TrackActionRecord)))
    return b.Fail("the action record lies outside the block");
  TrackActionRecord actions;
  std::memcpy(&actions, BytesAt(t.actions.Offset()), sizeof actions);
  // The array's index is the action kind, and the constructor casts it in the same way, so the
  // order of MusicActionKind is part of the data format. Messages count from 1: index 0 is
  // reported as "action array 1".
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const TrackActionArray& a = actions.arrays[kind];
    const uint32_t size = kTrackActionEntrySize[kind];
    const std::string what = "action array " + std::to_string(kind + 1);
    if (!b.Array(a.entries, a.count, size)) {
      return b.Fail(what + "'s " + std::to_string(a.count) + " entries run past the block");
    }
    for (uint32_t i = 0; i < a.count; ++i) {
      // An entry carries its name at offset 4 and its kind's own fields from offset 8; the cases
      // below must match the offsets FromEntry uses.
      const uint32_t e = a.entries + i * size;
      const std::string entry = what + " entry " + std::to_string(i);
      if (!b.Text(WordAt(e + 4), false)) return b.Fail(entry + " has an unterminated name");
      switch (static_cast<MusicActionKind>(kind)) {
        case MusicActionKind::kPlaySection:
        case MusicActionKind::kSetSection:
        case MusicActionKind::kFadeRtpc:
        case MusicActionKind::kSetRtpc:
          if (!b.Text(WordAt(e + 8), false)) return b.Fail(entry + " has an unterminated name field");
          break;
        case MusicActionKind::kSetState:
          // The state group is at offset 8 and the state at offset 12.
          if (!b.Text(WordAt(e + 8), false) || !b.Text(WordAt(e + 12), false)) {
            return b.Fail(entry + " has an unterminated state group or state");
          }
          break;
        case MusicActionKind::kNoOp:
          if (!b.Text(WordAt(e + 8), true)) return b.Fail(entry + " has an unterminated name field");
          break;
        case MusicActionKind::kRandomSection: {
          music_track_detail::RandomFields r;
          std::memcpy(&r, BytesAt(e + 8), sizeof r);
          if (!b.Array(r.names, r.count, 4)) return b.Fail(entry + "'s section names run past the block");
          for (uint32_t n = 0; n < r.count; ++n) {
            if (!b.Text(WordAt(r.names + 4 * n), false)) return b.Fail(entry + " has an unterminated section name");
          }
          break;
        }
        case MusicActionKind::kStopTrack:
          break;
      }
    }
  }
  if (!b.Array(t.sections.Offset(), t.sectionCount, sizeof(TrackSectionRecord))) {
    return b.Fail(std::to_string(t.sectionCount) + " sections run past the block");
  }
  for (uint32_t i = 0; i < t.sectionCount; ++i) {
    TrackSectionRecord s;
    std::memcpy(&s, BytesAt(t.sections.Offset() + i * sizeof s), sizeof s);
    const std::string what = "section " + std::to_string(i);
    if (!b.Text(s.name.Offset(), false)) return b.Fail(what + " has an unterminated name");
    if (!b.Text(s.switchValue.Offset(), true)) return b.Fail(what + " has an unterminated switch value");
    // RuleList has already set a more exact reason, so its failure is passed on without another
    // Fail. Depth starts at 1 for a section's own list.
    if (!b.RuleList(s.rules.Offset(), 1, what + "'s rule list")) return false;
  }
  if (!b.RuleList(t.startRules.Offset(), 1, "the start-rule list")) return false;
  // A track may have no exit record at all; the constructor then leaves its exits unset.
  if (t.exits.Offset() != 0) {
    if (!b.Inside(t.exits.Offset(), sizeof(TrackExitRecord))) return b.Fail("the exit sections lie outside the block");
    for (uint32_t i = 0; i < 3; ++i) {
      // Three slots follow the first 8 bytes, at offsets 8, 12 and 16. Each points to another
      // slot, which in turn holds the name's offset, so both steps are checked. A zero slot means
      // that exit is absent.
      const uint32_t slot = WordAt(t.exits.Offset() + 8 + 4 * i);
      if (slot == 0) continue;
      if (!b.Inside(slot, 4) || !b.Text(WordAt(slot), false)) {
        return b.Fail("exit section " + std::to_string(i + 1) + " is not a terminated name");
      }
    }
  }
  return true;
}

// ---- Conditions and rule lists ----

MusicConditionSet::~MusicConditionSet() {
  // The set holds one reference for each condition in its vector and gives it back here.
  for (AudioCondition* c : conditions_) c->Release();
}

MusicConditionSet::MusicConditionSet(MusicConditionSet&& other) noexcept
    : conditions_(std::move(other.conditions_)), mode_(other.mode_) {
  // The moved-from set must end up empty, or its destructor would release the same conditions a
  // second time.
  other.conditions_.clear();
}

MusicConditionSet& MusicConditionSet::operator=(MusicConditionSet&& other) noexcept {
  // Without this test a self-assignment would release the conditions and then go on holding them.
  if (this != &other) {
    for (AudioCondition* c : conditions_) c->Release();
    conditions_ = std::move(other.conditions_);
    other.conditions_.clear();
    mode_ = other.mode_;
  }
  return *this;
}

// Mode 0 needs all conditions to hold, mode 1 needs one, and any other mode is false. An empty set
// is therefore true in mode 0 and false in mode 1. Evaluation stops at the first deciding
// condition, so later ones may not be asked.
bool MusicConditionSet::Evaluate() const {
  if (mode_ == 0) {
    for (AudioCondition* c : conditions_) {
      if (!c->Evaluate()) return false;
    }
    return true;
  }
  if (mode_ == 1) {
    for (AudioCondition* c : conditions_) {
      if (c->Evaluate()) return true;
    }
    return false;
  }
  return false;
}

// Builds the list and, by recursion, its branches from a record TrackCheck has accepted; the
// check's cycle and depth tests are what end the recursion. A null record leaves an empty list
// marked invalid, which callers skip. Earlier contents are dropped first.
void MusicRuleList::Build(const TrackRuleListRecord* record, IAudioConditionManager* conditions) {
  valid_ = record != nullptr;
  rules_.clear();
  actions_.clear();
  if (record == nullptr) return;
  const TrackRuleRecord* rules = record->rules.Get();
  for (uint32_t i = 0; i < record->ruleCount; ++i) {
    MusicRule rule;
    const TrackConditionRecord* c = rules[i].conditions.Get();
    const Ptr32<const char>* texts = c->texts.Get();
    for (uint32_t t = 0; t < c->textCount; ++t) {
      AudioCondition* condition = conditions != nullptr ? conditions->GetCondition(texts[t].Get()) : nullptr;
      // A text that yields no condition is left out instead of failing the rule. If none of a mode
      // 0 rule's texts yields one, its set is empty and the rule takes its then-list; in mode 1 it
      // takes the else-list.
      if (condition != nullptr) rule.conditions.Add(condition);
    }
    rule.conditions.SetMode(c->mode);
    rule.thenList.Build(rules[i].thenList.Get(), conditions);
    rule.elseList.Build(rules[i].elseList.Get(), conditions);
    rules_.push_back(std::move(rule));
  }
  const TrackActionNameRecord* names = record->actions.Get();
  for (uint32_t i = 0; i < record->actionCount; ++i) actions_.emplace_back(oStringA(names[i].name.Get()));
}

// Runs the list's own actions in order, then its rules, descending into one branch of each. The
// context is shared by reference, so an action that sets done deep in a branch also stops the
// lists above it. Action names the track does not hold are skipped.
void MusicRuleList::Evaluate(MusicRuleContext& context) const {
  for (const oSymbol& name : actions_) {
    if (context.done) return;
    if (MusicAction* action = context.track->FindAction(name)) action->Execute(context);
  }
  for (const MusicRule& rule : rules_) {
    if (context.done) return;
    const MusicRuleList& next = rule.conditions.Evaluate() ? rule.thenList : rule.elseList;
    if (next.IsValid()) next.Evaluate(context);
  }
}

// ---- Actions ----

namespace music_track_detail {

// Starts the context's track at a section, but only while the pool has no current track. It ends
// the evaluation in either case, so actions listed after it do not run even when nothing was
// started.
class PlaySectionAction final : public MusicAction {
 public:
  PlaySectionAction(const char* name, const char* section)
      : MusicAction(MusicActionKind::kPlaySection, name), section_(oStringA(section)) {}
  void Execute(MusicRuleContext& context) override {
    if (context.pool->CurrentTrack() == nullptr) {
      context.pool->currentTrack = context.track->Name();
      context.track->Play(section_);
    }
    context.done = true;
  }

 private:
  oSymbol section_;
};

// Stops whichever track the pool has current, which need not be the track whose rules are running,
// and clears the pool's current name so that a play action can start again.
class StopTrackAction final : public MusicAction {
 public:
  explicit StopTrackAction(const char* name) : MusicAction(MusicActionKind::kStopTrack, name) {}
  void Execute(MusicRuleContext& context) override {
    if (MusicTrack* current = context.pool->CurrentTrack()) {
      current->Stop();
      context.pool->currentTrack = oSymbol();
    }
    context.done = true;
  }
};

// Moves the pool's current track, not the context's, to the section; with no current track it only
// ends the evaluation.
class SetSectionAction final : public MusicAction {
 public:
  SetSectionAction(const char* name, const char* section)
      : MusicAction(MusicActionKind::kSetSection, name), section_(oStringA(section)) {}
  void Execute(MusicRuleContext& context) override {
    if (MusicTrack* current = context.pool->CurrentTrack()) current->SetSection(section_);
    context.done = true;
  }

 private:
  oSymbol section_;
};

// Picks at random among the least-played candidate sections, so plays spread evenly. Candidates
// come from the context's track, while the choice is applied to the pool's current track.
class RandomSectionAction final : public MusicAction {
 public:
  RandomSectionAction(const char* name, bool fromAll, std::vector<oSymbol> sections)
      : MusicAction(MusicActionKind::kRandomSection, name), fromAll_(fromAll), sections_(std::move(sections)) {}
  void Execute(MusicRuleContext& context) override {
    // Set before the early return below, so the evaluation ends even when there is no candidate.
    context.done = true;
    std::vector<const MusicSection*> candidates;
    if (fromAll_) {
      for (const auto& [name, section] : context.track->Sections()) candidates.push_back(&section);
    } else {
      for (const oSymbol& name : sections_) {
        // Looks up without creating, so listed names the track lacks drop out of the draw.
        if (const MusicSection* section = context.track->FindSection(name)) candidates.push_back(section);
      }
    }
    // No candidate: the section stays as it is.
    if (candidates.empty()) return;
    uint32_t least = UINT32_MAX;
    for (const MusicSection* s : candidates) least = std::min(least, s->playCount);
    std::vector<oSymbol> fewest;
    for (const MusicSection* s : candidates) {
      if (s->playCount == least) fewest.push_back(s->name);
    }
    // With play counts 2, 1 and 1 the least is 1 and two names remain; the remainder is 0 or 1, k
    // is 1 or 2, and fewest[k - 1] is one of the two. The list cannot be empty here, because at
    // least one candidate has the least count.
    const uint32_t k = GlobalRandom().Next() % static_cast<uint32_t>(fewest.size()) + 1;
    const oSymbol chosen = fewest[k - 1];
    if (MusicTrack* current = context.pool->CurrentTrack()) current->SetSection(chosen);
  }

 private:
  bool fromAll_;
  std::vector<oSymbol> sections_;
};

// Ramps a parameter by the step of each evaluation and leaves done alone, so the rest of the list
// still runs. Progress is kept in the action itself: it grows only when a list reaches the action,
// and Reset starts the ramp over when the track plays or changes section.
class FadeRtpcAction final : public MusicAction {
 public:
  FadeRtpcAction(const char* name, const char* rtpc, uint32_t mode, float duration)
      : MusicAction(MusicActionKind::kFadeRtpc, name), rtpc_(rtpc), mode_(mode), duration_(duration) {}
  void Execute(MusicRuleContext& context) override {
    elapsed_ += context.step;
    float value = 0.0f;
    // With a duration of 4 and 1 second elapsed, t is 0.25: mode 0 sends 25 and mode 1 sends 75.
    // Past the end the clamp holds 100 or 0. A duration of zero or less jumps straight to the end
    // value, and any other mode sends 0.
    const float t = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
    if (mode_ == 0) value = std::clamp(t, 0.0f, 1.0f);
    if (mode_ == 1) value = std::clamp(1.0f - t, 0.0f, 1.0f);
    if (AudioObject* object = context.track->Object()) object->SetRtpc(rtpc_.Text(), value * 100.0f);
  }
  void Reset() override { elapsed_ = 0.0f; }

 private:
  oStringA rtpc_;
  uint32_t mode_;
  float duration_;
  float elapsed_ = 0.0f;
};

class SetRtpcAction final : public MusicAction {
 public:
  // The factor is applied once here, so a stored 0.5 is sent as 50, the same scale the fade uses.
  SetRtpcAction(const char* name, const char* rtpc, float value)
      : MusicAction(MusicActionKind::kSetRtpc, name), rtpc_(rtpc), value_(value * 100.0f) {}
  void Execute(MusicRuleContext& context) override {
    if (AudioObject* object = context.track->Object()) object->SetRtpc(rtpc_.Text(), value_);
  }

 private:
  oStringA rtpc_;
  float value_;
};

// Sets the state on the audio service rather than on the track's own object, and does nothing for
// a track built without a service. It does not end the evaluation.
class SetStateAction final : public MusicAction {
 public:
  SetStateAction(const char* name, const char* group, const char* state)
      : MusicAction(MusicActionKind::kSetState, name), group_(oStringA(group)), state_(oStringA(state)) {}
  void Execute(MusicRuleContext& context) override {
    if (IAudioService* audio = context.track->Audio()) audio->SetState(group_, state_);
  }

 private:
  oSymbol group_;
  oSymbol state_;
};

// Keeps its stored name but does nothing when run, and does not set done, so a list naming it
// carries on.
class NoOpAction final : public MusicAction {
 public:
  NoOpAction(const char* name, const char* stored)
      : MusicAction(MusicActionKind::kNoOp, name), stored_(oStringA(stored)) {}
  void Execute(MusicRuleContext&) override {}

 private:
  oSymbol stored_;
};

}  // namespace music_track_detail

// Reads the entry's fields with no checks of its own; the entry must come from a record TrackCheck
// accepted, and kind must be that of the array holding it, since it decides how the bytes from
// offset 8 are read.
std::shared_ptr<MusicAction> MusicAction::FromEntry(MusicActionKind kind, uint32_t entry) {
  using music_track_detail::FloatAt;
  using music_track_detail::TextOf;
  using music_track_detail::WordAt;
  const char* name = TextOf(WordAt(entry + 4));
  switch (kind) {
    case MusicActionKind::kPlaySection:
      return std::make_shared<music_track_detail::PlaySectionAction>(name, TextOf(WordAt(entry + 8)));
    case MusicActionKind::kStopTrack:
      return std::make_shared<music_track_detail::StopTrackAction>(name);
    case MusicActionKind::kSetSection:
      return std::make_shared<music_track_detail::SetSectionAction>(name, TextOf(WordAt(entry + 8)));
    case MusicActionKind::kRandomSection: {
      std::vector<oSymbol> sections;
      const uint32_t names = WordAt(entry + 8);
      const uint32_t count = WordAt(entry + 12);
      for (uint32_t i = 0; i < count; ++i) sections.emplace_back(oStringA(TextOf(WordAt(names + 4 * i))));
      return std::make_shared<music_track_detail::RandomSectionAction>(name, WordAt(entry + 16) != 0,
                                                                       std::move(sections));
    }
    case MusicActionKind::kFadeRtpc:
      return std::make_shared<music_track_detail::FadeRtpcAction>(name, TextOf(WordAt(entry + 8)), WordAt(entry + 12),
                                                                  FloatAt(entry + 16));
    case MusicActionKind::kSetRtpc:
      return std::make_shared<music_track_detail::SetRtpcAction>(name, TextOf(WordAt(entry + 8)), FloatAt(entry + 12));
    case MusicActionKind::kSetState:
      return std::make_shared<music_track_detail::SetStateAction>(name, TextOf(WordAt(entry + 8)),
                                                                  TextOf(WordAt(entry + 12)));
    case MusicActionKind::kNoOp:
      return std::make_shared<music_track_detail::NoOpAction>(name, TextOf(WordAt(entry + 8)));
  }
  return nullptr;
}

// ---- Tracks ----

MusicTrack::MusicTrack(const TrackRecord& record, IAudioService* audio, IAudioConditionManager* conditions)
    : audio_(audio),
      name_(oStringA(record.name.Get())),
      switchGroup_(oStringA(music_track_detail::TextOf(record.switchGroup.Offset()))) {
  // From here on pointers are followed without bounds tests, so the record must have passed
  // TrackCheck; Create is the path that ensures it.
  const Ptr32<const char>* events = record.events.Get();
  for (int i = 0; i < 4; ++i) events_[i] = oStringA(events[i].Get() != nullptr ? events[i].Get() : "");
  startRules_.Build(record.startRules.Get(), conditions);
  if (const TrackExitRecord* exits = record.exits.Get()) {
    transitionMode_ = exits->transitionMode;
    for (int i = 0; i < 3; ++i) {
      if (const Ptr32<const char>* slot = exits->exits[i].Get()) {
        exits_[i] = oSymbol(oStringA(slot->Get()));
        hasExit_[i] = true;
      }
    }
  }
  const TrackSectionRecord* sections = record.sections.Get();
  for (uint32_t i = 0; i < record.sectionCount; ++i) {
    MusicSection section;
    section.name = oSymbol(oStringA(sections[i].name.Get()));
    section.switchValue = oStringA(music_track_detail::TextOf(sections[i].switchValue.Offset()));
    // A switch value that starts with '_' marks a section that sets no switch: "_a" is disabled,
    // while "a" and an empty value are enabled. A disabled section still counts its plays and
    // times.
    section.enabled = !(section.switchValue.Length() > 0 && section.switchValue.Text()[0] == '_');
    section.rules.Build(sections[i].rules.Get(), conditions);
    // Copied first, because the section, and its name with it, is moved from in the same call.
    const oSymbol key = section.name;
    sections_.Put(key, std::move(section));
  }
  const TrackActionRecord* actions = record.actions.Get();
  for (uint32_t kind = 0; kind < 8; ++kind) {
    const TrackActionArray& a = actions->arrays[kind];
    for (uint32_t i = 0; i < a.count; ++i) {
      std::shared_ptr<MusicAction> action =
          MusicAction::FromEntry(static_cast<MusicActionKind>(kind), a.entries + i * kTrackActionEntrySize[kind]);
      const oSymbol key = action->Name();
      actions_.Put(key, std::move(action));
    }
  }
  // Without a service the track has no audio object; sections, rules and times still work, and the
  // code that makes sound tests for null.
  if (audio_ != nullptr) object_ = audio_->CreateAudioObject(name_.Text(), 0);
}

MusicTrack::~MusicTrack() {
  if (object_ != nullptr) {
    // PostEvent was given this track as its cookie, so the playing id is given up before the
    // object is released and the track goes away.
    if (playingId_ != 0) object_->ForgetPlayingId(playingId_);
    object_->Release();
  }
}

// Returns null when the record fails its check, with "<type> '<name>': <reason>" in reason if the
// caller passed one. The built track reads its strings and lists from the record only during
// construction.
std::shared_ptr<MusicTrack> MusicTrack::Create(uint32_t record, uint32_t blockOffset, uint32_t blockBytes,
                                               IAudioService* audio, IAudioConditionManager* conditions,
                                               std::string* reason) {
  std::string why;
  if (!TrackCheck::Check(record, blockOffset, blockBytes, &why)) {
    if (reason != nullptr) {
      const char* name = nullptr;
      // The failed check may have been about the record itself, so its place is tested again
      // before the name is read. The sums use 64 bits because an offset near the top of the 32-bit
      // range would wrap and pass.
      if (const TrackRecord* r = Ptr32<const TrackRecord>::FromOffset(record).Get();
          r != nullptr && blockBytes >= sizeof(TrackRecord) && record >= blockOffset &&
          uint64_t{record} + sizeof(TrackRecord) <= uint64_t{blockOffset} + blockBytes) {
        // The name only when it starts inside the block, read no further.
        const uint32_t at = r->name.Offset();
        if (at >= blockOffset && at < uint64_t{blockOffset} + blockBytes) {
          // The limit is what is left of the block: with a block at 100 of 50 bytes, a name at 140
          // may be read for 10 bytes at most.
          name = SlotText(r->name, uint64_t{blockOffset} + blockBytes - at);
        }
      }
      *reason = std::string(TrackCheck::kTypeName) + " '" + (name != nullptr ? name : "") + "': " + why;
    }
    return nullptr;
  }
  return std::make_shared<MusicTrack>(*Ptr32<const TrackRecord>::FromOffset(record).Get(), audio, conditions);
}

MusicAction* MusicTrack::FindAction(const oSymbol& name) const {
  const std::shared_ptr<MusicAction>* action = actions_.Find(name);
  return action != nullptr ? action->get() : nullptr;
}

// Adds an empty section when the track lacks the name, so playing or setting an unlisted section
// still has somewhere to keep its counts and times.
MusicSection& MusicTrack::SectionFor(const oSymbol& name) {
  if (MusicSection* section = sections_.Find(name)) return *section;
  MusicSection empty;
  empty.name = name;
  return sections_.Put(name, std::move(empty));
}

// Counts the play and restarts the section's current time; its total time is kept. The switch is
// set only for an enabled section and when there is an audio object.
void MusicTrack::EnterSection(MusicSection& section) {
  section.playCount += 1;
  section.currentTime = 0.0f;
  if (section.enabled && object_ != nullptr) object_->SetSwitch(switchGroup_.Text(), section.switchValue.Text());
}

void MusicTrack::ResetActions() {
  for (auto& [name, action] : actions_) action->Reset();
}

// Posts the first event, then enters the section, even if it is the one already current. The
// actions are reset so that fades start from zero. The callback counts and the previous section
// are left as they were.
void MusicTrack::Play(const oSymbol& section) {
  playCount_ += 1;
  currentTime_ = 0.0f;
  if (object_ != nullptr) {
    playingId_ = object_->PostEvent(events_[0].Text(), kCallbackMask, &MusicTrack::OnMusicCallback, this);
  }
  currentSection_ = section;
  ResetActions();
  EnterSection(SectionFor(section));
}

void MusicTrack::SetSection(const oSymbol& section) {
  // Setting the section that is already current changes nothing: no new play is counted and no
  // fade restarts. Rules can therefore ask for it every frame.
  if (section == currentSection_) return;
  ResetActions();
  if (!currentSection_.IsEmpty()) {
    if (MusicSection* current = sections_.Find(currentSection_)) current->currentTime = 0.0f;
  }
  EnterSection(SectionFor(section));
  // Cleared so that the counts cover only callbacks raised since the new section was set.
  entryCallbacks = 0;
  exitCallbacks = 0;
  userCallbacks = 0;
  // Must come before the next assignment: going from A to B leaves A as previous and B as current.
  previousSection_ = currentSection_;
  currentSection_ = section;
}

// Picks an exit by mode, falling back to lower ones: mode 2 tries exits 2, 1 and 0, mode 1 tries 1
// and 0, mode 0 only 0. With exits 0 and 1 present, mode 2 goes to exit 1. Another mode, or no
// exit found, leaves the section as it is.
void MusicTrack::JumpToSection(uint32_t mode) {
  int chosen = -1;
  if (mode == 0) {
    chosen = 0;
  } else if (mode == 1) {
    chosen = hasExit_[1] ? 1 : 0;
  } else if (mode == 2) {
    chosen = hasExit_[2] ? 2 : (hasExit_[1] ? 1 : 0);
  }
  if (chosen < 0 || !hasExit_[chosen]) return;
  SetSection(exits_[chosen]);
}

void MusicTrack::Stop() {
  if (object_ != nullptr) {
    // Zeroing the id after it is given up keeps a second Stop, or the destructor, from giving it
    // up again. The counts are cleared only if a playing id was held.
    if (playingId_ != 0) {
      object_->ForgetPlayingId(playingId_);
      playingId_ = 0;
      entryCallbacks = 0;
      exitCallbacks = 0;
      userCallbacks = 0;
    }
    object_->PostEvent(events_[1].Text());
    object_->StopAll();
  }
  // The current section and the total time are kept.
  currentTime_ = 0.0f;
  previousSection_ = oSymbol();
}

// Advances the clocks before the rules run, so conditions see times that include this step. If a
// rule changes the section, the step has gone to the old one, and the new one stays at 0 until the
// next update.
void MusicTrack::Update(MusicRuleContext& context) {
  if (currentSection_.IsEmpty()) return;
  totalTime_ += context.step;
  currentTime_ += context.step;
  MusicSection* section = sections_.Find(currentSection_);
  if (section == nullptr) return;
  section->totalTime += context.step;
  section->currentTime += context.step;
  if (section->rules.IsValid()) section->rules.Evaluate(context);
}

// Evaluates the start rules with a fresh context whose done flag is false. A play action reached
// here makes this track the pool's current one if the pool has none.
void MusicTrack::EvaluateStartRules(float step, MusicTrackPool* pool) {
  if (!startRules_.IsValid()) return;
  MusicRuleContext context{step, pool, this, false};
  startRules_.Evaluate(context);
}

void MusicTrack::OnMusicCallback(uint32_t types, void** cookie) {
  // The cookie arrives as a pointer to the slot holding the track, and the callback is dropped if
  // either is null.
  if (cookie == nullptr || *cookie == nullptr) return;
  static_cast<MusicTrack*>(*cookie)->CountCallbacks(types);
}

// One call may carry several bits, so the tests are independent: entry and exit together raise
// both counts by one.
void MusicTrack::CountCallbacks(uint32_t types) {
  if ((types & kEntryCallback) != 0) ++entryCallbacks;
  if ((types & kExitCallback) != 0) ++exitCallbacks;
  if ((types & kUserCallback) != 0) ++userCallbacks;
}

// The pool stores its current track by name, so the result is null both when no name is set and
// when the pool has no track of that name.
MusicTrack* MusicTrackPool::CurrentTrack() const {
  if (currentTrack.IsEmpty()) return nullptr;
  const std::shared_ptr<MusicTrack>* track = tracks.Find(currentTrack);
  return track != nullptr ? track->get() : nullptr;
}

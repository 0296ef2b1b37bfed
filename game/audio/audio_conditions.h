// The condition classes of the condition context's name table, and the
// condition set that the music's decision data combines them in.
//
// A class is described by its name, its evaluation form, the data items it
// watches (in binding order), how it reads its argument and the question it
// puts to its owner. Arguments: a count or a number read from the whole
// argument text or from its first word (missing or non-numeric text reads
// 0), or a faction or transition-state name (case-insensitive; any other
// name reads as the value after the last, 6 or 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/audio/audio_condition.h"

// kObjectivesAllDestroyed: true while no capital-ship objectives are
// active; while they are, whether the count was 0 at its last change.
enum class AudioConditionForm : uint8_t { kConstant, kLive, kCached, kObjectivesAllDestroyed };
enum class AudioConditionArgument : uint8_t {
  kNone,
  kWholeCount,
  kFirstWordCount,
  kWholeNumber,
  kFirstWordNumber,
  kFaction,
  kTransitionState,
};

// The argument as the question reads it.
struct AudioConditionArguments {
  uint32_t count = 0;
  float number = 0.0f;
  int32_t value = 0;  // a faction or a transition state
  RandomNumberService* random = nullptr;
};

struct AudioConditionClass {
  const char* name;
  AudioConditionForm form;
  AudioConditionArgument argument;
  const char* items[AudioCondition::kMaxBindings];
  bool (*ask)(IAudioConditionManager& owner, const AudioConditionArguments& arguments);
  bool constant = false;  // the answer of the constant form
};

// One condition of a described class.
class DescribedCondition final : public AudioCondition {
 public:
  // Only the cached form may answer from a clear stale mark.
  explicit DescribedCondition(const AudioConditionClass& kind) : kind_(kind) {
    if (kind.form != AudioConditionForm::kCached) stale_ = kAsksAlways;
  }
  void Bind(const oStringA& arguments) override;
  // A cached condition that no item notified since it asked answers at
  // once, without reaching its class or its owner.
  bool Evaluate() override {
    if (stale_ == 0) return lastResult_;
    return Ask();
  }
  const AudioConditionClass& Class() const { return kind_; }
  const AudioConditionArguments& Arguments() const { return arguments_; }

 private:
  bool Ask();

  const AudioConditionClass& kind_;
  AudioConditionArguments arguments_;
  bool objectivesActive_ = false;
};

// The classes built, in the name table's registration order, each with the
// function that makes a new condition of it.
struct AudioConditionFactoryEntry {
  const char* name;
  AudioCondition* (*make)();
};
const AudioConditionFactoryEntry* AudioConditionFactories(size_t* count);

// The faction and transition-state names that arguments give.
int32_t AudioFactionValue(const char* name);
int32_t AudioTransitionStateValue(const char* name);

// Conditions combined: mode 0 (LogicalAnd) holds when none answers false,
// mode 1 (LogicalOr) when one answers true; evaluation stops at the deciding
// answer. Any other mode answers false and evaluates nothing. The set holds
// one reference to each condition.
class AudioConditionSet {
 public:
  static constexpr int32_t kLogicalAnd = 0;
  static constexpr int32_t kLogicalOr = 1;

  explicit AudioConditionSet(int32_t mode = kLogicalAnd) : mode_(mode) {}
  ~AudioConditionSet();
  AudioConditionSet(const AudioConditionSet&) = delete;
  AudioConditionSet& operator=(const AudioConditionSet&) = delete;

  // Takes a reference of its own.
  void Add(AudioCondition* condition);
  bool Evaluate() const;
  int32_t Mode() const { return mode_; }

 private:
  std::vector<AudioCondition*> conditions_;
  int32_t mode_;
};

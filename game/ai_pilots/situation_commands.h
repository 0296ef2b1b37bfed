// CheckSituation: the AI command that tests the combat situation against
// its record's condition groups once a frame and counts a completion each
// frame one of them holds (or the combat target is not there at all). The
// state machine reads the count through the int query; while it runs the
// command blocks.
//
// Record (offsets after the word at +0): +4 the condition groups (a slot
// of 8-byte entries {+0 slot of the conditions, +4 their count}), +8 the
// group count. Each condition is a SituationCondition. A group whose table
// does not lie in the command's data is skipped (logged once).
// CheckParentSituation: the behaviour form of the same test. It tracks the
// pilot's current target (targeting state 1) and evaluates the situation
// each frame with that target, or with empty handles when the tracker has
// none, so it counts only while a group holds; it never finishes and its
// bool query answers true. Same record from +4.
// Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/situation_assessment.h"

class ITargetState;

// True when a group of the activity's record (+4 slot of the groups, +8
// their count) scores above 0.5 for the snapshot, tested from the last
// group to the first. A group whose table leaves the data is skipped and
// sets *refused.
bool AnyConditionGroupHolds(const Activity& activity, const ISituationAssessment& situation,
                            const SituationRecord& snapshot, bool* refused);

class CheckSituation final : public UpdatingActivity<CheckSituation> {
 public:
  static constexpr const char* kClassName = "CheckSituation";
  static constexpr uint32_t kPoolElements = 32;

  CheckSituation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  // The combat target (targeting state 1), then the list.
  void Start() override;
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return static_cast<int32_t>(completions_); }
  // Never finishes by itself.
  bool Update(float dt);

 private:
  // True when a group of the record holds for this frame's situation,
  // tested from the last group to the first.
  bool AnyGroupHolds();

  ISituationAssessment* situation_ = nullptr;
  ITargetState* target_ = nullptr;
  GameObjectHandle own_;
  SituationRecord snapshot_{};
  uint32_t completions_ = 0;
  bool reported_ = false;
};

class CheckParentSituation final : public UpdatingActivity<CheckParentSituation> {
 public:
  static constexpr const char* kClassName = "CheckParentSituation";

  CheckParentSituation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  // The current-target tracker, then the list.
  void Start() override;
  bool IsBlocking() const override { return true; }
  int32_t GetInt() const override { return static_cast<int32_t>(completions_); }
  bool Update(float dt);

 private:
  ISituationAssessment* situation_ = nullptr;
  ITargetState* target_ = nullptr;
  GameObjectHandle own_;
  SituationRecord snapshot_{};
  uint32_t completions_ = 0;
  bool reported_ = false;
};

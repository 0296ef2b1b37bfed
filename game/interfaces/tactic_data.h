// The records of the "Tactic" ("tctc") and "TacticSet" ("tacset")
// resources, read in place: 32-bit words, slots relocated by the resource
// loader, NUL-terminated 8-bit names. A tactic holds its weight and
// smoothing time (each a pair: at skill 0 and at skill 1), its uses and use
// window, the conditions that make it fit, the tactics that may interrupt
// it, the condition groups that abort it and its weighted manoeuvres. A
// tactic set holds its weight pair, its conditions and veto groups, the
// names of its tactics and an extra tactic for when theirs weigh nothing.
//
// Readers use records only after the tactic resource check has passed
// them (game/ai_groups/tactic_resources.h): every slot then lies inside
// its resource's block and every name ends there.
#pragma once

#include <cstdint>

#include "game/interfaces/situation_assessment.h"
#include "src/core/memory/ptr32.h"

struct SituationConditionGroup {
  Ptr32<const SituationCondition> conditions;
  uint32_t count;
};
static_assert(sizeof(SituationConditionGroup) == 8, "a condition group is two words");

struct TacticManoeuvre {
  Ptr32<const char> name;  // null: the entry is unused
  float weight;
  float minimumDuration;  // seconds
  float maximumDuration;
};
static_assert(sizeof(TacticManoeuvre) == 16, "a manoeuvre record is 16 bytes");

struct TacticData {
  static constexpr uint8_t kResetSituationWhenSpent = 1u << 0;
  float weight[2];
  float smoothingTime[2];  // seconds
  int32_t usesAllowed;     // 0: unlimited
  float useWindow;         // seconds
  uint8_t flags;
  uint8_t unused[3];
  Ptr32<const SituationCondition> conditions;
  Ptr32<const Ptr32<const char>> interruptingTactics;
  Ptr32<const SituationConditionGroup> abortGroups;
  Ptr32<const TacticManoeuvre> manoeuvres;
  uint32_t conditionCount;
  uint32_t interruptingCount;
  uint32_t abortGroupCount;
  uint32_t manoeuvreCount;
  uint32_t messageId;  // 0: none
};
static_assert(sizeof(TacticData) == 64, "a tactic record is 64 bytes");

struct TacticSetData {
  float weight[2];
  Ptr32<const SituationCondition> conditions;
  Ptr32<const SituationConditionGroup> vetoGroups;
  Ptr32<const Ptr32<const char>> tacticNames;
  Ptr32<const char> extraTactic;  // may be null
  uint32_t conditionCount;
  uint32_t vetoGroupCount;
  uint32_t tacticNameCount;
};
static_assert(sizeof(TacticSetData) == 36, "a tactic set record is 36 bytes");

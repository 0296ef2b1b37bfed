/*
 * Fills the registries with a factory for each standard type name, and supplies the rule by which
 * an activity type's packed record is checked. The two halves meet only through the name: each
 * activity name registered here also has a row in kRules, pairing its record size with a check
 * function. StandardActivityRecordRule looks that row up. The check function gets the checker and
 * the record's offset in the block, reads the 32-bit slots through the checker, and stops at the
 * first part that does not fit.
 */
#include "engine/motiongraph/activity_types.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_transitions.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/composite_activities.h"
#include "engine/motiongraph/random_select_activities.h"
#include "engine/motiongraph/sync_blend_activities.h"

// A name added here needs a row in kRules as well, or its records get the default rule. The
// nothrow new yields null instead of throwing when memory runs out, so Register has to cope with a
// null factory.
void RegisterStandardActivities(ActivityFactoryRegistry& registry) {
  registry.Register("AnimationActivity", new (std::nothrow) AnimationActivityFactory());
  registry.Register("GroupedActivityActivity", new (std::nothrow) CompositeActivityFactory<GroupedActivity>());
  registry.Register("TriggeredActivityActivity", new (std::nothrow) CompositeActivityFactory<TriggeredActivity>());
  registry.Register("SelectActivityActivity", new (std::nothrow) CompositeActivityFactory<SelectActivity>());
  registry.Register("SetVisValuesActivity", new (std::nothrow) CompositeActivityFactory<SetVisValuesActivity>());
  registry.Register("SynchronisedAnimationActivity",
                    new (std::nothrow) SyncBlendActivityFactory<SynchronisedAnimationActivity>());
  registry.Register("VariableBlendedAnimationActivity",
                    new (std::nothrow) SyncBlendActivityFactory<VariableBlendedAnimationActivity>());
  registry.Register("DataStreamProducerActivity",
                    new (std::nothrow) SyncBlendActivityFactory<DataStreamProducerActivity>());
  registry.Register("SelectAnimationActivity",
                    new (std::nothrow) AnimationSlotActivityFactory<SelectAnimationActivity>());
  registry.Register("RandomAnimationActivity",
                    new (std::nothrow) AnimationSlotActivityFactory<RandomAnimationActivity>());
}

// These names have no rows in kRules: StandardActivityRecordRule answers the default rule for
// them.
void RegisterStandardTransitions(TransitionFactoryRegistry& registry) {
  registry.Register("CrossFade", new (std::nothrow) CrossFadeFactory());
  registry.Register("SubFrameCrossFade", new (std::nothrow) SubFrameCrossFadeFactory());
  registry.Register("AnimationActivitySmoothTransition", new (std::nothrow) AnimationActivitySmoothTransitionFactory());
}

namespace activity_record_rules {

// A table of count child definition slots at offset, each queued.
bool Children(MotionGraphRecordCheck& check, uint32_t table, uint32_t count) {
  // The count comes from the data, so the table's extent is tested before the loop reads a slot.
  // With a count of 3, the slots lie at table, table + 4 and table + 8, 12 bytes in all.
  if (!check.Table(table, count, 4)) return check.Fail("its %u children do not fit the block", count);
  // A child is handed on, not descended into, so its own record plays no part in this result.
  for (uint32_t i = 0; i < count; ++i) check.Activity(check.Word(table + 4 * i));
  return true;
}

// Names are reached through a slot, so Word reads the slot first and its value is tested as a
// text. Weight and speed lie inside the record itself, so Param gets their position directly.
bool Animation(MotionGraphRecordCheck& check, uint32_t record) {
  if (!check.OptionalText(check.Word(record + offsetof(AnimationActivityData, animationName))))
    return check.Fail("its animation name does not end in the block");
  if (!check.OptionalText(check.Word(record + offsetof(AnimationActivityData, phaseInput))) ||
      !check.OptionalText(check.Word(record + offsetof(AnimationActivityData, phaseOutput))))
    return check.Fail("a phase variable name does not end in the block");
  // A stream list is two words: the count first, then the slot of its records at + 4. The reads
  // here and in the other stream checks depend on that order.
  const uint32_t streams = record + offsetof(AnimationActivityData, streams);
  return check.Param(record + offsetof(AnimationActivityData, weight)) &&
         check.Param(record + offsetof(AnimationActivityData, speed)) &&
         check.Streams(check.Word(streams), check.Word(streams + 4));
}

bool Grouped(MotionGraphRecordCheck& check, uint32_t record) {
  return Children(check, check.Word(record + offsetof(GroupedActivityData, children)),
                  check.Word(record + offsetof(GroupedActivityData, count)));
}

bool Triggered(MotionGraphRecordCheck& check, uint32_t record) {
  if (!check.OptionalText(check.Word(record + offsetof(TriggeredActivityData, trigger))))
    return check.Fail("its trigger name does not end in the block");
  // One child, so there is no table to test; the slot itself lies inside the record.
  check.Activity(check.Word(record + offsetof(TriggeredActivityData, child)));
  return true;
}

bool Select(MotionGraphRecordCheck& check, uint32_t record) {
  if (!check.OptionalText(check.Word(record + offsetof(SelectActivityData, selection))))
    return check.Fail("its selection name does not end in the block");
  return Children(check, check.Word(record + offsetof(SelectActivityData, children)),
                  check.Word(record + offsetof(SelectActivityData, count)));
}

// Entries have a stride of sizeof(SetVisValuesEntryData), not 4 as in the slot tables, so the
// table test and the loop must use the same size.
bool SetVisValues(MotionGraphRecordCheck& check, uint32_t record) {
  const uint32_t entries = check.Word(record + offsetof(SetVisValuesData, entries));
  const uint32_t count = check.Word(record + offsetof(SetVisValuesData, count));
  if (!check.Table(entries, count, sizeof(SetVisValuesEntryData)))
    return check.Fail("its %u entries do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    // The name slot is read at the very start of an entry, with no offsetof, so it has to stay the
    // entry's first field. Entry 2 is read at entries + 2 * sizeof(SetVisValuesEntryData).
    if (!check.OptionalText(check.Word(entries + i * static_cast<uint32_t>(sizeof(SetVisValuesEntryData)))))
      return check.Fail("entry %u: its name does not end in the block", i);
  }
  return true;
}

// The record carries two animations, waiting and synced, each with its own name and its own stream
// list; both pairs have to pass.
bool Synchronised(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = SynchronisedAnimationActivityData;
  if (!check.OptionalText(check.Word(record + offsetof(Data, group))))
    return check.Fail("its group name does not end in the block");
  if (!check.OptionalText(check.Word(record + offsetof(Data, waitingName))) ||
      !check.OptionalText(check.Word(record + offsetof(Data, syncedName))))
    return check.Fail("an animation name does not end in the block");
  const uint32_t waiting = record + offsetof(Data, waitingStreams);
  const uint32_t synced = record + offsetof(Data, syncedStreams);
  return check.Streams(check.Word(waiting), check.Word(waiting + 4)) &&
         check.Streams(check.Word(synced), check.Word(synced + 4));
}

bool VariableBlended(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = VariableBlendedAnimationActivityData;
  // Param and Streams results are passed on without a further Fail text, unlike the name and table
  // tests, which add their own.
  if (!check.Param(record + offsetof(Data, weight))) return false;
  if (!check.OptionalText(check.Word(record + offsetof(Data, variable))))
    return check.Fail("its blend variable name does not end in the block");
  const uint32_t entries = check.Word(record + offsetof(Data, entries));
  const uint32_t count = check.Word(record + offsetof(Data, count));
  if (!check.Table(entries, count, sizeof(VariableBlendedEntryData)))
    return check.Fail("its %u entries do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    // Start of entry i in the block. The fields are found from here with offsetof, so their order
    // within the entry may change freely.
    const uint32_t at = entries + i * static_cast<uint32_t>(sizeof(VariableBlendedEntryData));
    if (!check.OptionalText(check.Word(at + offsetof(VariableBlendedEntryData, animation))))
      return check.Fail("entry %u: its animation name does not end in the block", i);
    // The stream list sits inside the entry, so its count and records are read relative to the
    // entry and not to the record.
    const uint32_t streams = at + offsetof(VariableBlendedEntryData, streams);
    if (!check.Streams(check.Word(streams), check.Word(streams + 4))) return false;
  }
  return true;
}

// The record is one stream definition.
bool Producer(MotionGraphRecordCheck& check, uint32_t record) { return check.Streams(1, record); }

// count name slots at table, each null or a text of the block.
bool Names(MotionGraphRecordCheck& check, uint32_t table, uint32_t count) {
  if (!check.Table(table, count, 4)) return check.Fail("its %u animation names do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!check.OptionalText(check.Word(table + 4 * i)))
      return check.Fail("animation name %u does not end in the block", i);
  }
  return true;
}

// The tests run left to right and end at the first failure: the stream lists are not looked at
// when a name is bad. Here the lists form a table with its own count, separate from the number of
// names.
bool SelectAnimation(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = SelectAnimationActivityData;
  if (!check.OptionalText(check.Word(record + offsetof(Data, selection))))
    return check.Fail("its selection name does not end in the block");
  return Names(check, check.Word(record + offsetof(Data, names)), check.Word(record + offsetof(Data, count))) &&
         check.StreamLists(check.Word(record + offsetof(Data, streamListCount)),
                           check.Word(record + offsetof(Data, streamLists)));
}

bool RandomAnimation(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = RandomAnimationActivityData;
  if (!check.OptionalText(check.Word(record + offsetof(Data, trigger))))
    return check.Fail("its trigger name does not end in the block");
  // One-shot entries are larger records that begin with a name slot, while the looping animations
  // are a plain table of name slots. That is why the first kind is walked here and the second goes
  // through Names.
  const uint32_t entries = check.Word(record + offsetof(Data, oneShots));
  const uint32_t count = check.Word(record + offsetof(Data, oneShotCount));
  if (!check.Table(entries, count, sizeof(RandomAnimationEntryData)))
    return check.Fail("its %u one-shot entries do not fit the block", count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!check.OptionalText(check.Word(entries + i * static_cast<uint32_t>(sizeof(RandomAnimationEntryData)))))
      return check.Fail("one-shot entry %u: its name does not end in the block", i);
  }
  // One-shot and looping animations have separate stream list tables, each with its own count.
  return Names(check, check.Word(record + offsetof(Data, looping)),
               check.Word(record + offsetof(Data, loopingCount))) &&
         check.StreamLists(check.Word(record + offsetof(Data, oneShotListCount)),
                           check.Word(record + offsetof(Data, oneShotLists))) &&
         check.StreamLists(check.Word(record + offsetof(Data, loopingListCount)),
                           check.Word(record + offsetof(Data, loopingLists)));
}

// One row of the lookup: the exact type name and the rule handed out for it.
struct Named {
  const char* typeName;
  MotionGraphRecordRule rule;
};

// The check functions read their record's fields without testing its extent, so the size in a row
// must cover the fields its function reads. Taking it from sizeof keeps it in step when a struct
// grows. A function paired with another type's record would read its slots at the wrong offsets.
const Named kRules[] = {
    {"AnimationActivity", {sizeof(AnimationActivityData), true, &Animation}},
    {"GroupedActivityActivity", {sizeof(GroupedActivityData), true, &Grouped}},
    {"TriggeredActivityActivity", {sizeof(TriggeredActivityData), true, &Triggered}},
    {"SelectActivityActivity", {sizeof(SelectActivityData), true, &Select}},
    {"SetVisValuesActivity", {sizeof(SetVisValuesData), true, &SetVisValues}},
    {"SynchronisedAnimationActivity", {sizeof(SynchronisedAnimationActivityData), true, &Synchronised}},
    {"VariableBlendedAnimationActivity", {sizeof(VariableBlendedAnimationActivityData), true, &VariableBlended}},
    {"DataStreamProducerActivity", {sizeof(DataStreamDefData), true, &Producer}},
    {"SelectAnimationActivity", {sizeof(SelectAnimationActivityData), true, &SelectAnimation}},
    {"RandomAnimationActivity", {sizeof(RandomAnimationActivityData), true, &RandomAnimation}},
};

}  // namespace activity_record_rules

MotionGraphRecordRule StandardActivityRecordRule(const char* typeName) {
  for (const activity_record_rules::Named& named : activity_record_rules::kRules) {
    // The comparison is exact and case-sensitive, so "animationactivity" finds no row. The null
    // test comes first because strcmp must not be given a null pointer.
    if (typeName != nullptr && std::strcmp(named.typeName, typeName) == 0) return named.rule;
  }
  return {};
}

/*
 * Parent activities that own child activities and scale them by a weight per child, plus one that
 * overrides an animation instance's flag channels. Start resolves the record's variables and
 * creates children through the context's factory. Each Advance then settles the weights and hands
 * every child its own weight times the parent's, so nested parents multiply. The update calls pass
 * straight through, and ApplyWeight scales by the weights that Advance left behind. Stop tears the
 * children down through the host, and the destructor deletes those still held.
 */
#include "engine/motiongraph/composite_activities.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node.h"
#include "engine/model/model_skeleton.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/motion_graph_definition.h"

const uint32_t GroupedActivity::kTypeId = 0x47727041u;       // "GrpA"
const uint32_t TriggeredActivity::kTypeId = 0x54726741u;     // "TrgA"
const uint32_t SelectActivity::kTypeId = 0x53656C41u;        // "SelA"
const uint32_t SetVisValuesActivity::kTypeId = 0x56697341u;  // "VisA"

namespace composite_activities_detail {

// A step of dt / time; a whole step when the time is not positive.
float FadeStep(float dt, float time) { return time > 0.0f ? dt / time : 1.0f; }

MotionGraphVariableHandle Variable(const Ptr32<const char>& name, const MotionGraphVariableWriter* store,
                                   int32_t type) {
  return FindVariableOfType(store, name.Get(), type);
}

}  // namespace composite_activities_detail

// Stop empties the array as it deletes, so a parent that was stopped has nothing left to delete
// here. Children still present are deleted without their Stop being called.
CompositeActivity::~CompositeActivity() {
  for (Child& child : children_) delete child.activity;
}

// The child is in the array, and so owned, before its Start runs. When the factory is missing or
// makes nothing, null comes back and the array is unchanged, so the number of children can be
// lower than the number of definitions. The host is kept because Advance gets none but may have to
// stop a child.
MotionGraphActivity* CompositeActivity::AddChild(const ActivityDefinition* id, float weight,
                                                 const MotionGraphStartContext& context,
                                                 MotionGraphDecisionFrame& frame) {
  if (context.factory == nullptr) return nullptr;
  const ActivityDefinition* definition = context.definition != nullptr ? context.definition->LookupActivity(id) : id;
  MotionGraphActivity* activity = context.factory->Create(definition);
  if (activity == nullptr) return nullptr;
  children_.Append(Child{activity, weight});
  host_ = context.host;
  activity->Start(context, frame);
  return activity;
}

// Children behind the erased one move down an index. A caller that stores child indices has to
// correct them afterwards, as SelectActivity does with its slots.
void CompositeActivity::StopChild(uint32_t index, MotionGraphActivityHost* host) {
  children_[index].activity->Stop(host);
  delete children_[index].activity;
  children_.EraseAt(index);
}

void CompositeActivity::DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  for (Child& child : children_) child.activity->DecideUpdate(sink, dt, frame);
}

void CompositeActivity::ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  for (Child& child : children_) child.activity->ApplyUpdate(sink, dt, frame);
}

// Factors multiply down the tree: a child at 0.5 inside a parent applied with 0.5 receives 0.25.
void CompositeActivity::ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) {
  for (Child& child : children_) child.activity->ApplyWeight(hub, child.weight * factor, nodes);
}

void CompositeActivity::Stop(MotionGraphActivityHost* host) {
  while (!children_.IsEmpty()) StopChild(children_.Count() - 1, host);
}

// Ids the factory makes nothing for are skipped. Group weights stay at 1, so each child receives
// the parent's weight unchanged.
void GroupedActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  const auto* record = ActivityRecordOf<GroupedActivityData>(definition_);
  const Ptr32<const ActivityDefinition>* ids = record != nullptr ? record->children.Get() : nullptr;
  if (ids == nullptr || context.factory == nullptr) return;
  // Every child is made first, then each is started.
  oArray<MotionGraphActivity*> made;
  for (uint32_t i = 0; i < record->count; ++i) {
    const ActivityDefinition* definition =
        context.definition != nullptr ? context.definition->LookupActivity(ids[i].Get()) : ids[i].Get();
    if (MotionGraphActivity* activity = context.factory->Create(definition)) {
      children_.Append(Child{activity, 1.0f});
      made.Append(activity);
    }
  }
  host_ = context.host;
  for (MotionGraphActivity* activity : made) activity->Start(context, frame);
}

void GroupedActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  for (Child& child : children_) child.activity->Advance(dt, frame, child.weight * weight);
}

// One mortal child makes the whole group mortal. IsComplete and TimeToCompletion then look at the
// mortal children alone, so a looping child beside a one-shot does not keep the group from
// completing.
bool GroupedActivity::IsMortal() const {
  for (const Child& child : children_) {
    if (child.activity->IsMortal()) return true;
  }
  return false;
}

// True as well when no child is mortal, so the answer has meaning only together with IsMortal.
bool GroupedActivity::IsComplete() const {
  for (const Child& child : children_) {
    if (child.activity->IsMortal() && !child.activity->IsComplete()) return false;
  }
  return true;
}

// The group lasts as long as its slowest mortal child: 0.4 s and 1.5 s left give 1.5. Without a
// mortal child the result is 0.
float GroupedActivity::TimeToCompletion() const {
  float longest = 0.0f;
  for (const Child& child : children_) {
    if (child.activity->IsMortal()) longest = std::max(longest, child.activity->TimeToCompletion());
  }
  return longest;
}

oStringA GroupedActivity::Describe() const {
  oStringA text("{Group} [\n");
  for (const Child& child : children_) {
    text.Append(oStringA("    "));
    text.Append(child.activity->Describe());
    text.Append(oStringA(",\n"));
  }
  text.Append(oStringA("]"));
  return text;
}

void TriggeredActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  const auto* record = ActivityRecordOf<TriggeredActivityData>(definition_);
  if (record == nullptr) return;
  trigger_ = composite_activities_detail::Variable(record->trigger, frame.store, kMotionGraphEvent);
  MotionGraphActivity* child = AddChild(record->child.Get(), 1.0f, context, frame);
  // An override of 0 freezes the child. Advance reads a rate of 0 as waiting for the trigger, so
  // no separate state flag exists.
  if (AnimPlaybackControl* control = PlaybackControlOf(child)) control->SetSpeedOverride(0.0f);
}

// The child's playback rate is the state: above 0 it is playing, otherwise waiting. The weight
// rises while playing and falls while waiting, so the child, started at weight 1, fades out until
// the first trigger. With a fadeIn of 0.2 s and a dt of 0.05 s the step is 0.25, four frames from
// 0 to 1. A time of zero or less gives a full step at once.
void TriggeredActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  const auto* record = ActivityRecordOf<TriggeredActivityData>(definition_);
  if (record == nullptr || children_.IsEmpty()) return;
  Child& child = children_[0];
  AnimPlaybackControl* control = PlaybackControlOf(child.activity);
  if (control != nullptr && control->GetRate() > 0.0f) {
    // Completion only freezes the child and leaves its weight alone in this call. The fade out
    // begins once the rate reads 0.
    if (child.activity->IsComplete()) {
      control->SetSpeedOverride(0.0f);
    } else {
      child.weight = std::min(1.0f, child.weight + composite_activities_detail::FadeStep(dt, record->fadeIn));
    }
  } else {
    child.weight = std::max(0.0f, child.weight - composite_activities_detail::FadeStep(dt, record->fadeOut));
    // The event is tested only while waiting, so firing it during playback does not restart the
    // child. If it fires during the fade out, playback restarts at phase 0 and the weight climbs
    // again from where it was, not from 0.
    if (control != nullptr && frame.store != nullptr && frame.store->IsFired(trigger_)) {
      control->SeekPhase(0.0f);
      control->ClearSpeedOverride();
    }
  }
  child.activity->Advance(dt, frame, child.weight * weight);
}

// Matches IsMortal and IsComplete, which are both constantly false: the activity goes on waiting
// for further triggers.
float TriggeredActivity::TimeToCompletion() const { return FLT_MAX; }

oStringA TriggeredActivity::Describe() const {
  const MotionGraphActivity* child = children_.IsEmpty() ? nullptr : children_[0].activity;
  const AnimPlaybackControl* control = PlaybackControlOf(const_cast<MotionGraphActivity*>(child));
  if (control != nullptr && control->GetRate() > 0.0f) {
    oStringA text("{Triggered} ");
    text.Append(child->Describe());
    return text;
  }
  const auto* record = ActivityRecordOf<TriggeredActivityData>(definition_);
  const char* name = record != nullptr && record->trigger.Get() != nullptr ? record->trigger.Get() : "";
  return oStringA::FromFormat("Awaiting trigger \"%s\"", name);
}

// The cast turns negative values into large ones, so a single comparison catches both ends. With
// three children, 3 and -1 (4294967295 unsigned) both select 0.
uint32_t SelectActivity::Selection(const MotionGraphVariableReader* store) const {
  const auto* record = ActivityRecordOf<SelectActivityData>(definition_);
  if (record == nullptr || store == nullptr || !variable_.IsValid()) return 0;
  const auto value = static_cast<uint32_t>(store->GetInt(variable_));
  return value < record->count ? value : 0;
}

void SelectActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  const auto* record = ActivityRecordOf<SelectActivityData>(definition_);
  const Ptr32<const ActivityDefinition>* ids = record != nullptr ? record->children.Get() : nullptr;
  if (ids == nullptr || record->count == 0) return;
  // Kept because Advance may create children long after Start has returned.
  context_ = context;
  variable_ = composite_activities_detail::Variable(record->selection, frame.store, kMotionGraphInteger);
  selected_ = Selection(frame.store);
  if (record->mode == SelectActivityData::kCreateAll) {
    for (uint32_t i = 0; i < record->count; ++i) AddChild(ids[i].Get(), i == selected_ ? 1.0f : 0.0f, context, frame);
    return;
  }
  // Only this mode fills the slots. They map a definition index to a child index, which differ
  // because children are appended in order of first use.
  if (record->mode == SelectActivityData::kCreateWhenSelected) {
    slots_.Clear();
    for (uint32_t i = 0; i < record->count; ++i) slots_.Append(-1);
  }
  // The sole child sits at index 0. In kOnlyFirst mode this is the one selected at Start, and
  // later changes of the variable have no effect.
  if (AddChild(ids[selected_].Get(), 1.0f, context, frame) != nullptr && !slots_.IsEmpty()) slots_[selected_] = 0;
}

void SelectActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  const auto* record = ActivityRecordOf<SelectActivityData>(definition_);
  if (record == nullptr || children_.IsEmpty()) return;
  const uint32_t wanted = Selection(frame.store);
  // The child index that carries the selection.
  int32_t current = -1;
  if (record->mode == SelectActivityData::kCreateAll) {
    if (wanted != selected_) selected_ = wanted < children_.Count() ? wanted : 0;
    current = static_cast<int32_t>(std::min<uint32_t>(selected_, children_.Count() - 1));
  } else if (record->mode == SelectActivityData::kCreateWhenSelected) {
    if (wanted != selected_) {
      selected_ = wanted;
      // A child still fading out keeps its slot, so selecting it again resumes it from its current
      // weight. A new one enters at 0 and fades in.
      if (slots_[selected_] < 0 && AddChild(record->children.Get()[selected_].Get(), 0.0f, context_, frame) != nullptr)
        slots_[selected_] = static_cast<int32_t>(children_.Count()) - 1;
    }
    current = slots_[selected_];
  } else {
    current = 0;
  }
  // Two children cross-fade to a sum of 1, but a change in mid-fade can dip below it: with a step
  // of 0.2, weights 0.6 and 0.4 plus a new child at 0 become 0.4, 0.2 and 0.2.
  const float e = composite_activities_detail::FadeStep(dt, record->blendTime);
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    Child& child = children_[i];
    child.weight =
        static_cast<int32_t>(i) == current ? std::min(1.0f, child.weight + e) : std::max(0.0f, child.weight - e);
    child.activity->Advance(dt, frame, child.weight * weight);
  }
  if (record->mode != SelectActivityData::kCreateWhenSelected) return;
  // Runs backwards so that an erase does not shift children yet to be visited. The current child
  // is kept even at weight 0.
  for (uint32_t i = children_.Count(); i-- > 0;) {
    if (static_cast<int32_t>(i) == current || children_[i].weight > 0.0f) continue;
    StopChild(i, host_);
    // Slots after the removed child move down by one.
    for (int32_t& slot : slots_) {
      // With slots {0, -1, 1}, removing child 0 gives {-1, -1, 0}: the first definition is no
      // longer running and the third follows its child down.
      if (slot == static_cast<int32_t>(i)) {
        slot = -1;
      } else if (slot > static_cast<int32_t>(i)) {
        --slot;
      }
    }
    if (current > static_cast<int32_t>(i)) --current;
  }
}

// Translates the selection into a child index according to the mode. The queries below ask this
// child alone, so children fading out do not influence them.
const MotionGraphActivity* SelectActivity::SelectedChild() const {
  const auto* record = ActivityRecordOf<SelectActivityData>(definition_);
  if (record == nullptr || children_.IsEmpty()) return nullptr;
  int32_t index = 0;
  if (record->mode == SelectActivityData::kCreateAll) index = static_cast<int32_t>(selected_);
  if (record->mode == SelectActivityData::kCreateWhenSelected && selected_ < slots_.Count()) index = slots_[selected_];
  return index >= 0 && static_cast<uint32_t>(index) < children_.Count() ? children_[index].activity : nullptr;
}

bool SelectActivity::IsMortal() const {
  const MotionGraphActivity* child = SelectedChild();
  return child != nullptr && child->IsMortal();
}

// No selected child counts as complete, with no time left and not mortal.
bool SelectActivity::IsComplete() const {
  const MotionGraphActivity* child = SelectedChild();
  return child == nullptr || child->IsComplete();
}

float SelectActivity::TimeToCompletion() const {
  const MotionGraphActivity* child = SelectedChild();
  return child != nullptr ? child->TimeToCompletion() : 0.0f;
}

oStringA SelectActivity::Describe() const {
  const MotionGraphActivity* child = SelectedChild();
  return oStringA::FromFormat("{Selected %u} %s", selected_, child != nullptr ? child->Describe().Text() : "");
}

// Every entry appends to both arrays, which keeps them aligned by index.
SetVisValuesActivity::SetVisValuesActivity(const ActivityDefinition* definition) : MotionGraphActivity(definition) {
  const auto* record = ActivityRecordOf<SetVisValuesData>(definition);
  const SetVisValuesEntryData* entries = record != nullptr ? record->entries.Get() : nullptr;
  for (uint32_t i = 0; entries != nullptr && i < record->count; ++i) {
    const char* name = entries[i].name.Get();
    names_.Append(oSymbol(oStringA(name != nullptr ? name : "")));
    visible_.Append(entries[i].visible != 0);
  }
}

void SetVisValuesActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& /*frame*/) {
  MotionGraphActivityHost* host = context.host;
  omAnimInstance* instance = host != nullptr ? host->GetAnimInstance() : nullptr;
  const omModelSkeleton* skeleton = host != nullptr ? host->GetSkeleton() : nullptr;
  if (instance == nullptr || skeleton == nullptr) return;
  // Set only once both instance and skeleton are known, so a non-null pointer tells Stop that the
  // saved masks are valid. The instance must live until then.
  instance_ = instance;
  savedMask_.CopyFrom(instance->flagOverrideMask);
  savedValues_.CopyFrom(instance->flagOverrideValues);
  BoneMask mask;
  BoneMask values;
  const uint32_t count = skeleton->FlagChannelCount();
  BoneMask::Make(count, false, &mask);
  BoneMask::Make(count, false, &values);
  for (uint32_t i = 0; i < names_.Count(); ++i) {
    if (names_[i].IsEmpty()) continue;
    const uint32_t bit = skeleton->Find16(names_[i].Handle());
    if (bit == SymbolIndexList::kNoIndex) continue;
    // The mask bit marks the channel as overridden and the value bit gives its state, so an entry
    // with visible 0 sets the mask bit only. Names the skeleton does not know are skipped.
    mask.Set(bit);
    if (visible_[i]) values.Set(bit);
  }
  // Replaces the previous override as a whole: channels not named by an entry are not overridden
  // while this runs, even if they were before.
  instance->flagOverrideMask.CopyFrom(mask);
  instance->flagOverrideValues.CopyFrom(values);
}

// Clearing the pointer makes a second Stop do nothing, so old masks are not written back twice.
void SetVisValuesActivity::Stop(MotionGraphActivityHost* /*host*/) {
  if (instance_ == nullptr) return;
  instance_->flagOverrideMask.CopyFrom(savedMask_);
  instance_->flagOverrideValues.CopyFrom(savedValues_);
  instance_ = nullptr;
}

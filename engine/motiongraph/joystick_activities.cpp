/*
 * Plays sub-activities in step with one float input variable: when it rises, while it is held and
 * when it is let go. The base class owns the entries and switches between them; the two activities
 * add theirs in Start and run a small state machine in Advance, which advances the active entries,
 * reads the input and then makes at most one change of phase. The hat also keeps an overlay
 * running beside the current entry and fades it by weight. Start needs an empty entry list, which
 * Stop leaves behind. The rest registers the factories and picks the rules that check their
 * records.
 */
#include "engine/motiongraph/joystick_activities.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/motion_graph_definition.h"

const uint32_t JoystickButtonActivity::kTypeId = 0x4A6F7942u;  // "JoyB"
const uint32_t JoystickHatActivity::kTypeId = 0x4A6F7948u;     // "JoyH"

namespace joystick_activities_detail {

template <class T>
class JoystickActivityFactory : public MotionGraphActivityFactory {
 public:
  JoystickActivityFactory() : MotionGraphActivityFactory("CrossFade", "") {}
  MotionGraphActivity* Create(const ActivityDefinition* definition) override {
    return new (std::nothrow) T(definition);
  }
  bool CanSmooth(const ActivityDefinition* /*from*/, const ActivityDefinition* /*to*/) const override { return false; }
  bool CanContinue(const ActivityDefinition* /*definition*/) const override { return true; }
};

// Fields are read as words at the record's position plus their offset, not through the struct, so
// a new reference in the data needs its own check here.
bool ButtonRecord(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = JoystickButtonActivityData;
  check.Activity(check.Word(record + offsetof(Data, press)));
  check.Activity(check.Word(record + offsetof(Data, hold)));
  check.Activity(check.Word(record + offsetof(Data, release)));
  if (!check.OptionalText(check.Word(record + offsetof(Data, input))))
    return check.Fail("its input name does not end in the block");
  return true;
}

bool HatRecord(MotionGraphRecordCheck& check, uint32_t record) {
  using Data = JoystickHatActivityData;
  check.Activity(check.Word(record + offsetof(Data, enter)));
  check.Activity(check.Word(record + offsetof(Data, overlay)));
  check.Activity(check.Word(record + offsetof(Data, hold)));
  check.Activity(check.Word(record + offsetof(Data, exit)));
  if (!check.OptionalText(check.Word(record + offsetof(Data, input))))
    return check.Fail("its input name does not end in the block");
  return true;
}

}  // namespace joystick_activities_detail

// entries_ owns the activities. Stop empties the list after deleting them, so nothing is deleted
// twice.
JoystickActivity::~JoystickActivity() {
  for (Entry& entry : entries_) delete entry.activity;
}

// AddEntry takes the definition and the factory from context_, so Begin has to run before it.
void JoystickActivity::Begin(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame,
                             const Ptr32<const char>& input) {
  phase_ = kIdle;
  current_ = -1;
  context_ = context;
  input_ = FindVariableOfType(frame.store, input.Get(), kMotionGraphFloat);
}

void JoystickActivity::AddEntry(const Ptr32<const ActivityDefinition>& id, float weight) {
  const ActivityDefinition* definition =
      context_.definition != nullptr ? context_.definition->LookupActivity(id.Get()) : id.Get();
  // An entry is added even when there is no factory or Create returns null, because kPress, kHold
  // and the others are fixed positions in the list.
  Entry entry;
  entry.activity = context_.factory != nullptr ? context_.factory->Create(definition) : nullptr;
  entry.weight = weight;
  entries_.Append(entry);
}

void JoystickActivity::DecideUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  for (Entry& entry : entries_) {
    if (entry.active && entry.activity != nullptr) entry.activity->DecideUpdate(sink, dt, frame);
  }
}

void JoystickActivity::ApplyUpdate(MotionGraphVariableWriter* sink, float dt, MotionGraphDecisionFrame& frame) {
  for (Entry& entry : entries_) {
    if (entry.activity != nullptr) entry.activity->ApplyUpdate(sink, dt, frame);
  }
}

void JoystickActivity::ApplyWeight(DataStreamHub* hub, float factor, omAnimNode** nodes) {
  for (Entry& entry : entries_) {
    // The factor goes through unchanged; the entry's own weight is handed over in Advance.
    if (entry.active && entry.activity != nullptr) entry.activity->ApplyWeight(hub, factor, nodes);
  }
}

void JoystickActivity::Stop(MotionGraphActivityHost* host) {
  for (Entry& entry : entries_) {
    // Entries that are not active were stopped by SwitchTo or EndCurrent, or never started, so
    // they are just deleted.
    if (entry.active && entry.activity != nullptr) entry.activity->Stop(host);
    delete entry.activity;
  }
  entries_.Clear();
  current_ = -1;
}

float JoystickActivity::AdvanceEntries(float dt, MotionGraphDecisionFrame& frame, float weight) {
  for (Entry& entry : entries_) {
    // An entry at 0.5 inside an activity at 0.8 advances at 0.4.
    if (entry.active && entry.activity != nullptr) entry.activity->Advance(dt, frame, entry.weight * weight);
  }
  // Without a store the input reads 0, the same as a released button.
  return frame.store != nullptr ? frame.store->GetFloat(input_) : 0.0f;
}

// Stops the old entry before starting the new one; asking for the current index restarts it. The
// hat's overlay is not what current_ points to, so it keeps running. The new entry gets its first
// Advance in the next update.
void JoystickActivity::SwitchTo(uint32_t index, MotionGraphDecisionFrame& frame) {
  if (index >= entries_.Count()) return;
  if (context_.host != nullptr) context_.host->RequestRebuild();
  if (current_ >= 0) {
    Entry& old = entries_[static_cast<uint32_t>(current_)];
    if (old.activity != nullptr) old.activity->Stop(context_.host);
    old.active = false;
  }
  current_ = static_cast<int32_t>(index);
  Entry& entry = entries_[index];
  if (entry.activity != nullptr) entry.activity->Start(context_, frame);
  entry.active = true;
}

void JoystickActivity::EndCurrent() {
  if (context_.host != nullptr) context_.host->RequestRebuild();
  if (current_ >= 0) {
    Entry& entry = entries_[static_cast<uint32_t>(current_)];
    if (entry.activity != nullptr) entry.activity->Stop(context_.host);
    entry.active = false;
  }
  current_ = -1;
}

// A missing sub-activity is finished at once.
bool JoystickActivity::CurrentFinished() const {
  if (current_ < 0) return true;
  const MotionGraphActivity* activity = entries_[static_cast<uint32_t>(current_)].activity;
  return activity == nullptr || activity->IsComplete();
}

void JoystickButtonActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  const auto* record = ActivityRecordOf<JoystickButtonActivityData>(definition_);
  Begin(context, frame, record != nullptr ? record->input : Ptr32<const char>());
  if (record == nullptr) return;
  // The order of these calls gives the positions press 0, release 1 and hold 2, which kPress,
  // kRelease and kHold have to match.
  AddEntry(record->press, 1.0f);
  AddEntry(record->release, 1.0f);
  AddEntry(record->hold, 1.0f);
}

void JoystickButtonActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  const float v = AdvanceEntries(dt, frame, weight);
  // Without a record Start adds no entries, and there is nothing to switch to.
  if (entries_.Count() <= kHold) return;
  switch (phase_) {
    case kIdle:
      if (v > 0.0f) {
        SwitchTo(kPress, frame);
        phase_ = kEntering;
      }
      break;
    case kEntering:
      if (CurrentFinished()) {
        // A tap that ends during the press goes straight on to the release without the hold, so
        // the press plays to its end either way.
        SwitchTo(v > 0.0f ? kHold : kRelease, frame);
        phase_ = v > 0.0f ? kHolding : kReleasing;
      }
      break;
    case kHolding:
      if (v == 0.0f) {
        SwitchTo(kRelease, frame);
        phase_ = kReleasing;
      }
      break;
    case kReleasing:
      // The input is not looked at until the release has finished. If it is above 0 in the update
      // after that, a new press starts.
      if (CurrentFinished()) {
        EndCurrent();
        phase_ = kIdle;
      }
      break;
    default:
      break;
  }
}

void JoystickHatActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  const auto* record = ActivityRecordOf<JoystickHatActivityData>(definition_);
  Begin(context, frame, record != nullptr ? record->input : Ptr32<const char>());
  if (record == nullptr) return;
  AddEntry(record->overlay, 0.0f);
  AddEntry(record->enter, 1.0f);
  AddEntry(record->exit, 1.0f);
  AddEntry(record->hold, 1.0f);
  // The overlay is started here and not through SwitchTo, so that it can be active together with
  // the current entry. Its weight stays 0 until the hold raises it.
  Entry& overlay = entries_[kOverlay];
  if (overlay.activity != nullptr) overlay.activity->Start(context_, frame);
  overlay.active = true;
}

void JoystickHatActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  const float v = AdvanceEntries(dt, frame, weight);
  const auto* record = ActivityRecordOf<JoystickHatActivityData>(definition_);
  if (record == nullptr || entries_.Count() <= kHold) return;
  // With a fadeTime of 0.25 and a dt of 0.05 the step is 0.2, so the overlay is full after five
  // updates of holding; a fadeTime of 0 or less does it in one.
  const float step = record->fadeTime > 0.0f ? dt / record->fadeTime : 1.0f;
  Entry& overlay = entries_[kOverlay];
  // The overlay runs a second time this update, at its new weight.
  auto advanceOverlay = [&]() {
    if (overlay.activity != nullptr) overlay.activity->Advance(dt, frame, overlay.weight * weight);
  };
  switch (phase_) {
    case kIdle:
      if (v > 0.0f) {
        SwitchTo(kEnter, frame);
        phase_ = kEntering;
      }
      break;
    case kEntering:
      if (CurrentFinished()) {
        SwitchTo(v > 0.0f ? kHold : kExit, frame);
        phase_ = v > 0.0f ? kHolding : kReleasing;
      }
      break;
    case kHolding:
      overlay.weight = std::min(overlay.weight + step, 1.0f);
      advanceOverlay();
      if (v == 0.0f) {
        SwitchTo(kExit, frame);
        phase_ = kReleasing;
      }
      break;
    case kReleasing:
      overlay.weight = std::max(overlay.weight - step, 0.0f);
      advanceOverlay();
      if (CurrentFinished()) {
        EndCurrent();
        // The exit may finish before the fade does, so the weight is set to 0 here and the next
        // hold fades in from nothing.
        overlay.weight = 0.0f;
        phase_ = kIdle;
      }
      break;
    default:
      break;
  }
}

void RegisterJoystickActivities(ActivityFactoryRegistry& registry) {
  using namespace joystick_activities_detail;
  // The names must stay equal to the ones tested in MotionGraphComponentRecordRule, or these
  // records would be handed to the standard rules instead.
  registry.Register("JoystickButtonActivity", new (std::nothrow) JoystickActivityFactory<JoystickButtonActivity>());
  registry.Register("JoystickHatActivity", new (std::nothrow) JoystickActivityFactory<JoystickHatActivity>());
}

void RegisterMotionGraphComponentActivities(ActivityFactoryRegistry& registry) {
  RegisterStandardActivities(registry);
  RegisterJoystickActivities(registry);
}

MotionGraphRecordRule MotionGraphComponentRecordRule(const char* typeName) {
  using namespace joystick_activities_detail;
  // Null and names that match neither type go on to the standard rules.
  if (typeName != nullptr && std::strcmp(typeName, "JoystickButtonActivity") == 0)
    return {sizeof(JoystickButtonActivityData), true, &ButtonRecord};
  if (typeName != nullptr && std::strcmp(typeName, "JoystickHatActivity") == 0)
    return {sizeof(JoystickHatActivityData), true, &HatRecord};
  return StandardActivityRecordRule(typeName);
}

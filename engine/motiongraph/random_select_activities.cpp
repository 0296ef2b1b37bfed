/*
 * Gives each animation a slot with its own leaf node and moves the leaves' blend weights every
 * frame. Start makes the slots from the activity's data record, Advance works out the weights and
 * writes them to the blend inputs, ApplyWeight sends stream output through the slots' binders, and
 * Stop gives the nodes back. The select activity runs a separate weight curve for each slot,
 * towards 1 or 0. The random activity runs one timer through a cycle of states that the chosen
 * slots share. A null record leaves either activity without slots.
 */
#include "engine/motiongraph/random_select_activities.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/motiongraph/animation_activity.h"
#include "engine/motiongraph/script_decision_function.h"
#include "src/core/serialisation/random.h"

const uint32_t SelectAnimationActivity::kTypeId = 0x53416E41u;  // "SAnA"
const uint32_t RandomAnimationActivity::kTypeId = 0x52416E41u;  // "RAnA"

namespace animation_slot_detail {

// The input's pose and float-channel weights; its root-motion weight stays.
void SetWeights(BlendInputLink* input, float w0, float w2) {
  // w1 is passed back as it was read. MakeSlot sets it to 0, so these calls leave it at 0.
  if (input != nullptr) SetBlendInputWeights(input, w0, input->w1, w2);
}

MotionGraphVariableHandle Variable(const Ptr32<const char>& name, const MotionGraphVariableWriter* store,
                                   int32_t type) {
  return FindVariableOfType(store, name.Get(), type);
}

const DataStreamDefList* ListAt(const Ptr32<const DataStreamDefList>& lists, uint32_t count, uint32_t index) {
  const DataStreamDefList* table = lists.Get();
  return table != nullptr && index < count ? &table[index] : nullptr;
}

// The slot's leaf in the layer of priority (normal input, weights 0), set
// up forward at rate 1 when its animation is loaded.
void MakeSlot(AnimationSlot& slot, MotionGraphActivityHost* host, int32_t priority, bool loop, bool mirrored) {
  // An early return leaves the slot partly filled: without a ready animation the leaf is not set
  // up and extra stays null. Callers keep the slot in slots_ regardless, so a failed load does not
  // shift the others.
  if (host == nullptr) return;
  const oSymbol symbol{oStringA(slot.name)};
  if (!host->CreateActivityNode(&slot.leaf, nullptr, symbol, kAnimLeafNode, nullptr)) return;
  // A layer index below 0 names no layer: the node stays unattached.
  if (priority >= 0)
    host->AttachToLayer(&slot.input, slot.leaf, static_cast<uint32_t>(priority), false, false, nullptr);
  if (BlendInputLink* input = slot.input.Input()) {
    input->w0 = input->w1 = input->w2 = 0.0f;
    input->active = 0;
  }
  MotionGraphResourceFinder* finder = host->ResourceFinder();
  const omAnimation* animation = finder != nullptr ? finder->FindAnimation(slot.name) : nullptr;
  omAnimNode* node = slot.leaf.Node();
  if (animation == nullptr || (animation->animFlags & omAnimation::kReady) == 0 || node == nullptr ||
      node->Kind() != kAnimLeafNode)
    return;
  LeafParams params;
  params.flags = LeafParams::kForwards;
  if (loop) params.flags |= LeafParams::kLoop;
  if (mirrored) params.flags |= LeafParams::kMirrored;
  params.rate = 1.0f;
  params.phase = 0.0f;
  static_cast<LeafNode*>(node)->Setup(animation, params, symbol);
  slot.extra = finder->FindDataStreams(slot.name);
}

LeafNode* BoundLeaf(const AnimationSlot& slot) { return BoundLeafOf(slot.leaf); }

void DestroySlot(AnimationSlot& slot, MotionGraphActivityHost* host) {
  // The binder is released first, while leaf still names the node it was bound to. leaf is
  // unlinked last because DestroyActivityNode is handed that link.
  slot.binder.Release();
  slot.input.Unlink();
  if (host != nullptr) host->DestroyActivityNode(&slot.leaf);
  slot.leaf.Unlink();
}

// A draw in [0, 1) from the frame's generator.
float UnitDraw(MotionGraphDecisionFrame& frame) {
  uint32_t local = RandomUInt32();
  uint32_t& state = frame.random != nullptr ? *frame.random : local;
  // A xorshift state of 0 would stay 0 for good, so it is moved to 1 before the draw.
  if (state == 0) state = 1;
  return MotionGraphUnitDraw(state);
}

uint32_t XorshiftDraw(MotionGraphDecisionFrame& frame) {
  uint32_t local = RandomUInt32();
  uint32_t& state = frame.random != nullptr ? *frame.random : local;
  if (state == 0) state = 1;
  state = MotionGraphXorShift(state);
  return state;
}

}  // namespace animation_slot_detail

// ---------------------------------------------------------------------------
// SelectAnimationActivity

SelectAnimationActivity::SelectAnimationActivity(const ActivityDefinition* definition)
    : MotionGraphActivity(definition) {
  // record_ points into the definition's data and is not owned, so that data must outlive the
  // activity.
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  record_ = reinterpret_cast<const SelectAnimationActivityData*>(record);
}

SelectAnimationActivity::~SelectAnimationActivity() {
  for (AnimationSlot* slot : slots_) delete slot;
}

void SelectAnimationActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  using namespace animation_slot_detail;
  if (record_ == nullptr) return;
  MotionGraphActivityHost* host = context.host;
  const Ptr32<const char>* names = record_->names.Get();
  for (uint32_t i = 0; names != nullptr && i < record_->count; ++i) {
    const char* name = names[i].Get();
    // A skipped name takes no slot, so later ones move down while their stream list still goes by
    // i. With names "a", "", "b", slot 1 is "b" and takes stream list 2.
    if (name == nullptr || name[0] == '\0') continue;
    auto* slot = new (std::nothrow) AnimationSlot();
    if (slot == nullptr) break;
    slots_.Append(slot);
    slot->name = name;
    slot->streams = ListAt(record_->streamLists, record_->streamListCount, i);
    MakeSlot(*slot, host, record_->priority, true, false);
    // Bound once here and released in Stop; the random activity binds anew for each play.
    if (BoundLeaf(*slot) != nullptr)
      slot->binder.Bind(slot->leaf, context.hub, record_->priority, slot->streams, slot->extra);
  }
  selection_ = Variable(record_->selection, frame.store, kMotionGraphInteger);
}

void SelectAnimationActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  if (record_ == nullptr) return;
  int32_t selected = selection_.IsValid() && frame.store != nullptr ? frame.store->GetInt(selection_) : 0;
  if (selected < 0 || static_cast<uint32_t>(selected) >= slots_.Count()) selected = 0;
  const float blend = record_->blendTime;
  for (uint32_t i = 0; i < slots_.Count(); ++i) {
    AnimationSlot& slot = *slots_[i];
    const bool now = static_cast<uint32_t>(selected) == i;
    // New keys are set only when the slot's choice flips. The blend lasts for the share of
    // blendTime still to cover: with blendTime 0.4, a slot switched on at weight 0.25 gets (1 -
    // 0.25) * 0.4 = 0.3 seconds, and one switched off there gets 0.1.
    if (now != slot.selected) {
      slot.selected = now;
      slot.startValue = slot.weight;
      slot.startSlope = slot.slope;
      slot.startTime = slot.localTime;
      slot.targetValue = now ? 1.0f : 0.0f;
      slot.targetSlope = 0.0f;
      slot.targetTime = slot.localTime + (now ? 1.0f - slot.weight : slot.weight) * blend;
    }
    slot.localTime += dt;
    // After a blend the else branch holds localTime at targetTime, so the clock stops growing. A
    // blendTime of 0 lands there at once and never divides by a zero span.
    if (slot.localTime < slot.targetTime) {
      // The cubic Bezier between the two keys.
      const float span = slot.targetTime - slot.startTime;
      const float c = (slot.localTime - slot.startTime) / span;
      const float a = slot.startValue;
      const float b = slot.targetValue;
      // p1 lies startSlope * span from the start, so a blend reversed midway sets out in the
      // direction the weight was already moving. From rest, with a = 0 and b = 1, p1 is 0 and p2
      // is 1: c = 0.25 gives 0.15625 and c = 0.5 gives 0.5.
      const float p1 = a + slot.startSlope * span;
      const float p2 = b - slot.targetSlope * span;
      const float u = 1.0f - c;
      slot.weight = u * u * u * a + 3.0f * c * u * u * p1 + 3.0f * c * c * u * p2 + c * c * c * b;
      slot.slope = 3.0f * (u * u * (p1 - a) + 2.0f * c * u * (p2 - p1) + c * c * (b - p2)) / span;
    } else {
      slot.weight = slot.targetValue;
      slot.slope = slot.targetSlope;
      slot.localTime = slot.targetTime;
    }
    animation_slot_detail::SetWeights(slot.input.Input(), slot.weight * weight, slot.weight * weight);
  }
}

void SelectAnimationActivity::ApplyWeight(DataStreamHub* /*hub*/, float factor, omAnimNode** /*nodes*/) {
  for (AnimationSlot* slot : slots_) {
    // A curve with a starting slope can leave the range 0 to 1, hence the clamp; a slot at 0 sends
    // no output.
    const float w = std::clamp(slot->weight, 0.0f, 1.0f) * factor;
    if (w > 0.0f) slot->binder.Output(w);
  }
}

void SelectAnimationActivity::Stop(MotionGraphActivityHost* host) {
  for (AnimationSlot* slot : slots_) {
    // DestroySlot needs the slot's links, so it comes before the delete. Clearing slots_
    // afterwards keeps the destructor from deleting the slots again.
    animation_slot_detail::DestroySlot(*slot, host);
    delete slot;
  }
  slots_.Clear();
}

oStringA SelectAnimationActivity::Describe() const {
  oStringA text("Selected animations:");
  for (const AnimationSlot* slot : slots_) {
    if (!(slot->weight > 0.0f && slot->weight <= 1.0f)) continue;
    char weight[64];
    std::snprintf(weight, sizeof weight, "@%f", static_cast<double>(slot->weight));
    text.AppendCString(" ");
    text.AppendCString(slot->name);
    text.AppendCString(weight);
  }
  return text;
}

// ---------------------------------------------------------------------------
// RandomAnimationActivity

RandomAnimationActivity::RandomAnimationActivity(const ActivityDefinition* definition)
    : MotionGraphActivity(definition) {
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  record_ = reinterpret_cast<const RandomAnimationActivityData*>(record);
}

RandomAnimationActivity::~RandomAnimationActivity() {
  for (AnimationSlot* slot : slots_) delete slot;
}

void RandomAnimationActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  using namespace animation_slot_detail;
  if (record_ == nullptr) return;
  MotionGraphActivityHost* host = context.host;
  hub_ = context.hub;
  trigger_ = Variable(record_->trigger, frame.store, kMotionGraphFloat);
  // Mirrored variants follow as a second full set, looping entries before one-shots in each: 2
  // looping and 3 one-shot entries give slots 0 to 4 plain and 5 to 9 mirrored. A null name
  // becomes "" and still takes a slot.
  const int variants = (record_->flags & RandomAnimationActivityData::kMirroredVariants) != 0 ? 2 : 1;
  for (int variant = 0; variant < variants; ++variant) {
    const bool mirrored = variant == 1;
    const Ptr32<const char>* looping = record_->looping.Get();
    for (uint32_t i = 0; looping != nullptr && i < record_->loopingCount; ++i) {
      auto* slot = new (std::nothrow) AnimationSlot();
      if (slot == nullptr) return;
      slots_.Append(slot);
      slot->name = looping[i].Get() != nullptr ? looping[i].Get() : "";
      slot->streams = ListAt(record_->loopingLists, record_->loopingListCount, i);
      MakeSlot(*slot, host, record_->priority, true, mirrored);
    }
    const RandomAnimationEntryData* oneShots = record_->oneShots.Get();
    for (uint32_t i = 0; oneShots != nullptr && i < record_->oneShotCount; ++i) {
      auto* slot = new (std::nothrow) AnimationSlot();
      if (slot == nullptr) return;
      slots_.Append(slot);
      slot->name = oneShots[i].animation.Get() != nullptr ? oneShots[i].animation.Get() : "";
      slot->streams = ListAt(record_->oneShotLists, record_->oneShotListCount, i);
      slot->trigger = oneShots[i].trigger;
      slot->hasTrigger = true;
      MakeSlot(*slot, host, record_->priority, false, mirrored);
    }
  }
  state_ = kWaiting;
  selection_ = kNone;
  scale_ = 0.0f;
  // The first wait runs from 0 up to maxWait and leaves minWait out. With minWait 2, maxWait 6 and
  // a draw of 0.25 it is 1.5 seconds, while a later wait with that draw is 3.
  timer_ = record_->maxWait * UnitDraw(frame);
}

bool RandomAnimationActivity::IsSelected(uint32_t index) const {
  // kNone is -2, so it matches no index; kAll matches each one.
  return selection_ == kAll || (selection_ >= 0 && static_cast<uint32_t>(selection_) == index);
}

float RandomAnimationActivity::Length() const {
  bool found = false;
  float longest = 0.0f;
  for (uint32_t i = 0; i < slots_.Count(); ++i) {
    if (!IsSelected(i)) continue;
    const LeafNode* leaf = animation_slot_detail::BoundLeaf(*slots_[i]);
    // Only slots with a clamped phase count, and with kAll the longest of them decides. If none
    // qualifies, playLength stands in.
    if (leaf == nullptr || leaf->anim == nullptr || (leaf->Channel()->phaseFlags & omAnimPhaseChannel::kClamp) == 0)
      continue;
    longest = found ? std::max(longest, leaf->anim->duration) : leaf->anim->duration;
    found = true;
  }
  return found ? longest : record_->playLength;
}

float RandomAnimationActivity::Fade() const {
  float fade = record_->fadeTime;
  // The cap at half the length lets both fades fit inside the animation: with length 1 and
  // fadeTime 0.8, each fade takes 0.5 and no time is left between them.
  if ((record_->flags & RandomAnimationActivityData::kOverlappingFades) != 0) fade = std::min(fade, 0.5f * Length());
  return fade;
}

void RandomAnimationActivity::SetSelectedWeights(float weight) {
  for (uint32_t i = 0; i < slots_.Count(); ++i) {
    if (IsSelected(i)) animation_slot_detail::SetWeights(slots_[i]->input.Input(), weight, weight);
  }
}

void RandomAnimationActivity::Step(MotionGraphDecisionFrame& frame) {
  using namespace animation_slot_detail;
  const bool overlap = (record_->flags & RandomAnimationActivityData::kOverlappingFades) != 0;
  // Runs when timer_ has expired, so each case ends its state and sets up the next. The wait and
  // trigger cases leave timer_ at or below 0, which lets Advance take the next step in the same
  // frame.
  switch (state_) {
    case kWaiting: {
      // The remainder needs at least one slot; Advance returns early when there is none.
      selection_ = (record_->flags & RandomAnimationActivityData::kPlayAll) != 0
                       ? kAll
                       : static_cast<int32_t>(XorshiftDraw(frame) % slots_.Count());
      state_ = kStarting;
      if (trigger_.IsValid() && frame.store != nullptr) {
        remembered_ = frame.store->GetFloat(trigger_);
        // Only one-shot entries carry a trigger value.
        if (selection_ >= 0 && slots_[static_cast<uint32_t>(selection_)]->hasTrigger &&
            slots_[static_cast<uint32_t>(selection_)]->trigger != remembered_)
          state_ = kAwaitingTrigger;
      }
      break;
    }
    case kAwaitingTrigger: {
      const float value = trigger_.IsValid() && frame.store != nullptr ? frame.store->GetFloat(trigger_) : 0.0f;
      // Testing for a crossing catches a value that jumps over the target between frames: a wanted
      // 0.5 is met when the reading goes from 0.3 to 0.7.
      const float wanted = selection_ >= 0 ? slots_[static_cast<uint32_t>(selection_)]->trigger : value;
      // The variable reached the entry's value, or passed it since the last
      // reading.
      if (value == wanted || (remembered_ < wanted && value > wanted) || (remembered_ > wanted && value < wanted))
        state_ = kStarting;
      remembered_ = value;
      break;
    }
    case kStarting:
      for (uint32_t i = 0; i < slots_.Count(); ++i) {
        if (!IsSelected(i)) continue;
        AnimationSlot& slot = *slots_[i];
        if (LeafNode* leaf = BoundLeaf(slot)) {
          // Without overlap the animation stands at its start through the fade-in and is set
          // moving by the kFadeIn case; with overlap it already runs during the fade.
          leaf->SetPhaseRate(overlap ? 1.0f : 0.0f, false);
          leaf->SetPhase(0.0f, false);
          slot.binder.Bind(slot.leaf, hub_, record_->priority, slot.streams, slot.extra);
        }
      }
      scale_ = record_->minWeight + (record_->maxWeight - record_->minWeight) * UnitDraw(frame);
      timer_ = Fade();
      state_ = kFadeIn;
      break;
    case kFadeIn:
      for (uint32_t i = 0; i < slots_.Count(); ++i) {
        if (!IsSelected(i)) continue;
        if (LeafNode* leaf = BoundLeaf(*slots_[i])) leaf->SetPhaseRate(1.0f, false);
      }
      // With overlap the fades are taken out of the playing time: length 3 and fade 0.5 leave 2
      // seconds. Without it the whole length is played between the fades.
      timer_ = std::max(0.0f, Length() - (overlap ? 2.0f * Fade() : 0.0f));
      state_ = kPlaying;
      break;
    case kPlaying:
      timer_ = Fade();
      state_ = kFadeOut;
      break;
    case kFadeOut:
      // The loop goes by selection_, so it must run before selection_ becomes kNone.
      for (uint32_t i = 0; i < slots_.Count(); ++i) {
        if (!IsSelected(i)) continue;
        slots_[i]->binder.Release();
        SetWeights(slots_[i]->input.Input(), 0.0f, 0.0f);
      }
      selection_ = kNone;
      timer_ = record_->minWait + (record_->maxWait - record_->minWait) * UnitDraw(frame);
      state_ = kWaiting;
      break;
  }
}

void RandomAnimationActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  // Without slots there is nothing to choose: the activity keeps waiting.
  if (record_ == nullptr || slots_.IsEmpty()) return;
  timer_ -= dt;
  // At most one round of the six states an advance, so zero fades, lengths
  // and waits cannot hold the frame.
  const State first = state_;
  // Step sets timer_ afresh instead of adding to it, so time past the end of a state is dropped.
  for (int steps = 0; timer_ <= 0.0f && steps < 6; ++steps) {
    const State before = state_;
    Step(frame);
    if (before == kAwaitingTrigger && state_ == kAwaitingTrigger) break;  // read again next frame
    if (state_ == first) break;                                           // a whole round
  }
  const float fade = Fade();
  switch (state_) {
    case kFadeIn:
      // With fade 0.4, 0.1 left on the timer, scale 0.8 and weight 1, this gives 0.75 * 0.8 = 0.6;
      // the fade-out would give 0.2.
      SetSelectedWeights((fade > 0.0f ? 1.0f - timer_ / fade : 1.0f) * scale_ * weight);
      break;
    case kPlaying:
      SetSelectedWeights(scale_ * weight);
      break;
    case kFadeOut:
      SetSelectedWeights(fade > 0.0f ? scale_ * weight * timer_ / fade : 0.0f);
      break;
    // No weights are written while waiting, as the step that ended the fade-out has set them to 0.
    default:
      break;
  }
}

void RandomAnimationActivity::ApplyWeight(DataStreamHub* /*hub*/, float factor, omAnimNode** /*nodes*/) {
  if (state_ == kWaiting) return;
  for (uint32_t i = 0; i < slots_.Count(); ++i) {
    // The streams get scale_ without the fade that Advance puts on the pose weights.
    if (IsSelected(i)) slots_[i]->binder.Output(scale_ * factor);
  }
}

void RandomAnimationActivity::Stop(MotionGraphActivityHost* host) {
  for (AnimationSlot* slot : slots_) {
    animation_slot_detail::DestroySlot(*slot, host);
    delete slot;
  }
  slots_.Clear();
  selection_ = kNone;
  state_ = kWaiting;
}

oStringA RandomAnimationActivity::Describe() const {
  static const char* const kNames[] = {"Waiting", "***ERROR***", "***ERROR***", "FadeIn", "Playing", "FadeOut"};
  // The two states between waiting and the fade-in share one text, and a value past kFadeOut
  // borrows it too.
  oStringA text(kNames[state_ <= kFadeOut ? static_cast<uint32_t>(state_) : 1u]);
  text.AppendCString(" - ");
  if (selection_ == kAll) {
    text.AppendCString("All");
  } else if (selection_ == kNone) {
    text.AppendCString("None");
  } else {
    char index[16];
    std::snprintf(index, sizeof index, "%d", selection_);
    text.AppendCString(index);
  }
  return text;
}

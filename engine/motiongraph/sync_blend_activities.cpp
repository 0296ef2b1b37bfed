/*
 * Drives three kinds of motion graph activity from packed definition records. Start builds
 * children, nodes or a stream registration, Advance moves time and sets blend weights, ApplyWeight
 * sends stream contributions from what Advance left behind, and Stop gives links and registrations
 * back. The synchronised activity fades between two child animations according to the state of its
 * group, while the variable blend weights the two entries nearest a variable's value. The stream
 * producer needs no nodes, only a hub and a curve.
 */
#include "engine/motiongraph/sync_blend_activities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "engine/motiongraph/animation_activity.h"
#include "src/core/memory/resource_arena.h"

const uint32_t SynchronisedAnimationActivity::kTypeId = 0x53796E41u;     // "SynA"
const uint32_t VariableBlendedAnimationActivity::kTypeId = 0x56426C41u;  // "VBlA"
const uint32_t DataStreamProducerActivity::kTypeId = 0x44537041u;        // "DSpA"

namespace sync_blend_detail {

const char* Text(const Ptr32<const char>& slot) {
  const char* text = slot.Get();
  return text != nullptr ? text : "";
}

oSymbol Symbol(const Ptr32<const char>& slot) { return oSymbol(oStringA(Text(slot))); }

// Gives 0 for a link that is unbound or whose input is inactive, so ApplyWeight can multiply
// weights without testing for either case.
float ActiveWeight(const AnimListenerLink& link) {
  const BlendInputLink* input = link.Input();
  return input != nullptr && input->active != 0 ? input->w0 : 0.0f;
}

}  // namespace sync_blend_detail

// ---------------------------------------------------------------------------
// SynchronisedAnimationActivity

struct SynchronisedAnimationActivity::InnerDefinitions {
  // definitions[i].typeRecord points at records[i], index 0 for waiting and 1 for synchronised.
  // The children read both, so this block has to outlive them.
  ActivityDefinition definitions[2];
  AnimationActivityData records[2];
};

SynchronisedAnimationActivity::SynchronisedAnimationActivity(const ActivityDefinition* definition)
    : CompositeActivity(definition) {
  // A null definition leaves record_ null; Start then adds no children, which is why Advance can
  // read record_ after checking only the child count.
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  record_ = reinterpret_cast<const SynchronisedAnimationActivityData*>(record);
}

SynchronisedAnimationActivity::~SynchronisedAnimationActivity() {
  Leave();
  // The children read their records while they go.
  for (Child& child : children_) delete child.activity;
  children_.Clear();
  if (inner_ != nullptr) ResourceArena::Get()->Free(inner_);
}

// Does nothing without a handle, so Stop and the destructor can both call it. The group holds its
// own reference to the membership, so deleting the handle alone would leave a live entry pointing
// here; the membership has to leave first.
void SynchronisedAnimationActivity::Leave() {
  if (membership_ == nullptr) return;
  membership_->membership->Leave();
  delete membership_;
  membership_ = nullptr;
}

// Fills in a record for each child, joins the group, then starts the children. An early return
// leaves fewer than two children, which the other methods treat as having nothing to play.
void SynchronisedAnimationActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  if (record_ == nullptr) return;
  ResourceArena* arena = ResourceArena::Get();
  if (inner_ == nullptr && arena != nullptr) {
    void* memory = arena->Allocate(sizeof(InnerDefinitions), 16);
    if (memory != nullptr) inner_ = new (memory) InnerDefinitions();
  }
  if (inner_ == nullptr) return;
  const Ptr32<const char> names[2] = {record_->waitingName, record_->syncedName};
  const DataStreamDefList streams[2] = {record_->waitingStreams, record_->syncedStreams};
  const uint32_t flags[2] = {AnimationActivityData::kLooping, record_->syncedLoops != 0
                                                                  ? AnimationActivityData::kLooping |
                                                                        AnimationActivityData::kRootMotion |
                                                                        AnimationActivityData::kFireLoopEvent
                                                                  : AnimationActivityData::kRootMotion};
  host_ = context.host;
  for (int i = 0; i < 2; ++i) {
    AnimationActivityData& inner = inner_->records[i];
    inner = AnimationActivityData{};
    inner.animationName = names[i];
    inner.flags = flags[i];
    inner.priority = record_->priority;
    inner.weight.constant = 1.0f;
    inner.speed.constant = 1.0f;
    inner.streams = streams[i];
    inner_->definitions[i] = ActivityDefinition{};
    inner_->definitions[i].typeName = definition_ != nullptr ? definition_->typeName : nullptr;
    inner_->definitions[i].typeRecord = Ptr32<const uint8_t>(reinterpret_cast<const uint8_t*>(&inner));
    auto* child = new (std::nothrow) AnimationActivity(&inner_->definitions[i]);
    if (child == nullptr) return;
    children_.Append(Child{child, i == 0 ? 1.0f : 0.0f});
  }

  groupName_ = sync_blend_detail::Symbol(record_->group);
  // SyncGroupRegistry::Join returns null when no group of this name is set. Advance reads a null
  // membership_ as having nobody to wait for, so the synchronised animation then begins on the
  // first Advance.
  if (context.sync != nullptr && !groupName_.IsEmpty()) membership_ = context.sync->Join(groupName_, this);

  for (Child& child : children_) child.activity->Start(context, frame);
  // Holds the synchronised child still after its start, so it does not run ahead while weighted 0;
  // Advance sets the speed to 1 once synced.
  static_cast<AnimationActivity*>(children_[1].activity)->SetSpeedOverride(0.0f);
  synced_ = false;
  time_ = 0.0f;
}

void SynchronisedAnimationActivity::Advance(float dt, MotionGraphDecisionFrame& frame, float weight) {
  if (children_.Count() != 2) return;
  SyncMembership* membership = membership_ != nullptr ? membership_->membership : nullptr;
  SyncGroup* group = membership != nullptr && membership->IsLive() ? membership->Group() : nullptr;
  const bool groupSynchronised = group != nullptr && group->IsSynchronised();
  // An activity without a membership plays alone. One whose group is gone or incomplete waits,
  // except that a one-shot already under way is not pulled back.
  if (membership_ == nullptr || groupSynchronised) {
    synced_ = true;
  } else if (record_->syncedLoops != 0) {
    synced_ = false;  // a one-shot stays synced once it was
  }

  float& waiting = children_[0].weight;
  auto* syncedChild = static_cast<AnimationActivity*>(children_[1].activity);
  const float blend = record_->blendTime;
  if (synced_) {
    // The fade is linear: with blendTime 0.5 and dt 0.1 the waiting weight drops by 0.2 a step,
    // from 1 to 0 in five. A blendTime of 0 or less switches in one step and avoids the division.
    waiting = blend > 0.0f ? std::max(0.0f, waiting - dt / blend) : 0.0f;
    syncedChild->SetSpeedOverride(1.0f);
    time_ += dt;
  } else {
    waiting = blend > 0.0f ? std::min(1.0f, waiting + dt / blend) : 1.0f;
    time_ = 0.0f;
  }
  children_[1].weight = 1.0f - waiting;
  for (Child& child : children_) child.activity->Advance(dt, frame, child.weight * weight);

  // The leader publishes after its children have advanced, so the seek has the last word on their
  // phase. PublishTime skips the leader, hence its own SyncTo call.
  if (groupSynchronised && group->IsLeader(membership)) {
    const float time = time_;
    group->PublishTime(time);
    SyncTo(time);
  }
}

void SynchronisedAnimationActivity::SyncTo(float time) {
  if (children_.Count() == 2) {
    auto* child = static_cast<AnimationActivity*>(children_[1].activity);
    const float duration = child->GetDuration();
    if (duration > 0.0f) {
      const float phase = time / duration;
      child->SeekPhase(child->IsMortal() ? std::clamp(phase, 0.0f, 1.0f) : std::fmod(phase, 1.0f));
    }
  }
  time_ = time;
}

void SynchronisedAnimationActivity::Stop(MotionGraphActivityHost* host) {
  CompositeActivity::Stop(host);
  Leave();
}

bool SynchronisedAnimationActivity::IsMortal() const {
  return children_.Count() == 2 && children_[1].activity->IsMortal();
}

bool SynchronisedAnimationActivity::IsComplete() const {
  return children_.Count() == 2 && children_[1].activity->IsComplete();
}

float SynchronisedAnimationActivity::TimeToCompletion() const {
  return children_.Count() == 2 ? children_[1].activity->TimeToCompletion() : 0.0f;
}

oStringA SynchronisedAnimationActivity::Describe() const {
  oStringA text("SyncronisedActivity ");
  text.AppendCString(synced_ ? "(Synced)" : "(Waiting)");
  return text;
}

// ---------------------------------------------------------------------------
// VariableBlendedAnimationActivity

VariableBlendedAnimationActivity::VariableBlendedAnimationActivity(const ActivityDefinition* definition)
    : MotionGraphActivity(definition) {
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  record_ = reinterpret_cast<const VariableBlendedAnimationActivityData*>(record);
}

VariableBlendedAnimationActivity::~VariableBlendedAnimationActivity() {
  for (Entry* entry : entries_) delete entry;
}

void VariableBlendedAnimationActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& frame) {
  if (record_ == nullptr) return;
  weight_.Bind(&record_->weight, frame);
  MotionGraphActivityHost* host = context.host;
  if (host == nullptr) return;
  if (!host->CreateActivityNode(&blend_, nullptr, oSymbol(oStringA("VariableBlendedAnimationActivity_BlendNode")),
                                kAnimLeftoverBlendNode, nullptr))
    return;
  auto* blend = static_cast<omAnimBlendNode*>(blend_.Node());
  MotionGraphResourceFinder* finder = host->ResourceFinder();
  const VariableBlendedEntryData* records = record_->entries.Get();
  for (uint32_t i = 0; records != nullptr && i < record_->count; ++i) {
    auto* entry = new (std::nothrow) Entry();
    if (entry == nullptr) break;
    // Appended before the node is created, so a failure further down leaves an entry without
    // playback but keeps entries_[i] matched to records[i], which Advance relies on.
    entries_.Append(entry);
    const char* name = sync_blend_detail::Text(records[i].animation);
    const oSymbol symbol{oStringA(name)};
    if (!host->CreateActivityNode(&entry->leaf, &blend_, symbol, kAnimLeafNode, nullptr)) continue;
    omAnimNode* node = entry->leaf.Node();
    if (blend->AddChild(node)) {
      if (BlendInputLink* input = blend->FindInputLink(node)) {
        input->priority = 0;
        entry->input.BindInput(input);
      }
    }
    const omAnimation* animation = finder != nullptr ? finder->FindAnimation(name) : nullptr;
    if (animation == nullptr || (animation->animFlags & omAnimation::kReady) == 0 || node->Kind() != kAnimLeafNode)
      continue;
    LeafParams params;
    params.flags = LeafParams::kForwards;
    if ((record_->flags & VariableBlendedAnimationActivityData::kLooping) != 0) params.flags |= LeafParams::kLoop;
    params.phase = 0.0f;
    params.rate = 1.0f;
    static_cast<LeafNode*>(node)->Setup(animation, params, symbol);
    entry->binder.Bind(entry->leaf, context.hub, record_->priority, &records[i].streams, finder->FindDataStreams(name));
  }
  const char* variable = record_->variable.Get();
  if (frame.store != nullptr && variable != nullptr && variable[0] != '\0') {
    const MotionGraphVariableHandle handle = frame.store->Find(variable);
    if (handle.type == kMotionGraphFloat) variable_ = handle;
  }
  // A layer index below 0 names no layer: the node stays unattached.
  if (record_->priority >= 0)
    host->AttachToLayer(&input_, blend_, static_cast<uint32_t>(record_->priority), false, false, nullptr);
}

// Sets the whole blend's weight on the layer input, then splits a share of 1 between the entries
// on either side of the variable's value. The records need no sorting.
void VariableBlendedAnimationActivity::Advance(float /*dt*/, MotionGraphDecisionFrame& frame, float weight) {
  if (record_ == nullptr) return;
  const float w = std::clamp(weight_.Value(frame.store) * weight, 0.0f, 1.0f);
  const bool root = (record_->flags & VariableBlendedAnimationActivityData::kRootMotion) != 0;
  SetBlendInputWeights(input_.Input(), w, root ? w : 0.0f, w);

  const float f = variable_.IsValid() && frame.store != nullptr ? frame.store->GetFloat(variable_) : 0.0f;
  const VariableBlendedEntryData* records = record_->entries.Get();
  const uint32_t count = records != nullptr ? std::min<uint32_t>(record_->count, entries_.Count()) : 0;
  int32_t lower = -1;
  int32_t upper = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const float p = records[i].position;
    // An exact hit sets both indices to one entry, which takes the full share; the first of
    // several entries at the same position wins.
    if (p == f) {
      lower = upper = static_cast<int32_t>(i);
      break;
    }
    if (p < f && (lower < 0 || p > records[lower].position)) lower = static_cast<int32_t>(i);
    if (p > f && (upper < 0 || p < records[upper].position)) upper = static_cast<int32_t>(i);
  }
  // Outside the row only one neighbour exists, so the nearest end entry gets the full share
  // instead of extrapolating. With no entries both stay -1.
  if (lower < 0) lower = upper;
  if (upper < 0) upper = lower;
  const float pl = lower >= 0 ? records[lower].position : 0.0f;
  const float pu = upper >= 0 ? records[upper].position : 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const auto index = static_cast<int32_t>(i);
    float share = 0.0f;
    if (index == lower && index == upper) {
      share = 1.0f;
    } else if (index == lower) {
      // Here pl < f < pu, so the divisor is above 0. With positions 2 and 6 and f at 3, the lower
      // entry gets 1 - 1/4 = 0.75 and the upper 1 - 3/4 = 0.25.
      share = 1.0f - (f - pl) / (pu - pl);
    } else if (index == upper) {
      share = 1.0f - (pu - f) / (pu - pl);
    }
    // Entries that are neither neighbour are written too, with 0, so a share from an earlier step
    // does not linger.
    SetBlendInputWeights(entries_[i]->input.Input(), share, share, share);
  }
  lower_ = lower;
  upper_ = upper;
}

// Scales each entry's streams by its share times the activity's weight on the layer, both read
// from the links Advance wrote: a share of 0.75 in a blend at 0.5 gives 0.375.
void VariableBlendedAnimationActivity::ApplyWeight(DataStreamHub* /*hub*/, float /*factor*/, omAnimNode** /*nodes*/) {
  const float activity = sync_blend_detail::ActiveWeight(input_);
  for (Entry* entry : entries_) entry->binder.Output(sync_blend_detail::ActiveWeight(entry->input) * activity);
}

// Releases each entry's binder and input link before its node goes, and destroys the leaves before
// the blend node that holds them. Without a host the entries are still freed.
void VariableBlendedAnimationActivity::Stop(MotionGraphActivityHost* host) {
  for (Entry* entry : entries_) {
    entry->binder.Release();
    entry->input.Unlink();
    if (host != nullptr) host->DestroyActivityNode(&entry->leaf);
    delete entry;
  }
  entries_.Clear();
  input_.Unlink();
  if (host != nullptr) host->DestroyActivityNode(&blend_);
  blend_.Unlink();
  weight_.Reset();
  lower_ = upper_ = -1;
}

const omAnimNode* VariableBlendedAnimationActivity::PlayingLeaf(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= entries_.Count()) return nullptr;
  return BoundLeafOf(entries_[static_cast<uint32_t>(index)]->leaf);
}

bool VariableBlendedAnimationActivity::IsMortal() const {
  return record_ != nullptr && (record_->flags & VariableBlendedAnimationActivityData::kLooping) == 0;
}

// Complete when neither neighbour has a playing leaf, as before the first Advance, when both
// indices are -1. Otherwise a looping blend stays incomplete and a one-shot ends when its time
// runs out.
bool VariableBlendedAnimationActivity::IsComplete() const {
  if (PlayingLeaf(lower_) == nullptr && PlayingLeaf(upper_) == nullptr) return true;
  return IsMortal() && TimeToCompletion() <= 0.0f;
}

// The longer remainder of the two neighbours counts: phase 0.75 of 2 s leaves 0.5, phase 0.5 of 3
// s leaves 1.5, so the result is 1.5. Animations of one frame are passed over, so a blend of
// single poses gives 0.
float VariableBlendedAnimationActivity::TimeToCompletion() const {
  float longest = 0.0f;
  bool keyed = false;
  for (int32_t index : {lower_, upper_}) {
    const auto* leaf = static_cast<const LeafNode*>(PlayingLeaf(index));
    if (leaf == nullptr || leaf->anim == nullptr || leaf->anim->frameCount <= 1) continue;
    keyed = true;
    longest = std::max(longest, (1.0f - leaf->Channel()->phase) * leaf->anim->duration);
  }
  return keyed ? std::max(0.0f, longest) : 0.0f;
}

float VariableBlendedAnimationActivity::EntryWeight(uint32_t index) const {
  if (index >= entries_.Count()) return 0.0f;
  const BlendInputLink* input = entries_[index]->input.Input();
  return input != nullptr ? input->w0 : 0.0f;
}

oStringA VariableBlendedAnimationActivity::Describe() const {
  char text[128];
  std::snprintf(text, sizeof text, "VariableBlendedAnimationActivity, Priority: %d, Weight: %5.2f",
                record_ != nullptr ? record_->priority : 0,
                static_cast<double>(sync_blend_detail::ActiveWeight(input_)));
  return oStringA(text);
}

// ---------------------------------------------------------------------------
// DataStreamProducerActivity

DataStreamProducerActivity::DataStreamProducerActivity(const ActivityDefinition* definition)
    : MotionGraphActivity(definition) {
  const uint8_t* record = definition != nullptr ? definition->typeRecord.Get() : nullptr;
  record_ = reinterpret_cast<const DataStreamDefData*>(record);
  if (record_ != nullptr) {
    const MotionGraphCurveData curve{record_->pointCount, record_->points};
    curve_.FromPacked(&curve);
  }
}

DataStreamProducerActivity::~DataStreamProducerActivity() {
  if (hub_ != nullptr) hub_->Release(handle_);
}

DataStreamHandle DataStreamProducerActivity::Register() const {
  if (hub_ == nullptr || record_ == nullptr) return {};
  return hub_->Register(sync_blend_detail::Symbol(record_->type), sync_blend_detail::Symbol(record_->boneId),
                        sync_blend_detail::Symbol(record_->name));
}

void DataStreamProducerActivity::Contribute(float weight, float delta) {
  if (hub_ != nullptr) hub_->SetContribution(handle_, curve_.Evaluate(time_), weight, &delta);
}

void DataStreamProducerActivity::Start(const MotionGraphStartContext& context, MotionGraphDecisionFrame& /*frame*/) {
  // A repeated Start gives the old handle back to the hub that issued it, so this has to come
  // before hub_ is replaced.
  if (hub_ != nullptr) hub_->Release(handle_);
  hub_ = context.hub;
  time_ = curve_.Points().Count() != 0 ? curve_.Points()[0].x : 0.0f;
  cycleDelta_ = 0.0f;
  handle_ = Register();
  Contribute(0.0f, 0.0f);
}

// Only moves the clock. Wrap also receives cycleDelta_, which is held until ApplyWeight passes it
// on with the weight.
void DataStreamProducerActivity::Advance(float dt, MotionGraphDecisionFrame& /*frame*/, float /*weight*/) {
  time_ = curve_.Wrap(time_ + dt, &cycleDelta_);
}

void DataStreamProducerActivity::ApplyWeight(DataStreamHub* /*hub*/, float factor, omAnimNode** /*nodes*/) {
  Contribute(factor, cycleDelta_);
}

void DataStreamProducerActivity::Stop(MotionGraphActivityHost* /*host*/) {
  if (hub_ != nullptr) hub_->Release(handle_);
  handle_ = DataStreamHandle{};
  hub_ = nullptr;
}

// time_ is left alone, so the stream carries on from its current time on the new curve.
bool DataStreamProducerActivity::AdoptDefinition(const uint8_t* typeRecord) {
  record_ = reinterpret_cast<const DataStreamDefData*>(typeRecord);
  curve_.Points().Clear();
  if (record_ != nullptr) {
    const MotionGraphCurveData curve{record_->pointCount, record_->points};
    curve_.FromPacked(&curve);
  }
  // Registers before releasing, so there is no gap in which this activity holds neither
  // registration.
  const DataStreamHandle adopted = Register();
  if (hub_ != nullptr) hub_->Release(handle_);
  handle_ = adopted;
  return true;
}

oStringA DataStreamProducerActivity::Describe() const {
  char text[512];
  std::snprintf(text, sizeof text, "DataStreamProducerActivity, Name'%s', Type'%s', BoneID'%s'",
                record_ != nullptr ? sync_blend_detail::Text(record_->name) : "",
                record_ != nullptr ? sync_blend_detail::Text(record_->type) : "",
                record_ != nullptr ? sync_blend_detail::Text(record_->boneId) : "");
  return oStringA(text);
}

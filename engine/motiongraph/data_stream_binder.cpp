/*
 * Feeds a data-stream hub with the values of a playing animation and of curves defined beside it.
 * Bind links to the leaf node and registers a hub handle per stream at weight 0; Output then sends
 * the values at the node's current phase, and Release hands the handles back. handles_ and curves_
 * run in parallel, tracks in front and curve streams behind, so an index below TrackCount() means
 * key sampling and a higher one a curve. The hub must still exist when Release runs, because it is
 * called through a raw pointer.
 */
#include "engine/motiongraph/data_stream_binder.h"

#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_track_map.h"
#include "engine/model/model_skeleton.h"

namespace {

oSymbol Name(const char* text) { return oSymbol(oStringA(text != nullptr ? text : "")); }

// The skeleton bone of an animation bone slot (through the leaf's track map
// when it has one); empty for 255 or a slot the skeleton has no bone for.
oSymbol StreamBoneOfSlot(const LeafNode& leaf, uint8_t slot) {
  const omModelSkeleton* skeleton = leaf.skeleton;
  if (slot == 255 || skeleton == nullptr || skeleton->NodeNames() == nullptr) return oSymbol();
  uint32_t bone = slot;
  if (leaf.trackMap != nullptr) bone = slot < leaf.trackMap->boneSlotCount ? leaf.trackMap->slotToBone[slot] : 255u;
  return bone < skeleton->NodeCount() ? oSymbol(skeleton->NodeNames()[bone]) : oSymbol();
}

}  // namespace

// The kind is tested before the downcast. Readers ask again instead of storing the pointer, so a
// node that has gone or lost its animation shows up as null.
LeafNode* DataStreamBinder::Leaf() const {
  omAnimNode* node = link_.Node();
  if (node == nullptr || node->Kind() != kAnimLeafNode) return nullptr;
  auto* leaf = static_cast<LeafNode*>(node);
  return leaf->IsBound() ? leaf : nullptr;
}

float DataStreamBinder::Phase() const {
  const LeafNode* leaf = Leaf();
  return leaf != nullptr ? leaf->playback.phase : lastPhase_;
}

// Without a phase channel the rate counts as 1, so Output takes a falling phase for a wrap.
float DataStreamBinder::Rate() const {
  const LeafNode* leaf = Leaf();
  const omAnimPhaseChannel* channel = leaf != nullptr ? leaf->Channel() : nullptr;
  return channel != nullptr ? channel->rate : 1.0f;
}

void DataStreamBinder::Bind(const AnimListenerLink& node, DataStreamHub* hub, int priority,
                            const DataStreamDefList* definition, const DataStreamDefList* extra) {
  Release();
  omAnimNode* target = node.Node();
  if (target == nullptr || target->Kind() != kAnimLeafNode || !static_cast<LeafNode*>(target)->IsBound()) return;
  link_.Bind(target);
  hub_ = hub;
  definition_ = definition;
  extra_ = extra;
  // The link must be set first, since Phase() reads through it. Starting from the present phase
  // keeps the first Output from comparing with a phase left by an earlier binding.
  lastPhase_ = Phase();
  if (hub_ == nullptr) return;
  // Tracks go first because StreamValue and StreamCycleDelta take the indices below TrackCount()
  // for tracks.
  BindTracks(*static_cast<LeafNode*>(target));
  BindList(definition_, priority);
  BindList(extra_, priority);
}

void DataStreamBinder::BindTracks(const LeafNode& leaf) {
  const omAnimation* anim = leaf.anim;
  if (anim == nullptr || anim->frameCount <= 0) return;
  const uint16_t* floatNames = anim->floatChannelNames.Get();
  const uint16_t* curveNames = anim->curveNames.Get();
  const bool floatKeys = !anim->quantInfo.IsNull() || anim->floatKeys.Get() != nullptr;
  floatTracks_ = floatNames != nullptr && floatKeys ? anim->floatChannelCount : 0u;
  curveTracks_ = curveNames != nullptr && anim->curveKeys.Get() != nullptr ? anim->curveCount : 0u;
  if (TrackCount() == 0) return;
  anim_ = anim;
  const int32_t last = anim->frameCount - 1;
  first_.Attach(anim);
  first_.SetPosition({0, 0, 0.0f});
  last_.Attach(anim);
  last_.SetPosition({last, last, 0.0f});
  now_.Attach(anim);
  now_.SetPosition(omAnimPositionToFrames(Phase(), static_cast<float>(anim->frameCount), leaf.playback.playFlags));

  const uint8_t* floatMap = anim->floatMap.Get();
  for (uint32_t i = 0; i < floatTracks_; ++i) {
    // Names and map bytes come in pairs: channel 3 has its names at 6 and 7 and its bone slot at
    // 6.
    const uint16_t name = floatNames[2 * i];
    const uint16_t second = floatNames[2 * i + 1];
    const oSymbol type = second != name ? oSymbol(second) : oSymbol();
    const oSymbol bone = floatMap != nullptr ? StreamBoneOfSlot(leaf, floatMap[2 * i]) : oSymbol();
    Publish(type, bone, oSymbol(name), TrackAt(i, now_));
  }
  for (uint32_t i = 0; i < curveTracks_; ++i) {
    Publish(oSymbol(), oSymbol(), oSymbol(curveNames[anim->eventCurveCount + i]), TrackAt(floatTracks_ + i, now_));
  }
}

float DataStreamBinder::TrackAt(uint32_t track, const omAnimSampler& sampler) const {
  if (track < floatTracks_) {
    float value = 0.0f;
    if (sampler.Blends()) {
      sampler.ops->FloatsLerp(sampler.Channel(track), &value, 1);
    } else {
      sampler.ops->Floats(sampler.Channel(track), &value, 1);
    }
    return value;
  }
  const omAnimPosition at{sampler.frameA, sampler.frameB, sampler.fraction};
  // Event curves sit in front of the plain ones: with 5 float tracks and 2 event curves, track 6
  // is curve 2 + (6 - 5) = 3.
  return omAnimCurveReader::At(*anim_, at, anim_->eventCurveCount + (track - floatTracks_)).Value();
}

// The null curve keeps curves_ as long as handles_; BindList swaps it for the real one. This first
// contribution leaves previouslyActive false, so the starting value does not count as triggers.
void DataStreamBinder::Publish(const oSymbol& type, const oSymbol& bone, const oSymbol& name, float value) {
  handles_.Append(hub_->Register(type, bone, name));
  curves_.Append(nullptr);
  const float zero = 0.0f;
  hub_->SetContribution(handles_[handles_.Count() - 1], value, 0.0f, &zero);
}

void DataStreamBinder::BindList(const DataStreamDefList* list, int priority) {
  const DataStreamDefData* records = list != nullptr ? list->records.Get() : nullptr;
  for (uint32_t i = 0; records != nullptr && i < list->count; ++i) {
    const DataStreamDefData& record = records[i];
    const oStringA name = DataStreamName(record.name.Get(), priority);
    // If the allocation fails the stream is still published, at 0, so the indices stay in step.
    auto* curve = new (std::nothrow) MotionGraphCurve();
    if (curve != nullptr) {
      const MotionGraphCurveData data{record.pointCount, record.points};
      curve->FromPacked(&data);
    }
    Publish(Name(record.type.Get()), Name(record.boneId.Get()), oSymbol(name),
            curve != nullptr ? curve->Evaluate(Phase()) : 0.0f);
    curves_[curves_.Count() - 1] = curve;
  }
}

float DataStreamBinder::StreamValue(uint32_t index) const {
  if (index < TrackCount()) {
    const LeafNode* leaf = Leaf();
    // The samplers stay attached to anim_, so they say nothing about another animation the leaf
    // may have taken up since.
    if (leaf == nullptr || leaf->anim != anim_) return 0.0f;
    const omAnimPosition at =
        omAnimPositionToFrames(Phase(), static_cast<float>(anim_->frameCount), leaf->playback.playFlags);
    if (at != omAnimPosition{now_.frameA, now_.frameB, now_.fraction}) now_.SetPosition(at);
    return TrackAt(index, now_);
  }
  if (index >= curves_.Count() || curves_[index] == nullptr) return 0.0f;
  return curves_[index]->Evaluate(Phase());
}

float DataStreamBinder::StreamCycleDelta(uint32_t index) const {
  if (index < TrackCount()) {
    const LeafNode* leaf = Leaf();
    if (leaf == nullptr || leaf->anim != anim_) return 0.0f;
    return TrackAt(index, last_) - TrackAt(index, first_);
  }
  if (index >= curves_.Count() || curves_[index] == nullptr) return 0.0f;
  const oArray<MotionGraphCurvePoint>& points = curves_[index]->Points();
  return points.Count() != 0 ? points[points.Count() - 1].y - points[0].y : 0.0f;
}

bool DataStreamBinder::Output(float weight) {
  if (hub_ == nullptr || Leaf() == nullptr) return false;
  const float phase = Phase();
  const float rate = Rate();
  // At rate 1 a phase going from 0.95 to 0.05 gives -0.9, a wrap; at rate -1 going from 0.05 to
  // 0.95 is one.
  const bool wrapped = (phase - lastPhase_) * rate < 0.0f;
  lastPhase_ = phase;
  for (uint32_t i = 0; i < handles_.Count(); ++i) {
    float delta = 0.0f;
    // For a track climbing from 0 to 2, the wrap from 1.9 to 0.1 passes 2, so the hub's previous
    // value becomes -0.1 and the step stays 0.2.
    if (wrapped) delta = rate < 0.0f ? -StreamCycleDelta(i) : StreamCycleDelta(i);
    hub_->SetContribution(handles_[i], StreamValue(i), weight, &delta);
  }
  return wrapped;
}

// Handles go back before hub_ is cleared, and the curves made in BindList are deleted here. A
// second call finds no handles or curves left, so Bind and the destructor can call it at any time.
void DataStreamBinder::Release() {
  if (hub_ != nullptr) {
    for (const DataStreamHandle& handle : handles_) hub_->Release(handle);
  }
  handles_.Clear();
  for (MotionGraphCurve* curve : curves_) delete curve;
  curves_.Clear();
  now_.Detach();
  first_.Detach();
  last_.Detach();
  anim_ = nullptr;
  floatTracks_ = curveTracks_ = 0;
  link_.Unlink();
  hub_ = nullptr;
  definition_ = extra_ = nullptr;
}

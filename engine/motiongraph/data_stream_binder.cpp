#include "engine/motiongraph/data_stream_binder.h"

#include <new>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"

namespace {

oSymbol Name(const char* text) { return oSymbol(oStringA(text != nullptr ? text : "")); }

}  // namespace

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
  lastPhase_ = Phase();
  if (hub_ == nullptr) return;
  BindList(definition_, priority);
  BindList(extra_, priority);
}

void DataStreamBinder::BindList(const DataStreamDefList* list, int priority) {
  const DataStreamDefData* records = list != nullptr ? list->records.Get() : nullptr;
  for (uint32_t i = 0; records != nullptr && i < list->count; ++i) {
    const DataStreamDefData& record = records[i];
    const oStringA name = DataStreamName(record.name.Get(), priority);
    handles_.Append(hub_->Register(Name(record.type.Get()), Name(record.boneId.Get()), oSymbol(name)));
    auto* curve = new (std::nothrow) MotionGraphCurve();
    if (curve != nullptr) {
      const MotionGraphCurveData data{record.pointCount, record.points};
      curve->FromPacked(&data);
    }
    curves_.Append(curve);
    const float zero = 0.0f;
    hub_->SetContribution(handles_[handles_.Count() - 1], StreamValue(curves_.Count() - 1), 0.0f, &zero);
  }
}

float DataStreamBinder::StreamValue(uint32_t index) const {
  if (index >= curves_.Count() || curves_[index] == nullptr) return 0.0f;
  return curves_[index]->Evaluate(Phase());
}

float DataStreamBinder::StreamCycleDelta(uint32_t index) const {
  if (index >= curves_.Count() || curves_[index] == nullptr) return 0.0f;
  const oArray<MotionGraphCurvePoint>& points = curves_[index]->Points();
  return points.Count() != 0 ? points[points.Count() - 1].y - points[0].y : 0.0f;
}

bool DataStreamBinder::Output(float weight) {
  if (hub_ == nullptr || Leaf() == nullptr) return false;
  const float phase = Phase();
  const float rate = Rate();
  const bool wrapped = (phase - lastPhase_) * rate < 0.0f;
  lastPhase_ = phase;
  for (uint32_t i = 0; i < handles_.Count(); ++i) {
    float delta = 0.0f;
    if (wrapped) delta = rate < 0.0f ? -StreamCycleDelta(i) : StreamCycleDelta(i);
    hub_->SetContribution(handles_[i], StreamValue(i), weight, &delta);
  }
  return wrapped;
}

void DataStreamBinder::Release() {
  if (hub_ != nullptr) {
    for (const DataStreamHandle& handle : handles_) hub_->Release(handle);
  }
  handles_.Clear();
  for (MotionGraphCurve* curve : curves_) delete curve;
  curves_.Clear();
  link_.Unlink();
  hub_ = nullptr;
  definition_ = extra_ = nullptr;
}

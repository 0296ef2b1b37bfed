/*
 * Turns a layer's entries and its input camera into one output camera per frame. Entries join
 * through Add; AssignOrder then places them and the layer's own pass in hub lists, so that the
 * entries have run by the time BlendPass reads their weights and cameras. Depth is worked out
 * lazily, and InvalidateDepth passes a change up to the stack. Weight the entries leave unused, up
 * to a total of 1, goes to the input.
 */
#include "game/cameras/camera_layer.h"

#include <algorithm>

#include "game/cameras/camera_entry.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_stack.h"

namespace {

float Toward(float from, float to, float t) { return from + t * (to - from); }

float WeightOf(const CameraEntry* entry) {
  oVector4 weight;
  entry->GetWeight(&weight);
  return weight.x();
}

// Moves the running camera toward one contributor by t: the scalars, the
// position row, the flags and the object weights.
void FoldIn(CameraSettings& out, const CameraSettings& in, float t) {
  out.fieldOfView = Toward(out.fieldOfView, in.fieldOfView, t);
  out.nearDistance = Toward(out.nearDistance, in.nearDistance, t);
  out.farDistance = Toward(out.farDistance, in.farDistance, t);
  out.transform.translation =
      out.transform.translation + oVector4::Splat(t) * (in.transform.translation - out.transform.translation);
  out.firstFlag |= in.firstFlag;
  out.secondFlag |= in.secondFlag;
  for (const auto* node = in.objectWeights.First(); node != nullptr; node = in.objectWeights.Next(node)) {
    auto* mine = out.objectWeights.FindOrInsert(node->key);
    if (mine != nullptr) mine->value = Toward(mine->value, node->value, t);
  }
}

}  // namespace

const UpdatePass<CameraLayer, &CameraLayer::slot_, float, &CameraLayer::BlendPass> CameraLayer::kPass;

// The loop ends because an entry's Remove takes it out of entries_. The slot leaves the hub last,
// before its memory goes, so the hub keeps no pointer to a dead layer.
CameraLayer::~CameraLayer() {
  while (entries_.Count() != 0) entries_.Back()->Remove();
  Unsubscribe();
}

bool CameraLayer::Add(CameraEntry* entry) {
  if (entry->layer_ != nullptr) entry->Remove();
  if (entries_.Append(entry) == nullptr) return false;
  // Set once the append has succeeded, so a failed Add never leaves an entry pointing at a layer
  // that does not list it.
  entry->layer_ = this;
  return true;
}

void CameraLayer::Remove(CameraEntry* entry) { entries_.Remove(entry); }

void CameraLayer::InvalidateDepth() {
  depthCached_ = false;
  if (stack_ == nullptr) return;
  stack_->ClearDepthCache();
  stack_->DepthChanged();
}

uint32_t CameraLayer::Depth() {
  if (!depthCached_) {
    uint32_t deepest = 0;
    for (CameraEntry* entry : entries_) deepest = std::max(deepest, entry->GetDepth());
    depth_ = std::max(1u, 1u + deepest);
    depthCached_ = true;
  }
  return depth_;
}

void CameraLayer::AssignOrder(uint32_t order) {
  order_ = order;
  for (uint32_t i = 0; i < entries_.Count(); ++i) entries_[i]->SetOrder(order);
  // The layer's pass must come after its deepest entry. With order 5 and depth 3 the entries start
  // at 5 and the layer blends at 5 + 3 - 1 = 7.
  SubscriberSlot::MoveToList(slot_, gCameraHub, Pass(), static_cast<int32_t>(order + Depth() - 1));
}

void CameraLayer::Subscribe() {
  if (subscribed_) return;
  SubscriberSlot::SubscribeHub(slot_, gCameraHub, Pass());
  subscribed_ = true;
}

void CameraLayer::Unsubscribe() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeHub(slot_, gCameraHub, Pass());
  subscribed_ = false;
}

bool CameraLayer::BlendPass(float) {
  Blend();
  return false;
}

void CameraLayer::Blend() {
  if (mode_ == kCameraLayerPick) {
    float sum = 0.0f;
    const CameraEntry* best = nullptr;
    float bestWeight = 0.0f;
    for (const CameraEntry* entry : entries_) {
      const float w = WeightOf(entry);
      if (!(w > 0.0f)) continue;
      sum += w;
      if (w > bestWeight) {
        best = entry;
        bestWeight = w;
      }
    }
    // The input weighs what the entries leave of 1, and ties go to it. Weights 0.4 and 0.2 leave
    // it 0.4, so the input wins; 0.5 and 0.2 leave 0.3, so the first entry wins. Between equal
    // entries the earlier one is kept.
    const float inputWeight = std::max(0.0f, 1.0f - sum);
    if (best != nullptr && bestWeight > inputWeight) {
      if (const CameraSettings* camera = best->GetCamera()) output_.Assign(*camera);
    } else if (input_ != nullptr) {
      output_.Assign(*input_);
    }
    return;
  }
  if (mode_ == kCameraLayerQuaternionBlend || mode_ == kCameraLayerEulerBlend) BlendWeighted();
}

void CameraLayer::BlendWeighted() {
  const bool quaternions = mode_ == kCameraLayerQuaternionBlend;
  CameraSettings& out = output_;
  out.objectWeights.ClearReleasingKeys();
  out.fieldOfView = out.nearDistance = out.farDistance = 0.0f;
  out.firstFlag = out.secondFlag = 0;
  out.transform.translation = oVector4::Zero();
  oQuaternion q = oQuaternion::Identity();
  oVector4 angles = oVector4::Zero();
  auto foldRotation = [&](const CameraSettings& camera, float t) {
    if (quaternions) {
      q = oQuaternion::Slerp(q, oQuaternion::FromMatrix(camera.transform), oVector4::Splat(t));
    } else {
      angles = angles + oVector4::Splat(t) * (camera.transform.ToEulerAngles() - angles);
    }
  };

  float running = 0.0f;
  for (const CameraEntry* entry : entries_) {
    const float w = WeightOf(entry);
    if (!(w > 0.0f)) continue;
    const CameraSettings* camera = entry->GetCamera();
    running += w;
    if (camera == nullptr) continue;
    // Folding by the share of the running sum gives a weighted average in one sweep. Weights 0.5
    // and 0.25 give t = 1, then 1/3; the input's remaining 0.25 gives t = 0.25, so the scalars end
    // as 0.5, 0.25 and 0.25 of the three.
    const float t = w / running;
    FoldIn(out, *camera, t);
    foldRotation(*camera, t);
  }
  const float inputWeight = std::max(0.0f, 1.0f - running);
  if (inputWeight > 0.0f && input_ != nullptr) {
    const float t = inputWeight / (running + inputWeight);
    FoldIn(out, *input_, t);
    foldRotation(*input_, t);
  }

  oRotationTranslation rt;
  rt.rotation = quaternions ? q : oQuaternion::FromEuler(angles);
  rt.translation = out.transform.translation;
  const oMatrix44 rotation = oMatrix44::FromQuaternionTranslation(rt);
  for (int i = 0; i < 3; ++i) out.transform.rows[i] = rotation.rows[i];

  // These two transforms are not blended: they follow a sole entry and otherwise keep their
  // previous values.
  if (entries_.Count() == 1) {
    if (const CameraSettings* only = entries_[0]->GetCamera()) {
      out.secondTransform = only->secondTransform;
      out.thirdTransform = only->thirdTransform;
    }
  }
}

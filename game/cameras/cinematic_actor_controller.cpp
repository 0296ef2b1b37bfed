/*
 * Blends a clip into an actor's running animation graph by steering two weights on one blend node.
 * Begin must come first: it stores the instance, finds or makes the blend node, and hangs a cache
 * node with the clip's leaf below it. After that, Play and Stop only change the leaf's clip, its
 * time and the two weights, which are all written through SetFadeProgress. Edits to the graph sit
 * between BeginChanges and PruneFinishedSources.
 */
#include "game/cameras/cinematic_actor_controller.h"

#include <algorithm>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_node_kinds.h"
#include "engine/animation/anim_record.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

namespace {

// A null record is accepted, so callers can pass a link's Input() straight in even after its node
// has gone.
void WriteWeights(BlendInputLink* record, float weight) {
  if (record == nullptr) return;
  record->w0 = record->w1 = record->w2 = weight;
  record->active =
      (record->w0 > kAnimWeightEpsilon || record->w1 > kAnimWeightEpsilon || record->w2 > kAnimWeightEpsilon) ? 1 : 0;
}

// The clip's leaf: paused and clamped, played forwards from its start at
// rate 1; the controller sets its time.
LeafParams ClipParams() {
  LeafParams params;
  params.flags = LeafParams::kForwards | LeafParams::kPaused;
  params.phase = 0.0f;
  params.rate = 1.0f;
  params.word = 1;
  params.values[0] = 1.0f;
  params.values[1] = 0.0f;
  return params;
}

}  // namespace

omAnimBlendNode* CinematicActorController::ControlNode() const {
  omAnimNode* node = control_.Node();
  return node != nullptr && omAnimIsBlendKind(node->Kind()) ? static_cast<omAnimBlendNode*>(node) : nullptr;
}

LeafNode* CinematicActorController::AnimationNode() const {
  omAnimNode* node = animation_.Node();
  return node != nullptr && node->Kind() == kAnimLeafNode ? static_cast<LeafNode*>(node) : nullptr;
}

const omAnimation* CinematicActorController::CurrentClip() const {
  const LeafNode* leaf = AnimationNode();
  return leaf != nullptr ? leaf->anim : nullptr;
}

bool CinematicActorController::BuildControlNode(const char* animationName) {
  if (animationName != nullptr && animationName[0] != '\0') {
    // The actor's own blend node of that name carries the clip beside its
    // inputs.
    const oSymbol name{oStringA(animationName)};
    for (uint32_t i = 0; i < instance_->Nodes().Count(); ++i) {
      omAnimNode* node = instance_->Nodes()[i];
      if (node->name == name && !node->IsDead() && omAnimIsBlendKind(node->Kind())) {
        control_.Bind(node);
        return true;
      }
    }
    // There is no fallback to the root: a name that matches nothing leaves control_ unbound, and
    // SetFadeProgress then returns at once.
    return false;
  }
  AnimListenerLink rootLink;
  omAnimNode* driver = instance_->GetRootNode(rootLink).Node();
  if (driver == nullptr) return false;
  const uint32_t kind = hold_ ? kAnimLeftoverBlendNode : kAnimNormalBlendNode;
  if (!instance_->CreateNode(&control_, nullptr, oSymbol(oStringA(kControlNodeName)), kind)) return false;
  omAnimNode* control = control_.Node();
  // The graph the root drove moves below the control node before the root
  // lets it go, so it never loses its last parent.
  if (omAnimNode* below = driver->GetChild(0)) {
    control->AddChild(below);
    driver->RemoveChild(below);
  }
  driver->AddChild(control);
  return true;
}

void CinematicActorController::Begin(omAnimInstance* instance, const char* animationName, bool hold) {
  instance_ = instance;
  hold_ = hold;
  if (instance_ == nullptr) return;
  instance_->BeginChanges();
  if (BuildControlNode(animationName)) {
    omAnimBlendNode* control = ControlNode();
    // A new control node has no child when the root had none; the own input then stays unlinked
    // and only the clip's weight is written.
    if (control->GetChildCount() > 0) {
      control->BindToInput(controlBlend_, control->GetChild(0));
      if (BlendInputLink* own = controlBlend_.Input()) own->priority = kOwnPriority;
    }
    if (instance_->CreateNode(&cache_, nullptr, oSymbol(oStringA(kCacheNodeName)), kAnimCacheNode) &&
        instance_->CreateNode(&animation_, nullptr, oSymbol(oStringA(kAnimationNodeName)), kAnimLeafNode)) {
      cache_.Node()->AddChild(animation_.Node());
      control->AddChild(cache_.Node());
      control->BindToInput(clipBlend_, cache_.Node());
      if (BlendInputLink* clip = clipBlend_.Input()) clip->priority = kClipPriority;
    }
  }
  // Runs whether or not the build worked, because BeginChanges has already been called.
  instance_->PruneFinishedSources(true);
  SetFadeProgress(0.0f);
}

void CinematicActorController::SetFadeProgress(float x) {
  if (control_.IsEmpty()) return;
  // At x = 0.25 the actor's own input gets 0.75 and the clip 0.25; in hold mode the own input
  // stays at 1.
  const float own = hold_ ? 1.0f : std::clamp(1.0f - x, 0.0f, 1.0f);
  WriteWeights(controlBlend_.Input(), own);
  WriteWeights(clipBlend_.Input(), x);
}

bool CinematicActorController::StartFade(float seconds) {
  // fading_ is only ever 0 or 1, so Stop has to come before the next fade. The length is just
  // stored for FadeTime(); nothing here moves the weights over time.
  if (fading_ > 0) return false;
  ++fading_;
  fadeTime_ = seconds;
  if (seconds == 0.0f) SetFadeProgress(1.0f);
  return true;
}

void CinematicActorController::Play(const omAnimation* clip, float normalisedTime, float weight,
                                    const oMatrix44& baseTransform) {
  baseTransform_ = baseTransform;
  LeafNode* leaf = AnimationNode();
  // The leaf is set up again only when the clip changes, so repeated calls with the same clip cost
  // no graph edit. Setup starts the new clip paused at phase 0, which is why SetPhase comes after
  // it.
  if (leaf != nullptr && leaf->anim != clip) {
    instance_->BeginChanges();
    leaf->Setup(clip, ClipParams(), oSymbol());
    instance_->PruneFinishedSources(true);
  }
  SetFadeProgress(weight);
  if (leaf != nullptr) leaf->SetPhase(normalisedTime, false);
}

void CinematicActorController::Stop() {
  if (fading_ > 0) --fading_;
  SetFadeProgress(0.0f);
  if (LeafNode* leaf = AnimationNode(); leaf != nullptr && leaf->IsBound()) {
    instance_->BeginChanges();
    leaf->Unbind(false);
    instance_->PruneFinishedSources(true);
  }
}

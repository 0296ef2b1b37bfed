// CinematicActorController: how a cinematic actor shows the clips its
// scenes play. Begin splices three nodes into the actor's animation
// instance: a control blend (a normal blend, or a leftover blend when the
// actor holds its own animation at full weight) takes the place of the
// graph below the root, or of a named blend node of the actor's own graph,
// and blends the actor's own animation (its first input) with a cache node
// fed by the leaf that plays the cinematic's clip. Fades write the two
// inputs' weights; Play binds the leaf to a new clip and sets its time.
//
// The nodes are the instance's; the controller holds them through listener
// links, which read empty once a node goes, so every operation after that
// does nothing. Game thread (the actor's update and readiness passes).
#pragma once

#include <cstdint>

#include "engine/animation/anim_node.h"
#include "src/core/maths/matrix.h"

class LeafNode;
class omAnimBlendNode;
struct BlendInputLink;
struct omAnimation;

class CinematicActorController {
 public:
  static constexpr const char* kControlNodeName = "CinematicActorControlNode";
  static constexpr const char* kCacheNodeName = "CinematicActorCacheNode";
  static constexpr const char* kAnimationNodeName = "CinematicActorAnimationNode";
  // The priorities of the two inputs of the control blend: the clip ranks
  // above the actor's own animation, which in hold mode takes what the clip
  // leaves.
  static constexpr uint16_t kOwnPriority = 0;
  static constexpr uint16_t kClipPriority = 1;

  // animationName (null or empty: the graph below the instance's root)
  // names the blend node to take over; a name the instance has no blend
  // node of leaves the controller unlinked: it never shows a clip.
  void Begin(omAnimInstance* instance, const char* animationName, bool hold);
  // Counts a fade; false (nothing changes) while one is counted. A fade of
  // 0 shows the clip at full weight at once.
  bool StartFade(float seconds);
  // clip at the normalised time with weight x: the clip's input gets x, the
  // actor's own 1 - x within [0, 1] (1 in hold mode).
  void Play(const omAnimation* clip, float normalisedTime, float weight, const oMatrix44& baseTransform);
  // Ends the fade, shows the actor's own animation alone and lets the clip
  // go.
  void Stop();
  void SetFadeProgress(float x);

  // The clip the animation node is bound to (null when it is not, or
  // there is no node).
  const omAnimation* CurrentClip() const;
  LeafNode* AnimationNode() const;
  omAnimBlendNode* ControlNode() const;
  BlendInputLink* ControlBlend() const { return controlBlend_.Input(); }
  BlendInputLink* ClipBlend() const { return clipBlend_.Input(); }
  omAnimInstance* Instance() const { return instance_; }
  int32_t Fading() const { return fading_; }
  float FadeTime() const { return fadeTime_; }
  const oMatrix44& BaseTransform() const { return baseTransform_; }
  bool Hold() const { return hold_; }

 private:
  bool BuildControlNode(const char* animationName);

  omAnimInstance* instance_ = nullptr;
  AnimListenerLink control_;
  AnimListenerLink controlBlend_;
  AnimListenerLink cache_;
  AnimListenerLink animation_;
  AnimListenerLink clipBlend_;
  int32_t fading_ = 0;
  float fadeTime_ = 0.0f;
  oMatrix44 baseTransform_ = oMatrix44::Identity();
  bool hold_ = false;
};

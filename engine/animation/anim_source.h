// omAnimSource: one playing animation of a source-list-mode instance, with
// its playback record, its sampler, the bones and float channels it reaches
// on the instance's skeleton, its weight, fade and priority, and the handles
// through which callers hold it (each a pointer the source clears when it
// stops or goes). SourceParams are the caller's start parameters.
//
// Threads: made and changed on the owner's thread; advanced by the
// instance's advance; read by its Animate jobs.
#pragma once

#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_playback.h"
#include "engine/animation/anim_sampler.h"
#include "src/core/text/symbol.h"

class omModelSkeleton;
struct AnimTrackMap;

// Mirrored playback. Each bone's 8-byte skeleton record holds its mirror
// partner (u16) and its mirror mode (u16: 0 none, 1, 2, 3 the x, y, z
// axis); the root's parent mode is the skeleton's own (RootMirrorMode). A
// partner outside the skeleton reads as the bone itself, a mode above 3 as
// none.
struct omAnimMirrorRecord {
  uint32_t partner;
  uint32_t mode;
};
omAnimMirrorRecord omAnimBoneMirror(const omModelSkeleton& skeleton, uint32_t bone);
// A rotation read from bone f's tracks, mirrored: the rotation of
// M(mode of f) x R(q) x M(mode of f's parent) (row-vector convention,
// M(1..3) = diag with the axis negated, M(0) = identity). Where only one of
// the two modes is set the product is a reflection; its rotation part (the
// product negated) is taken.
omAnimQuat omAnimMirrorRotation(const omModelSkeleton& skeleton, uint32_t f, const omAnimQuat& q);
// A translation read from bone f's tracks, mirrored: the component of the
// parent mode's axis negated.
omAnimVector omAnimMirrorTranslation(const omModelSkeleton& skeleton, uint32_t f, const omAnimVector& t);
// The bones a mirrored playback reaches: those whose partner is in bones.
void omAnimMirrorMask(const omModelSkeleton& skeleton, const BoneMask& bones, BoneMask* mirrored);

// Skeleton bone b of an animation at the sampler's position, as sources and
// LeafNodes read it: the tracks its slot names (through the map), with the
// root motion (x, y, z, yaw) taken out of the motion tracks; a component
// without a track is the bind pose's, or the identity for additive
// animations. With mirrorOn (the skeleton, when the playback is mirrored)
// the tracks of b's mirror partner are read and what they give is
// mirrored. False (nothing written) when the bone has no track.
bool omAnimReadBone(const omAnimation& anim, const omAnimSampler& sampler, const AnimTrackMap* map,
                    const omAnimVector& motion, uint32_t bone, bool additive, const omAnimQuat& bindRotation,
                    const omAnimVector& bindPosition, omAnimQuat* rotation, omAnimVector* position,
                    const omModelSkeleton* mirrorOn = nullptr);

struct SourceParams {
  enum : uint32_t { kLoop = 0x1, kNoAutoStop = 0x2, kMirrored = 0x4, kForwards = 0x8, kPaused = 0x10 };
  uint32_t startFlags = kLoop | kForwards;
  float startPhase = 0.0f;
  float speed = 1.0f;
  int32_t priority = 0;
  float weight = 1.0f;      // the target weight
  float fadeInTime = 0.0f;  // seconds; 0 = no fade
};

class omAnimSource {
 public:
  // The fields the frame cycle reads; the rest after PlaySource's steps.
  omAnimSource(const omModelSkeleton* skeleton, const omAnimation* anim, const SourceParams& params,
               const char* eventName);
  // Clears every handle and releases the track map and the sampler's
  // blocks.
  ~omAnimSource();
  omAnimSource(const omAnimSource&) = delete;
  omAnimSource& operator=(const omAnimSource&) = delete;

  // The playback by dt x speed, the one-shot stop, the fade.
  void Advance(float dt);
  // Finished: every handle reads null; the next advance destroys it.
  void Stop();
  // *handle names this source from now on (leaving the source it named).
  void AddHandle(omAnimSource** handle);
  void RemoveHandle(omAnimSource** handle);

  bool IsFinished() const { return (playback.playFlags & omAnimPlayback::kFinished) != 0; }
  bool IsAdditive() const;
  // The animation's bone slot for skeleton bone b; 255 when it has none.
  uint32_t SlotOfBone(uint32_t bone) const;
  // The skeleton float channel for the animation's float slot; -1 when
  // none.
  int32_t FloatChannelOfSlot(uint32_t slot) const;
  int32_t FlagChannelOfSlot(uint32_t slot) const;
  // The animation's rotation, translation or scale track of skeleton bone
  // b; -1 when it has none.
  int32_t RotationTrack(uint32_t bone) const;
  int32_t TranslationTrack(uint32_t bone) const;

  // The element of the instance's rings.
  struct Link : omAnimRingNode {
    omAnimSource* source = nullptr;
  };
  Link link;
  omAnimRingNode handles;
  omAnimPlayback playback;
  omAnimSampler sampler;
  const omModelSkeleton* skeleton;
  const omAnimation* anim;
  AnimTrackMap* trackMap = nullptr;
  uint32_t anchorParent = 255;
  BoneMask boneMask;
  BoneMask floatMask;
  BoneMask mirroredBoneMask;
  oSymbol eventName;
  float speed;
  float weight = 0.0f;
  float* boneWeights = nullptr;
  int32_t priority;
  float fadeStart = 0.0f;
  float fadeTarget = 1.0f;
  float fadeTime = 0.0f;

  static omAnimSource* FromLink(omAnimRingNode* node) { return static_cast<Link*>(node)->source; }

 private:
  struct HandleRecord : omAnimRingNode {
    omAnimSource** target = nullptr;
  };
  void ClearHandles();
};

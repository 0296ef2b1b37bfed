/*
 * Plays one animation on one skeleton and reads its bones back, mirrored if asked. A source's
 * constructor binds playback and sampler, takes the track map and derives the bone masks from it;
 * Advance then moves the phase and the fade, and Stop marks the source finished and nulls the
 * callers' handles. omAnimReadBone turns a skeleton bone into a slot, the slot into tracks and the
 * tracks into a rotation and a position.
 */
#include "engine/animation/anim_source.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/anim_record.h"
#include "engine/animation/anim_track_map.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/allocator.h"
#include "src/core/text/string.h"

namespace {

// Root motion taken out of the motion tracks: q = rotY(-yaw) (x) q.
omAnimQuat RemoveYaw(const omAnimQuat& q, float yaw) {
  const omAnimQuat turn{0.0f, std::sin(-yaw / 2), 0.0f, std::cos(-yaw / 2)};
  return omAnimQuatMultiply(turn, q);
}

// The offset from the motion's position is turned about y by -motion.w, the same turn RemoveYaw
// applies, so positions and rotations stay in one frame. With motion.w a quarter turn and an
// offset of (1, 0, 0), c is 0 and s is -1, which gives (0, 0, 1).
omAnimVector RemoveMotion(const omAnimVector& v, const omAnimVector& motion) {
  const float x = v.x - motion.x;
  const float z = v.z - motion.z;
  const float c = std::cos(-motion.w);
  const float s = std::sin(-motion.w);
  return {x * c + z * s, v.y - motion.y, -x * s + z * c, v.w};
}

// The mirror mode of f's parent, the skeleton's own for the root.
uint32_t ParentMirrorMode(const omModelSkeleton& skeleton, uint32_t f) {
  const uint8_t* parents = skeleton.Parents();
  // 255 stands for no parent. A missing parent array or an f outside the skeleton ends up there
  // too, so parents is indexed only within its range.
  const uint32_t parent = parents != nullptr && f < skeleton.NodeCount() ? parents[f] : 255u;
  if (parent == 255u) {
    const uint32_t mode = skeleton.RootMirrorMode();
    return mode <= 3 ? mode : 0;
  }
  return omAnimBoneMirror(skeleton, parent).mode;
}

}  // namespace

// Starts with the bone as its own partner and mode 0, and replaces each half only when the
// record's value is in range. For a bone within the skeleton the partner can therefore be used as
// an index, and a mode other than 0 as axis mode - 1.
omAnimMirrorRecord omAnimBoneMirror(const omModelSkeleton& skeleton, uint32_t bone) {
  omAnimMirrorRecord out{bone, 0};
  const uint8_t* record = skeleton.GetNodeRecord(bone);
  if (record == nullptr) return out;
  const uint32_t partner = uint32_t{record[0]} | uint32_t{record[1]} << 8;
  const uint32_t mode = uint32_t{record[2]} | uint32_t{record[3]} << 8;
  if (partner < skeleton.NodeCount()) out.partner = partner;
  if (mode <= 3) out.mode = mode;
  return out;
}

omAnimQuat omAnimMirrorRotation(const omModelSkeleton& skeleton, uint32_t f, const omAnimQuat& q) {
  const uint32_t own = omAnimBoneMirror(skeleton, f).mode;
  if (own == 0) return q;
  const uint32_t parent = ParentMirrorMode(skeleton, f);
  omAnimMatrix r = omAnimMatrix::Identity();
  omAnimRotationRows(q, r);
  // M(own) x R negates row own - 1; R x M(parent) negates column parent - 1.
  for (int j = 0; j < 3; ++j) r.m[own - 1][j] = -r.m[own - 1][j];
  // One row and one column negated leave the determinant at 1, so the product is already a
  // rotation. The entry where they cross flips twice and keeps its sign.
  if (parent != 0) {
    for (int i = 0; i < 3; ++i) r.m[i][parent - 1] = -r.m[i][parent - 1];
  } else {
    // A single negated row leaves a determinant of -1, which no quaternion can express. Negating
    // all nine entries brings it back to 1: for the identity and own 1, diag(-1, 1, 1) becomes
    // diag(1, -1, -1), a half turn about x.
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r.m[i][j] = -r.m[i][j];
    }
  }
  return omAnimQuatFromMatrix(r);
}

omAnimVector omAnimMirrorTranslation(const omModelSkeleton& skeleton, uint32_t f, const omAnimVector& t) {
  if (omAnimBoneMirror(skeleton, f).mode == 0) return t;
  omAnimVector out = t;
  // The bone's own mode only decides whether anything is mirrored; the axis is the parent's.
  switch (ParentMirrorMode(skeleton, f)) {
    case 1:
      out.x = -out.x;
      break;
    case 2:
      out.y = -out.y;
      break;
    case 3:
      out.z = -out.z;
      break;
    default:
      break;
  }
  return out;
}

// Tests the partner but sets the bone itself: when 3 and 5 are partners and only 3 is in bones, 5
// is set and 3 is not. The result is cleared before bones is read, so the two must be different
// masks.
void omAnimMirrorMask(const omModelSkeleton& skeleton, const BoneMask& bones, BoneMask* mirrored) {
  BoneMask::Make(bones.bitCount, false, mirrored);
  for (uint32_t b = 0; b < bones.bitCount; ++b) {
    if (bones.Test(omAnimBoneMirror(skeleton, b).partner)) mirrored->Set(b);
  }
}

bool omAnimReadBone(const omAnimation& anim, const omAnimSampler& sampler, const AnimTrackMap* map,
                    const omAnimVector& motion, uint32_t bone, bool additive, const omAnimQuat& bindRotation,
                    const omAnimVector& bindPosition, omAnimQuat* rotation, omAnimVector* position,
                    const omModelSkeleton* mirrorOn) {
  // Mirrored: the partner's tracks, mirrored as they are read.
  const uint32_t f = mirrorOn != nullptr ? omAnimBoneMirror(*mirrorOn, bone).partner : bone;
  const uint32_t slot = TrackMapSlotOfBone(map, f);
  if (slot == 255) return false;
  const int32_t rotationTrack =
      TrackMapTrackOf(anim.rotationTable.Get(), anim.rotationBones, slot, anim.rotationTrackCount);
  const int32_t translationTrack =
      TrackMapTrackOf(anim.translationTable.Get(), anim.translationBones, slot, anim.vectorTrackCount);
  // One track of the two is enough to go on, and the missing component is filled in below. Scale
  // tracks are not consulted.
  if (rotationTrack < 0 && translationTrack < 0) return false;
  if (rotationTrack >= 0) {
    const omAnimChannel channel = sampler.Channel(static_cast<uint32_t>(rotationTrack));
    *rotation = sampler.Blends() ? sampler.ops->RotationLerp(channel) : sampler.ops->Rotation(channel);
    // Motion is removed before mirroring. The two steps cannot be swapped freely, so the motion
    // handed in has to be the unmirrored one.
    if (rotationTrack == anim.motionRotationTrack) *rotation = RemoveYaw(*rotation, motion.w);
    if (mirrorOn != nullptr) *rotation = omAnimMirrorRotation(*mirrorOn, f, *rotation);
  } else {
    *rotation = additive ? omAnimQuat{0.0f, 0.0f, 0.0f, 1.0f} : bindRotation;
  }
  if (translationTrack >= 0) {
    const omAnimChannel channel = sampler.Channel(static_cast<uint32_t>(translationTrack));
    *position = sampler.Blends() ? sampler.ops->VectorLerp(channel) : sampler.ops->Vector(channel);
    if (translationTrack == anim.motionTranslationTrack) *position = RemoveMotion(*position, motion);
    if (mirrorOn != nullptr) *position = omAnimMirrorTranslation(*mirrorOn, f, *position);
  } else {
    *position = additive ? omAnimVector{} : bindPosition;
  }
  return true;
}

omAnimSource::omAnimSource(const omModelSkeleton* skeletonDef, const omAnimation* animation, const SourceParams& params,
                           const char* name)
    : skeleton(skeletonDef), anim(animation), speed(params.speed), priority(params.priority) {
  link.source = this;
  playback.Bind(animation);
  sampler.Attach(animation);
  // GetTrackMap notes its findings in the animation's record, hence the cast. Null is an ordinary
  // result, read by the lookups as slot numbers equal to the skeleton's own.
  trackMap = GetTrackMap(const_cast<omAnimation*>(animation), skeletonDef);
  const uint32_t anchor = skeletonDef->AnchorBone();
  const uint8_t* parents = skeletonDef->Parents();
  if (anchor < skeletonDef->NodeCount() && parents != nullptr) anchorParent = parents[anchor];

  // Needs the track map, and the mirrored mask in turn needs boneMask, so these steps keep their
  // order.
  TrackMapMasks(*animation, *skeletonDef, trackMap, &boneMask, &floatMask);
  omAnimMirrorMask(*skeletonDef, boneMask, &mirroredBoneMask);
  eventName = oSymbol(oStringA(name != nullptr ? name : ""));

  // Some start flags are inverted on the way: with none set the source clamps, runs reversed and
  // stops at its end, while the default kLoop | kForwards gives 0.
  uint32_t flags = 0;
  if ((params.startFlags & SourceParams::kLoop) == 0) flags |= omAnimPlayback::kClamp;
  if ((params.startFlags & SourceParams::kForwards) == 0) flags |= omAnimPlayback::kReversed;
  if ((params.startFlags & SourceParams::kMirrored) != 0) flags |= omAnimPlayback::kMirrored;
  if ((params.startFlags & SourceParams::kPaused) != 0) flags |= omAnimPlayback::kPaused;
  if ((params.startFlags & (SourceParams::kLoop | SourceParams::kNoAutoStop)) == 0) flags |= omAnimPlayback::kStopAtEnd;
  playback.playFlags = flags;
  // The reversed flip lives in the frame conversion: the phase runs 0 to 1.
  playback.SetPhase(params.startPhase);
  // Places the sampler at the start phase, so that it does not wait for the first Advance.
  sampler.SetPosition(playback.newPos);

  if (params.fadeInTime > 0.0f) {
    // The weight is still its initial 0 here, so the fade starts from 0.
    fadeStart = weight;
    fadeTarget = params.weight;
    fadeTime = params.fadeInTime;
    playback.playFlags |= omAnimPlayback::kFading;
    playback.playFlags &= ~omAnimPlayback::kStopAfterFade;
  } else {
    weight = params.weight;
    playback.playFlags &= ~omAnimPlayback::kFading;
  }
}

omAnimSource::~omAnimSource() {
  EngineHeapFree(boneWeights);
  // Nulls the callers' pointers, which would otherwise go on naming freed memory.
  ClearHandles();
  ReleaseTrackMap(trackMap);
  sampler.Detach();
}

bool omAnimSource::IsAdditive() const { return (anim->animFlags & omAnimation::kAdditive) != 0; }

uint32_t omAnimSource::SlotOfBone(uint32_t bone) const { return TrackMapSlotOfBone(trackMap, bone); }

int32_t omAnimSource::FloatChannelOfSlot(uint32_t slot) const { return TrackMapFloatOfSlot(trackMap, *skeleton, slot); }

int32_t omAnimSource::FlagChannelOfSlot(uint32_t slot) const { return TrackMapFlagOfSlot(trackMap, *skeleton, slot); }

int32_t omAnimSource::RotationTrack(uint32_t bone) const {
  const uint32_t slot = SlotOfBone(bone);
  return slot == 255 ? -1
                     : TrackMapTrackOf(anim->rotationTable.Get(), anim->rotationBones, slot, anim->rotationTrackCount);
}

int32_t omAnimSource::TranslationTrack(uint32_t bone) const {
  const uint32_t slot = SlotOfBone(bone);
  return slot == 255
             ? -1
             : TrackMapTrackOf(anim->translationTable.Get(), anim->translationBones, slot, anim->vectorTrackCount);
}

// Only the playback is scaled by speed; the fade runs on plain dt and takes the same number of
// seconds at any speed. A paused source holds its fade as well.
void omAnimSource::Advance(float dt) {
  uint32_t& flags = playback.playFlags;
  if ((flags & omAnimPlayback::kPaused) != 0) return;
  playback.AdvanceByTime(dt * speed);
  // The constructor sets kStopAtEnd only together with kClamp, and the phase ends at 1 in reversed
  // playback too, so one exact comparison serves both directions.
  if ((flags & omAnimPlayback::kStopAtEnd) != 0 && playback.phase == 1.0f) Stop();
  if ((flags & omAnimPlayback::kFading) != 0) {
    bool ended = false;
    if (fadeStart < fadeTarget) {
      if (weight < fadeTarget) {
        // Each step is a share of the whole distance: from 0 to 0.8 over 0.4 seconds, a dt of 0.1
        // adds 0.2. The flag outlives the step that reaches the target; the next call finds
        // nothing left to do and clears it.
        weight = std::min(fadeTarget, weight + (fadeTarget - fadeStart) * dt / fadeTime);
      } else {
        ended = true;
      }
    } else if (weight > fadeTarget) {
      weight = std::max(fadeTarget, weight - (fadeStart - fadeTarget) * dt / fadeTime);
    } else {
      ended = true;
    }
    if (ended) flags &= ~omAnimPlayback::kFading;
  }
  // Comes after the fade, so a fade found ended above stops the source in the same call.
  if ((flags & omAnimPlayback::kFading) == 0 && (flags & omAnimPlayback::kStopAfterFade) != 0) Stop();
}

void omAnimSource::Stop() {
  playback.playFlags |= omAnimPlayback::kFinished;
  ClearHandles();
}

void omAnimSource::ClearHandles() {
  while (!handles.IsEmpty()) {
    auto* record = static_cast<HandleRecord*>(handles.next);
    *record->target = nullptr;
    // The record has to leave the ring before it is deleted, since the loop reads handles.next
    // again.
    record->Splice();
    delete record;
  }
}

// On entry the caller's pointer must be null or name a living source, because it is followed to
// leave that source. It must also stay in place until it is removed or the source stops, as
// ClearHandles writes through it. Adding a handle twice to one source still leaves a single
// record.
void omAnimSource::AddHandle(omAnimSource** handle) {
  if (handle == nullptr) return;
  if (*handle != nullptr) (*handle)->RemoveHandle(handle);
  auto* record = new HandleRecord();
  record->target = handle;
  record->InsertTail(&handles);
  *handle = this;
}

void omAnimSource::RemoveHandle(omAnimSource** handle) {
  for (omAnimRingNode* node = handles.next; node != &handles; node = node->next) {
    auto* record = static_cast<HandleRecord*>(node);
    if (record->target == handle) {
      *handle = nullptr;
      record->Splice();
      delete record;
      // Returns at once, as node has just been deleted and the loop would read its next. A handle
      // that is not found keeps its value.
      return;
    }
  }
}

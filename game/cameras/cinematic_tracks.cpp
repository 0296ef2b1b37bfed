/*
 * Connects keys of a playing cinematic to the game object its actor stands for. Each Begin checks
 * the key and reads its data record through BeginKey and the record readers, then caches an
 * interface of the actor or its object. Update and End use that interface only while the actor is
 * still valid. A track whose setup fails keeps a null actor or interface, which turns its later
 * calls into no-ops. Data records point into the block held by CinematicTrackKinds, so the block
 * must stay until End.
 */
#include "game/cameras/cinematic_tracks.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/cinematic_actors.h"
#include "src/core/cinematic/cinematic_player.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"

namespace {

// The user pointer is the CinematicTrackKinds given at registration; a failed allocation yields
// null instead of throwing.
template <class T>
CinematicAction* CreateTrack(void* user, const char*) {
  return new (std::nothrow) T(static_cast<const CinematicTrackKinds*>(user));
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

oStringA Counted(const char* text) { return text != nullptr ? oStringA(text) : oStringA(); }

}  // namespace

// The factories and every track made by them keep this pointer, so the object must stay in place
// while they are in use.
void CinematicTrackKinds::RegisterWith(CinematicActionFactories* factories) {
  factories->Set("Animation", {&CreateTrack<AnimationTrack>, this});
  factories->Set("CinematicRigMessager", {&CreateTrack<CinematicRigMessager>, this});
  factories->Set("CinematicThrustController", {&CreateTrack<CinematicThrustController>, this});
}

// --- CinematicTrackBase -----------------------------------------------------

bool CinematicTrackBase::BeginKey(CinematicActor* actor, CinematicTrack* track, const char* kind, uint32_t* slot) {
  // Another sort of actor gives null here without failing the key; ActorValid then answers false
  // and no interface is found.
  actor_ = dynamic_cast<ISequenceActor*>(actor);
  const CinematicKey* key = track != nullptr ? track->CurrentKey() : nullptr;
  ResourceArena* arena = ResourceArena::Get();
  // The key must be inside the arena before its offset means anything; that offset is then tested
  // against the block, whose slots are counted from the same base.
  if (key == nullptr || arena == nullptr || !arena->Contains(key, sizeof *key) ||
      !kinds_->block.Holds(arena->OffsetOf(key), sizeof *key)) {
    NoteBadRecord(kind, oStringA("its key does not lie inside the cinematic being played"));
    return false;
  }
  value_ = key->duration;
  *slot = key->unused;
  return true;
}

bool CinematicTrackBase::ActorValid() const { return actor_ != nullptr && actor_->IsValid(); }

ICinematicActor* CinematicTrackBase::CinematicInterface() const {
  return ActorValid() ? static_cast<ICinematicActor*>(actor_->QueryActorInterface(InterfaceIdFor<ICinematicActor>()))
                      : nullptr;
}

// Goes from the actor to its ICinematicActor, from there to the object's handle, and asks the
// handle for the interface.
template <class I>
I* CinematicTrackBase::ObjectInterface() const {
  ICinematicActor* cinematic = CinematicInterface();
  if (cinematic == nullptr) return nullptr;
  GameObjectHandle handle;
  cinematic->GetHandle(&handle);
  return handle.GetInterface<I>();
}

void CinematicTrackBase::NoteBadRecord(const char* kind, const oStringA& reason) {
  ObjectLogFormat(1, "Cinematic track '%s': %s; the track does nothing", kind, reason.Text());
}

// --- AnimationTrack ---------------------------------------------------------

float AnimationTrack::Weight(float t, float fadeIn, float fadeOut, float end) {
  // A fade time of 0 means full weight and avoids the division. With fades of 2 and 4 and an end
  // at 10, t = 1 gives min(0.5, 1) = 0.5 and t = 9 gives min(1, 0.25) = 0.25.
  const float a = fadeIn != 0.0f ? Clamp01(t / fadeIn) : 1.0f;
  const float b = fadeOut != 0.0f ? Clamp01((end - t) / fadeOut) : 1.0f;
  return std::min(a, b);
}

float AnimationTrack::NormalisedTime(float t, float length) { return length > 0.0f ? Clamp01(t / length) : 0.0f; }

void AnimationTrack::Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters* parameters) {
  uint32_t slot = 0;
  if (!BeginKey(actor, track, "Animation", &slot)) return;
  oStringA error;
  if (!ReadAnimationTrackData(kinds_->block, slot, &data_, &error)) {
    NoteBadRecord("Animation", error);
    actor_ = nullptr;
    return;
  }
  cinematic_ = CinematicInterface();
  if (cinematic_ != nullptr) {
    clip_ = ResourceRef(oStringA::FromFormat("%s:mani", data_.clipName != nullptr ? data_.clipName : ""),
                        track->Context().scope);
    // The data is tested first so that no fade starts for a missing clip. Clearing the interface
    // on either failure also keeps End from stopping something this track never started.
    if (!clip_.HasData() || !cinematic_->StartFade(data_.fadeIn)) cinematic_ = nullptr;
  }
  if (parameters != nullptr) {
    if (const auto* found = parameters->Find(oStringA("basetransform"))) {
      // The parameter's raw bytes are taken as a matrix; without the parameter the transform keeps
      // its value, initially the identity.
      std::memcpy(&baseTransform_, found->value.bytes, sizeof baseTransform_);
    }
  }
}

void AnimationTrack::Update(float localTime, bool keepClip) {
  if (!ActorValid() || cinematic_ == nullptr) return;
  const void* clip = nullptr;
  float length = 0.0f;
  {
    // The address is fetched under the lock on each update instead of being kept from Begin.
    ResourceLock lock;
    const uintptr_t address = clip_.DataAddress();
    ResourceArena* arena = ResourceArena::Get();
    if (address < 4 || arena == nullptr || !arena->Contains(reinterpret_cast<const void*>(address), sizeof length)) {
      return;
    }
    clip = reinterpret_cast<const void*>(address);
    // The clip's data begins with its length as a float.
    std::memcpy(&length, clip, sizeof length);
  }
  // value_ is the key's duration, so the fade out reaches 0 when the key ends, even if the clip is
  // longer.
  const float weight = Weight(localTime, data_.fadeIn, data_.fadeOut, value_);
  cinematic_->Play(clip, NormalisedTime(localTime, length), weight, baseTransform_, keepClip);
}

void AnimationTrack::End() {
  // The actor is tested first because the cached interface came from it and cannot be used once it
  // is gone.
  if (ActorValid() && cinematic_ != nullptr) cinematic_->Stop();
  actor_ = nullptr;
  cinematic_ = nullptr;
  clip_ = ResourceRef();
}

// --- CinematicRigMessager ---------------------------------------------------

void CinematicRigMessager::Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters*) {
  uint32_t slot = 0;
  if (!BeginKey(actor, track, "CinematicRigMessager", &slot)) return;
  oStringA error;
  if (!ReadRigMessageTrackData(kinds_->block, slot, &data_, &error)) {
    NoteBadRecord("CinematicRigMessager", error);
    actor_ = nullptr;
    return;
  }
  messages_ = ObjectInterface<ICinematicRigMessages>();
  if (messages_ != nullptr) messages_->OnMessage(data_.target, data_.message, data_.startValue);
}

void CinematicRigMessager::End() {
  // Same target and message as at the start, with only the value changed, so a switch turned on by
  // the key can be turned off again.
  if (ActorValid() && messages_ != nullptr) messages_->OnMessage(data_.target, data_.message, data_.endValue);
  messages_ = nullptr;
  actor_ = nullptr;
}

// --- CinematicThrustController ----------------------------------------------

void CinematicThrustController::Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters*) {
  uint32_t slot = 0;
  if (!BeginKey(actor, track, "CinematicThrustController", &slot)) return;
  ThrustTrackData data;
  oStringA error;
  if (!ReadThrustTrackData(kinds_->block, slot, &data, &error)) {
    NoteBadRecord("CinematicThrustController", error);
    actor_ = nullptr;
    return;
  }
  attachment_ = Counted(data.attachment);
  level_ = data.level;
  // The names are copied into strings because End needs them again, after the local record has
  // gone.
  for (const char* name : data.thrusters) thrusters_.push_back(Counted(name));
  thrust_ = ObjectInterface<ICinematicThrust>();
  if (thrust_ == nullptr) return;
  for (const oStringA& name : thrusters_) thrust_->Add(attachment_, name, level_);
}

void CinematicThrustController::End() {
  if (ActorValid() && thrust_ != nullptr) {
    // Removes by the same attachment and names that Begin added; the level plays no part.
    for (const oStringA& name : thrusters_) thrust_->Remove(attachment_, name);
  }
  thrust_ = nullptr;
  actor_ = nullptr;
}

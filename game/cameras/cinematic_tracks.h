// The three kinds of cinematic track the cinematic activity registers with
// its player, by kind name:
//   "Animation"                  AnimationTrack: plays an animation clip on
//                                the actor, fading in and out;
//   "CinematicRigMessager"       CinematicRigMessager: one named rig message
//                                when the key starts and one when it ends;
//   "CinematicThrustController"  CinematicThrustController: holds a thrust
//                                level on named thrusters of an attachment
//                                while the key runs.
// A track reads its key (CinematicTrack::CurrentKey) at Begin: the key's
// third word is the slot of its kind's data record, its duration the time at
// which an animation's fade out reaches 0. A record that does not lie inside
// the description's block leaves the track inert, with a note in the log.
//
// Game thread, driven by the player of the owning cinematic activity.
#pragma once

#include <cstdint>
#include <vector>

#include "game/cameras/cinematic_track_data.h"
#include "src/core/cinematic/cinematic_action.h"
#include "src/core/maths/matrix.h"
#include "src/core/resource/resource_ref.h"

class ICinematicActor;
class ICinematicRigMessages;
class ICinematicThrust;
class ISequenceActor;

// The block the tracks' records must lie in; the activity keeps it while
// its description is played.
struct CinematicTrackKinds {
  CinematicBlock block;

  // Registers the three kinds with this as their context.
  void RegisterWith(CinematicActionFactories* factories);
};

class CinematicTrackBase : public CinematicAction {
 public:
  explicit CinematicTrackBase(const CinematicTrackKinds* kinds) : kinds_(kinds) {}

 protected:
  // The actor (null unless it is a game object's sequence actor) and the
  // key's data slot; false with a note when the key lies outside the block.
  bool BeginKey(CinematicActor* actor, CinematicTrack* track, const char* kind, uint32_t* slot);
  bool ActorValid() const;
  // The actor's ICinematicActor (null without one).
  ICinematicActor* CinematicInterface() const;
  // The interface I of the actor's object (null without one).
  template <class I>
  I* ObjectInterface() const;
  static void NoteBadRecord(const char* kind, const oStringA& reason);

  const CinematicTrackKinds* kinds_;
  ISequenceActor* actor_ = nullptr;
  float value_ = 0.0f;
};

class AnimationTrack final : public CinematicTrackBase {
 public:
  using CinematicTrackBase::CinematicTrackBase;
  void Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters* parameters) override;
  void Update(float localTime, bool keepClip) override;
  void End() override;

  // min(fade in, fade out) at t for a key ending at end.
  static float Weight(float t, float fadeIn, float fadeOut, float end);
  // t over the clip's length within [0, 1]; 0 for a length that is not
  // positive.
  static float NormalisedTime(float t, float length);

 private:
  AnimationTrackData data_;
  ICinematicActor* cinematic_ = nullptr;
  ResourceRef clip_;
  oMatrix44 baseTransform_ = oMatrix44::Identity();
};

class CinematicRigMessager final : public CinematicTrackBase {
 public:
  using CinematicTrackBase::CinematicTrackBase;
  void Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters* parameters) override;
  void End() override;

 private:
  RigMessageTrackData data_;
  ICinematicRigMessages* messages_ = nullptr;
};

class CinematicThrustController final : public CinematicTrackBase {
 public:
  using CinematicTrackBase::CinematicTrackBase;
  void Begin(CinematicActor* actor, CinematicTrack* track, const CinematicParameters* parameters) override;
  void End() override;

 private:
  oStringA attachment_;
  std::vector<oStringA> thrusters_;
  float level_ = 0.0f;
  ICinematicThrust* thrust_ = nullptr;
};

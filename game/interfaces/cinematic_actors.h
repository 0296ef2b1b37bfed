// The game side of the cinematic players: the actor a game object offers
// the sequence player (ISequenceActor), the actor the cinematic tracks
// drive (ICinematicActor), the per-scene actor cache, the holder through
// which other code finds the cinematic running on an object, and the rig
// services the message and thrust tracks talk to.
//
// Game thread (the frame's update jobs that run the cinematic activities).
#pragma once

#include <cstdint>
#include <list>

#include "engine/replication/game_object_handle.h"
#include "src/core/cinematic/cinematic_actor.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class Activity;

// The sequence player's actor as a game object offers it. Beyond the
// player's operations it answers interface queries through the object it
// stands for (null when it stands for none).
class ISequenceActor : public CinematicActor {
 public:
  static constexpr const char* kInterfaceName = "ISequenceActor";

  virtual void* QueryActorInterface(InterfaceId id) const = 0;
};

// What the cinematic tracks play on an actor.
class ICinematicActor {
 public:
  static constexpr const char* kInterfaceName = "ICinematicActor";

  // Counts a fade of the given length; false (and nothing changes) while
  // one is counted. A fade of 0 shows the clip at full weight at once.
  virtual bool StartFade(float seconds) = 0;
  // Shows clip (the animation resource's data) at the normalised time and
  // weight over the base transform. A clip other than the current one
  // starts from its first frame unless keepClip is set.
  virtual void Play(const void* clip, float normalisedTime, float weight, const oMatrix44& baseTransform,
                    bool keepClip) = 0;
  virtual void Stop() = 0;
  virtual uint32_t GetActorId() const = 0;
  // The actor object's handle (a counted copy into *out).
  virtual void GetHandle(GameObjectHandle* out) const = 0;

 protected:
  ~ICinematicActor() = default;
};

// The actors of a scene by actor id, and the list of actor objects the rigs
// add.
class ICinematicActorCache {
 public:
  static constexpr const char* kInterfaceName = "ICinematicActorCache";

  // On a hit: the handle, and the object's ISequenceActor once it is
  // awaiting its go-live or later (else null); true when that was found.
  // A miss leaves both untouched and answers false.
  virtual bool Find(uint32_t actorId, GameObjectHandle* handle, ISequenceActor** actor) const = 0;
  virtual void Register(const GameObjectHandle& handle) = 0;
  virtual void Unregister(const GameObjectHandle& handle) = 0;
  // The actor list: appended once, removed with every equal entry.
  virtual void AddActor(const GameObjectHandle& handle) = 0;
  virtual void RemoveActor(const GameObjectHandle& handle) = 0;
  virtual const std::list<GameObjectHandle>& Actors() const = 0;

 protected:
  ~ICinematicActorCache() = default;
};

// The cinematic activity that currently runs on an object.
class ICinematicActivityHolder {
 public:
  static constexpr const char* kInterfaceName = "ICinematicActivityHolder";

  virtual Activity* GetActivity() const = 0;
  virtual void SetActivity(Activity* activity) = 0;
  // Clears the stored activity only when it is this one; answers it.
  virtual Activity* ClearActivity(Activity* activity) = 0;

 protected:
  ~ICinematicActivityHolder() = default;
};

// Named messages to a rig or one of its attachments (target null or empty:
// the rig itself).
class ICinematicRigMessages {
 public:
  static constexpr const char* kInterfaceName = "ICinematicRigMessages";

  virtual void OnMessage(const char* target, const char* message, const char* value) = 0;

 protected:
  ~ICinematicRigMessages() = default;
};

// A rig's own camera: its readiness state (5 once its attachments are set
// up) and whether a camera other than the rig's holds the view (while held
// the rig's camera leaves its layer).
class ICinematicCameraSwitch {
 public:
  static constexpr const char* kInterfaceName = "ICinematicCameraSwitch";

  virtual uint32_t State() const = 0;
  virtual void SetHeld(bool held) = 0;

 protected:
  ~ICinematicCameraSwitch() = default;
};

// Thrust levels a rig holds on named thrusters of its attachments.
class ICinematicThrust {
 public:
  static constexpr const char* kInterfaceName = "ICinematicThrust";

  virtual void Add(const oStringA& attachment, const oStringA& thruster, float level) = 0;
  virtual void Remove(const oStringA& attachment, const oStringA& thruster) = 0;

 protected:
  ~ICinematicThrust() = default;
};

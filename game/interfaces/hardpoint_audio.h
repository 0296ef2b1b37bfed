// How a hardpoint (a weapon or utility mount) tells its sound what happens
// to it. IHardpointAudio is offered by the mount's HardpointAudioComponent:
// the mount's own code reports activation, engagement, progress, levels,
// completion and loss through it, and the hardpoint audio activity that
// runs on the mount registers itself there. IDrivenAudioRegistry, offered
// by the same component, lists the object's driven sounds so that one RTPC
// can be set on all of them at once. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

class DrivenAudio;

// A hardpoint audio activity as the component drives it: started when the
// mount's emitters sound, stopped when they fall silent.
class IHardpointAudioActivity {
 public:
  static constexpr const char* kInterfaceName = "IHardpointAudioActivity";

  // Creates the activity's sound entries and subscribes it to its channels.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() const = 0;

 protected:
  ~IHardpointAudioActivity() = default;
};

class IHardpointAudio {
 public:
  static constexpr const char* kInterfaceName = "IHardpointAudio";

  // The activity that now runs on the mount (not counted); it calls this
  // first when it starts.
  virtual void SetActivity(IHardpointAudioActivity* activity) = 0;
  // Clears the activity, whichever it was.
  virtual void ClearActivity() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  // Hands an object to the activity (no reference is taken).
  virtual void PostObject(const GameObjectHandle& object) = 0;
  // Heard only while the mount is active.
  virtual void SetEngaged(bool engaged) = 0;
  virtual void NotifyComplete() = 0;
  virtual void NotifyLost() = 0;
  virtual void ReportProgress(float progress) = 0;
  virtual void SetLevel(float level) = 0;
  // The local player's lock tone of a missile weapon.
  virtual void StartLockTone(const GameObjectHandle& object) { (void)object; }
  virtual void UpdateLockTone(const GameObjectHandle& object, bool locked, float progress) {
    (void)object, (void)locked, (void)progress;
  }
  virtual void StopLockTone(const GameObjectHandle& object) { (void)object; }

 protected:
  ~IHardpointAudio() = default;
};

class IDrivenAudioRegistry {
 public:
  static constexpr const char* kInterfaceName = "IDrivenAudioRegistry";

  // Adds a driven sound once; removing one not listed does nothing.
  virtual void Register(DrivenAudio* sound) = 0;
  virtual void Unregister(DrivenAudio* sound) = 0;
  // Sets the RTPC on every listed sound, in the order they registered.
  virtual void SetRtpcOnAll(float value, const char* rtpc) = 0;

 protected:
  ~IDrivenAudioRegistry() = default;
};

// The impact mix of a hardpoint: the object its weapon struck, and whether
// its beam hits anything.
class IHardpointImpactMix {
 public:
  static constexpr const char* kInterfaceName = "IHardpointImpactMix";

  virtual void SetStruckObject(const GameObjectHandle& object) = 0;
  virtual void SetHitting(bool hitting) = 0;

 protected:
  ~IHardpointImpactMix() = default;
};

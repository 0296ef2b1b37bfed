// IAudioService: the game's one way to the sound engine. Game components,
// the audio components, activities and voice streams reach it through
// service references. Objects it creates come back counted: the caller
// holds the first reference and releases it when done. Names of sound
// engine objects (events, states, switches, RTPCs, buses, share sets) go as
// text; the kit hashes them. States and global RTPCs asked for before the
// service is ready are dropped. The audio subsystem implements it (its
// AudioObject is the concrete object); code below the audio subsystem, which
// cannot see AudioObject, drives its objects through IAudioObject. Game
// thread.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class AudioObject;
class GameObjectHandle;

// What code below the audio subsystem does with an audio object: place it,
// post events on it, set its named parameters, stop it and drop its
// reference. The subsystem's AudioObject implements it.
class IAudioObject {
 public:
  // 0 for a null name or a post the kit refused.
  virtual uint32_t PostEvent(const char* event) = 0;
  virtual void SetPositionVectors(const oVector4& position) = 0;
  // Sets a named parameter (RTPC) of the object.
  virtual void SetRtpc(const char* name, float value) { (void)name, (void)value; }
  // Stops everything playing on the object.
  virtual void StopAll() = 0;
  // The last release destroys the object.
  virtual void Release() = 0;

 protected:
  ~IAudioObject() = default;
};

// The listener as the service last set it: the rows of its transform
// (side, up, forward, position) and its velocity.
struct AudioListenerState {
  oVector4 side{1.0f, 0.0f, 0.0f, 0.0f};
  oVector4 up{0.0f, 1.0f, 0.0f, 0.0f};
  oVector4 forward{0.0f, 0.0f, 1.0f, 0.0f};
  oVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  oVector4 velocity{0.0f, 0.0f, 0.0f, 0.0f};
};

class IAudioService {
 public:
  static constexpr const char* kInterfaceName = "IAudioService";

  virtual bool IsReady() const = 0;
  virtual bool IsShutDown() const = 0;
  virtual AudioObject* CreateAudioObject(const oStringA& name, uint32_t flags) = 0;
  virtual AudioObject* CreateAudioObject(const char* name, uint32_t flags) = 0;
  // The same object as CreateAudioObject, seen as IAudioObject: one
  // reference for the caller, null when none can be made.
  virtual IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) = 0;
  virtual AudioObject* CreateAttachedAudioObject(const oStringA& name, const GameObjectHandle& object,
                                                 const oStringA& attachPoint, uint32_t flags) = 0;
  virtual AudioObject* CreateAttachedAudioObject(const char* name, const GameObjectHandle& object,
                                                 const oStringA& attachPoint, uint32_t flags) = 0;
  // The same object as CreateAttachedAudioObject, seen as IAudioObject: one
  // reference for the caller, null when none can be made.
  virtual IAudioObject* CreateAttachedAudioObjectInterface(const char* name, const GameObjectHandle& object,
                                                           const oStringA& attachPoint, uint32_t flags) {
    (void)name, (void)object, (void)attachPoint, (void)flags;
    return nullptr;
  }
  // Called by AudioObject at its last release.
  virtual void DestroyAudioObject(AudioObject* object) = 0;
  // A counted reference to the global object (null before start or after stop).
  virtual AudioObject* GetGlobalAudioObject() = 0;
  virtual void SetState(const oSymbol& group, const oSymbol& state) = 0;
  virtual void SetState(const oStringA& group, const oStringA& state) = 0;
  virtual void SetState(const char* group, const char* state) = 0;
  virtual void SetGlobalRtpc(const oStringA& name, float value) = 0;
  virtual void SetGlobalRtpc(const char* name, float value) = 0;
  virtual void SetBusEffect(const oStringA& bus, uint32_t slot, const oStringA& shareSet) = 0;
  virtual void ClearBusEffect(const oStringA& bus, uint32_t slot) = 0;
  virtual void SetListenerUsesPlayerOrientation(bool on) = 0;
  virtual oVector4 GetListenerPosition() const = 0;
  virtual oVector4 GetListenerForward() const = 0;
  virtual oVector4 GetListenerUp() const = 0;
  virtual oVector4 GetListenerSide() const = 0;
  virtual oVector4 GetListenerVelocity() const = 0;
  virtual void PauseAudio() = 0;
  virtual void ResumeAudio() = 0;

 protected:
  ~IAudioService() = default;
};

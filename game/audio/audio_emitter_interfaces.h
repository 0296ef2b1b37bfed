// The two faces of an object's emitters. IAudioEmitterManager gives the
// object's components and activities its named emitters and groups, in
// which they create their entries (audio_emitter.h); IAudioEmitterLibrary
// lends the managers the item whose data holds the emitters resources and
// maps object item names to emitter-set names. Names compare without case.
// Game thread.
#pragma once

#include "engine/streaming/counted_ptr.h"
#include "game/audio/audio_emitter.h"
#include "src/core/text/string.h"

class ReadinessReporter;
class ResourceObject;

class IAudioEmitterManager {
 public:
  static constexpr const char* kInterfaceName = "IAudioEmitterManager";

  // False, with the reasons given to the reporter, until the emitters are
  // built.
  virtual bool IsReady(ReadinessReporter& reporter) = 0;
  // True when the emitters were built and one (or a group) has that name.
  virtual bool HasEmitter(const char* name) const = 0;
  virtual bool HasGroup(const char* name) const = 0;
  // Posts the event once on that emitter's audio object (no entry, no
  // callback); nothing when the emitter or its object is missing.
  virtual void PostEvent(const char* emitter, const char* event) = 0;
  // A new emitter at the world transform, stored under the description's
  // name (replacing one of that name).
  virtual CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc& desc, const oMatrix44& world) = 0;
  // Puts the emitter at the world transform, kept relative to the object
  // from then on (the emitter leaves its attach node).
  virtual void PlaceEmitterAt(AudioEmitter* emitter, const oMatrix44& world) {
    (void)emitter;
    (void)world;
  }
  // Empty when there is none of that name.
  virtual CountedPtr<AudioEmitter> FindEmitter(const char* name) const = 0;
  virtual CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const = 0;
  // The name of the emitter-set resource (may be empty).
  virtual oStringA EmitterSetName() const = 0;
  // No emitter was active after the last update.
  virtual bool IsSilent() const = 0;

 protected:
  ~IAudioEmitterManager() = default;
};

class IAudioEmitterLibrary {
 public:
  static constexpr const char* kInterfaceName = "IAudioEmitterLibrary";

  // The item's data is loaded.
  virtual bool IsReady() const = 0;
  // Where the emitters resources are found: the loaded item data's scope;
  // null before it is loaded.
  virtual ResourceObject* ResourceContext() const = 0;
  // Managers registered while active (a second registration keeps one; an
  // unknown manager's unregistration changes nothing).
  virtual void RegisterUser(IAudioEmitterManager* manager) = 0;
  virtual void UnregisterUser(IAudioEmitterManager* manager) = 0;
  // The emitter-set name of the first alias row listing the name, the name
  // itself when none does.
  virtual oStringA ResolveName(const oStringA& name) const = 0;

 protected:
  ~IAudioEmitterLibrary() = default;
};

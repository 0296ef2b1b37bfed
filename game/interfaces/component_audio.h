// The audio part of a sound-making component as game code below the audio
// library reaches it: IComponentAudioFactory, offered by the audio module,
// makes one IComponentAudio per component; the part creates the object's
// audio object from a sound name, says when its sound banks are ready,
// joins the audio update and makes named events (IComponentSoundEvent),
// which the component plays, stops and finally drops.
//
// Game thread. An object without the factory has no sound: its components
// play nothing and wait for nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

class ComponentBase;

class IComponentSoundEvent {
 public:
  virtual ~IComponentSoundEvent() = default;
  virtual void Play() = 0;
  virtual void PostStop() = 0;
};

// Dropping the event releases it.
using ComponentSoundEvent = std::unique_ptr<IComponentSoundEvent>;

class IComponentAudio {
 public:
  virtual ~IComponentAudio() = default;
  // The audio object of that sound name; variant and flags as the caller's
  // Part gives them.
  virtual void CreateAudioObject(const oStringA& name, uint32_t variant, uint32_t flags) = 0;
  virtual bool HasAudioObject() const = 0;
  // The audio object exists and its sound banks are loaded.
  virtual bool IsReady() const = 0;
  // Moves the audio object with its owner every frame.
  virtual void SubscribeUpdate() = 0;
  // A new event of that name; null without an audio object.
  virtual ComponentSoundEvent CreateEvent(const oStringA& name, uint32_t flags) = 0;
  // Stops everything the object plays and lets it go.
  virtual void ReleaseAudioObject() = 0;
};

class IComponentAudioFactory {
 public:
  static constexpr const char* kInterfaceName = "IComponentAudioFactory";

  // The audio part of that component (null when none can be made).
  virtual std::unique_ptr<IComponentAudio> CreateAudioPart(ComponentBase* owner) = 0;

 protected:
  ~IComponentAudioFactory() = default;
};

// IOwnerAudio: an object's own sound as game code plays named sound events
// on it (declared minimal here for the audio subsystem to extend). Game
// thread.
#pragma once

class IOwnerAudio {
 public:
  static constexpr const char* kInterfaceName = "IOwnerAudio";

  virtual void PostSoundEvent(const char* name) = 0;

 protected:
  ~IOwnerAudio() = default;
};

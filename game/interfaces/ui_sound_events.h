// IUiSoundEvents: the sound events the front end posts on named sound
// objects (the comms log's "MessageComms..." events on "CommsData"), as
// the audio side will take them (a minimal declaration for it to extend).
// Game thread.
#pragma once

class IUiSoundEvents {
 public:
  static constexpr const char* kInterfaceName = "IUiSoundEvents";
  virtual void PostEvent(const char* event, const char* soundObject) = 0;

 protected:
  ~IUiSoundEvents() = default;
};

// IAudioEvents: posts a named sound event on a named audio object: on it
// when an audio object of that name exists and accepts the event,
// otherwise globally. Declared minimal here for the audio service to
// implement. Game thread.
#pragma once

class IAudioEvents {
 public:
  static constexpr const char* kInterfaceName = "IAudioEvents";

  virtual void PostOnTarget(const char* event, const char* target) = 0;

 protected:
  ~IAudioEvents() = default;
};

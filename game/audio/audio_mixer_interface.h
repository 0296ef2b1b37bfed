// IAudioMixerHelper: the mixer helper's interface as the audio settings
// call it (the helper with its mix schemes comes with the mix code). Its
// modes are named in audio_settings.h. Game thread.
#pragma once

#include <cstdint>

class IAudioMixerHelper {
 public:
  static constexpr const char* kInterfaceName = "IAudioMixerHelper";

  // Selects dynamic-range mode 0 to 2.
  virtual void SetDynamicRange(uint32_t type) = 0;

 protected:
  ~IAudioMixerHelper() = default;
};

// IMusicEngine: the music engine's interface as the rest of the audio code
// calls it (the engine itself comes with the music subsystem). Game thread.
#pragma once

#include <cstdint>

class IMusicEngine {
 public:
  static constexpr const char* kInterfaceName = "IMusicEngine";

  // Seven flags (combat, supercruise, exploration, starport, docking,
  // stellar cartography, menu): whether that context's music may play.
  virtual void SetMusicContextFlags(const uint32_t* flags) = 0;

 protected:
  ~IMusicEngine() = default;
};

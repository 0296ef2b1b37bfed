// HardwareDetectionService: what the hardware detection knows of this
// machine that the game flow asks: whether it plays movies, and the
// fallback the flow calls (with 1) when a movie it cannot play is skipped.
// Neither fails.
//
// Minimal declaration for the graphics settings to implement, registered
// as a service under its name. Game thread.
#pragma once

#include <cstdint>

class HardwareDetectionService {
 public:
  static constexpr const char* kInterfaceName = "HardwareDetectionService";

  virtual bool IsMoviePlaybackSupported() const = 0;
  virtual void MoviePlaybackFallback(int32_t value) = 0;

 protected:
  ~HardwareDetectionService() = default;
};

// The exploration survey tells the stellar ambience which body answered a
// scan ping, so that the answer is heard from the body's direction. Game
// thread.
#pragma once

#include <cstdint>

class IStellarAmbience {
 public:
  static constexpr const char* kInterfaceName = "IStellarAmbience";

  // bodyAddress is the body's 64-bit address. Nothing while the condition
  // context does not allow ping responses or when the body has no sound.
  virtual void PlayPingResponse(uint64_t bodyAddress) = 0;

 protected:
  ~IStellarAmbience() = default;
};

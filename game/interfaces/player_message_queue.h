// IPlayerMessageQueue: the short coloured messages the player reads on
// screen one after another, each shown for kShowSeconds. Colours are
// 32-bit ARGB. Found on the owner of the station's interactions. Game
// thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IPlayerMessageQueue {
 public:
  static constexpr const char* kInterfaceName = "IPlayerMessageQueue";
  static constexpr float kShowSeconds = 2.5f;
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kGreen = 0xFF00FF00u;

  virtual void Post(const oStringA& text, uint32_t argb) = 0;

 protected:
  ~IPlayerMessageQueue() = default;
};

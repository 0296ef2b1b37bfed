// PackedColour: a colour word with its alpha replaced: the alpha (0 to 1)
// times 255, truncated toward zero, in the top byte over the colour's red,
// green and blue bytes, which keep their places.
//
// Plain value; any thread.
#pragma once

#include <cstdint>

struct PackedColour {
  PackedColour(uint32_t colour, float alpha)
      : word((static_cast<uint32_t>(static_cast<int32_t>(alpha * 255.0f)) << 24) | (colour & 0xFFFFFFu)) {}
  uint32_t word;
};

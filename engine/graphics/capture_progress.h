// CaptureProgress: the record a celestial renderer that draws itself in
// steps keeps while a capture runs: the step index, the step count, a word
// whose low byte is a restart flag, the mask of finished steps and the
// state (1 while the graphics manager answers a capture, else 2).
//
// Plain value; RunLoop thread. Bad input: a step count above 8 keeps all
// eight bits of the mask; an index beyond the mask clears nothing.
#pragma once

#include <cstdint>

struct CaptureProgress {
  uint32_t index = 0;
  uint32_t stepCount = 0;
  uint32_t flags = 0;  // low byte: restart
  uint8_t doneMask = 0;
  uint32_t state = 0;

  // From the graphics manager's capture settings (three values) and its
  // answer byte.
  void Update(const uint32_t settings[3], uint8_t answer);
  // True when every step bit is set.
  bool Finished() const;
  // The bits of the step count.
  uint8_t StepBits() const;
};

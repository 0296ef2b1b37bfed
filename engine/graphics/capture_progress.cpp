/*
 * Tracks finished capture steps in an eight-bit mask, trimmed to the step count on each update.
 */
#include "engine/graphics/capture_progress.h"

uint8_t CaptureProgress::StepBits() const {
  return stepCount >= 8 ? uint8_t{0xFF} : static_cast<uint8_t>((1u << stepCount) - 1u);
}

void CaptureProgress::Update(const uint32_t settings[3], uint8_t answer) {
  index = settings[0];
  stepCount = settings[1];
  flags = settings[2];
  doneMask &= StepBits();
  state = answer != 0 ? 1 : 2;
  if ((flags & 0xFF) != 0 && index < 8) doneMask &= static_cast<uint8_t>(~(1u << index));
}

// With zero steps StepBits is 0, so this answers true.
bool CaptureProgress::Finished() const { return (doneMask & StepBits()) == StepBits(); }

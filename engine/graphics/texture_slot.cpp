/*
 * Refreshes the frame's GPU fields first, because both mask steps compute from them.
 */
#include "engine/graphics/texture_slot.h"

void TextureSlot::Assign(const MultiGpuFrameInfo& info, bool valid) {
  gpuIndex = info.gpuIndex;
  gpuCount = info.gpuCount;
  resetFlag = info.resetFlag;
  doneMask &= AllMask();
  mode = valid ? kValidMode : kInvalidMode;
  if (resetFlag != 0) doneMask &= ~CurrentBit();
}

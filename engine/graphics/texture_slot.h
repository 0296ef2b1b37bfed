// TextureSlot: which GPUs of a multi-GPU frame already hold a texture's
// contents. Each frame the owner assigns it the frame's GPU information;
// the completion mask keeps one bit per GPU (bits at and above the GPU
// count are dropped), and a GPU that reports a reset loses its bit so its
// copy is made again. The owner sets the current GPU's bit once it has
// written that GPU's copy.
//
// Plain value; the thread that records the frame. A GPU count of 0 leaves
// no bit; GPU indices and counts above 32 keep 32 bits.
#pragma once

#include <cstdint>

#include "engine/startup_resources/rendering_service.h"

struct TextureSlot {
  static constexpr uint32_t kValidMode = 1;
  static constexpr uint32_t kInvalidMode = 2;

  uint32_t gpuIndex = 0;
  uint32_t gpuCount = 1;
  uint32_t resetFlag = 0;
  uint32_t doneMask = 0;
  // 0 before the first assignment, then kValidMode or kInvalidMode.
  uint32_t mode = 0;

  // The frame's GPU index, count and reset flag; mode 1 when the frame
  // information is valid, 2 otherwise.
  void Assign(const MultiGpuFrameInfo& info, bool valid);
  // Every GPU's bit is set (false with no GPU).
  bool AllDone() const { return gpuCount != 0 && (doneMask & AllMask()) == AllMask(); }
  bool CurrentDone() const { return (doneMask & CurrentBit()) != 0; }
  void MarkCurrentDone() { doneMask |= CurrentBit(); }

  uint32_t AllMask() const { return gpuCount >= 32 ? 0xFFFFFFFFu : (1u << gpuCount) - 1u; }
  uint32_t CurrentBit() const { return gpuIndex < 32 ? (1u << gpuIndex) & AllMask() : 0u; }
};

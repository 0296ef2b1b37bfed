/*
 * Cuts a flat strip of colour slices into a volume texture in two steps: the strip is locked and
 * copied into a tightly packed array, then that array is written slice by slice into a new volume.
 * The strip is unlocked and released before the volume is created, and each failure path releases
 * what was taken so far.
 */
#include "engine/postfx/grading_volume.h"

#include <cstring>
#include <vector>

#include "engine/postfx/tone_mapping.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace HighDynamicRange {

namespace {
constexpr uint32_t kReadStrip = 0;
constexpr uint32_t kDiscardVolume = 3;
}  // namespace

o3dTexture* MakeGradingVolume(o3dDevice* device, o3dTexture* strip) {
  if (device == nullptr || strip == nullptr || o3dFormatBytesPerBlock(strip->Format()) != 4) return nullptr;
  const uint32_t n = strip->Height(), width = strip->Width();
  std::vector<uint32_t> texels;
  o3dSurface* surface = strip->GetSurface(0, 0);
  if (surface == nullptr) return nullptr;
  const o3dLockedRect locked = surface->Lock(nullptr, kReadStrip);
  bool cut = false;
  if (locked.bits != nullptr) {
    // The size is computed in size_t so that pitch times height cannot wrap in 32 bits.
    cut = GradingVolumeFromStrip(static_cast<const uint8_t*>(locked.bits), size_t{locked.pitch} * n, width, n,
                                 locked.pitch, &texels);
    surface->Unlock();
  }
  surface->Release();
  if (!cut) return nullptr;
  o3dTexture* volume = device->CreateVolumeTexture(strip->Format(), n, n, n, 1, 0, "colour grading");
  if (volume == nullptr) return nullptr;
  o3dVolume* level = volume->GetVolume(0);
  const o3dLockedBox box = level != nullptr ? level->Lock(nullptr, kDiscardVolume) : o3dLockedBox{0, 0, nullptr};
  if (box.bits == nullptr) {
    if (level != nullptr) level->Release();
    volume->Release();
    return nullptr;
  }
  // Rows are copied singly because the locked box may pad its rows and slices, while texels is
  // packed. For n = 16, slice 2, row 3 starts at texel (2 x 16 + 3) x 16 = 560.
  for (uint32_t slice = 0; slice < n; ++slice) {
    for (uint32_t row = 0; row < n; ++row) {
      std::memcpy(static_cast<uint8_t*>(box.bits) + size_t{slice} * box.depthPitch + size_t{row} * box.rowPitch,
                  texels.data() + (size_t{slice} * n + row) * n, size_t{n} * 4);
    }
  }
  level->Unlock();
  level->Release();
  return volume;
}

}  // namespace HighDynamicRange

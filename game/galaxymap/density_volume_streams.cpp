/*
 * Keeps a table of requested volumes by number and fills cache slots from their textures. Request
 * and Release only manage the streaming handles, while IsLoaded and BuildVolume look the textures
 * up by name each time, so BuildVolume needs no stream number. All access to textures, slots and
 * the log goes through the callbacks given at construction.
 */
#include "game/galaxymap/density_volume_streams.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "game/galaxymap/density_volume_layout.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace density_volumes {

namespace {

constexpr uint32_t kTexelBytes = 4;

bool FourBytesATexel(uint32_t format) {
  return format == o3dFormat_B8G8R8A8un_In32 || format == o3dFormat_R8G8B8A8un_In8;
}

}  // namespace

uint64_t DensityVolumeStreams::Request(const std::string& name) {
  // Numbers start at 1. Asking twice for one name makes two entries, each with its own handles.
  Stream& stream = streams_[++next_];
  stream.name = name;
  if (stream_) {
    stream.atlas = stream_(AtlasName(name));
    stream.transfer = stream_(TransferName(name));
  }
  return next_;
}

// Tests the textures and not the handles, so a volume counts as loaded even when no stream
// callback was given. A released or unknown number is not loaded.
bool DensityVolumeStreams::IsLoaded(uint64_t stream) const {
  const auto it = streams_.find(stream);
  if (it == streams_.end()) return false;
  return texture_(AtlasName(it->second.name)) != nullptr && texture_(TransferName(it->second.name)) != nullptr;
}

void DensityVolumeStreams::Release(uint64_t stream) { streams_.erase(stream); }

void DensityVolumeStreams::ReportWait(ReadinessReporter& reporter, uint64_t stream) {
  const auto it = streams_.find(stream);
  reporter.AppendFormat("Waiting for density volume '%s'", it != streams_.end() ? it->second.name.c_str() : "");
}

void DensityVolumeStreams::BuildVolume(VolumeCache& cache, uint32_t slot, const std::string& name) {
  const SlotTextures textures = slot_(cache, slot);
  if (textures.volume == nullptr) return;
  if (textures.transfer != nullptr) {
    o3dTexture* transfer = texture_(TransferName(name));
    if (transfer != *textures.transfer) {
      // The slot owns one reference, so the new texture is counted before the old one is let go.
      // When both are the same the counts stay as they are.
      if (transfer != nullptr) transfer->AddRef();
      if (*textures.transfer != nullptr) (*textures.transfer)->Release();
      *textures.transfer = transfer;
    }
  }
  o3dTexture* atlas = texture_(AtlasName(name));
  if (atlas == nullptr) return;
  const uint32_t width = atlas->Width(), height = atlas->Height();
  const AtlasLayout layout = LayoutForAtlas(width);
  if (!AtlasHoldsVolume(layout, width, height)) {
    log_("density volume '" + name + "' skipped: its " + std::to_string(width) + " x " + std::to_string(height) +
         " atlas is too short for " + std::to_string(layout.edge) + " slices of " + std::to_string(layout.edge) +
         " texels, " + std::to_string(layout.tilesPerRow) + " a row");
    return;
  }
  // The copy below moves raw bytes at a fixed four a texel, so both ends must have that size.
  if (!FourBytesATexel(atlas->Format()) || !FourBytesATexel(textures.volume->Format())) {
    log_("density volume '" + name + "' skipped: its atlas is not four bytes a texel");
    return;
  }
  o3dSurface* source = atlas->GetSurface(0, 0);
  o3dVolume* target = textures.volume->GetVolume(0);
  if (source != nullptr && target != nullptr) {
    const o3dLockedRect from = source->Lock(nullptr, 0);
    if (from.bits != nullptr) {
      const o3dLockedBox to = target->Lock(nullptr, 2);
      if (to.bits != nullptr) {
        // Clamping to the target's size keeps the writes inside a volume smaller than the atlas
        // implies; it then gets the first slices and the top left part of each.
        const uint32_t slices = std::min(layout.edge, target->Depth());
        const uint32_t rows = std::min(layout.edge, target->Height());
        const size_t rowBytes = size_t{std::min(layout.edge, target->Width())} * kTexelBytes;
        for (uint32_t i = 0; i < slices; ++i) {
          const TileRect tile = SliceRect(layout, i);
          for (uint32_t y = 0; y < rows; ++y) {
            // Rows are stepped by the locked pitch, which can exceed the texels' own bytes. With
            // edge 64 and 8 tiles a row, slice 9 starts at texel (64, 64), so its row 2 is read at
            // 66 pitches plus 256 bytes.
            const auto* row = static_cast<const uint8_t*>(from.bits) + size_t{tile.top + y} * from.pitch +
                              size_t{tile.left} * kTexelBytes;
            auto* out = static_cast<uint8_t*>(to.bits) + size_t{i} * to.depthPitch + size_t{y} * to.rowPitch;
            std::memcpy(out, row, rowBytes);
          }
        }
        target->Unlock();
      }
      source->Unlock();
    }
  }
  // Reached whether or not the locks succeeded, so the surface and volume obtained above are given
  // back on each path.
  if (target != nullptr) target->Release();
  if (source != nullptr) source->Release();
}

}  // namespace density_volumes

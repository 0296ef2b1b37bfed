// DensityVolumeStreams: the renderer's IVolumeStreams over the map's
// texture resources. A volume's data is the pair of texture resources named
// after it, "<name>_VolumeTexture" (a square atlas of its slices) and
// "<name>_TransferFunction" (its colour ramp); it is loaded once both
// resolve to loaded textures in the renderer's data scope. Request starts
// the streaming of both textures' level sets (each held by the handle the
// stream callback gives back); Release drops the handles, letting them go.
//
// BuildVolume gives the slot the transfer function (counted) and copies the
// atlas's slices, slice i from tile ((i mod g) x v, (i div g) x v), into the
// slot's 3D texture through the device's locks. An atlas too short for the
// rows of tiles its width implies, or not four bytes a texel, is skipped
// with one log line and the slot keeps its contents.
//
// Renderer's update thread, the device's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/galaxymap/density_volume_cache.h"

class o3dTexture;

namespace density_volumes {

class DensityVolumeStreams final : public IVolumeStreams {
 public:
  // The slot's 3D texture (null while it has none) and its counted
  // transfer-function texture.
  struct SlotTextures {
    o3dTexture* volume = nullptr;
    o3dTexture** transfer = nullptr;
  };
  using SlotOf = std::function<SlotTextures(const VolumeCache& cache, uint32_t slot)>;
  // The loaded texture of a resource name; null while it is not loaded.
  using TextureOf = std::function<o3dTexture*(const std::string& name)>;
  using Log = std::function<void(const std::string& line)>;
  // Starts streaming a texture resource's level sets; they stream while the
  // handle lives (a null handle or callback streams nothing).
  using StreamTexture = std::function<std::shared_ptr<void>(const std::string& name)>;

  DensityVolumeStreams(TextureOf texture, SlotOf slot, Log log, StreamTexture stream = nullptr)
      : texture_(std::move(texture)), slot_(std::move(slot)), log_(std::move(log)), stream_(std::move(stream)) {}

  uint64_t Request(const std::string& name) override;
  bool IsLoaded(uint64_t stream) const override;
  void Release(uint64_t stream) override;
  void BuildVolume(VolumeCache& cache, uint32_t slot, const std::string& name) override;
  void ReportWait(ReadinessReporter& reporter, uint64_t stream) override;

  static std::string AtlasName(const std::string& volume) { return volume + "_VolumeTexture"; }
  static std::string TransferName(const std::string& volume) { return volume + "_TransferFunction"; }

 private:
  TextureOf texture_;
  SlotOf slot_;
  Log log_;
  StreamTexture stream_;
  struct Stream {
    std::string name;
    std::shared_ptr<void> atlas, transfer;
  };
  uint64_t next_ = 0;
  std::map<uint64_t, Stream> streams_;
};

}  // namespace density_volumes

// MapVolumePass: nebula volumes of the map drawn on a device context with
// the map's stand-in volume effect "StandInMapVolumes" (compiled into the
// program): each box one 96-byte box record (positions 0 to 2: the rows of
// its world transform, 3 to 5: those of its inverse, each row {x, y, z
// weights, offset}) drawn over the 36-corner cube, in one instanced draw,
// ray-marched through the bound volume and transfer function with the set
// sample count and density. The kernels that turn the draw into pixels are
// map_volume_kernels.h's; the view is MapSpritePass's. A box is drawn where
// its faces turned to the eye lie, so an eye inside a box sees nothing of
// it.
//
// Threads: the thread that owns the device context. Bad input: without the
// effect, the device objects or the two textures Open or Draw answer
// false / 0 and nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/map_pass_common.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_sprite_pass.h"
#include "src/core/maths/matrix.h"

class o3dTexture;

class MapVolumePass {
 public:
  static constexpr const char* kEffectName = "StandInMapVolumes";

  MapVolumePass() = default;
  MapVolumePass(const MapVolumePass&) = delete;
  MapVolumePass& operator=(const MapVolumePass&) = delete;
  ~MapVolumePass() { Close(); }

  bool Open(o3dDevice* device, o3dxEffectSystem* effects);
  void Close();
  // The volume (a 3D texture whose red is the value) and the transfer
  // function (a 2D texture read along u) the next draws march through.
  void UseTextures(o3dTexture* volume, o3dTexture* transfer);
  // Samples along a ray (1 to 64) and the density scale of the alpha.
  void UseMarch(uint32_t samples, float density);
  uint32_t Draw(o3dDeviceContext* context, const std::vector<oMatrix44>& worlds, const MapSpritePass::View& view);
  // The same over box records made already ({world, inverse} rows).
  uint32_t Draw(o3dDeviceContext* context, const std::vector<BoxInstance>& records, const MapSpritePass::View& view);
  static BoxInstance Record(const oMatrix44& world);

 private:
  enum Param : uint32_t { kViewProjection, kEye, kMarch, kVolume, kTransfer, kParamCount };
  MapPassCore core_;
  o3dTexture* volume_ = nullptr;
  o3dTexture* transfer_ = nullptr;
  float march_[4] = {8.0f, 4.0f, 0.0f, 0.0f};
  std::vector<BoxInstance> records_;
};

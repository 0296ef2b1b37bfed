// SkySpritePass: the skybox map's sky records drawn on a device context
// with the sky's stand-in star effect "StandInSkyStars" (compiled into the
// program): each record one 32-byte sprite record (position 0: its
// direction and radius in pixels, position 1: its colour) drawn as a quad
// over the six-corner quad, in one instanced draw. The kernels that turn
// the draw into pixels are sky_sprite_kernels.h's.
//
// A record's brightness and size follow its apparent magnitude m: the
// radius is 1 + 0.6 x clamp(6.5 - m, 0, 8) pixels, the colour is the
// record's times min(1, 10^(-0.2 (m + 1.5))) (the square root of the flux
// against a star of magnitude -1.5; 0 from magnitude 8 on), and its alpha
// is the record's visibility, so the brightest stars are the largest and
// brightest discs and the many faint ones stay dim where they overlap.
//
// The view looks from the sky's centre: a camera's turn (rows right, up,
// forward; its translation is not read) with its vertical field of view,
// aspect and picture size. Project gives a direction's pixel (x across from
// the left, y down from the top).
//
// Threads: the thread that owns the device context; the caller holds the
// skybox map's lock around Draw. Bad input: without the effect or the
// device objects Open answers false and nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/map_pass_common.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class o3dDevice;
class o3dDeviceContext;
class o3dxEffectSystem;
struct SkyOctant;
namespace skybox_sky {
struct SkyRecord;
}

class SkySpritePass {
 public:
  static constexpr const char* kEffectName = "StandInSkyStars";

  struct View {
    oMatrix44 camera = oMatrix44::Identity();
    float fieldOfView = 1.0471976f;
    float aspect = 1.0f;
    uint32_t width = 1;
    uint32_t height = 1;
  };
  struct Sprite {
    float direction[4];  // unit direction, radius in pixels
    float colour[4];
  };
  static_assert(sizeof(Sprite) == 32, "a sky sprite record is 32 bytes");

  SkySpritePass() = default;
  SkySpritePass(const SkySpritePass&) = delete;
  SkySpritePass& operator=(const SkySpritePass&) = delete;
  ~SkySpritePass() { Close(); }

  bool Open(o3dDevice* device, o3dxEffectSystem* effects);
  void Close();

  // Draws the records of the eight octants for the view into the context's
  // bound target; answers how many were drawn.
  uint32_t Draw(o3dDeviceContext* context, const SkyOctant* octants, const View& view);
  uint32_t Draw(o3dDeviceContext* context, const std::vector<skybox_sky::SkyRecord>& records, const View& view);

  static float Radius(float magnitude);
  static float Brightness(float magnitude);
  static Sprite Record(const skybox_sky::SkyRecord& record);
  static oMatrix44 ViewProjection(const View& view);
  // False when the direction points behind the view.
  static bool Project(const View& view, const oVector4& direction, float* x, float* y);

 private:
  uint32_t DrawRecords(o3dDeviceContext* context, const View& view);

  enum Param : uint32_t { kViewProjection, kScreen, kParamCount };
  MapPassCore core_;
  std::vector<Sprite> records_;
};

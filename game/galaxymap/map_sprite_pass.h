// MapSpritePass: a view's star sprites drawn on a device context with the
// map's stand-in star effect "StandInMapStars" (compiled into the program):
// each sprite one 48-byte record (position 0: place and size, position 1:
// colour, texcoord 3: its four colour indices) drawn as a camera-facing
// quad over the six-corner quad, in one instanced draw per list, the star
// block's profile values set on the effect. The kernels that turn the
// draws into pixels are map_sprite_kernels.h's.
//
// The view is a perspective camera (rows right, up, forward, the eye) with
// its vertical field of view, aspect, clip distances and picture size;
// ViewProjection gives the matrix its draws use and Project a point's pixel
// under it (x across from the left, y down from the top).
//
// Threads: the thread that owns the device context. Bad input: without the
// effect or the device objects Open answers false and nothing is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "game/galaxymap/map_pass_common.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/star_field_draw.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class StarParameterBlock;
class o3dDevice;
class o3dDeviceContext;
class o3dxEffectSystem;

class MapSpritePass {
 public:
  static constexpr const char* kEffectName = "StandInMapStars";
  // The least radius of a sprite on screen, in pixels.
  static constexpr float kLeastRadius = 2.0f;

  struct View {
    oMatrix44 camera = oMatrix44::Identity();
    float fieldOfView = 1.0471976f;
    float aspect = 1.0f;
    float nearClip = 0.01f;
    float farClip = 100000.0f;
    uint32_t width = 1;
    uint32_t height = 1;
  };

  MapSpritePass() = default;
  MapSpritePass(const MapSpritePass&) = delete;
  MapSpritePass& operator=(const MapSpritePass&) = delete;
  ~MapSpritePass() { Close(); }

  // Loads the effect and makes the quad and the record layout; false when
  // any of them cannot be made.
  bool Open(o3dDevice* device, o3dxEffectSystem* effects);
  void Close();

  // The profile values of a star fragment's block (pStarRadPow,
  // pStarAlphaPow, pGlowMult) for the next draws.
  void UseProfile(const StarParameterBlock& block);
  // Draws the sprites for the view into the context's bound target;
  // answers how many were drawn (0 for an empty list or a closed pass).
  uint32_t Draw(o3dDeviceContext* context, const std::vector<star_field::StarSprite>& sprites, const View& view);

  static oMatrix44 ViewProjection(const View& view);
  // False when the point is behind the eye.
  static bool Project(const View& view, const oVector4& point, float* x, float* y);
  static StarInstance Record(const star_field::StarSprite& sprite);

 private:
  enum Param : uint32_t { kViewProjection, kRight, kUp, kScreen, kRadiusPower, kAlphaPower, kGlow, kParamCount };
  MapPassCore core_;
  float profile_[3] = {1.357f, 1.838f, 3.0f};
  std::vector<StarInstance> records_;
};

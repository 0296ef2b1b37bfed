// DirectionalShadowRenderer: the shadow atlases of shadow-casting directional
// lights. This part holds the cascade arithmetic: each frame the view is
// split into up to four cascades, one per atlas tile, and an orthographic
// shadow camera is fitted to each, with the texture-space rows the shadow
// lookups read, its culling camera and its caster culling volume; after an
// atlas's last tile the atlas size, last-cascade selector and fade data go
// into the light's record.
//
// The owner's scene camera and the tile views are reached through
// ShadowCascadeHost, so the arithmetic runs without views.
//
// Threads: the run-loop thread, once per frame per atlas. Bad input: a
// light direction that does not normalise becomes (0, 0, 1); split distances
// that are not finite count as the camera's far distance; an atlas of more
// than four tiles is refused with a log line; an index outside the atlases
// is refused.
#pragma once

#include <cstdint>

#include "engine/renderer/render_camera.h"
#include "engine/renderer/shadow_volume_builder.h"
#include "src/core/maths/matrix.h"

class LightParamObject;
class o3dTexture;

// What the cascade update needs of the renderer's owner and tile views.
class ShadowCascadeHost {
 public:
  virtual ~ShadowCascadeHost() = default;
  // The owner's second scene camera; null skips the update.
  virtual RenderCamera* SceneCamera() = 0;
  // A tile view's cameras, culling volume and texel world size for the frame.
  virtual void SetTileCameras(uint32_t atlas, uint32_t tile, const RenderCamera& render, const RenderCamera& culling,
                              const ShadowCasterVolume& volume, float texelWorldSize) = 0;
};

// Option flags in the high half of a cascade mode word.
enum : uint32_t {
  kCascadeSnapToCamera = 0x10000,
  kCascadeSeparateAxes = 0x20000,
  kCascadeAdaptiveEnd = 0x40000,
  kCascadeAlignToForward = 0x80000,
};

struct CascadeCameraInput {
  const RenderCamera* camera = nullptr;
  oVector4 lightDirection;
  // (half u, -half v, centre u, centre v) of the tile.
  oVector4 tileScaleOffset;
  float tileSize = 1024.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  float borderA = 8.0f;
  float borderB = 40.0f;
  float previousEnd = 0.0f;
  float start = 0.0f;
  float end = 0.0f;
  float marginBefore = 20.0f;
  float marginAfter = 5.0f;
  uint32_t mode = 0;
  oVector4 clipPlane;
  bool clipEnabled = false;
};

struct CascadeFitResult {
  oQuaternion orientation;
  oVector4 position;
  oVector4 rowU;
  oVector4 rowV;
  oVector4 rowDepth;
  oVector4 texelWorldSize;
  oVector4 outerHalfExtents;
  oVector4 innerHalfExtents;
  float texelScale = 0.0f;
  float fittedEnd = 0.0f;
  // The basis and the extent before and after the border scaling (tests).
  oVector4 up;
  float extentWidth = 0.0f;
  float extentHeight = 0.0f;
  bool volumeBuilt = false;
  RenderCamera renderCamera;
  RenderCamera cullingCamera;
  ShadowCasterVolume volume;
};

class DirectionalShadowRenderer {
 public:
  static constexpr uint32_t kMaxAtlases = 8;

  explicit DirectionalShadowRenderer(ShadowCascadeHost* host) : host_(host) {}
  DirectionalShadowRenderer(const DirectionalShadowRenderer&) = delete;
  DirectionalShadowRenderer& operator=(const DirectionalShadowRenderer&) = delete;

  // Atlases: a light record and the texture its tiles render into. False
  // when all are taken.
  bool AddAtlas(LightParamObject* record, o3dTexture* texture);
  // Drops a record's atlas; the last atlas moves into its place.
  bool RemoveAtlas(LightParamObject* record);
  uint32_t AtlasCount() const { return atlasCount_; }
  LightParamObject* GetAtlasRecord(uint32_t atlas) const;
  // The per-frame split and fit of every tile of an atlas.
  bool UpdateCascades(uint32_t atlas);
  // After the atlas's last tile: texture, layout sizes, selector and fade.
  void FinishAtlas(uint32_t atlas, uint32_t tile);
  void DetachAtlasTexture(uint32_t atlas);
  // The texture FinishAtlas stores into the atlas's record.
  void SetAtlasTexture(uint32_t atlas, o3dTexture* texture);

  // Mode 1's upward quantisation of an extent x: e = 2^ceil(log2 x) / 8,
  // e * ceil(x / e); zero (or less) stays zero.
  static float QuantiseExtent(float x);

  // Fits one cascade.
  void FitCascade(const CascadeCameraInput& input, CascadeFitResult* result);

  // The last frame's fit of a tile (tests and the tile views).
  const CascadeFitResult& Result(uint32_t tile) const { return results_[tile < 4 ? tile : 3]; }

  float pullBackDistance = 1000.0f;
  bool texelSnap = true;
  bool raiseNear = false;
  float minimumNear = 1.5707964f;
  // 1: the open culling volume (default); 0: the closed one.
  uint32_t cullingVolumeMethod = 1;

 private:
  struct Atlas {
    LightParamObject* record;
    o3dTexture* texture;
  };
  ShadowCascadeHost* host_;
  Atlas atlases_[kMaxAtlases] = {};
  uint32_t atlasCount_ = 0;
  CascadeFitResult results_[4];
  RenderCamera slice_;
  ShadowVolumeBuilder builder_;
};

// StarRenderRecord: the star's node in the body renderer, with the values
// of the star that its binder reads. The star visual owns it and refreshes
// it from the star's appearance record before each submission; StarBinder
// draws it (the surface in pass 1; corona, hotspots, glare and edge in
// pass 2).
//
// Threads: filled during the frame's update, read while the view is drawn;
// the frame order keeps the two apart.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/bodyrender/stellar_body_binder.h"

// An effect instance of the star, the passes its technique draws in and
// the slot of the pass kind whose variant it is (any: 0xFFFFFFFF); no
// effect: the draw it belongs to is skipped.
struct StarPassInstance {
  static constexpr uint32_t kAnyPassKind = 0xFFFFFFFFu;
  BodyEffectInstance instance{nullptr, 1};
  uint32_t passMask = 0;
  uint32_t passKind = kAnyPassKind;

  bool Exists() const { return instance.effect != nullptr; }
};

struct StarRenderRecord : BodyGroupNode {
  static constexpr uint32_t kSurfacePass = 1;
  static constexpr uint32_t kGlowPass = 2;

  StarRenderRecord();

  // The mesh of the instanced surface draw (null: no surface is drawn) and
  // its per-instance record.
  const BodyMeshRecord* model = nullptr;
  uint32_t instanceRecord[StellarBodyBinder::kInstanceWords] = {};
  oMatrix44 world = oMatrix44::Identity();

  // Surface.
  oVector4 starColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 artistColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float baseColourWeight = 1.0f;
  float burnColourWeight = 1.0f;
  float overallBrightness = 1.0f;
  float rippleDistortion = 1.0f;
  float particleDistortion = 1.0f;
  float rippleSpeed = 1.0f;
  float rippleTileRate = 1.0f;
  // Hotspots: one billboard per transform.
  float hotspotDistortion = 1.0f;
  float hotspotQuadSize = 1.0f;
  oVector4 hotspotQuadColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  std::vector<oMatrix44> hotspotTransforms;
  // Corona.
  oVector4 coronaArtistColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float coronaGlowFallOff = 1.0f;
  float coronaGlowBrightness = 1.0f;
  float coronaDistortionInner = 1.0f;
  float coronaDistortionOuter = 1.0f;
  float coronaTileRateInner = 1.0f;
  float coronaTileRateOuter = 1.0f;
  float coronaTileFallOff = 1.0f;
  float coronaInnerTileRadius = 1.0f;
  float coronaSpeedInner = 1.0f;
  float coronaSpeedOuter = 1.0f;
  float coronaDistortionFallOff = 1.0f;
  oVector4 coronaSize = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  // Glare and lens flare.
  float glareSizeNear = 1.0f;
  float glareSizeFar = 1.0f;
  float flareScaleNear = 1.0f;
  float flareScaleFar = 1.0f;
  oVector4 lensFlareColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  uint8_t noGlare = 0;
  // Edge ring.
  oVector4 edgeColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float edgeGeometryHeight = 1.0f;
  float edgeGeometryDepth = 1.0f;

  // The star's own values beside the drawn ones: the angular size (lane 0
  // a fraction of the field of view), the glare fade of its lens flare and
  // whether it belongs to a map layer.
  oVector4 angularSize = oVector4(0.0f, 2.0f, 2.0f, 2.0f);
  float glareFade = 0.0f;
  uint8_t layerFlag = 0;

  // The effect instances of the view (surface in pass 1, the rest in
  // pass 2 as made).
  StarPassInstance surface;
  StarPassInstance corona;
  StarPassInstance hotspot;
  StarPassInstance glare;
  StarPassInstance edge;
};

inline StarRenderRecord::StarRenderRecord() {
  surface.passMask = 1u << kSurfacePass;
  corona.passMask = 1u << kGlowPass;
  hotspot.passMask = 1u << kGlowPass;
  glare.passMask = 1u << kGlowPass;
  edge.passMask = 1u << kGlowPass;
}

// Star glow trails: glowing ribbons around a star, each a curve of 19 nodes
// whose middle control point travels while the trail's phase runs from 0
// to 1, with a width that swells towards the middle, an intensity window
// that sweeps along it, and end nodes that reach beyond the curve's ends
// but stay within 0.8 of the star's size from its centre.
//   StarGlowTrail      the nodes (the star's render object writes the
//                      control points, widths and phase every frame);
//   StarTrailEffect    "StarTrail": the star's values, the path build (world
//                      positions, path widths, intensities) and the
//                      56-byte effect stream;
//   StarTrailGeometry  one quad-list part of exact counts: 4 vertices of
//                      32 bytes per pair of nodes, facing the camera.
//
// Threads: the trail fragment renderer's jobs; each job touches its own
// trail, path and buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "game/effects/trail_fragment_renderer.h"
#include "src/core/text/string.h"

struct TrailSegment {
  uint32_t id = 0;
  float position[4] = {0, 0, 0, 1};
  float width = 0.0f;
  float colour[4] = {0, 0, 0, 0};
};

class StarGlowTrail final : public ITrailObject {
 public:
  static constexpr uint32_t kLastNode = 18;

  void Update(float dt, uint32_t jobIndex, const std::vector<TrailLodStep>& lod) override;
  uint32_t SegmentCount() const override { return static_cast<uint32_t>(segments.size()); }
  void BeginFrame(bool) override { frameStarted = 1; }
  void SetCamera(const float*) override {}
  void ApplyTransform(const float*) override {}
  void Stop() override {}
  void Reset() override {}
  uint32_t NodeCount() const { return lastNode + 1; }

  // The node's curve parameter m and overshoot factor.
  void NodeParameter(uint32_t i, float* m, float* overshoot) const;
  // The middle control point for the phase.
  void MiddlePoint(float out[4]) const;

  std::vector<TrailSegment> segments;
  float start[4] = {}, end[4] = {}, middle[3][4] = {};
  uint32_t lastNode = kLastNode;
  float margin = 0.0f;
  float pathWidthFactor = 1.0f;
  float widthScale = 1.0f;
  float endWidth = 0.0f;
  float middleWidth = 0.0f;
  float phase = 0.0f;
  float randomOffset = 0.0f;
  float randomScale = 1.0f;
  uint8_t frameStarted = 0;
};

class StarTrailEffect final : public ITrailEffect {
 public:
  static constexpr const char* kName = "StarTrail";
  static constexpr uint32_t kStride = 56;

  uint32_t PassFlags(uint32_t) const override { return passFlags; }
  uint32_t EffectStride() const override { return kStride; }
  void BuildPath(RegisteredTrail& trail, float dt) override;
  void BuildEffectStream(RegisteredTrail& trail, const TrailScene& scene, uint8_t* const* effect,
                         const uint32_t* written) override;

  oStringA name = kName;
  // The material's pass flags once the material is obtained (0 before).
  uint32_t passFlags = 0;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float size = 1.0f;          // A
  float widthDivisor = 1.0f;  // D
  float colour[4] = {};
  float mainColourScale = 0.0f;
  float scrollingBackgroundColourScale = 0.0f;
  float scrollingBackgroundSpeed = 0.0f;
  float scrollingBackgroundWidth = 0.0f;
  float distortion = 0.0f;
  float distortionSpeed = 0.0f;
  float distortionTileRate = 0.0f;
  float distortionCoefficients[4] = {};
  float fadeInRate = 1.0f;        // k
  float fadeOutStart = 0.0f;      // a
  float fadeOutLength = 1.0f;     // b
  float windowLimit = 0.0f;       // w0
  float windowReference = 1.0f;   // w1
  float minimumIntensity = 0.0f;  // q
  float windowEdge = 0.0f;        // e
  float innerTrailBaseColourScale = 0.0f;
  float innerTrailIntensity = 0.0f;
  float innerTrailColourEdgeFadeOff = 0.0f;
  float softClipScale = 1.0f;
};

// A path point as the star effect writes it: distance, intensity, the
// previous node's world position (x, y, z) and the path width.
struct StarPathPoint {
  float distance, intensity, previous[3], width;
};
static_assert(sizeof(StarPathPoint) == sizeof(TrailPathPoint), "a star path point fills a path point");

class StarTrailGeometry final : public ITrailGeometry {
 public:
  static constexpr uint32_t kStride = 32;

  explicit StarTrailGeometry(const StarGlowTrail* trail) : trail_(trail) {}
  uint32_t PartCount() const override { return 1; }
  uint32_t IndexType(uint32_t) const override { return 0; }
  bool ExactCounts() const override { return true; }
  uint32_t GeometryStride() const override { return kStride; }
  void VertexCounts(uint32_t part, uint32_t* vertices, uint32_t* indices) const override;
  void Build(const TrailScene& scene, uint8_t* const* geometry, const uint32_t* room, uint32_t* written) override;

 private:
  const StarGlowTrail* trail_;
};

// A star's surface arcs and the small flares spawned at their feet.
//
// Arcs are loops of glowing material joining pairs of anchor points of the
// star's surface. Each arc is a record of five shape points (the feet and
// three points above the chord between them) and a life that runs down and
// restarts; it is drawn as one trail of the star's "StarTrail" effect, made
// through the trail service the first frame the arc is seen. Every distinct
// arc foot gets one vertex (an oriented frame and its place) in the star's
// arc node. Now and then a flare model is spawned at the foot of a random
// arc; it stays with the star as the star's frame moves.
//
// The services are declared here with the operations the star calls; the
// trail system (game/effects) and the flare-model owner implement them.
//
// Threads: the scene's event lists, like the star visual.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"

// A point of the star's surface that arcs may join (only its direction
// counts) and whether an arc joined it in the last build.
struct StarArcAnchor {
  oVector4 position = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  uint8_t used = 0;
};

// The arc values of the star's class.
struct StarArcSettings {
  uint8_t enabled = 0;
  // Pairs whose chord on the unit sphere lies strictly between these join.
  float chordMinimum = 0.0f;
  float chordMaximum = 0.0f;
  float pairChance = 0.0f;
  float heightMinimum = 0.0f;
  float heightMaximum = 0.0f;
  // How far from the chord's middle an arc's peak may lie.
  float peakSpread = 0.0f;
  float valueMinimum = 0.0f;
  float valueMaximum = 0.0f;
  float sizeFactor = 1.0f;
  uint32_t colour[4] = {};
};

struct StarTrailHandle;

// One arc: its feet are unit vectors, the three shape points scaled unit
// vectors (the displaced chord point, then half and all of its height
// added); lane 0 of each life vector and of the value is used.
struct StarArc {
  oVector4 start = oVector4::Zero();
  oVector4 shape[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  oVector4 end = oVector4::Zero();
  oVector4 life = oVector4::Zero();
  oVector4 initialLife = oVector4::Zero();
  oVector4 further = oVector4::Zero();
  oVector4 value = oVector4::Zero();
  // The arc's trail, null until the trail service made it.
  StarTrailHandle* trail = nullptr;
};

// A foot's vertex: rows X, Y, Z of a frame whose Z row is the foot's
// direction, then the foot's place (x, y, z, 1).
struct StarArcFootVertex {
  float rows[4][4];
};
static_assert(sizeof(StarArcFootVertex) == 64, "a foot vertex is four rows of four floats");

// The star's arc node: the feet's size and colour, one vertex per foot.
struct StarArcNode {
  float size = 0.0f;
  uint32_t colour[4] = {};
  std::vector<StarArcFootVertex> vertices;
};

// The values of a star's trail effect, written every frame.
struct StarTrailEffectValues {
  float transform[16] = {};
  float size = 0.0f;
  float widthDivisor = 1.0f;
  float colour[4] = {};
  float mainColourScale = 0.0f;
  float scrollingBackgroundColourScale = 0.0f;
  float scrollingBackgroundSpeed = 0.0f;
  float scrollingBackgroundWidth = 0.0f;
  float distortion = 0.0f;
  float distortionSpeed = 0.0f;
  float distortionTileRate = 0.0f;
  float distortionCoefficients[4] = {};
  float innerTrailIntensity = 0.0f;
  float innerTrailBaseColourScale = 0.0f;
  float innerTrailColourEdgeFadeOff = 0.0f;
  float softClipScale = 1.0f;
  // The path's fade in and out and its intensity window.
  float fadeInRate = 0.0f;
  float fadeOutStart = 0.0f;
  float fadeOutLength = 0.0f;
  float windowLimit = 0.0f;
  float windowReference = 0.0f;
  float minimumIntensity = 0.0f;
  float windowEdge = 0.0f;
};

// The values of one trail, written every frame.
struct StarTrailValues {
  float margin = 0.0f;
  float pathWidthFactor = 0.0f;
  float widthScale = 0.0f;
  float endWidth = 0.0f;
  float middleWidth = 0.0f;
  // The arc's remaining share of its life.
  float phase = 0.0f;
};

struct StarTrailEffectRef;

// The trail system as the star sees it: an effect per star and a trail per
// arc; whatever cannot be made is null and the star does without it.
class IStarTrails {
 public:
  static constexpr const char* kInterfaceName = "IStarTrails";
  static constexpr const char* kEffectName = "StarTrail";
  static constexpr uint32_t kEffectGroup = 1;

  virtual StarTrailEffectRef* CreateEffect(const char* name, uint32_t group) = 0;
  virtual void SetEffectValues(StarTrailEffectRef* effect, const StarTrailEffectValues& values) = 0;
  virtual void DestroyEffect(StarTrailEffectRef* effect) = 0;
  // A trail of the effect with its two random values, handed to the trail
  // renderer to draw.
  virtual StarTrailHandle* AddTrail(StarTrailEffectRef* effect, float randomOffset, float randomScale) = 0;
  // Its control points: start, end, then the three middle points.
  virtual void InitialiseTrail(StarTrailHandle* trail, const oVector4 points[5]) = 0;
  virtual void SetTrailValues(StarTrailHandle* trail, const StarTrailValues& values) = 0;
  // Taken from the renderer and destroyed.
  virtual void RemoveTrail(StarTrailHandle* trail) = 0;

 protected:
  ~IStarTrails() = default;
};

// The light list the arcs' trails are lit through: each trail handle is
// registered while its arc lives.
class IStarTrailLights {
 public:
  static constexpr const char* kInterfaceName = "IStarTrailLights";
  virtual void RegisterTrail(StarTrailHandle* trail) = 0;
  virtual void UnregisterTrail(StarTrailHandle* trail) = 0;

 protected:
  ~IStarTrailLights() = default;
};

// A flare model placed in the scene: counted; its owner marks it dead when
// it goes. The star writes its frame (rows 0-2 the axes, row 3 the place),
// scale, colour (bytes blue, green, red, alpha), value and visibility.
class StarFlareItem {
 public:
  StarFlareItem() = default;
  void AddRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uint32_t UseCount() const { return count_.load(std::memory_order_relaxed); }
  void SetTransform(const oMatrix44& rows) {
    transform = rows;
    transformDirty = true;
  }

  uint32_t modelIndex = 0;
  bool dead = false;
  oMatrix44 transform = oMatrix44::Identity();
  bool transformDirty = false;
  float scale = 1.0f;
  uint8_t colour[4] = {255, 255, 255, 255};
  float value = 0.0f;
  bool visible = false;

 private:
  ~StarFlareItem() = default;
  std::atomic<uint32_t> count_{0};
};

// Makes flare models by model index (null when it cannot); the caller
// takes its own use.
class IFlareModelFactory {
 public:
  static constexpr const char* kInterfaceName = "IFlareModelFactory";
  virtual StarFlareItem* CreateFlareItem(uint32_t modelIndex) = 0;
  // Hands an item this factory made over to another factory, which keeps
  // it from then on (a factory that cannot move items leaves it as it is).
  virtual void MoveFlareItem(StarFlareItem* item, IFlareModelFactory* to) {
    (void)item;
    (void)to;
  }

 protected:
  ~IFlareModelFactory() = default;
};

// A flare spawned at an arc's foot: lane 0 of the fade runs down to 0.85.
struct SpawnedStarFlare {
  StarFlareItem* item = nullptr;
  oVector4 fade = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 direction = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  oMatrix44 transform = oMatrix44::Identity();
};

// The constants of the arcs and their flares.
namespace star_arcs {
constexpr uint32_t kMaximumArcs = 1000;
constexpr double kBundleChance = 0.25;
constexpr int32_t kBundleHalfSizeMinimum = 2;
constexpr int32_t kBundleHalfSizeMaximum = 5;
constexpr float kSidewaysStep = 0.15f;
constexpr float kLifeMinimum = 10000.0f;
constexpr float kLifeRange = 50000.0f;
constexpr float kFlareFadeRate = 0.01f;
constexpr float kFlareMinimumAlpha = 0.85f;
constexpr float kFlareScale = 0.0005f;
constexpr float kTrailColourScale = 50.0f;
constexpr float kSoftClipFactor = 0.033333335f;
}  // namespace star_arcs

// The unit vector of a direction, (0, 0, 1) when that is not a number.
oVector4 ArcUnitOr001(const oVector4& direction);

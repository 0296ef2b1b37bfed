// Cloud trails: soft, smoke-like ribbons left behind an emitter.
//   CloudTrailParams    the record the owner's data holds (92 bytes):
//                       emission intervals and angles, lifetime, the width
//                       random walk, densities, colours, drift, damping;
//   CloudTrail          the points: emitted as the emitter moves (first
//                       point once the velocity exceeds 0.25, then by time
//                       and turn, never closer than 1.5 widths), drifting,
//                       expiring in pairs, the segment list with its head,
//                       and the level of detail that skips rebuilds of
//                       distant trails;
//   CloudTrailEffect    "CloudTrailNew": densities, colours (times 8) and
//                       ray-march steps, the path (age fraction, value,
//                       position per node) and the 20-byte effect stream;
//   CloudTrailGeometry  the camera-facing volume geometry in two parts, a
//                       quad list (drawn with the node's blend weight w)
//                       and a strip (drawn with 1 - w), that cross-fade at
//                       1.2 per second as the nodes' silhouettes become
//                       valid or invalid; 96-byte vertices;
//   CloudTrailKit       makes the three for the trail renderer.
//
// Threads: one path job per frame touches a trail and its path; one
// geometry job writes its geometry and effect stream. No locks.
// Bad input: a record that is short, holds a value that is not finite or a
// lifetime not above 0 is refused: "CloudTrailParams '<name>': <reason>" is
// logged and no trail is made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/effects/star_glow_trail.h"
#include "game/effects/trail_renderer.h"
#include "game/effects/trail_vectors.h"

class o3dxEffect;

struct CloudTrailParams {
  float intervalSet;
  float angleSet;
  float intervalClear;
  float angleClear;
  float lifetime;
  float widthAMinimum, widthAMaximum;
  float widthBMinimum, widthBMaximum;
  float widthAStep, widthBStep;
  float densityBegin, densityEnd;
  float brokenDensityScale, nonBrokenDensityScale;
  float colourBegin[3];
  float colourEnd[3];
  float drift;
  float damping;
};
static_assert(sizeof(CloudTrailParams) == 92 && offsetof(CloudTrailParams, colourBegin) == 60 &&
                  offsetof(CloudTrailParams, drift) == 84,
              "cloud trail parameter layout");

// The record at data when `bytes` hold it and its values are usable; null
// with the reason otherwise.
const CloudTrailParams* CheckCloudTrailParams(const void* data, size_t bytes, const char** reason);
// Writes "CloudTrailParams '<name>': <reason>" to the log.
void LogRefusedCloudTrailParams(const char* name, const char* reason);

struct CloudPoint {
  float emission[4];
  float position[4];
  float velocity[4];
  float colour[4];
  uint32_t id;
  float birth;
  float widthA, widthB;
};

// One item of a prebuilt ribbon.
struct CloudPointItem {
  float position[4];
  float velocity[4];
  float colour[4];
};

class CloudTrail final : public ITrailObject {
 public:
  static constexpr uint32_t kInitialIds = 150;
  static constexpr uint32_t kIdGrowth = 50;

  CloudTrail();

  void Update(float dt, uint32_t jobIndex, const std::vector<TrailLodStep>& lod) override;
  uint32_t SegmentCount() const override { return static_cast<uint32_t>(segments.size()); }
  void BeginFrame(bool force) override;
  void SetCamera(const float position[4]) override;
  void ApplyTransform(const float rows[16]) override;
  // Sets the stopped flag, zero colour for new points and adds a last one.
  void Stop() override;
  // Forgets every point (a re-enabled row).
  void Reset() override;
  void SetPointColour(const float colour[4]) override;
  // Head point as emission and emitter position, velocity into the template.
  void SetEmitter(const float head[4], const float velocity[4]) override;

  // A prebuilt ribbon: every item added as a point, then stopped.
  void AddPoints(const std::vector<CloudPointItem>& items);
  // The record's values (the variant chooses the interval and angle pair).
  void ApplyParams(bool variant, const CloudTrailParams& params, float scale);

  // This frame's path and segments are not rebuilt.
  bool Skipped() const { return skip != 0 && force == 0; }
  uint32_t NodeCount() const { return nodeCount; }
  bool IdInUse(uint32_t id) const;
  // The emission test of this update.
  bool WantsPoint() const;

  uint8_t stopped = 0;
  uint32_t updateCounter = 0;
  uint8_t skip = 0;
  uint8_t secondSkip = 0;
  float camera[4] = {0, 0, 0, 1};
  std::vector<TrailSegment> segments;
  CloudPoint next{};
  std::vector<CloudPoint> points;
  uint8_t angleRule = 0, distanceRule = 0, timeRule = 0;
  float angleThreshold = 0.0f;
  float distanceThreshold = 0.0f;
  float interval = 0.0f;
  uint8_t lifetimeFlag = 0;
  float lifetime = 0.0f;
  float lifetimeScale = 1.0f;
  float time = 0.0f;
  // The last update's frame time (the geometry's blend step).
  float frameTime = 0.0f;
  float lastPointTime = 0.0f;
  uint8_t motion = 0;
  float drift = 0.0f, damping = 0.0f;
  uint8_t randomWalk = 0;
  float widthA = 1.0f, widthB = 1.0f;
  float minimumA = 0.0f, maximumA = 0.0f, stepA = 0.0f;
  float minimumB = 0.0f, maximumB = 0.0f, stepB = 0.0f;
  float pointColour[4] = {1, 1, 1, 1};
  uint32_t idBits = kInitialIds;
  std::vector<uint32_t> idWords;
  uint32_t nextId = 0;
  uint32_t nodeCount = 0;
  uint8_t frameStarted = 0, force = 1, transformed = 0;

 private:
  void AddPoint();
  void SetId(uint32_t id, bool on);
};

class CloudTrailEffect final : public ITrailEffect {
 public:
  static constexpr const char* kName = "CloudTrailNew";
  static constexpr uint32_t kStride = 20;
  static constexpr float kColourScale = 8.0f;

  uint32_t PassFlags(uint32_t) const override { return passFlags; }
  uint32_t EffectStride() const override { return kStride; }
  // The path of the trail's nodes: id, age fraction, value, emission
  // position (the head last while the trail emits); nothing when skipped.
  void BuildPath(RegisteredTrail& trail, float dt) override;
  void BuildEffectStream(RegisteredTrail& trail, const TrailScene& scene, uint8_t* const* effect,
                         const uint32_t* written) override;
  // The densities, scales and colours (times 8) of the record; the steps.
  void ApplyParams(const CloudTrailParams& params, int32_t steps);
  // Finds the seven parameters in the effect (each call) and writes them;
  // a parameter the effect lacks is left out.
  void BindParameters(o3dxEffect* effect);

  uint32_t passFlags = 0;
  float brokenDensityScale = 1.0f;
  float nonBrokenDensityScale = 1.0f;
  float densityBegin = 0.0f;
  float densityEnd = 0.0f;
  float colourBegin[4] = {};
  float colourEnd[4] = {};
  int32_t rayMarchSteps = 4;
};

// A path entry as the cloud effect writes it.
struct CloudPathPoint {
  uint32_t id;
  float ageFraction;
  float value;
  float position[3];
};
static_assert(sizeof(CloudPathPoint) == sizeof(TrailPathPoint), "a cloud path point fills a path point");

// The 96-byte geometry vertex.
struct CloudTrailVertex {
  float position[4];
  float node[3];
  float successor[3];
  float shape[4];   // r, sine, 1 (quads) or 0 (strip), w or 1 - w
  float along[4];   // distance, side, clamped signed value, adjacent length
  float camera[4];  // the fourth not set
  float depth[2];
};
static_assert(sizeof(CloudTrailVertex) == 96, "cloud trail vertex layout");

class CloudTrailGeometry final : public ITrailGeometry {
 public:
  static constexpr float kEndOn = 0.75f;
  static constexpr float kBlendRate = 1.2f;
  static constexpr float kClamp = 10.0f;
  static constexpr uint32_t kInitialFade = 150;
  static constexpr uint32_t kFadeGrowth = 50;

  struct Fade {
    uint8_t present = 0;
    uint8_t seen = 0;
    float weight = 0.0f;
  };
  struct End {
    float a[3], b[3];  // the two points
    float sine = 0.0f;
    float depth[2] = {};
    float signedValue = 0.0f;
    bool valid = false;
  };
  struct Record {
    uint32_t id = 0;
    float p[3] = {}, successor[3] = {};
    float radius = 0.0f;
    float along = 0.0f, adjacent = 0.0f;
    End quadSuccessor, quadPredecessor;  // towards the successor, the predecessor
    float stripA[3] = {}, stripB[3] = {};
    float stripSine = 0.0f, stripValue = 0.0f, stripDepth[2] = {};
    float weight = 0.0f;
  };

  explicit CloudTrailGeometry(const CloudTrail* trail);
  ~CloudTrailGeometry() override;

  uint32_t PartCount() const override { return 2; }
  uint32_t IndexType(uint32_t part) const override { return part == 0 ? 0 : 1; }
  bool ExactCounts() const override { return false; }
  uint32_t GeometryStride() const override { return sizeof(CloudTrailVertex); }
  // Both parts: 8 n - 8 vertices at most for n nodes, no indices.
  void VertexCounts(uint32_t part, uint32_t* vertices, uint32_t* indices) const override;
  void Build(const TrailScene& scene, uint8_t* const* geometry, const uint32_t* room, uint32_t* written) override;

  // Nodes are rebuilt four at a time (the default) or one at a time; both
  // write the same bits.
  void SetFourWide(bool on) { fourWide_ = on; }

  const std::vector<Record>& Records() const { return records_; }
  const std::vector<Fade>& FadeTable() const { return fade_; }
  // The node of every vertex last written, per part (for the effect stream).
  const std::vector<uint32_t>& VertexNodes(uint32_t part) const { return nodes_[part]; }

 private:
  void Rebuild(const float camera[3], float dt);
  void RebuildNode(Record& r, size_t node, const float camera[3]);
  void RebuildFour(Record* records, size_t node, const float camera[3], uint32_t count);
  Fade& FadeOf(uint32_t id);

  const CloudTrail* trail_;
  std::vector<Fade> fade_;
  uint32_t lastNodes_ = 0;
  std::vector<Record> records_;
  std::vector<uint32_t> nodes_[2];
  // The rebuild's columns of node positions, camera distances and widths,
  // kept with their capacity.
  std::vector<float> columns_[5];
  bool fourWide_ = true;
};

// Makes the cloud trails' effect, simulation and geometry for the trail
// renderer.
class CloudTrailKit final : public ICloudTrailKit {
 public:
  ITrailEffect* CreateEffect() override { return new CloudTrailEffect(); }
  void ApplyEffectParams(ITrailEffect* effect, const void* params, int32_t rayMarchSteps) override;
  void SetRayMarchSteps(ITrailEffect* effect, int32_t steps) override;
  // The material's pass flags (the renderer's material lookup is not part
  // of this kit: every pass is drawn once the material is obtained).
  void ObtainMaterial(ITrailEffect* effect) override;
  void DestroyEffect(ITrailEffect* effect) override { delete effect; }
  ITrailObject* CreateTrail() override { return new CloudTrail(); }
  ITrailGeometry* CreateGeometry(ITrailObject* trail) override;
  void ApplyTrailParams(ITrailObject* trail, bool variant, const void* params, float lifetimeScale) override;
  void DestroyTrail(ITrailObject* trail, ITrailGeometry* geometry, TrailPath* path) override;
};

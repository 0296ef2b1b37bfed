// The trail fragment renderer: draws every cloud trail and star glow trail.
// A trail is registered as a RegisteredTrail that bundles its simulation
// (ITrailObject), its effect (ITrailEffect: material, parameters and the
// effect vertex stream), its path and its geometry builder
// (ITrailGeometry). Each frame every enabled trail updates itself in a path
// job; the trails submitted to a scene are grouped into batches by effect,
// vertex space is reserved for each trail of a batch, geometry jobs write
// the vertices and each pass draws the batches with two shared index
// buffers (a quad list and a strip).
//
// Vertex space: a batch whose builder knows its exact counts packs its
// trails into buffer records kept from frame to frame (a record of m
// vertices, m at least 400, keeps a buffer of 500 when m is 400, else one
// of m to m + 200, else gets m + 100); a batch of upper bounds (cloud
// trails) takes 3000-vertex buffers from pools. A trail whose bound
// exceeds a pool buffer fits nowhere: it is left out of that frame (never
// written past a buffer's end) and reported once per trail.
//
// Buffers are recorded bytes (the geometry and the effect stream of each
// record); DrawPass answers the draws it would issue. The jobs run in the
// calling thread in the order the frame posts them (path jobs, then the
// geometry jobs of each scene).
//
// Threads: the thread that drives the frame; the renderer takes no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TrailLodStep {
  float distance = 0.0f;
  uint32_t divisor = 1;
};

// Six values whose meaning the trail's effect defines.
struct TrailPathPoint {
  uint32_t value[6];
};
class TrailPath {
 public:
  virtual ~TrailPath() = default;
  std::vector<TrailPathPoint> points;
};

struct RegisteredTrail;

struct TrailScene {
  bool active = true;
  uint32_t layerMask = ~0u;
  float camera[4] = {0, 0, 0, 1};
};

class ITrailObject {
 public:
  virtual ~ITrailObject() = default;
  virtual void Update(float dt, uint32_t jobIndex, const std::vector<TrailLodStep>& lod) = 0;
  virtual uint32_t SegmentCount() const = 0;
  // force: rebuild whatever the level of detail says.
  virtual void BeginFrame(bool force) = 0;
  // For the trail renderer component: the camera position, a move of the
  // frame of reference (four rows), stopping (the trail fades out) and
  // forgetting every point.
  virtual void SetCamera(const float position[4]) = 0;
  virtual void ApplyTransform(const float rows[16]) = 0;
  virtual void Stop() = 0;
  virtual void Reset() = 0;
  // The emitter of a trail its owner drives: the colour new points take,
  // and each frame the head point (emission and emitter position) and the
  // head's movement since the previous frame. Trails that do not emit
  // ignore both.
  virtual void SetPointColour(const float colour[4]) { (void)colour; }
  virtual void SetEmitter(const float head[4], const float velocity[4]) {
    (void)head;
    (void)velocity;
  }
};

class ITrailEffect {
 public:
  virtual ~ITrailEffect() = default;
  // The pass flags of the material for the pass; 0 before the material is
  // obtained or when it has nothing for that pass.
  virtual uint32_t PassFlags(uint32_t pass) const = 0;
  virtual uint32_t EffectStride() const = 0;
  virtual void BuildPath(RegisteredTrail& trail, float dt) = 0;
  // Writes the effect stream of the vertices the geometry wrote.
  virtual void BuildEffectStream(RegisteredTrail& trail, const TrailScene& scene, uint8_t* const* effect,
                                 const uint32_t* written) = 0;
};

class ITrailGeometry {
 public:
  virtual ~ITrailGeometry() = default;
  virtual uint32_t PartCount() const = 0;
  // 0 quad list, 1 strip.
  virtual uint32_t IndexType(uint32_t part) const = 0;
  virtual bool ExactCounts() const = 0;
  virtual uint32_t GeometryStride() const = 0;
  virtual void VertexCounts(uint32_t part, uint32_t* vertices, uint32_t* indices) const = 0;
  // Writes every part (at most `room[part]` vertices) for the scene's
  // camera and reports the count written per part.
  virtual void Build(const TrailScene& scene, uint8_t* const* geometry, const uint32_t* room, uint32_t* written) = 0;
};

struct RegisteredTrail {
  ITrailEffect* effect;
  TrailPath* path;
  ITrailObject* trail;
  ITrailGeometry* geometry;
  uint8_t enabled = 1;
  uint8_t visible = 1;
  // Set once its bound has been reported as too large for a pool buffer.
  uint8_t reportedTooLarge = 0;
};

// One draw of a buffer record.
struct TrailDraw {
  const ITrailEffect* effect;
  uint32_t part;
  uint32_t indexType;
  uint32_t vertexCount;     // g (less 1 for strips)
  uint32_t primitiveCount;  // g / 2 for quads, g - 2 for strips
  const uint8_t* geometry;
  const uint8_t* effectStream;
};

class TrailFragmentRenderer {
 public:
  static constexpr uint32_t kQuadIndices = 98292;
  static constexpr uint32_t kQuadVertexLimit = 65528;
  static constexpr uint32_t kStripIndices = 65520;
  static constexpr uint32_t kStripVertexLimit = 65520;
  static constexpr uint32_t kPoolCapacity = 3000;

  struct Buffer {
    std::vector<uint8_t> bytes;
    uint32_t capacity = 0;  // vertices
  };
  struct PartRange {
    uint32_t firstVertex = 0, written = 0, indexCount = 0, reserved = 0;
    uint8_t* geometry = nullptr;
    uint8_t* effect = nullptr;
  };
  struct SceneState {
    RegisteredTrail* trail;
    std::vector<PartRange> parts;
  };
  struct Submission {
    RegisteredTrail* trail;
    SceneState* state;
    // Left out this frame (no room in any buffer).
    bool skipped = false;
  };
  struct BufferRecord {
    uint32_t used = 0;
    std::shared_ptr<Buffer> geometry, effect;
    uint32_t first = 0, end = 0;  // submissions of the batch in this record
  };
  struct Pool {
    std::vector<std::shared_ptr<Buffer>> buffers;
    uint32_t nextFree = 0;
    uint32_t stride = 0;
  };
  struct BatchPart {
    uint32_t indexType = 0;
    Pool geometryPool, effectPool;
    std::vector<BufferRecord> records;
  };
  struct Batch {
    ITrailEffect* effect;
    std::vector<Submission> entries;
    bool exact = true;
    std::vector<BatchPart> parts;
  };
  struct SceneHandler {
    TrailScene* scene;
    std::vector<Submission> submissions;
    std::vector<std::unique_ptr<Batch>> batches;
    std::vector<std::unique_ptr<SceneState>> states;
    uint32_t state = 0;  // 0 idle, 1 buffers locked, 2 unlocked for drawing
  };

  explicit TrailFragmentRenderer(uint32_t layer) : layer_(layer) {}

  // The quad-list pattern of quad q: b, b+2, b+3, b, b+1, b+2 with b = 4q.
  static void QuadIndices(uint32_t quad, uint16_t out[6]);
  // The exact-count rule: the capacity a record of `used` vertices keeps
  // (`current`) or gets; limit is the part's index buffer limit.
  static uint32_t RecordCapacity(uint32_t used, uint32_t current, uint32_t limit);

  RegisteredTrail* RegisterTrail(ITrailEffect* effect, TrailPath* path, ITrailObject* trail, ITrailGeometry* geometry);
  void UnregisterTrail(RegisteredTrail* trail);
  void SubmitToScene(TrailScene* scene, RegisteredTrail* trail);
  void CreateSceneHandler(TrailScene* scene);
  void DestroySceneHandler(TrailScene* scene);

  void SetFrameTime(float dt) { frameTime_ = dt; }
  void SetLodTable(const std::vector<TrailLodStep>& lod) { lod_ = lod; }
  const std::vector<TrailLodStep>& LodTable() const { return lod_; }
  float FrameTime() const { return frameTime_; }
  // Answers the number of jobs posted (path and geometry jobs).
  uint32_t PrepareFrame();
  std::vector<TrailDraw> DrawPass(TrailScene* scene, uint32_t passLayer, uint32_t pass, uint32_t passFlags);
  void EndFrame();
  void ClearSubmissions();

  const SceneHandler* Handler(const TrailScene* scene) const;
  bool SceneSetChanged() const { return sceneSetChanged_; }
  bool NoBatchesLastFrame() const { return noBatches_; }
  const std::vector<RegisteredTrail*>& Trails() const { return trails_; }

 private:
  SceneHandler* FindHandler(const TrailScene* scene) const;
  void RebuildBatches(SceneHandler& handler);
  void ReserveExact(Batch& batch);
  void ReserveBounded(Batch& batch);
  uint32_t RunGeometryJobs(SceneHandler& handler);
  uint32_t LayerBit() const { return 1u << (layer_ % 32); }

  float frameTime_ = 0.0f;
  std::vector<std::unique_ptr<SceneHandler>> handlers_;
  std::vector<RegisteredTrail*> trails_;
  uint32_t layer_;
  bool sceneSetChanged_ = true;
  bool noBatches_ = true;
  bool frameInProgress_ = false;
  std::vector<TrailLodStep> lod_;
};

// The poly trail fragment renderer: for every scene it keeps the trails
// registered there, each with a view entry that holds the trail's geometry
// for the scene, grouped by material for drawing.
//   PolyTrailScene          what the renderer reads of a scene: whether it
//                           is enabled, its layer mask, its parent and its
//                           camera;
//   PolyTrailVertex         one vertex of 128 bytes (below);
//   PolyTrailViewEntry      a trail's geometry in one scene: the scratch
//                           records of the build, the CPU vertex and index
//                           arrays and the buffers drawn from;
//   PolyTrailSceneData      the trails of one scene and their entries by
//                           material;
//   PolyTrailFragmentRenderer  makes the scene data, sizes each entry's
//                           buffers (6 n + 2 vertices and 12 n - 6 indices
//                           for n ribbon segments; a trail with less than
//                           one segment has no buffers), runs the
//                           "PolyTrailViewJob" of every entry and records
//                           one draw per material and entry.
//
// The build treats every point as the centre of a tube section whose
// radius is the point's size and emits two camera-facing strips over the
// points: a joined ribbon and separate per-segment quads. Each vertex
// carries a per-point blend value that moves between them over successive
// builds (up while a point is seen end-on, down once it is not).
//
// Vertex layout (32 floats): position (x, y, z, 1); offset value, distance
// along the trail, across (1 or 0), local length; fade, view sine, near,
// far; spawn position (x, y, z), width; colour (r, g, b), blend weight;
// camera position (x, y, z), size; point (x, y, z), kind (0 ribbon,
// 1 segment quad); next point (x, y, z), 0. Indices are 32-bit.
//
// Threads: a build writes its entry and the trail's blend values and
// scratch positions; builds of one trail's entries and the trail's update
// never overlap (the scene's jobs run after the trail updates).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/effects/poly_trail.h"

struct PolyTrailScene {
  bool enabled = true;
  uint32_t layerMask = ~0u;
  const PolyTrailScene* parent = nullptr;
  poly_trail::Vec camera = {0, 0, 0, 1};
};

struct PolyTrailVertex {
  float position[4];
  float offset, distance, across, localLength;
  float fade, viewSine, nearDistance, farDistance;
  float spawn[3], width;
  float colour[3], blendWeight;
  float camera[3], size;
  float point[3], kind;
  float next[3], unused;
};
static_assert(sizeof(PolyTrailVertex) == 128, "a poly trail vertex is 128 bytes");

struct PolyTrailPointRecord {
  using Vec = poly_trail::Vec;
  uint8_t forwardValid = 0;
  uint8_t degenerate = 0;
  Vec previous, point, next, camera, v, unitV;
  Vec backwardOffset, forwardOffset;
  Vec forwardPair[2];   // plus, minus
  Vec backwardPair[2];  // minus, plus
};

struct PolyTrailJointRecord {
  using Vec = poly_trail::Vec;
  Vec left, right;
  float offset = 0.0f;
  float toPrevious = 0.0f, distance = 0.0f, toNext = 0.0f;
};

struct PolyTrailSegmentQuadRecord {
  using Vec = poly_trail::Vec;
  Vec back[2], front[2];
  float backOffset = 0.0f, frontOffset = 0.0f;
  float backNear = 0.0f, frontNear = 0.0f;
  float backFar = 0.0f, frontFar = 0.0f;
};

// The material a trail is drawn with (the renderer's handle).
using PolyTrailMaterial = const void*;

class PolyTrailViewEntry {
 public:
  using Vec = poly_trail::Vec;

  explicit PolyTrailViewEntry(PolyTrail* owner) : trail(owner) {}

  // The job: with the reuse flag the kept vertices are only copied.
  void RunJob(bool reuse, const PolyTrailScene& view) {
    if (reuse) {
      CopyVertices();
    } else {
      Rebuild(view);
    }
  }
  void CopyVertices();
  void Rebuild(const PolyTrailScene& view);
  // Builds into the arrays (sized for the trail's point count); answers
  // nothing, leaving the counts in vertexCount and indexCount.
  void BuildGeometry(const PolyTrailScene& view, PolyTrailVertex* vertices, uint32_t* indices);

  PolyTrail* trail;
  PolyTrailMaterial material = nullptr;

  std::vector<float> fade;
  std::vector<Vec> width, spawn, colour, sizeEntry;
  std::vector<PolyTrailPointRecord> points;
  std::vector<PolyTrailJointRecord> joints;
  std::vector<PolyTrailSegmentQuadRecord> quads;
  std::vector<uint32_t> ribbonStart, segmentStart, pointVertices;

  std::vector<PolyTrailVertex> cpuVertices;
  std::vector<uint32_t> cpuIndices;
  PolyTrailVertex* destination = nullptr;
  // The buffers drawn from (recorded bytes).
  std::vector<PolyTrailVertex> vertexBuffer;
  std::vector<uint32_t> indexBuffer;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint32_t drawVertexCount = 0;
  uint32_t drawIndexCount = 0;

  // What the last build saw: the trail's change count and the camera.
  uint32_t builtChanges = ~0u;
  Vec builtCamera = {};
};

class PolyTrailSceneData {
 public:
  PolyTrailSceneData(PolyTrailFragmentRenderer* owner, PolyTrailScene* sceneOf) : renderer(owner), scene(sceneOf) {}

  // Nothing for a hidden trail; else the trail's entry (made when new),
  // filed under its material.
  void Register(PolyTrail* trail);
  // Deletes the trail's entry and its pair.
  void Unregister(PolyTrail* trail);
  PolyTrailViewEntry* Find(const PolyTrail* trail) const;

  PolyTrailFragmentRenderer* renderer;
  PolyTrailScene* scene;
  std::vector<std::pair<PolyTrail*, std::unique_ptr<PolyTrailViewEntry>>> pairs;
  std::vector<std::vector<PolyTrailViewEntry*>> perMaterial;
  std::vector<PolyTrailMaterial> materials;
};

// One recorded draw: an entry's buffers under its material.
struct PolyTrailDraw {
  PolyTrailMaterial material;
  const PolyTrail* trail;
  const PolyTrailVertex* vertices;
  uint32_t vertexCount;
  const uint32_t* indices;
  uint32_t indexCount;
};

class PolyTrailFragmentRenderer {
 public:
  static constexpr const char* kJobName = "PolyTrailViewJob";

  explicit PolyTrailFragmentRenderer(uint32_t layerBit, PolyTrailMaterial material)
      : layerBit_(layerBit), material_(material) {}

  // The buffer sizes of n ribbon segments; 0 and 0 below one segment.
  static uint32_t VerticesFor(uint32_t segments) { return segments >= 1 ? 6 * segments + 2 : 0; }
  static uint32_t IndicesFor(uint32_t segments) { return segments >= 1 ? 12 * segments - 6 : 0; }

  // Starts a frame's registrations: the material lists of every scene are
  // emptied (entries are kept), so a trail is drawn only in the scenes it
  // was registered with this frame.
  void BeginFrame();
  // True when a scene data of the scene took the trail (made for the scene
  // when it has none); the renderer takes the trail.
  bool Register(PolyTrailScene* scene, PolyTrail* trail);
  void Unregister(PolyTrail* trail);
  PolyTrailSceneData* SceneData(const PolyTrailScene* scene) const;
  PolyTrailSceneData* CreateSceneData(PolyTrailScene* scene);
  // The scene is going: its scene data and entries go with it.
  void DestroySceneData(const PolyTrailScene* scene);

  // The scene's jobs: every entry gets its material and buffers, then its
  // job (reuse when neither the trail nor the camera changed); run in the
  // calling thread.
  void RunViewJobs(PolyTrailScene* scene);
  // One draw per entry with indices, material by material.
  std::vector<PolyTrailDraw> Draw(const PolyTrailScene* scene) const;

  const std::vector<PolyTrail*>& Trails() const { return trails_; }
  uint32_t LayerBit() const { return layerBit_; }
  PolyTrailMaterial Material() const { return material_; }

 private:
  void SizeBuffers(PolyTrailViewEntry* entry);

  uint32_t layerBit_;
  PolyTrailMaterial material_;
  std::vector<PolyTrail*> trails_;
  std::vector<std::unique_ptr<PolyTrailSceneData>> scenes_;
};

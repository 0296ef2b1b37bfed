// LineRenderer: the render item that draws rings (the unit circle carried by
// a matrix per line) as wireframe triangle strips, for the orbit lines of the
// system map and of supercruise. Its geometry is one ring of 512 vertices in
// 256 pairs (stream 0, 64 bytes a vertex); each line is an 80-byte instance
// record (stream 1): the four columns of the ring's clip transform and its
// colour, written into the frame's transient space at Draw after the line's
// matrix is carried by the camera's view-projection.
//
// OrbitLineRenderer is the supercruise display's renderer (IOrbitLineRenderer)
// over a LineRenderer; OrbitLineSet keeps the renderers that were prepared and
// submits their lines to the frame's views.
//
// Threads: lines are added and cleared on the game thread; Prepare
// (BeginDraw), Draw and Finish (EndDraw) run while a view is recorded. Bad
// input: a device that refuses the geometry, the rasterizer state or the
// transient space leaves the frame undrawn (the next frame tries again).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "game/interfaces/orbit_lines.h"
#include "src/core/maths/matrix.h"

class FragmentMaterialHandle;
class FragmentScene;
class o3dDevice;
class o3dRasterizerState;
class o3dVertexBuffer;
class o3dVertexDeclaration;

// What a view shows of the map's overlays: a view without such a record
// shows the lines.
struct MapViewDisplay {
  bool lines = true;
};

class LineRenderer final : public RenderItem {
 public:
  static constexpr uint32_t kTriangleStrip = 5;
  static constexpr uint32_t kRingPairs = 256;
  static constexpr uint32_t kRingVertices = 2 * kRingPairs;
  static constexpr uint32_t kPrimitiveCount = 256;
  static constexpr const char* kRasterizerName = "LineRenderer_WireframeStateNoCull";

  // One ring vertex (64 bytes).
  struct Vertex {
    float position0[4];
    float position1[4];
    float color0[4];
    float texcoord0[4];
  };
  // One line (80 bytes): the four vectors of its matrix (as added; the
  // clip transform's columns once Draw has written it) and its colour.
  struct Instance {
    float position[4][4];
    float colour[4];
  };
  static_assert(sizeof(Vertex) == 64 && sizeof(Instance) == 80);

  LineRenderer(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device);
  ~LineRenderer() override;

  // Appends the matrix, the colour and their instance record (the fourth
  // vector's w set to 1).
  void AddLine(const oMatrix44& matrix, const oVector4& colour);
  // Empties the three arrays.
  void Clear();
  // Makes the geometry again (after the device lost it).
  void Rebuild();
  // Appends the item to the scene's list (sort key -1) when it holds lines
  // and the view has no display record or shows lines.
  void Submit(FragmentScene* scene, const MapViewDisplay* display);

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  // Makes whatever part of the geometry is missing; true when all exist.
  bool EnsureGeometry();
  // A record's clip transform: each of the four vectors carried by the
  // view-projection (row-vector convention), stored as columns (the x
  // components of the four first, then y, z, w); the colour kept.
  static Instance ClipInstance(const Instance& line, const oMatrix44& viewProjection);
  // Ring pair k's two vertices.
  static void RingPair(uint32_t k, Vertex* first, Vertex* second);

  uint32_t LineCount() const { return static_cast<uint32_t>(instances_.size()); }
  const std::vector<Instance>& Instances() const { return instances_; }
  const std::vector<oMatrix44>& Matrices() const { return matrices_; }
  const std::vector<oVector4>& Colours() const { return colours_; }
  uint32_t LastDrawCount() const { return lastDrawCount_; }
  o3dVertexBuffer* Geometry() const { return vertices_; }
  o3dRasterizerState* RasterizerState() const { return rasterizer_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }

 private:
  std::vector<oVector4> colours_;
  std::vector<oMatrix44> matrices_;
  std::vector<Instance> instances_;
  o3dDevice* device_;
  uint32_t lastDrawCount_ = 0;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dRasterizerState* rasterizer_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
  MemoryCharge vertexCharge_;
  bool contentsBuilt_ = false;
  bool prepared_ = false;
};

class OrbitLineRenderer;

// The prepared orbit-line renderers of a world: each frame their lines go to
// the main view of the frame's views.
class OrbitLineSet {
 public:
  OrbitLineSet() = default;
  ~OrbitLineSet();
  OrbitLineSet(const OrbitLineSet&) = delete;
  OrbitLineSet& operator=(const OrbitLineSet&) = delete;

  void Join(OrbitLineRenderer* renderer);
  void Leave(OrbitLineRenderer* renderer);
  // Every member that was handed its frame submits its lines to the scene.
  void SubmitTo(FragmentScene* scene, const MapViewDisplay* display);
  uint32_t Count() const { return static_cast<uint32_t>(members_.size()); }

 private:
  std::vector<OrbitLineRenderer*> members_;
};

class OrbitLineRenderer final : public IOrbitLineRenderer {
 public:
  OrbitLineRenderer(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
                    OrbitLineSet* set);
  ~OrbitLineRenderer() override;

  void BeginFrame() override;
  void AddEllipse(const oMatrix44& matrix, const oVector4& colour) override;
  // Joins the set whose views it draws into.
  void Prepare() override;
  // The frame's ellipses are complete: the set submits them.
  void Render() override;

  // Called by the set: the lines to the scene once the frame was handed
  // over.
  void SubmitTo(FragmentScene* scene, const MapViewDisplay* display);
  // The set went first.
  void Detach() { set_ = nullptr, joined_ = false; }

  LineRenderer& Lines() { return lines_; }
  bool Joined() const { return joined_; }

 private:
  LineRenderer lines_;
  OrbitLineSet* set_;
  bool joined_ = false;
  bool frameReady_ = false;
};

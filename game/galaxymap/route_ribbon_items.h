// Route ribbons: the render items that draw plotted routes as bands between
// stars, one instance per route leg.
// - RouteArcItem draws each leg as a curved band of n steps: 3n + 2 vertices,
//   each step four triangles fanned around its centre vertex (12 indices).
// - RouteSegmentItem draws each leg as a straight quad (4 vertices, 6
//   indices).
// Both share one 44-byte instance record (stream 1) that their owner writes
// with UploadInstances; the geometry (stream 0, "stuv" half floats) is made
// at construction and again in Prepare when a part is missing.
//
// The arc's middle is offset by "midOffset", stored per component as
// round(x × 127 + 127) in an unsigned normalised byte; Prepare sets the
// per-object constants 15.w = 255/127 and 16.w = -1 so the shader's
// byte / 255 × 15.w + 16.w gives back x, and Finish restores 1 and 0.
//
// Threads: made, filled and destroyed on the frame's threads; Prepare
// (BeginDraw), Draw and Finish (EndDraw) while a view is recorded. Bad
// input: a device that refuses a declaration, a buffer or a lock leaves the
// item undrawn for that frame (the next Prepare tries again); offsets
// outside [-1, 1] are clamped to the byte range.
#pragma once

#include <cstdint>

#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/maths/vector.h"

class FragmentMaterialHandle;
class FragmentScene;
class MaterialFeatureFilter;
class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

// One route leg as stream 1 holds it (44 bytes).
struct RouteRibbonInstance {
  float start[3];
  float end[3];
  // B8G8R8A8un: bytes B, G, R, A carry z, y, x, w.
  uint8_t midOffset[4];
  // Half floats: width, animation time offset.
  uint16_t widthTimeOffset[2];
  // Half floats: texture scale and offset.
  uint16_t uvScaleOffset[4];
  // B8G8R8A8un colour.
  uint8_t colour[4];
};
static_assert(sizeof(RouteRibbonInstance) == 44);

// round(x × 127 + 127), x clamped to the byte range first.
uint8_t PackRouteOffset(float x);
// A record from the leg's ends, the middle's offset, width and time offset,
// texture scale and offset (u, v scale; u, v offset) and colour (r, g, b, a
// in [0, 1]).
RouteRibbonInstance MakeRouteRibbonInstance(const oVector4& start, const oVector4& end, const oVector4& midOffset,
                                            float width, float timeOffset, const oVector4& uvScaleOffset,
                                            const oVector4& colour);

class RouteRibbonItem : public RenderItem {
 public:
  static constexpr uint32_t kTriangleList = 4;
  // The per-object registers that decode "midOffset".
  static constexpr uint32_t kOffsetScaleRegister = 15;
  static constexpr uint32_t kOffsetBiasRegister = 16;
  static constexpr float kOffsetScale = 255.0f / 127.0f;
  static constexpr float kOffsetBias = -1.0f;

  ~RouteRibbonItem() override;

  // Writes the records into the item's instance buffer (made, or made
  // again larger, as a dynamic buffer) and sets the instance count; false
  // (count 0) when the buffer cannot be made or locked.
  bool UploadInstances(const RouteRibbonInstance* records, uint32_t count);
  // Appends the item to the scene's list (sort key -1) when the scene's
  // flag bit 0 is set and it has instances.
  void Submit(FragmentScene* scene);

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  // Makes whatever part of the geometry is missing; true when all exist.
  bool EnsureGeometry();

  uint32_t Segments() const { return segments_; }
  uint32_t WidthSteps() const { return widthSteps_; }
  uint32_t InstanceCount() const { return instanceCount_; }
  const oVector4& Scale() const { return scale_; }
  uint32_t VertexCount() const { return vertexCount_; }
  uint32_t IndexCount() const { return indexCount_; }
  o3dVertexBuffer* Geometry() const { return vertices_; }
  o3dIndexBuffer* Indices() const { return indices_; }
  o3dVertexBuffer* Instances() const { return instances_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }

 protected:
  RouteRibbonItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
                  uint32_t segments, uint32_t widthSteps, uint32_t vertexCount, uint32_t indexCount,
                  const oVector4& scale, MaterialFeatureFilter* timers);
  // The item's "stuv" vertices (four half floats each) and indices.
  virtual void WriteVertices(uint16_t* out) const = 0;
  virtual void WriteIndices(uint16_t* out) const = 0;
  virtual uint32_t PrimitiveCount() const = 0;

 private:
  void WriteOffsetConstants(RenderContext* context, float scale, float bias);

  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
  o3dIndexBuffer* indices_ = nullptr;
  MemoryCharge vertexCharge_;
  MemoryCharge indexCharge_;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexBuffer* instances_ = nullptr;
  MemoryCharge instanceCharge_;
  oVector4 scale_;
  uint32_t segments_;
  uint32_t widthSteps_;
  uint32_t instanceCount_ = 0;
  uint32_t vertexCount_;
  uint32_t indexCount_;
  bool verticesBuilt_ = false;
  bool indicesBuilt_ = false;
  // Prepare bound everything this frame: Draw may draw.
  bool prepared_ = false;
  o3dDevice* device_;
};

// A curved band of `segments` steps per leg.
class RouteArcItem final : public RouteRibbonItem {
 public:
  // The most steps whose vertices 16-bit indices reach.
  static constexpr uint32_t kMaxSegments = (65536 - 2) / 3;
  // `timers`: the route timers' parameters, written before each draw (may
  // be null).
  RouteArcItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
               uint32_t segments, uint32_t widthSteps, MaterialFeatureFilter* timers = nullptr);

 protected:
  void WriteVertices(uint16_t* out) const override;
  void WriteIndices(uint16_t* out) const override;
  uint32_t PrimitiveCount() const override { return 4 * Segments(); }
};

// A straight quad per leg.
class RouteSegmentItem final : public RouteRibbonItem {
 public:
  RouteSegmentItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, o3dDevice* device,
                   uint32_t segments, uint32_t widthSteps, MaterialFeatureFilter* timers = nullptr);

 protected:
  void WriteVertices(uint16_t* out) const override;
  void WriteIndices(uint16_t* out) const override;
  uint32_t PrimitiveCount() const override { return 2; }
};

/*
 * Draws batches of ribbons by instancing: one small fixed mesh in stream 0 is repeated for the
 * packed records in stream 1. RouteRibbonItem owns the buffers and declarations and runs the draw,
 * while RouteArcItem and RouteSegmentItem supply the mesh through WriteVertices and WriteIndices.
 * Records are packed by MakeRouteRibbonInstance and copied by UploadInstances, which has to
 * succeed before Submit passes the item on. BeginDraw, Draw and EndDraw then run in that order,
 * linked by prepared_.
 */
#include "game/galaxymap/route_ribbon_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace route_ribbon_detail {

constexpr uint32_t kLockDiscard = 3;
constexpr const char* kDebugName = "RouteRibbon";

// NaN is turned into 0 first, because clamp would let it through and converting it to an integer
// is undefined. Halves round away from zero: 0.5 gives 127.5 and is stored as 128.
uint8_t UnitByte(float c) {
  const float v = std::round(std::clamp(std::isnan(c) ? 0.0f : c, 0.0f, 1.0f) * 255.0f);
  return static_cast<uint8_t>(v);
}

void StoreStuv(uint16_t* out, float s, float t, float u, float v) {
  out[0] = PackClampedHalf(s);
  out[1] = PackClampedHalf(t);
  out[2] = PackClampedHalf(u);
  out[3] = PackClampedHalf(v);
}

// Clearing the pointer matters as much as the release: EnsureGeometry and UploadInstances take
// null as the sign to create the object again.
template <class T>
void ReleaseObject(T** object) {
  if (*object != nullptr) (*object)->Release();
  *object = nullptr;
}

}  // namespace route_ribbon_detail

// Maps -1 to 0, 0 to 127 and 1 to 254, so that a zero offset falls exactly on a whole step. NaN is
// stored as 127, the same as no offset, and values out of range end at 0 or 255.
uint8_t PackRouteOffset(float x) {
  const float v = std::isnan(x) ? 127.0f : std::round(x * 127.0f + 127.0f);
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

RouteRibbonInstance MakeRouteRibbonInstance(const oVector4& start, const oVector4& end, const oVector4& midOffset,
                                            float width, float timeOffset, const oVector4& uvScaleOffset,
                                            const oVector4& colour) {
  using route_ribbon_detail::UnitByte;
  RouteRibbonInstance r{};
  r.start[0] = start.x(), r.start[1] = start.y(), r.start[2] = start.z();
  r.end[0] = end.x(), r.end[1] = end.y(), r.end[2] = end.z();
  // Bytes are stored z, y, x, w because the declaration reads this field as B8G8R8A8, whose first
  // byte is the third component; the shader then sees x, y, z, w. The colour below follows the
  // same order.
  r.midOffset[0] = PackRouteOffset(midOffset.z());
  r.midOffset[1] = PackRouteOffset(midOffset.y());
  r.midOffset[2] = PackRouteOffset(midOffset.x());
  r.midOffset[3] = PackRouteOffset(midOffset.w());
  r.widthTimeOffset[0] = PackClampedHalf(width);
  r.widthTimeOffset[1] = PackClampedHalf(timeOffset);
  r.uvScaleOffset[0] = PackClampedHalf(uvScaleOffset.x());
  r.uvScaleOffset[1] = PackClampedHalf(uvScaleOffset.y());
  r.uvScaleOffset[2] = PackClampedHalf(uvScaleOffset.z());
  r.uvScaleOffset[3] = PackClampedHalf(uvScaleOffset.w());
  r.colour[0] = UnitByte(colour.z());
  r.colour[1] = UnitByte(colour.y());
  r.colour[2] = UnitByte(colour.x());
  r.colour[3] = UnitByte(colour.w());
  return r;
}

// Creates no buffers here: EnsureGeometry needs the derived class's WriteVertices and
// WriteIndices, which cannot be reached while the base is being constructed. The derived
// constructors call it instead.
RouteRibbonItem::RouteRibbonItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material, o3dDevice* device,
                                 uint32_t segments, uint32_t widthSteps, uint32_t vertexCount, uint32_t indexCount,
                                 const oVector4& scale, MaterialFeatureFilter* timers)
    : RenderItem(owner, material, nullptr, timers),
      scale_(scale),
      segments_(segments),
      widthSteps_(widthSteps),
      vertexCount_(vertexCount),
      indexCount_(indexCount),
      device_(device) {}

RouteRibbonItem::~RouteRibbonItem() {
  using route_ribbon_detail::ReleaseObject;
  vertexCharge_.Clear();
  indexCharge_.Clear();
  instanceCharge_.Clear();
  ReleaseObject(&vertices_);
  ReleaseObject(&indices_);
  ReleaseObject(&instances_);
  ReleaseObject(&declaration_);
  ReleaseObject(&instanceDeclaration_);
}

// Can be called repeatedly: finished steps are skipped, and after a failure the next call resumes
// with whatever is still absent. True means that both declarations exist and both mesh buffers are
// filled. The instance buffer is left to UploadInstances.
bool RouteRibbonItem::EnsureGeometry() {
  using namespace route_ribbon_detail;
  if (device_ == nullptr) return false;
  if (declaration_ == nullptr) {
    const o3dVertexElement stuv[] = {{o3dFormat_R16G16B16A16f_In16, "stuv", 0}};
    // The stride of 8 bytes is the four half floats that StoreStuv writes for one vertex.
    declaration_ = device_->GetVertexDeclaration(stuv, 1, 1, 8);
  }
  if (instanceDeclaration_ == nullptr) {
    // The elements must follow the field order and sizes of RouteRibbonInstance, since
    // UploadInstances copies the records as raw bytes. The formats add up to 12 + 12 + 4 + 4 + 8 +
    // 4 = 44 bytes.
    const o3dVertexElement record[] = {
        {o3dFormat_R32G32B32f_In32, "start", 0},
        {o3dFormat_R32G32B32f_In32, "end", 0},
        {o3dFormat_B8G8R8A8un_In32, "midOffset", 0},
        {o3dFormat_R16G16f_In16, "widthTimeOffset", 0},
        {o3dFormat_R16G16B16A16f_In16, "uvScaleOffset", 0},
        {o3dFormat_B8G8R8A8un_In32, "colour", 0},
    };
    instanceDeclaration_ = device_->GetVertexDeclaration(record, 6, 2, sizeof(RouteRibbonInstance));
  }
  if (declaration_ == nullptr || instanceDeclaration_ == nullptr) return false;
  if (vertices_ == nullptr) {
    vertices_ = device_->CreateVertexBuffer(declaration_, vertexCount_, 0, kDebugName);
    // Creation and filling are tracked apart: if the lock below fails, the buffer exists but holds
    // no mesh, and the flag makes the next call try the filling again.
    verticesBuilt_ = false;
  }
  if (indices_ == nullptr) {
    indices_ = device_->CreateIndexBuffer(o3dFormat_R16u_In16, indexCount_, 0, kDebugName);
    indicesBuilt_ = false;
  }
  if (vertices_ == nullptr || indices_ == nullptr) return false;
  if (!verticesBuilt_) {
    auto* out = static_cast<uint16_t*>(vertices_->Lock(0, vertexCount_, kLockDiscard));
    if (out == nullptr) return false;
    WriteVertices(out);
    o3dStreamBuffer::Unlock(vertices_, vertexCount_);
    vertexCharge_.Set(vertices_->GetGpuSize());
    verticesBuilt_ = true;
  }
  if (!indicesBuilt_) {
    auto* out = static_cast<uint16_t*>(indices_->Lock(0, indexCount_, kLockDiscard));
    if (out == nullptr) return false;
    WriteIndices(out);
    o3dStreamBuffer::Unlock(indices_, indexCount_);
    indexCharge_.Set(indices_->GetGpuSize());
    indicesBuilt_ = true;
  }
  return true;
}

bool RouteRibbonItem::UploadInstances(const RouteRibbonInstance* records, uint32_t count) {
  using namespace route_ribbon_detail;
  // Reset first, so that a failure further down leaves nothing to draw instead of an old count. An
  // empty upload succeeds and keeps the buffer for later.
  instanceCount_ = 0;
  if (count == 0) return true;
  if (records == nullptr || device_ == nullptr || (instanceDeclaration_ == nullptr && !EnsureGeometry())) {
    return false;
  }
  // The buffer is replaced only when it is too small: after 10 records, an upload of 4 reuses it
  // and one of 12 makes a new one.
  if (instances_ != nullptr && instances_->Count() < count) {
    // Cleared before the release, so the charge does not go on counting the old buffer if creating
    // the new one fails.
    instanceCharge_.Clear();
    ReleaseObject(&instances_);
  }
  if (instances_ == nullptr) {
    instances_ = device_->CreateVertexBuffer(instanceDeclaration_, count, kO3dBufferDynamic, kDebugName);
    if (instances_ == nullptr) return false;
    instanceCharge_.Set(instances_->GetGpuSize());
  }
  void* out = instances_->Lock(0, count, kLockDiscard);
  if (out == nullptr) return false;
  std::memcpy(out, records, size_t{count} * sizeof(RouteRibbonInstance));
  o3dStreamBuffer::Unlock(instances_, count);
  // Set only once the copy is complete, since Submit and Draw take a nonzero count to mean that
  // the records are in place.
  instanceCount_ = count;
  return true;
}

void RouteRibbonItem::Submit(FragmentScene* scene) {
  if (scene == nullptr || renderer == nullptr || (scene->flags & 1u) == 0 || instanceCount_ == 0) return;
  sortKey = 0xFFFFFFFFu;
  renderer->Submit(scene, this, 0xFFFFFFFFu);
}

void RouteRibbonItem::WriteOffsetConstants(RenderContext* context, float scale, float bias) {
  o3dDeviceContext* device = context->DeviceContext();
  if (device == nullptr) return;
  // Only the w lanes: the other lanes of both registers belong to others.
  if (uint8_t* w = device->ConstantsForWrite(0, kOffsetScaleRegister * 16 + 12, 4)) std::memcpy(w, &scale, 4);
  if (uint8_t* w = device->ConstantsForWrite(0, kOffsetBiasRegister * 16 + 12, 4)) std::memcpy(w, &bias, 4);
}

void RouteRibbonItem::BeginDraw(RenderContext* context) {
  // Stays false on the early returns, which makes Draw do nothing after a failed preparation.
  prepared_ = false;
  if (context == nullptr || !EnsureGeometry()) return;
  o3dDeviceContext* device = context->DeviceContext();
  if (device == nullptr) return;
  device->SetStreamSource(0, vertices_, 0, declaration_);
  // The instance buffer may still be null here; Draw checks it before issuing the call.
  device->SetStreamSource(1, instances_, 0, instanceDeclaration_);
  device->SetIndexBuffer(indices_, 0, 0);
  WriteOffsetConstants(context, kOffsetScale, kOffsetBias);
  context->ResetWorldMatrix();
  prepared_ = true;
}

void RouteRibbonItem::Draw(RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (!prepared_ || device == nullptr || instances_ == nullptr || instanceCount_ == 0) return;
  device->DrawIndexedInstanced(kTriangleList, PrimitiveCount(), instanceCount_, 0, vertexCount_, 0, 0);
}

// Does not test prepared_, so it also restores the state when BeginDraw gave up early. A scale of
// 1 and a bias of 0 leave a value unchanged, which keeps this item's offsets from reaching later
// draws.
void RouteRibbonItem::EndDraw(RenderContext* context) {
  if (context == nullptr) return;
  if (o3dDeviceContext* device = context->DeviceContext()) {
    device->SetStreamSource(0, nullptr, 0, nullptr);
    device->SetStreamSource(1, nullptr, 0, nullptr);
    device->SetIndexBuffer(nullptr, 0, 0);
  }
  WriteOffsetConstants(context, 1.0f, 0.0f);
  context->ResetWorldMatrix();
  prepared_ = false;
}

// A leg of n steps: at least one step and one width step, and no more steps
// than 16-bit indices reach.
RouteArcItem::RouteArcItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material, o3dDevice* device,
                           uint32_t segments, uint32_t widthSteps, MaterialFeatureFilter* timers)
    : RouteRibbonItem(owner, material, device, std::clamp(segments, 1u, kMaxSegments), std::max(widthSteps, 1u),
                      3 * std::clamp(segments, 1u, kMaxSegments) + 2, 12 * std::clamp(segments, 1u, kMaxSegments),
                      oVector4(1.0f / static_cast<float>(std::max(widthSteps, 1u)), 0.0f, 0.0f, 0.0f), timers) {
  // The result can be ignored, as BeginDraw calls it again. With 4 segments the mesh has 3 * 4 + 2
  // = 14 vertices and 12 * 4 = 48 indices; 0 segments count as 1 and give 5 and 12. The highest
  // index is 3n + 1, which fits 16 bits up to n = 21844.
  EnsureGeometry();
}

void RouteArcItem::WriteVertices(uint16_t* out) const {
  using route_ribbon_detail::StoreStuv;
  // Each step: its two edge vertices (t = -0.5 and 0.5) at s = i / n and its
  // centre (t = 0) at s = (i + 0.5) / n; u repeats s, v runs across.
  const uint32_t n = Segments();
  const float fn = static_cast<float>(n);
  for (uint32_t i = 0; i < n; ++i) {
    // With n = 4, step 1 puts its edge vertices at s = 0.25 and its centre at 0.375. They are
    // vertices 3, 4 and 5, and start at out + 12 because a vertex takes four values.
    const float s = static_cast<float>(i) / fn;
    const float mid = (static_cast<float>(i) + 0.5f) / fn;
    StoreStuv(out + (3 * i) * 4, s, -0.5f, s, 0.0f);
    StoreStuv(out + (3 * i + 1) * 4, s, 0.5f, s, 1.0f);
    StoreStuv(out + (3 * i + 2) * 4, mid, 0.0f, mid, 0.5f);
  }
  // The closing pair at s = 1 has no centre. It stands where a further step would begin, so the
  // last step's b + 3 and b + 4 find it.
  StoreStuv(out + (3 * n) * 4, 1.0f, -0.5f, 1.0f, 0.0f);
  StoreStuv(out + (3 * n + 1) * 4, 1.0f, 0.5f, 1.0f, 1.0f);
}

// Splits a step into four triangles around its centre b + 2, all wound the same way. For step 1
// they are (3, 4, 5), (3, 5, 6), (6, 5, 7) and (7, 5, 4). Vertices b + 3 and b + 4 are the next
// step's edge, so neighbouring steps share them and leave no gap.
void RouteArcItem::WriteIndices(uint16_t* out) const {
  for (uint32_t i = 0; i < Segments(); ++i) {
    const auto b = static_cast<uint16_t>(3 * i);
    const uint16_t step[12] = {b,
                               static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 2),
                               b,
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 3),
                               static_cast<uint16_t>(b + 3),
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 4),
                               static_cast<uint16_t>(b + 4),
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 1)};
    std::memcpy(out + 12 * i, step, sizeof(step));
  }
}

// The mesh is one quad whatever the counts are, so segments needs no upper limit here. The counts
// enter the scale as reciprocals: 8 segments and 2 width steps give (0.125, 0.5). The lower limit
// of 1 prevents a division by zero.
RouteSegmentItem::RouteSegmentItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                   o3dDevice* device, uint32_t segments, uint32_t widthSteps,
                                   MaterialFeatureFilter* timers)
    : RouteRibbonItem(owner, material, device, std::max(segments, 1u), std::max(widthSteps, 1u), 4, 6,
                      oVector4(1.0f / static_cast<float>(std::max(segments, 1u)),
                               1.0f / static_cast<float>(std::max(widthSteps, 1u)), 0.0f, 0.0f),
                      timers) {
  EnsureGeometry();
}

// Unlike the arc, s is centred and runs from -0.5 to 0.5, while u and v still cover 0 to 1. The
// order is both edges at the start, then both at the end, which WriteIndices relies on.
void RouteSegmentItem::WriteVertices(uint16_t* out) const {
  using route_ribbon_detail::StoreStuv;
  StoreStuv(out, -0.5f, -0.5f, 0.0f, 0.0f);
  StoreStuv(out + 4, -0.5f, 0.5f, 0.0f, 1.0f);
  StoreStuv(out + 8, 0.5f, -0.5f, 1.0f, 0.0f);
  StoreStuv(out + 12, 0.5f, 0.5f, 1.0f, 1.0f);
}

void RouteSegmentItem::WriteIndices(uint16_t* out) const {
  // The two triangles share the diagonal from 1 to 2; starting the second at 2 gives it the same
  // winding as the first.
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(out, indices, sizeof(indices));
}

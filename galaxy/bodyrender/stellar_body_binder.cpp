/*
 * Uploads the generated quad and cube-sphere to the device, hands body values to the global effect
 * parameters and issues the draws. The constructor builds declarations, geometry and parameter
 * handles, and a failed mesh can be retried later through CreateGeometry. Billboard and sphere
 * draws funnel into DrawMesh, while the two instanced draws fill stream 1 themselves from
 * transient memory. Each draw checks its inputs first and silently does nothing when one is
 * missing. The mesh sits on stream 0, a technique is applied before each draw call, and stream 0
 * and the index buffer are cleared at the end.
 */
#include "galaxy/bodyrender/stellar_body_binder.h"

#include <bit>
#include <cstring>

#include "engine/renderer/effect_values.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace stellar_binder_detail {

constexpr uint32_t kLockWrite = 2;

// UploadMesh copies StellarBodyVertex data byte for byte into buffers made with this declaration,
// so element order and formats must match that struct: three 3-float vectors and one 2-float pair,
// 44 bytes. The result is kept in a BodyMeshRecord, which releases it.
o3dVertexDeclaration* BodyVertexDeclaration(o3dDevice* device) {
  const o3dVertexElement elements[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0},
                                       {o3dFormat_R32G32B32f_In32, "NORMAL", 0},
                                       {o3dFormat_R32G32B32f_In32, "TANGENT", 0},
                                       {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  return device->GetVertexDeclaration(elements, 4, 1, -1);
}

// Ends each draw so that the context no longer refers to the mesh's buffers, which their owner may
// release afterwards.
void Unbind(o3dDeviceContext* dc) {
  dc->SetStreamSource(0, nullptr, 0, nullptr);
  dc->SetIndexBuffer(nullptr, 0, 0);
}

// The pass number is used directly as the technique index. A false result means the effect did not
// apply, and callers then issue no draw for that pass.
bool ApplyPass(const BodyEffectInstance& instance, uint32_t pass) {
  instance.effect->SetTechnique(static_cast<int32_t>(pass));
  return instance.effect->Apply();
}

}  // namespace stellar_binder_detail

// The order must follow the Parameter enum, because the constructor stores the handle of name p in
// params_[p]. Entry 2, for example, has to be the billboard up vector since kBillboardUp is 2; a
// swapped pair would send values to the wrong parameter.
const char* const StellarBodyBinder::kParameterNames[kParameterCount] = {
    "gStellarBodyPosition",    "gStellarBodyRadius",        "gStellarBodyBillboardUp",   "gStellarBodyIsMiniature",
    "gStellarBodyGlobalAlpha", "gStellarBodyBillboardSize", "gStellarBodyBillboardAlpha"};

void BodyMeshRecord::Release() {
  if (vertices != nullptr) vertices->Release();
  if (indices != nullptr) indices->Release();
  if (declaration != nullptr) declaration->Release();
  // Clearing the pointers makes a second Release harmless, and the zero vertex count is what
  // CreateGeometry reads as "not made yet".
  vertices = nullptr;
  indices = nullptr;
  declaration = nullptr;
  vertexCount = 0;
  indexCount = 0;
}

StellarBodyBinder::StellarBodyBinder(o3dDevice* device, o3dxEffect* globals) : device_(device), globals_(globals) {
  if (device_ != nullptr) {
    rasterStates_.Init(device_, kCullMode);
    // The instanced body draw's record: a position, four signed normalised
    // shorts and four bytes in B, G, R, A order (28 bytes).
    const o3dVertexElement instance[] = {{o3dFormat_R32G32B32A32f_In32, "POSITION", 5},
                                         {o3dFormat_R16G16B16A16sn_In16, "POSITION", 6},
                                         {o3dFormat_B8G8R8A8un_In32, "POSITION", 7}};
    // One element set is 16 + 8 + 4 bytes, the seven 32-bit words that DrawBodyInstanced writes
    // per instance.
    instanceDeclaration_ = device_->GetVertexDeclaration(instance, 3, 2, -1);
    // Four 4-float rows make 16 floats per instance, the stride DrawInstances relies on when it
    // indexes the locked memory.
    const o3dVertexElement rows[] = {{o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 4},
                                     {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 5},
                                     {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 6},
                                     {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 7}};
    transformDeclaration_ = device_->GetVertexDeclaration(rows, 4, 2, -1);
  }
  // Runs without a device too, where both uploads fail and the binder just stays not ready. The
  // result is not reported here; GeometryReady tells.
  CreateGeometry();
  if (globals_ != nullptr) {
    for (uint32_t p = 0; p < kParameterCount; ++p) params_[p] = globals_->FindParameter(kParameterNames[p], true);
  }
}

// Only what the binder obtained itself is released. The device and the globals are borrowed, so
// their owner must keep them alive as long as the binder uses them.
StellarBodyBinder::~StellarBodyBinder() {
  if (instanceDeclaration_ != nullptr) instanceDeclaration_->Release();
  if (transformDeclaration_ != nullptr) transformDeclaration_->Release();
  quad_.Release();
  sphere_.Release();
}

o3dDepthStencilState* StellarBodyBinder::ShellDepthState(const char* name) const {
  if (device_ == nullptr) return nullptr;
  o3dDepthStencilDesc desc = o3dDefaultDepthStencilDesc();
  desc.depthEnable = 1;
  desc.depthFunc = 3;
  desc.depthWrite = 0;
  desc.stencilEnable = 1;
  desc.stencilReadMask = 0x08;
  // With a zero write mask the stencil buffer is only tested and keeps its contents, whatever the
  // operations below are.
  desc.stencilWriteMask = 0x00;
  // Both faces get the same stencil setup, so the test does not depend on a triangle's winding.
  desc.front = {0, 0, 0, 5};
  desc.back = {0, 0, 0, 5};
  return device_->GetDepthStencilState(desc, name);
}

// Makes whatever the record lacks, then fills it. On failure the record can be left with some
// objects made and no counts set, so the caller has to release it before trying again, as
// CreateGeometry does. An empty mesh is refused.
bool StellarBodyBinder::UploadMesh(const StellarBodyMesh& mesh, const char* name, BodyMeshRecord* record) {
  if (device_ == nullptr || mesh.vertices.empty()) return false;
  const uint32_t vertexCount = static_cast<uint32_t>(mesh.vertices.size());
  const uint32_t indexCount = static_cast<uint32_t>(mesh.indices.size());
  if (record->declaration == nullptr) record->declaration = stellar_binder_detail::BodyVertexDeclaration(device_);
  if (record->declaration == nullptr) return false;
  // An existing buffer keeps the size it was made with, so refilling a record requires a mesh with
  // no more vertices and indices than the first one.
  if (record->vertices == nullptr)
    record->vertices = device_->CreateVertexBuffer(record->declaration, vertexCount, 0, name);
  if (record->indices == nullptr && indexCount > 0)
    record->indices = device_->CreateIndexBuffer(o3dFormat_R32u_In32, indexCount, 0, name);
  // Indices are optional: a mesh without them passes with a null index buffer, and the draws then
  // take their non-indexed path.
  if (record->vertices == nullptr || (indexCount > 0 && record->indices == nullptr)) return false;

  void* vertexBits = record->vertices->Lock(0, vertexCount, stellar_binder_detail::kLockWrite);
  if (vertexBits == nullptr) return false;
  std::memcpy(vertexBits, mesh.vertices.data(), vertexCount * sizeof(StellarBodyVertex));
  o3dStreamBuffer::Unlock(record->vertices, 0xFFFFFFFFu);
  if (indexCount > 0) {
    void* indexBits = record->indices->Lock(0, indexCount, stellar_binder_detail::kLockWrite);
    if (indexBits == nullptr) return false;
    std::memcpy(indexBits, mesh.indices.data(), indexCount * sizeof(uint32_t));
    o3dStreamBuffer::Unlock(record->indices, 0xFFFFFFFFu);
  }
  // The counts are set last, once both buffers are filled, so on a fresh record a nonzero
  // vertexCount means the upload completed.
  record->vertexCount = vertexCount;
  record->indexCount = indexCount;
  return true;
}

// The two meshes are handled independently: a failed quad does not stop the sphere from being
// made, and a mesh that succeeded is kept while the other is retried.
bool StellarBodyBinder::CreateGeometry() {
  if (geometryReady_) return true;
  // A mesh counts as made once it has been filled; a failed one is made
  // again from the start on the next call.
  bool quad = quad_.vertexCount != 0;
  if (!quad) {
    quad = UploadMesh(stellar_body::BuildBillboardQuad(), "StellarBodyBillboard", &quad_);
    // Exists() looks only at the declaration and the vertex buffer, so a record left half made
    // would pass as drawable. Releasing it prevents that and lets the next call start from an
    // empty record.
    if (!quad) quad_.Release();
  }
  bool sphere = sphere_.vertexCount != 0;
  if (!sphere) {
    // With radius 1 the scale in the world matrix is directly the radius of the drawn sphere.
    sphere = UploadMesh(stellar_body::BuildCubeSphere(1.0f), "StellarBodySphere", &sphere_);
    if (!sphere) sphere_.Release();
  }
  geometryReady_ = quad && sphere;
  return geometryReady_;
}

void StellarBodyBinder::WriteFloat(Parameter p, float value) { effect_values::WriteFloat(globals_, params_[p], value); }

void StellarBodyBinder::WriteVector(Parameter p, const oVector4& value) {
  effect_values::WriteVector(globals_, params_[p], value.Lane(0), value.Lane(1), value.Lane(2), value.Lane(3));
}

oVector4 StellarBodyBinder::ComputeBillboardSize(const oMatrix44& camera, float verticalFovDegrees,
                                                 const BodyGroupNode& node) const {
  return stellar_body::ComputeBillboardSize(law_, camera, verticalFovDegrees, node.position, node.referenceValue);
}

// A node whose billboardMode is 0 gets alpha 1, so its sphere is fully opaque whatever the sizes
// are.
float StellarBodyBinder::SetSphereAlpha(const BodyGroupNode& node, float billboardSize, float scale, float band) {
  const float alpha =
      stellar_body::SphereAlpha(node.billboardMode != 0, billboardSize, node.projectedSize, scale, band);
  WriteFloat(kGlobalAlpha, alpha);
  return alpha;
}

void StellarBodyBinder::DrawMesh(const BodyMeshRecord& mesh, const oMatrix44& world, const BodyEffectInstance& instance,
                                 RenderContext* context) {
  if (context == nullptr || context->DeviceContext() == nullptr || !mesh.Exists() || instance.effect == nullptr) return;
  oMatrix44 rows = world;
  // The w lane is forced to 1 on a copy, so callers may keep anything in that lane of their
  // translation.
  rows.translation = oVector4(world.translation.x(), world.translation.y(), world.translation.z(), 1.0f);
  context->SetWorldMatrix(rows);
  o3dDeviceContext* dc = context->DeviceContext();
  dc->SetStreamSource(0, mesh.vertices, 0, mesh.declaration);
  dc->SetIndexBuffer(mesh.indices, 0, 0);
  for (uint32_t pass = 0; pass < instance.passes; ++pass) {
    // A pass that fails to apply is skipped on its own; the remaining passes still draw.
    if (!stellar_binder_detail::ApplyPass(instance, pass)) continue;
    if (mesh.indices != nullptr) {
      // The draw takes a triangle count, hence the division by 3: the quad's 6 indices give 2
      // triangles over 4 vertices.
      dc->DrawIndexedPrimitive(kTriangleList, mesh.indexCount / 3, 0, mesh.vertexCount, 0, 0);
    } else {
      dc->DrawPrimitive(kTriangleList, mesh.vertexCount / 3, 0);
    }
  }
  stellar_binder_detail::Unbind(dc);
}

void StellarBodyBinder::DrawBillboard(RenderContext* context, const oMatrix44& world,
                                      const BodyEffectInstance& instance, const oVector4& size, float alpha) {
  // Both values are written before DrawMesh because the effect is applied inside it.
  WriteVector(kBillboardSize, size);
  WriteFloat(kBillboardAlpha, alpha);
  // DrawBodyInstanced leaves its instancing mode set on the context, and DrawMesh does not touch
  // the mode, so it has to be switched off here.
  if (context != nullptr) context->SetInstancingMode(0);
  DrawMesh(quad_, world, instance, context);
}

void StellarBodyBinder::DrawSphere(RenderContext* context, const oMatrix44& world, const BodyEffectInstance& instance) {
  if (context != nullptr) context->SetInstancingMode(0);
  DrawMesh(sphere_, world, instance, context);
}

void StellarBodyBinder::DrawBodyInstanced(const BodyMeshRecord& mesh, const uint32_t instanceRecord[kInstanceWords],
                                          const BodyEffectInstance& instance, RenderContext* context,
                                          o3dDepthStencilState* depthStencil, uint32_t depthStencilVariant) {
  if (context == nullptr || context->DeviceContext() == nullptr || !mesh.Exists() || instance.effect == nullptr ||
      instanceDeclaration_ == nullptr || mesh.vertexCount == 0)
    return;
  o3dDeviceContext* dc = context->DeviceContext();
  // Only technique 0 is used, whatever instance.passes says. Failing here returns before any
  // stream is bound, so there is nothing to unbind.
  if (!stellar_binder_detail::ApplyPass(instance, 0)) return;
  rasterStates_.Apply(dc);
  // The result is the smallest power of two strictly above the vertex count: 1000 has bit width 10
  // and gives 1024, while 1024 has bit width 11 and gives 2048. The count must stay below 2^31, as
  // a shift by 32 is undefined.
  context->SetInstancingMode(1u << std::bit_width(mesh.vertexCount));  // 1 << (highest bit + 1)
  dc->SetStreamSource(0, mesh.vertices, 0, mesh.declaration);
  dc->SetIndexBuffer(mesh.indices, 0, 0);
  auto* words = static_cast<uint32_t*>(dc->LockTransientVertices(1, instanceDeclaration_, 1));
  // The mesh is already bound at this point, so this exit has to unbind it.
  if (words == nullptr) {
    stellar_binder_detail::Unbind(dc);
    return;
  }
  std::memcpy(words, instanceRecord, 6 * sizeof(uint32_t));
  // The caller's seventh word is never read. The slot receives the bit pattern of the float 1.0,
  // 0x3F800000, not the integer 1.
  words[6] = std::bit_cast<uint32_t>(1.0f);
  dc->UnlockTransientVertices(1);
  // A null state keeps whatever is bound, and a state already bound is not set again. The variant
  // below is set in either case.
  if (depthStencil != nullptr && dc->GetDepthStencilState() != depthStencil) dc->SetDepthStencilState(depthStencil);
  dc->SetDepthStencilVariant(depthStencilVariant);
  if (mesh.indices != nullptr) {
    dc->DrawIndexedInstanced(kTriangleList, mesh.indexCount / 3, 1, 0, mesh.vertexCount, 0, 0);
  } else {
    dc->DrawInstanced(kTriangleList, mesh.vertexCount / 3, 1, 0);
  }
  stellar_binder_detail::Unbind(dc);
}

// Neither the instancing mode nor the rasterizer state is set here, so the draw runs with what the
// context currently has.
void StellarBodyBinder::DrawInstances(const BodyMeshRecord& mesh, const std::vector<oMatrix44>& transforms,
                                      const oMatrix44& camera, const BodyEffectInstance& instance,
                                      RenderContext* context) {
  if (context == nullptr || context->DeviceContext() == nullptr || !mesh.Exists() || instance.effect == nullptr ||
      transforms.empty() || transformDeclaration_ == nullptr)
    return;
  o3dDeviceContext* dc = context->DeviceContext();
  const uint32_t count = static_cast<uint32_t>(transforms.size());
  auto* rows = static_cast<float*>(dc->LockTransientVertices(1, transformDeclaration_, count));
  // The lock comes before the mesh is bound, so a failed lock can return without unbinding.
  if (rows == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    for (int r = 0; r < 4; ++r) {
      // Transforming each row by the camera yields the same row of the product transform times
      // camera. Lane 3 of row 1 of instance 2 lands at float 16 * 2 + 4 * 1 + 3 = 39.
      const oVector4 row = camera.TransformVector4(transforms[i].Row(r));
      for (int lane = 0; lane < 4; ++lane) rows[16 * i + 4 * r + lane] = row.Lane(lane);
    }
  }
  dc->UnlockTransientVertices(1);
  dc->SetStreamSource(0, mesh.vertices, 0, mesh.declaration);
  dc->SetIndexBuffer(mesh.indices, 0, 0);
  for (uint32_t pass = 0; pass < instance.passes; ++pass) {
    if (!stellar_binder_detail::ApplyPass(instance, pass)) continue;
    if (mesh.indices != nullptr) {
      // The rows are written once and serve every pass; each pass draws all count instances in one
      // call.
      dc->DrawIndexedInstanced(kTriangleList, mesh.indexCount / 3, count, 0, mesh.vertexCount, 0, 0);
    } else {
      dc->DrawInstanced(kTriangleList, mesh.vertexCount / 3, count, 0);
    }
  }
  stellar_binder_detail::Unbind(dc);
}

// Tests exactly the four handles WriteBodyParameters uses. The alpha and billboard parameters are
// not covered by this answer.
bool StellarBodyBinder::HasBodyParameters() const {
  return params_[kPosition] != nullptr && params_[kBillboardUp] != nullptr && params_[kRadius] != nullptr &&
         params_[kIsMiniature] != nullptr;
}

void StellarBodyBinder::WriteBodyParameters(const oVector4& position, const oVector4& billboardUp, float radius,
                                            float miniature) {
  WriteVector(kPosition, position);
  WriteVector(kBillboardUp, billboardUp);
  WriteFloat(kRadius, radius);
  WriteFloat(kIsMiniature, miniature);
}

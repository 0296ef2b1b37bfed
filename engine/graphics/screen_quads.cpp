/*
 * Creates, fills and releases the device objects behind the unit quad, the instanced-quad layout
 * and the random sprite field. Each create function first releases what its struct holds, so
 * calling it again replaces the old objects. When a later step fails, the objects already made
 * stay in the struct until the next Release. Callers therefore go by the returned result, or a
 * sprite field's ready flag, and not by a non-null pointer.
 */
#include "engine/graphics/screen_quads.h"

#include <cstring>

#include "src/core/maths/clamped_half.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

const UnitQuadVertex kUnitQuadVertices[4] = {
    {{1.0f, -1.0f, 0.0f}, {0.0f, 1.0f}},
    {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f}},
    {{-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f}},
    {{-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f}},
};
// The triangles (0, 1, 3) and (3, 1, 2) share the diagonal from (1, 1) to (-1, -1). Both run
// counter-clockwise with y up, so culling treats them alike; reordering one alone would break
// that.
const uint16_t kUnitQuadIndices[6] = {0, 1, 3, 3, 1, 2};

namespace {

// Lock for writing, copy, unlock keeping what was written.
bool Fill(o3dStreamBuffer* buffer, void* (*lock)(o3dStreamBuffer*, uint32_t), const void* bytes, uint32_t count,
          uint32_t size) {
  // The lock counts elements while the copy counts bytes, so count and size must describe the same
  // data: 4 vertices are 80 bytes, 6 indices are 12.
  void* at = lock(buffer, count);
  if (at == nullptr) return false;
  std::memcpy(at, bytes, size);
  o3dStreamBuffer::Unlock(buffer, count);
  return true;
}

// The cast is unchecked, so this must be paired with a vertex buffer and LockIndices with an index
// buffer. The two wrappers give Fill one signature for both kinds.
void* LockVertices(o3dStreamBuffer* buffer, uint32_t count) {
  return static_cast<o3dVertexBuffer*>(buffer)->Lock(0, count, 2);
}
void* LockIndices(o3dStreamBuffer* buffer, uint32_t count) {
  return static_cast<o3dIndexBuffer*>(buffer)->Lock(0, count, 2);
}

}  // namespace

// Nulling the pointers makes a second call harmless, as when the destructor runs after an explicit
// Release.
void UnitQuadBuffers::Release() {
  if (indices != nullptr) indices->Release();
  if (vertices != nullptr) vertices->Release();
  if (layout != nullptr) layout->Release();
  indices = nullptr;
  vertices = nullptr;
  layout = nullptr;
  indexCharge.Clear();
  vertexCharge.Clear();
  layoutCharge.Clear();
}

bool CreateUnitQuadBuffers(UnitQuadBuffers* quad, o3dDevice* device) {
  if (quad == nullptr) return false;
  quad->Release();
  if (device == nullptr) return false;
  // No return may come between BeginCount and EndCount, which is why failures below fall through
  // to the flag.
  device->BeginCount();
  // The element sizes, 12 and 8 bytes, add up to the 20 of UnitQuadVertex; change the struct and
  // this table together.
  const o3dVertexElement elements[2] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0},
                                        {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  quad->layout = device->GetVertexDeclaration(elements, 2, 1, sizeof(UnitQuadVertex));
  if (quad->layout != nullptr) {
    quad->layoutCharge.SetPerItem(sizeof(o3dVertexElement), 2);
    quad->vertices = device->CreateVertexBuffer(quad->layout, 4, 0);
    quad->indices = device->CreateIndexBuffer(o3dFormat_R16u_In16, 6, 0);
  }
  bool filled = quad->vertices != nullptr && quad->indices != nullptr;
  if (filled) {
    filled = Fill(quad->vertices, &LockVertices, kUnitQuadVertices, 4, sizeof(kUnitQuadVertices)) &&
             Fill(quad->indices, &LockIndices, kUnitQuadIndices, 6, sizeof(kUnitQuadIndices));
    // Set even when a fill failed, because the buffers exist until Release.
    quad->vertexCharge.Set(quad->vertices->GetGpuSize());
    quad->indexCharge.Set(quad->indices->GetGpuSize());
  }
  device->EndCount();
  return filled;
}

void InstanceQuadLayout::Release() {
  if (layout != nullptr) layout->Release();
  layout = nullptr;
  perItemCharge.Clear();
}

bool CreateInstanceQuadLayout(InstanceQuadLayout* quad, o3dDevice* device) {
  if (quad == nullptr) return false;
  quad->Release();
  if (device == nullptr) return false;
  const o3dVertexElement elements[InstanceQuadLayout::kElements] = {
      {o3dFormat_R32G32B32A32f_In32, "POSITIONSCALE", 0},
      {o3dFormat_R16G16B16A16sn_In16, "PACKEDROTATION", 0},
      {o3dFormat_R32G32B32A32f_In32, "TEXSCALEOFFSET", 0},
  };
  quad->layout = device->GetVertexDeclaration(elements, InstanceQuadLayout::kElements, 2, -1);
  if (quad->layout == nullptr) return false;
  quad->perItemCharge.SetPerItem(sizeof(o3dVertexElement), InstanceQuadLayout::kElements);
  return true;
}

// There is no index buffer, so the two corners on the shared diagonal are repeated. Here u grows
// with x, unlike on the unit quad.
const float SpriteField::kCorners[SpriteField::kVerticesPerSprite][4] = {
    {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f},
    {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f},  {-1.0f, 1.0f, 0.0f, 0.0f},
};

// The caller provides room for count * 6 vertices; nothing here checks it.
uint32_t FillSpriteVertices(SpriteVertex* out, uint32_t count) {
  uint32_t written = 0;
  for (uint32_t s = 0; s < count; ++s) {
    // Drawn once per sprite, outside the corner loop: all six vertices need the same centre or the
    // sprite would be torn apart.
    const oVector4 u = SimdRandom::Next3();
    uint16_t centre[4];
    // Maps 0..1 to -1..1 and scales it: 0.75 becomes 0.5, then 500. Near 1000 a half float steps
    // by 0.5, so centres are that coarse.
    for (int i = 0; i < 3; ++i) centre[i] = PackClampedHalf((2.0f * u.Lane(i) - 1.0f) * SpriteField::kExtent);
    centre[3] = PackClampedHalf(1.0f);
    for (uint32_t c = 0; c < SpriteField::kVerticesPerSprite; ++c) {
      SpriteVertex& v = out[written++];
      std::memcpy(v.centre, centre, sizeof(centre));
      v.up[0] = 0.0f;
      v.up[1] = 1.0f;
      v.up[2] = 0.0f;
      std::memcpy(v.corner, SpriteField::kCorners[c], sizeof(v.corner));
    }
  }
  return written;
}

void SpriteField::Release() {
  if (vertices != nullptr) vertices->Release();
  if (layout != nullptr) layout->Release();
  vertices = nullptr;
  layout = nullptr;
  vertexCharge.Clear();
  vertexCount = 0;
  ready = false;
}

bool CreateSpriteField(SpriteField* field, o3dDevice* device, uint32_t count) {
  if (field == nullptr) return false;
  field->Release();
  if (device == nullptr || count == 0) return false;
  const o3dVertexElement elements[3] = {{o3dFormat_R16G16B16A16f_In16, "POSITION", 0},
                                        {o3dFormat_R32G32B32f_In32, "NORMAL", 0},
                                        {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 0}};
  field->layout = device->GetVertexDeclaration(elements, 3, 1, sizeof(SpriteVertex));
  if (field->layout == nullptr) return false;
  // Multiplied in 64 bits because 32 would wrap: 715827883 sprites need 4294967298 vertices, which
  // would come out as 2.
  const uint64_t total = uint64_t{count} * SpriteField::kVerticesPerSprite;
  if (total > 0xFFFFFFFFu) return false;
  const auto vertexTotal = static_cast<uint32_t>(total);
  field->vertices = device->CreateVertexBuffer(field->layout, vertexTotal, SpriteField::kBufferUsage);
  if (field->vertices == nullptr) return false;
  field->vertexCharge.Set(field->vertices->GetGpuSize());
  // A dynamic buffer is written with a discarding lock.
  auto* out = static_cast<SpriteVertex*>(field->vertices->Lock(0, vertexTotal, 3));
  if (out == nullptr) return false;
  field->vertexCount = FillSpriteVertices(out, count);
  o3dStreamBuffer::Unlock(field->vertices, field->vertexCount);
  // Set last, so a field whose lock failed keeps its buffer and charge but is not ready.
  field->ready = true;
  return true;
}

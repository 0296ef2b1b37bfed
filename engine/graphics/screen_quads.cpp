#include "engine/graphics/screen_quads.h"

#include <cstring>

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
const uint16_t kUnitQuadIndices[6] = {0, 1, 3, 3, 1, 2};

namespace {

// Lock for writing, copy, unlock keeping what was written.
bool Fill(o3dStreamBuffer* buffer, void* (*lock)(o3dStreamBuffer*, uint32_t), const void* bytes, uint32_t count,
          uint32_t size) {
  void* at = lock(buffer, count);
  if (at == nullptr) return false;
  std::memcpy(at, bytes, size);
  o3dStreamBuffer::Unlock(buffer, count);
  return true;
}

void* LockVertices(o3dStreamBuffer* buffer, uint32_t count) {
  return static_cast<o3dVertexBuffer*>(buffer)->Lock(0, count, 2);
}
void* LockIndices(o3dStreamBuffer* buffer, uint32_t count) {
  return static_cast<o3dIndexBuffer*>(buffer)->Lock(0, count, 2);
}

}  // namespace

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
  device->BeginCount();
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

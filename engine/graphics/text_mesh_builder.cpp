#include "engine/graphics/text_mesh_builder.h"

#include <cstring>

#include "engine/graphics/graphics_log.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace text_mesh_builder_detail {

const o3dVertexElement kSingleElements[] = {{o3dFormat_R32G32f_In32, "POSITION", 0},
                                            {o3dFormat_R32G32B32f_In32, "TEXCOORD", 0}};
const o3dVertexElement kBatchedElements[] = {{o3dFormat_R32G32f_In32, "POSITION", 0},
                                             {o3dFormat_R32G32B32A32f_In32, "TEXCOORD", 0}};
const o3dVertexElement kInstancedElements[] = {{o3dFormat_R32G32B32f_In32, "CUBESCALETRINDEX", 0},
                                               {o3dFormat_R32G32B32f_In32, "CUBEROTTRANS", 0},
                                               {o3dFormat_R32G32B32A32f_In32, "UVSCALEOFFSET", 0}};
const o3dVertexElement kCubeElements[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0}};

template <typename T>
void ReleaseObject(T*& object) {
  // Release hands the object to the deferred-release list when the caller
  // is not on the device's thread.
  if (object != nullptr) object->Release();
  object = nullptr;
}

o3dVertexDeclaration* MakeLayout(o3dDevice* device, const o3dVertexElement* elements, uint32_t count, uint8_t stream,
                                 int32_t stride, MemoryCharge* charge) {
  o3dVertexDeclaration* layout = device->GetVertexDeclaration(elements, count, stream, stride);
  if (layout != nullptr) charge->SetPerItem(sizeof(o3dVertexElement), count);
  return layout;
}

}  // namespace text_mesh_builder_detail

const float TextMeshBuilder::kCubeVertices[kCubeVertexCount][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                                                   {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
const uint16_t TextMeshBuilder::kCubeIndices[kCubeIndexCount] = {0, 3, 2, 0, 2, 1, 6, 5, 2, 2, 5, 1, 6, 2, 3, 6, 3, 7,
                                                                 1, 4, 0, 5, 4, 1, 3, 0, 7, 4, 7, 0, 4, 5, 7, 5, 6, 7};

TextMeshBuilder::~TextMeshBuilder() {
  ReleaseBuffers();
  kerning_.Clear();
  for (MemoryCharge* c : {&singleCharge_, &batchedCharge_, &instancedCharge_, &cubeLayoutCharge_, &glyphIndexCharge_,
                          &cubeVertexCharge_, &cubeIndexCharge_}) {
    c->Clear();
  }
}

o3dDevice* TextMeshBuilder::Device() const { return renderer_ != nullptr ? renderer_->Device() : nullptr; }

uint64_t TextMeshBuilder::ChargedBytes() const {
  return singleCharge_.Amount() + batchedCharge_.Amount() + instancedCharge_.Amount() + cubeLayoutCharge_.Amount() +
         glyphIndexCharge_.Amount() + cubeVertexCharge_.Amount() + cubeIndexCharge_.Amount();
}

void TextMeshBuilder::ReleaseGlyphLayouts() {
  text_mesh_builder_detail::ReleaseObject(singleLayout_);
  text_mesh_builder_detail::ReleaseObject(batchedLayout_);
  text_mesh_builder_detail::ReleaseObject(instancedLayout_);
}

void TextMeshBuilder::ReleaseBuffers() {
  using text_mesh_builder_detail::ReleaseObject;
  ReleaseGlyphLayouts();
  ReleaseObject(cubeLayout_);
  ReleaseObject(glyphIndices_);
  ReleaseObject(cubeVertices_);
  ReleaseObject(cubeIndices_);
}

void TextMeshBuilder::Init(const TextMeshBuilderDescription& description) {
  using text_mesh_builder_detail::MakeLayout;
  renderer_ = description.renderer;
  glyphCapacity_ = description.glyphCapacity;
  if (glyphCapacity_ > kMaxGlyphCapacity) {
    GraphicsLogLine(oStringA::FromFormat("Text mesh glyph capacity %u is above %u (16-bit indices): %u used",
                                         glyphCapacity_, kMaxGlyphCapacity, kMaxGlyphCapacity));
    glyphCapacity_ = kMaxGlyphCapacity;
  }
  o3dDevice* device = Device();
  ReleaseGlyphLayouts();
  if (device != nullptr) {
    singleLayout_ = MakeLayout(device, text_mesh_builder_detail::kSingleElements, 2, 1, kSingleStride, &singleCharge_);
    batchedLayout_ =
        MakeLayout(device, text_mesh_builder_detail::kBatchedElements, 2, 1, kBatchedStride, &batchedCharge_);
    instancedLayout_ =
        MakeLayout(device, text_mesh_builder_detail::kInstancedElements, 3, 2, kInstancedStride, &instancedCharge_);
    CreateGlyphIndexBuffer(device, glyphCapacity_);
    CreateCubeBuffers(device);
  }
  fonts_.Fill(description.fonts, description.fontCount);
  if (description.kerning != nullptr) kerning_.Fill(*description.kerning);
}

void TextMeshBuilder::CreateGlyphIndexBuffer(o3dDevice* device, uint32_t capacity) {
  o3dResourceCreationScope creating(device);
  text_mesh_builder_detail::ReleaseObject(glyphIndices_);
  if (device == nullptr || capacity == 0) return;
  if (capacity > kMaxGlyphCapacity) capacity = kMaxGlyphCapacity;
  const uint32_t count = capacity * kIndicesPerGlyph;
  glyphIndices_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, count, 0, "");
  if (glyphIndices_ == nullptr) return;
  if (auto* indices = static_cast<uint16_t*>(glyphIndices_->Lock(0, count, 3))) {
    for (uint32_t q = 0; q < capacity; ++q) {
      const uint16_t d = static_cast<uint16_t>(q * kVerticesPerGlyph);
      uint16_t* out = indices + q * kIndicesPerGlyph;
      out[0] = d;
      out[1] = static_cast<uint16_t>(d + 1);
      out[2] = static_cast<uint16_t>(d + 3);
      out[3] = static_cast<uint16_t>(d + 3);
      out[4] = static_cast<uint16_t>(d + 1);
      out[5] = static_cast<uint16_t>(d + 2);
    }
    o3dStreamBuffer::Unlock(glyphIndices_, count);
  }
  glyphIndexCharge_.Set(glyphIndices_->GetGpuSize());
}

void TextMeshBuilder::CreateCubeBuffers(o3dDevice* device) {
  using text_mesh_builder_detail::ReleaseObject;
  o3dResourceCreationScope creating(device);
  ReleaseObject(cubeLayout_);
  ReleaseObject(cubeVertices_);
  ReleaseObject(cubeIndices_);
  if (device == nullptr) return;
  cubeLayout_ = text_mesh_builder_detail::MakeLayout(device, text_mesh_builder_detail::kCubeElements, 1, 1, kCubeStride,
                                                     &cubeLayoutCharge_);
  if (cubeLayout_ != nullptr) cubeVertices_ = device->CreateVertexBuffer(cubeLayout_, kCubeVertexCount, 0);
  if (cubeVertices_ != nullptr) {
    if (void* p = cubeVertices_->Lock(0, kCubeVertexCount, 3)) {
      std::memcpy(p, kCubeVertices, sizeof(kCubeVertices));
      o3dStreamBuffer::Unlock(cubeVertices_, kCubeVertexCount);
    }
    cubeVertexCharge_.Set(cubeVertices_->GetGpuSize());
  }
  cubeIndices_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, kCubeIndexCount, 0);
  if (cubeIndices_ != nullptr) {
    if (void* p = cubeIndices_->Lock(0, kCubeIndexCount, 3)) {
      std::memcpy(p, kCubeIndices, sizeof(kCubeIndices));
      o3dStreamBuffer::Unlock(cubeIndices_, kCubeIndexCount);
    }
    cubeIndexCharge_.Set(cubeIndices_->GetGpuSize());
  }
}

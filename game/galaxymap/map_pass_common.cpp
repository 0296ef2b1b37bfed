/*
 * Loads an effect, builds two vertex layouts and a filled static buffer, and from then on copies
 * records into stream 1 and draws them instanced. After a successful Open, a batch goes through
 * Upload, then Put and PutTexture for its values, then Draw. Upload leaves the records on stream 1
 * for Draw, and a completed Draw empties both streams, so the next batch needs an Upload of its
 * own.
 */
#include "game/galaxymap/map_pass_common.h"

#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

constexpr const char* kPassTechniques[] = {"Main"};
constexpr uint32_t kPassTriangleList = 4;
constexpr uint32_t kPassStaticLock = 2;

const o3dVertexElement kPassShapeElements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};

}  // namespace

bool MapPassCore::Open(o3dDevice* device, o3dxEffectSystem* effects, const MapPassDesc& desc) {
  // Whatever an earlier Open made is let go before the arguments are checked, so a refused call
  // also leaves the pass closed.
  Close();
  if (device == nullptr || effects == nullptr || desc.paramCount > kMostParams) return false;
  // Stored before the load because Close passes the count to ReleaseBuiltinEffect, and Put and
  // PutTexture use it as their bound.
  paramCount_ = desc.paramCount;
  effect_ = LoadBuiltinEffect(effects, desc.effectName, desc.paramNames, paramCount_, params_, kPassTechniques, 1,
                              &technique_);
  // Bound to streams 0 and 1: the layouts' own stream numbers say what
  // their elements step by, 1 per vertex, 2 per instance.
  shapeLayout_ = device->GetVertexDeclaration(kPassShapeElements, 1, 1, 16);
  recordLayout_ = device->GetVertexDeclaration(desc.recordElements, desc.recordElementCount, 2, desc.recordStride);
  if (shapeLayout_ != nullptr) {
    shape_ = device->CreateVertexBuffer(shapeLayout_, desc.cornerCount, 0, desc.shapeName);
    void* bytes = shape_ != nullptr ? shape_->Lock(0, desc.cornerCount, kPassStaticLock) : nullptr;
    if (bytes != nullptr) {
      std::memcpy(bytes, desc.corners, desc.cornerCount * sizeof desc.corners[0]);
      o3dStreamBuffer::Unlock(shape_, desc.cornerCount);
    } else if (shape_ != nullptr) {
      // A shape that could not be filled is dropped, so that the null test below turns the failed
      // lock into a failed Open.
      shape_->Release();
      shape_ = nullptr;
    }
  }
  if (effect_ == nullptr || technique_ < 0 || recordLayout_ == nullptr || shape_ == nullptr) {
    Close();
    return false;
  }
  return true;
}

void MapPassCore::Close() {
  // The release needs the effect, the parameters and their count, so these are reset only
  // afterwards.
  ReleaseBuiltinEffect(effect_, params_, paramCount_);
  effect_ = nullptr;
  for (const o3dxEffectParam*& p : params_) p = nullptr;
  paramCount_ = 0;
  technique_ = -1;
  if (shape_ != nullptr) shape_->Release();
  if (shapeLayout_ != nullptr) shapeLayout_->Release();
  if (recordLayout_ != nullptr) recordLayout_->Release();
  shape_ = nullptr;
  shapeLayout_ = recordLayout_ = nullptr;
}

bool MapPassCore::Upload(o3dDeviceContext* context, const void* records, uint32_t count, uint32_t stride) const {
  void* out = context->LockTransientVertices(1, recordLayout_, count);
  if (out == nullptr) return false;
  // The stride has to be the one given to Open, since the locked space is measured by
  // recordLayout_. The product is widened first so that it cannot wrap at 32 bits.
  std::memcpy(out, records, static_cast<size_t>(count) * stride);
  context->UnlockTransientVertices(1);
  return true;
}

void MapPassCore::Put(uint32_t param, const void* bytes, uint32_t size) const {
  // After Close the count is 0, so any index ends as null here and effect_ is not touched.
  const o3dxEffectParam* p = param < paramCount_ ? params_[param] : nullptr;
  if (p != nullptr && !p->IsObject()) effect_->SetBytes(p, bytes, size);
}

void MapPassCore::PutTexture(uint32_t param, o3dTexture* texture) const {
  const o3dxEffectParam* p = param < paramCount_ ? params_[param] : nullptr;
  if (p != nullptr) effect_->SetTexture(p, texture);
}

bool MapPassCore::Draw(o3dDeviceContext* context, uint32_t triangles, uint32_t count) const {
  context->SetStreamSource(0, shape_, 0, nullptr);
  effect_->SetTechnique(technique_);
  if (!effect_->Apply()) return false;
  context->DrawInstanced(kPassTriangleList, triangles, count, 0);
  context->SetStreamSource(0, nullptr, 0, nullptr);
  context->SetStreamSource(1, nullptr, 0, nullptr);
  return true;
}

void StoreMatrix(const oMatrix44& m, float out[16]) {
  // Row r fills floats 4r to 4r + 3, so row 2 lands in out[8] to out[11].
  for (int r = 0; r < 4; ++r) m.Row(r).Store(out + 4 * r);
}

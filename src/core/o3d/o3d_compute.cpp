#include "src/core/o3d/o3d_compute.h"

#include <algorithm>
#include <atomic>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_view.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/platform/engine_assert.h"

namespace {

constexpr const char* kComputeSource = "src/core/o3d/o3d_compute";

uint32_t ComputeSubresourceOf(const o3dSurface* s) {
  const o3dTexture* t = s->Texture();
  return s->Slice() * (t != nullptr ? t->Levels() : 1) + s->Level();
}

}  // namespace

o3dD3DHolder::~o3dD3DHolder() {
  if (object_ != nullptr) object_->Release();
}

o3dComputeShader::o3dComputeShader(sd3d::Shader* shader) : o3dD3DHolder(shader), shader_(shader) {}

o3dConstantBuffer::o3dConstantBuffer(sd3d::Buffer* buffer) : o3dD3DHolder(buffer), buffer_(buffer) {}

o3dBufferUAV::o3dBufferUAV(o3dSurface* surface, sd3d::UnorderedAccessView* view) : surface_(surface), view_(view) {
  surface_->AddRef();
}

o3dBufferUAV::~o3dBufferUAV() {
  if (view_ != nullptr) view_->Release();
  surface_->Release();
}

o3dComputeShader* o3dDevice::CreateComputeShader(const void* byteCode, uint32_t size) {
  if (caps_.computeLevel == 0) return nullptr;
  sd3d::Shader* shader = nullptr;
  const int32_t r =
      CreateWithRetry(size, [&] { return d3dDevice_->CreateComputeShader(byteCode, size, nullptr, &shader); });
  o3dCheckResult(r, d3dDevice_, kComputeSource, __LINE__);
  return new o3dComputeShader(shader);
}

o3dConstantBuffer* o3dDevice::CreateConstantBuffer(const void* data, uint32_t size) {
  const sd3d::BufferDesc desc{size, sd3d::kUsageImmutable, sd3d::kBindConstantBuffer, 0, 0, 0};
  const sd3d::SubresourceData initial{data, size, 0};
  sd3d::Buffer* buffer = nullptr;
  const int32_t r = CreateWithRetry(size, [&] { return d3dDevice_->CreateBuffer(&desc, &initial, &buffer); });
  o3dCheckResult(r, d3dDevice_, kComputeSource, __LINE__);
  return new o3dConstantBuffer(buffer);
}

o3dBufferUAV* o3dDevice::CreateBufferUAV(o3dSurface* surface, uint32_t format) {
  if (surface == nullptr || (!surface->HasResource() && !surface->EnsureResource())) return nullptr;
  const o3dTexture* texture = surface->Texture();
  sd3d::ViewDesc vd{o3dFormatViewFormat(format), sd3d::kViewTexture2D, surface->Level(), 0, 0, 0, 0};
  if (texture != nullptr && texture->Kind() == o3dTextureCube) {
    vd.dimension = sd3d::kViewTexture2DArray;
    vd.firstSlice = surface->Slice();
    vd.sliceCount = 1;
  } else if (texture != nullptr && texture->Kind() == o3dTextureVolume) {
    vd.dimension = sd3d::kViewTexture3D;
    vd.firstSlice = surface->Slice();  // first W slice
    vd.sliceCount = 1;
  }
  sd3d::UnorderedAccessView* view = nullptr;
  const int32_t r =
      CreateWithRetry(0, [&] { return d3dDevice_->CreateUnorderedAccessView(surface->Gpu()->resource, &vd, &view); });
  if (!o3dCheckResult(r, d3dDevice_, kComputeSource, __LINE__) || view == nullptr) return nullptr;
  return new o3dBufferUAV(surface, view);
}

o3dComputeCommandBuffer* o3dDevice::CreateComputeCommandBuffer() {
  sd3d::DeviceContext* context = nullptr;
  const int32_t r = CreateWithRetry(0, [&] { return d3dDevice_->CreateDeferredContext(0, &context); });
  o3dCheckResult(r, d3dDevice_, kComputeSource, __LINE__);
  return new o3dComputeCommandBuffer(this, context);
}

void o3dDeviceContext::GenerateMips(o3dTexture* texture) {
  if (texture == nullptr || texture->Gpu() == nullptr || texture->Gpu()->view == nullptr) return;
  d3dContext_->GenerateMips(texture->Gpu()->view);
}

o3dComputeCommandBuffer::o3dComputeCommandBuffer(o3dDevice* device, sd3d::DeviceContext* context)
    : device_(device), context_(context) {}

o3dComputeCommandBuffer::~o3dComputeCommandBuffer() {
  ReleaseTables();
  if (commandList_ != nullptr) commandList_->Release();
  if (context_ != nullptr) context_->Release();
}

template <typename T>
bool o3dComputeCommandBuffer::Put(T** table, uint32_t slots, DirtyRange* range, uint32_t slot, T* object) {
  if (slot >= slots || context_ == nullptr || table[slot] == object) return false;
  if (object != nullptr) object->AddRef();
  if (table[slot] != nullptr) table[slot]->Release();
  table[slot] = object;
  range->lowest = std::min(range->lowest, slot);
  range->highest = std::max(range->highest, slot);
  return true;
}

void o3dComputeCommandBuffer::ReleaseTables() {
  auto drop = [](auto* table, uint32_t slots, DirtyRange* range, uint32_t empty) {
    for (uint32_t i = 0; i < slots; ++i) {
      if (table[i] != nullptr) table[i]->Release();
      table[i] = nullptr;
    }
    *range = {empty, 0};
  };
  drop(constantBuffers_, kConstantBufferSlots, &constantRange_, kConstantBufferSlots);
  drop(shaderResources_, kShaderResourceSlots, &resourceRange_, kShaderResourceSlots);
  drop(samplers_, kSamplerSlots, &samplerRange_, kSamplerSlots);
  drop(unorderedAccess_, kUnorderedAccessSlots, &uavRange_, kUnorderedAccessSlots);
}

void o3dComputeCommandBuffer::SetShader(o3dComputeShader* shader) {
  if (context_ == nullptr) return;
  context_->CSSetShader(shader != nullptr ? shader->GetD3D() : nullptr, nullptr, 0);
}

void o3dComputeCommandBuffer::SetSurfaceResource(uint32_t slot, o3dSurface* surface) {
  if (slot >= kShaderResourceSlots || context_ == nullptr) return;
  sd3d::ShaderResourceView* view = nullptr;
  if (surface != nullptr && surface->HasResource()) {
    o3dSurfaceGpu* gpu = surface->Gpu();
    view = std::atomic_ref<sd3d::ShaderResourceView*>(gpu->extraView).load();
    if (view == nullptr) {
      sd3d::ShaderResourceView* made = surface->CreateShaderView();
      sd3d::ShaderResourceView* expected = nullptr;
      if (std::atomic_ref<sd3d::ShaderResourceView*>(gpu->extraView).compare_exchange_strong(expected, made)) {
        view = made;
      } else {
        if (made != nullptr) made->Release();
        view = expected;
      }
    }
  }
  Put(shaderResources_, kShaderResourceSlots, &resourceRange_, slot, view);
}

void o3dComputeCommandBuffer::SetTextureResource(uint32_t slot, o3dTexture* texture) {
  sd3d::ShaderResourceView* view = texture != nullptr && texture->Gpu() != nullptr ? texture->Gpu()->view : nullptr;
  Put(shaderResources_, kShaderResourceSlots, &resourceRange_, slot, view);
}

void o3dComputeCommandBuffer::SetBufferResource(uint32_t slot, o3dStreamBuffer* buffer, uint32_t format) {
  if (slot >= kShaderResourceSlots || context_ == nullptr) return;
  sd3d::ShaderResourceView* view = nullptr;
  if (buffer != nullptr && (buffer->HasResource() || buffer->EnsureResource()) && buffer->Holder()->buffer != nullptr) {
    sd3d::ViewDesc vd{0, sd3d::kViewBufferEx, 0, 0, 0, 0, 0};
    if (format != 0) {
      const uint32_t elementBytes = o3dFormatBytesPerBlock(format);
      vd.format = o3dFormatViewFormat(format);
      vd.dimension = sd3d::kViewBuffer;
      vd.elementCount = elementBytes != 0 ? static_cast<uint32_t>(buffer->ByteWidth() / elementBytes) : 0;
    } else {
      vd.elementCount = buffer->Count();
    }
    sd3d::Device* d3d = device_->GetD3DDevice();
    const int32_t r = device_->CreateWithRetry(
        0, [&] { return d3d->CreateShaderResourceView(buffer->Holder()->buffer, &vd, &view); });
    o3dCheckResult(r, d3d, kComputeSource, __LINE__);
  }
  Put(shaderResources_, kShaderResourceSlots, &resourceRange_, slot, view);
  if (view != nullptr) view->Release();  // the table holds it
}

void o3dComputeCommandBuffer::SetConstantBuffer(uint32_t slot, o3dConstantBuffer* buffer) {
  Put(constantBuffers_, kConstantBufferSlots, &constantRange_, slot, buffer != nullptr ? buffer->GetD3D() : nullptr);
}

void o3dComputeCommandBuffer::SetSampler(uint32_t slot, o3dSamplerState* sampler) {
  Put(samplers_, kSamplerSlots, &samplerRange_, slot, sampler != nullptr ? sampler->GetD3D() : nullptr);
}

void o3dComputeCommandBuffer::SetUnorderedAccess(uint32_t slot, o3dBufferUAV* uav) {
  Put(unorderedAccess_, kUnorderedAccessSlots, &uavRange_, slot, uav != nullptr ? uav->View() : nullptr);
}

void o3dComputeCommandBuffer::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
  if (context_ == nullptr) return;
  auto flush = [](DirtyRange* range, uint32_t empty, auto send) {
    if (range->Empty()) return;
    send(range->lowest, range->highest - range->lowest + 1);
    *range = {empty, 0};
  };
  flush(&constantRange_, kConstantBufferSlots,
        [&](uint32_t start, uint32_t n) { context_->CSSetConstantBuffers(start, n, constantBuffers_ + start); });
  flush(&resourceRange_, kShaderResourceSlots,
        [&](uint32_t start, uint32_t n) { context_->CSSetShaderResources(start, n, shaderResources_ + start); });
  flush(&samplerRange_, kSamplerSlots,
        [&](uint32_t start, uint32_t n) { context_->CSSetSamplers(start, n, samplers_ + start); });
  flush(&uavRange_, kUnorderedAccessSlots, [&](uint32_t start, uint32_t n) {
    context_->CSSetUnorderedAccessViews(start, n, unorderedAccess_ + start, nullptr);
  });
  context_->Dispatch(x, y, z);
}

void o3dComputeCommandBuffer::CopySurface(o3dSurface* destination, o3dSurface* source) {
  if (context_ == nullptr || destination == nullptr || source == nullptr) return;
  destination->EnsureResource();
  if (!destination->HasResource() || !source->HasResource()) return;
  sd3d::Resource* dst = destination->Gpu()->resource;
  sd3d::Resource* src = source->Gpu()->resource;
  if (destination->Texture() != nullptr || source->Texture() != nullptr) {
    context_->CopySubresourceRegion(dst, ComputeSubresourceOf(destination), 0, 0, 0, src, ComputeSubresourceOf(source),
                                    nullptr);
  } else {
    context_->CopyResource(dst, src);
  }
}

void o3dComputeCommandBuffer::Finish() {
  if (context_ == nullptr) return;
  context_->ClearState();
  sd3d::CommandList* list = nullptr;
  if (o3dCheckResult(context_->FinishCommandList(false, &list), device_->GetD3DDevice(), kComputeSource, __LINE__)) {
    if (commandList_ != nullptr) commandList_->Release();
    commandList_ = list;
  }
  context_->Release();
  context_ = nullptr;
  ReleaseTables();
  finished_ = 1;
}

void o3dComputeContextHolder::ExecuteComputeCommandBuffers(o3dComputeCommandBuffer* const* buffers, uint32_t count) {
  ENGINE_ASSERT(o3dIsDeviceThread());
  auto* context = static_cast<sd3d::DeviceContext*>(context_);
  for (uint32_t i = 0; i < count; ++i) {
    if (buffers[i] != nullptr && buffers[i]->CommandList() != nullptr) {
      context->ExecuteCommandList(buffers[i]->CommandList(), true);
    }
  }
}

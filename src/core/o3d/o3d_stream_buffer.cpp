#include "src/core/o3d/o3d_stream_buffer.h"

#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

o3dBufferHolder* o3dAddRefHolder(o3dBufferHolder* holder) {
  if (holder != nullptr) ++holder->refs;
  return holder;
}

void o3dReleaseHolder(o3dBufferHolder* holder) {
  if (holder == nullptr || --holder->refs > 0) return;
  if (holder->buffer != nullptr) holder->buffer->Release();
  delete holder;
}

o3dStreamBuffer::~o3dStreamBuffer() = default;

void o3dStreamBuffer::ReleaseResource() {
  if (holder_ == nullptr) return;
  device_->SubMemory(index_ ? kO3dMemoryIndexBuffers : kO3dMemoryVertexBuffers, static_cast<uint32_t>(ByteWidth()));
  o3dReleaseHolder(holder_);
  holder_ = nullptr;
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) {
    if (index_) {
      immediate->OnIndexBufferReleased(static_cast<o3dIndexBuffer*>(this));
    } else {
      immediate->OnVertexBufferReleased(static_cast<o3dVertexBuffer*>(this));
    }
  }
}

o3dVertexBuffer::o3dVertexBuffer(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t count, uint16_t usage)
    : o3dStreamBuffer(device, count, declaration != nullptr ? declaration->Stride() : 1, usage, false),
      declaration_(declaration) {
  if (declaration_ != nullptr) declaration_->AddRef();
  device->Link(this);
}

o3dVertexBuffer::~o3dVertexBuffer() {
  ReleaseResource();
  if (declaration_ != nullptr) declaration_->Release();
  device_->Unlink(this);
}

bool o3dVertexBuffer::EnsureResource() {
  if (holder_ != nullptr) return true;
  const uint32_t usage = Usage();
  const bool dynamic = (usage & kO3dBufferDynamic) != 0;
  const bool structured = (usage & kO3dBufferStructured) != 0;
  uint32_t bind = structured ? 0u : uint32_t{sd3d::kBindVertexBuffer};
  if (usage & kO3dBufferShaderResource) bind |= sd3d::kBindShaderResource;
  if (usage & kO3dBufferUnorderedAccess) bind |= sd3d::kBindUnorderedAccess;
  const uint32_t cpu = !dynamic ? 0u
                       : (usage & kO3dBufferCpuRead) ? uint32_t{sd3d::kCpuAccessWrite | sd3d::kCpuAccessRead}
                                                     : uint32_t{sd3d::kCpuAccessWrite};
  const uint64_t width = ByteWidth();
  if (width == 0 || width > 0xFFFFFFFFu) return false;
  sd3d::Buffer* buffer = nullptr;
  if (!device_->CreateBufferResource(static_cast<uint32_t>(width), dynamic ? sd3d::kUsageDynamic : sd3d::kUsageDefault,
                                     bind, cpu, structured ? sd3d::kMiscBufferStructured : 0u,
                                     structured ? ElementSize() : 0u, static_cast<uint32_t>(width), &buffer)) {
    return false;
  }
  device_->AddMemory(kO3dMemoryVertexBuffers, static_cast<uint32_t>(width));
  holder_ = new o3dBufferHolder{1, buffer};
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnVertexBufferCreated(this);
  return true;
}

o3dIndexBuffer::o3dIndexBuffer(o3dDevice* device, uint32_t format, uint32_t count, uint16_t usage)
    : o3dStreamBuffer(device, count, std::max(1u, o3dFormatBytesPerBlock(format)), usage, true), format_(format) {
  device->Link(this);
}

o3dIndexBuffer::~o3dIndexBuffer() {
  ReleaseResource();
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnIndexBufferReleased(this);
  device_->Unlink(this);
}

bool o3dIndexBuffer::EnsureResource() {
  if (holder_ != nullptr) return true;
  const uint32_t usage = Usage();
  const bool dynamic = (usage & kO3dBufferDynamic) != 0;
  const uint32_t cpu = !dynamic ? 0u
                       : (usage & kO3dBufferCpuRead) ? uint32_t{sd3d::kCpuAccessWrite | sd3d::kCpuAccessRead}
                                                     : uint32_t{sd3d::kCpuAccessWrite};
  const uint64_t width = ByteWidth();
  if (width == 0 || width > 0xFFFFFFFFu) return false;
  sd3d::Buffer* buffer = nullptr;
  if (!device_->CreateBufferResource(static_cast<uint32_t>(width), dynamic ? sd3d::kUsageDynamic : sd3d::kUsageDefault,
                                     sd3d::kBindIndexBuffer, cpu, 0, 0, static_cast<uint32_t>(width), &buffer)) {
    return false;
  }
  device_->AddMemory(kO3dMemoryIndexBuffers, static_cast<uint32_t>(width));
  holder_ = new o3dBufferHolder{1, buffer};
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnIndexBufferCreated(this);
  return true;
}

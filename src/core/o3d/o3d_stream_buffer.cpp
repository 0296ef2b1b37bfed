/*
 * Creates the device buffers behind vertex and index buffers on first use and gives the CPU access
 * to ranges of them. EnsureResource builds the buffer and wraps it in a holder with one reference;
 * ReleaseResource gives that reference up and tells the immediate context. LockElements notes in
 * the holder what is mapped, where and on which context, and Unlock works from those notes. A
 * buffer the CPU cannot map as asked goes through a staging copy of the same width.
 */
#include "src/core/o3d/o3d_stream_buffer.h"

#include <algorithm>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

o3dBufferHolder* o3dAddRefHolder(o3dBufferHolder* holder) {
  if (holder != nullptr) ++holder->refs;
  return holder;
}

// The last reference releases the device buffer and frees the holder. The mapped field is not
// looked at, so an open lock must be ended first, as ReleaseResource does.
void o3dReleaseHolder(o3dBufferHolder* holder) {
  if (holder == nullptr || --holder->refs > 0) return;
  if (holder->buffer != nullptr) holder->buffer->Release();
  delete holder;
}

// Nothing is released here: ReleaseResource casts this to the vertex or index class, so the
// derived destructors call it while that part of the object still exists.
o3dStreamBuffer::~o3dStreamBuffer() = default;

void o3dStreamBuffer::ReleaseResource() {
  if (holder_ == nullptr) return;
  Unlock(this, 0);  // a staging copy of a lock still open goes with it
  device_->SubMemory(index_ ? kO3dMemoryIndexBuffers : kO3dMemoryVertexBuffers, static_cast<uint32_t>(ByteWidth()));
  o3dReleaseHolder(holder_);
  // Cleared before the context is told, so HasResource is already false during the callbacks. A
  // context slot with its own reference to the holder keeps the device buffer alive past this
  // point.
  holder_ = nullptr;
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) {
    if (index_) {
      immediate->OnIndexBufferReleased(static_cast<o3dIndexBuffer*>(this));
    } else {
      immediate->OnVertexBufferReleased(static_cast<o3dVertexBuffer*>(this));
    }
  }
}

// Without a declaration the element size is 1, so count is then a number of bytes. The declaration
// is referenced here and released in the destructor.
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
  // Direct3D 11 does not allow a structured buffer to be bound as a vertex buffer, so the flag is
  // left out for it.
  uint32_t bind = structured ? 0u : uint32_t{sd3d::kBindVertexBuffer};
  if (usage & kO3dBufferShaderResource) bind |= sd3d::kBindShaderResource;
  if (usage & kO3dBufferUnorderedAccess) bind |= sd3d::kBindUnorderedAccess;
  const uint32_t cpu = !dynamic                      ? 0u
                       : (usage & kO3dBufferCpuRead) ? uint32_t{sd3d::kCpuAccessWrite | sd3d::kCpuAccessRead}
                                                     : uint32_t{sd3d::kCpuAccessWrite};
  const uint64_t width = ByteWidth();
  // The device takes the size in 32 bits, so an empty buffer or one of 4 GiB or more gets no
  // resource and cannot be locked.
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
  // ReleaseResource returns early without a holder and then tells the context nothing; this call
  // covers an index buffer destroyed without a resource.
  if (o3dDeviceContext* immediate = device_->GetImmediateContext()) immediate->OnIndexBufferReleased(this);
  device_->Unlink(this);
}

bool o3dIndexBuffer::EnsureResource() {
  if (holder_ != nullptr) return true;
  const uint32_t usage = Usage();
  const bool dynamic = (usage & kO3dBufferDynamic) != 0;
  const uint32_t cpu = !dynamic                      ? 0u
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

namespace {

constexpr const char* kLockSource = "src/core/o3d/o3d_stream_buffer";

// Map types of the lock modes for the buffer itself.
constexpr uint32_t kBufferMapTypes[5] = {sd3d::kMapRead, sd3d::kMapReadWrite, sd3d::kMapWrite, sd3d::kMapWriteDiscard,
                                         sd3d::kMapWriteNoOverwrite};

}  // namespace

void* o3dStreamBuffer::LockElements(uint32_t first, uint32_t count, uint32_t mode) {
  if (mode > 4) {
    o3dLog("Lock: mode %u refused", mode);
    return nullptr;
  }
  if (IsLocked()) {
    o3dLog("Lock: the buffer is locked already");
    return nullptr;
  }
  // The sum is taken in 64 bits: first 0xFFFFFFFF with count 2 gives 4294967297 and is refused,
  // where 32 bits would wrap to 1 and could pass.
  if (count == 0 || uint64_t{first} + count > count_) {
    o3dLog("Lock: elements %u + %u outside a buffer of %u", first, count, count_);
    return nullptr;
  }
  if (!EnsureResource() || holder_ == nullptr || holder_->buffer == nullptr) return nullptr;
  o3dDeviceContext* immediate = device_->GetImmediateContext();
  if (immediate == nullptr) return nullptr;
  sd3d::DeviceContext* context = immediate->GetD3DContext();
  sd3d::Device* d3d = device_->GetD3DDevice();
  o3dBufferHolder& h = *holder_;
  const uint64_t whole = ByteWidth();
  // Both casts keep the value, since the range lies inside the buffer and EnsureResource refuses
  // widths beyond 32 bits. With 12-byte elements, first 10 and count 5 give offset 120 and size
  // 60.
  const uint32_t offset = static_cast<uint32_t>(uint64_t{first} * ElementSize());
  const uint32_t size = static_cast<uint32_t>(uint64_t{count} * ElementSize());
  const sd3d::BufferDesc& desc = h.buffer->Desc();
  const bool reads = mode <= 1, writes = mode != 0;
  // Before the first unlock there are no contents to keep, so a write lock then counts as a
  // discard.
  const bool discardLike = mode == 3 || h.initialised == 0;
  h.copyBack = 0;
  if ((writes && desc.usage == sd3d::kUsageImmutable) || (reads && desc.usage == sd3d::kUsageDynamic)) return nullptr;
  const uint32_t wanted =
      (reads ? uint32_t{sd3d::kCpuAccessRead} : 0u) | (writes ? uint32_t{sd3d::kCpuAccessWrite} : 0u);
  sd3d::Buffer* mapped = h.buffer;
  bool staging = false;
  if (desc.usage == sd3d::kUsageDefault || (desc.cpuAccessFlags & wanted) != wanted) {
    sd3d::BufferDesc copy = desc;
    copy.usage = sd3d::kUsageStaging;
    // A staging resource cannot be bound, so its bind flags must be 0. The full width is kept, so
    // offsets are the same in both buffers.
    copy.bindFlags = 0;
    copy.cpuAccessFlags = wanted;
    copy.miscFlags = 0;
    copy.structureByteStride = 0;
    mapped = nullptr;
    const int32_t r =
        device_->CreateWithRetry(desc.byteWidth, [&] { return d3d->CreateBuffer(&copy, nullptr, &mapped); });
    if (!o3dCheckResult(r, d3d, kLockSource, __LINE__) || mapped == nullptr) return nullptr;
    staging = true;
    // A read, or a write that keeps old data, needs the current contents in the copy first. Just
    // the locked bytes are fetched unless the lock spans the whole buffer.
    if (!(discardLike && !reads)) {
      if (offset != 0 || size < whole) {
        const sd3d::Box box{offset, 0, 0, offset + size, 1, 1};
        context->CopySubresourceRegion(mapped, 0, offset, 0, 0, h.buffer, 0, &box);
      } else {
        context->CopyResource(mapped, h.buffer);
      }
    }
    h.copyBack = mode != 0 ? 1 : 0;
  }
  uint32_t type = kBufferMapTypes[mode];
  // Staging resources accept neither discard nor no-overwrite maps, so both become a plain write.
  // On the buffer itself, mode 4 turns into a discard until the first unlock.
  if (mode >= 3) type = staging ? sd3d::kMapWrite : discardLike ? sd3d::kMapWriteDiscard : kBufferMapTypes[mode];
  sd3d::MappedSubresource m{};
  const int32_t r = device_->CreateWithRetry(size, [&] { return context->Map(mapped, 0, type, 0, &m); });
  // The locked bit is not set yet, so Unlock would do nothing and the staging copy has to be
  // released here.
  if (!o3dCheckResult(r, d3d, kLockSource, __LINE__) || m.data == nullptr) {
    if (staging) mapped->Release();
    h.copyBack = 0;
    return nullptr;
  }
  h.mapped = mapped;
  h.lockingContext = context;
  h.lockedOffset = offset;
  h.lockedBytes = size;
  bufferFlags_ |= kLockedBit;
  return static_cast<uint8_t*>(m.data) + offset;
}

void o3dStreamBuffer::Unlock(o3dStreamBuffer* buffer, uint32_t writtenCount) {
  if (buffer == nullptr || !buffer->IsLocked() || buffer->holder_ == nullptr) return;
  buffer->bufferFlags_ &= ~kLockedBit;
  o3dBufferHolder& h = *buffer->holder_;
  if (h.mapped == nullptr || h.lockingContext == nullptr) return;
  h.lockingContext->Unmap(h.mapped, 0);
  const bool staging = h.mapped != h.buffer;
  // Writes to a directly mapped buffer are already in place, so writtenCount matters for a staging
  // copy alone. With 12-byte elements locked from 10 to 14, a count of 3 copies min(36, 60) = 36
  // bytes, from byte 120 to 156.
  if (writtenCount != 0 && h.copyBack != 0 && staging) {
    // 0xFFFFFFFF asks for all of the locked range.
    const uint32_t n =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{writtenCount} * buffer->ElementSize(), h.lockedBytes));
    if (h.lockedOffset != 0 || n < buffer->ByteWidth()) {
      const sd3d::Box box{h.lockedOffset, 0, 0, h.lockedOffset + n, 1, 1};
      h.lockingContext->CopySubresourceRegion(h.buffer, 0, h.lockedOffset, 0, 0, h.mapped, 0, &box);
    } else {
      h.lockingContext->CopyResource(h.buffer, h.mapped);
    }
  }
  if (staging) h.mapped->Release();
  h.mapped = nullptr;
  h.lockingContext = nullptr;
  h.copyBack = 0;
  // From here on, staged write locks other than mode 3 fetch the old contents first, and mode 4 on
  // a directly mapped buffer stays a no-overwrite map.
  h.initialised = 1;
}

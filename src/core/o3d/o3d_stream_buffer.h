// Vertex and index buffers (o3dVertexBuffer, o3dIndexBuffer): element size,
// count and usage are recorded at creation; the device buffer is made on the
// first lock or bind (EnsureResource) and shared with the context slots that
// bind it through one counted holder. Usage bits: 0x020 dynamic with CPU
// write, 0x040 (with 0x020) also CPU read, 0x100 unordered access, 0x200
// shader resource, 0x400 structured (not a vertex stream).
//
// Locks give CPU access (mode 0 read, 1 read-write, 2 write, 3 discard, 4
// no-overwrite): a buffer whose usage allows the access is mapped itself,
// any other through a staging copy that the unlock copies back.
//
// Threads: made and referenced on any thread; holders, resources, locks and
// destruction on the device thread.
// Bad input: lock ranges beyond the buffer, unknown modes and a second lock
// of a locked buffer are refused (null); Unlock of an unlocked buffer does
// nothing.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Buffer;
class DeviceContext;
}  // namespace sd3d
class o3dDevice;
class o3dVertexDeclaration;

// The device buffer shared by a buffer and the context slots binding it.
// Counted on the device thread only.
struct o3dBufferHolder {
  int32_t refs = 1;
  sd3d::Buffer* buffer = nullptr;
  // While a stream buffer is locked: what is mapped (the buffer or its
  // staging copy), on which context, and the locked byte range.
  sd3d::Buffer* mapped = nullptr;
  sd3d::DeviceContext* lockingContext = nullptr;
  uint32_t lockedOffset = 0;
  uint32_t lockedBytes = 0;
  uint8_t copyBack = 0;
  uint8_t initialised = 0;  // set by the first unlock
};
o3dBufferHolder* o3dAddRefHolder(o3dBufferHolder* holder);
void o3dReleaseHolder(o3dBufferHolder* holder);

enum : uint16_t {
  kO3dBufferDynamic = 0x020,
  kO3dBufferCpuRead = 0x040,
  kO3dBufferUnorderedAccess = 0x100,
  kO3dBufferShaderResource = 0x200,
  kO3dBufferStructured = 0x400,
};

class o3dStreamBuffer : public o3dDeviceObject {
 public:
  uint32_t Count() const { return count_; }
  uint32_t ElementSize() const { return bufferFlags_ & 0xFFFF; }
  uint32_t Usage() const { return (bufferFlags_ >> 16) & 0x7FFF; }
  uint64_t ByteWidth() const { return uint64_t{count_} * ElementSize(); }
  // Element size x count rounded up to 128.
  uint64_t GetGpuSize() const { return (ByteWidth() + 127) / 128 * 128; }
  o3dBufferHolder* Holder() const { return holder_; }
  bool HasResource() const { return holder_ != nullptr; }
  virtual bool EnsureResource() = 0;
  void ReleaseResource();
  o3dDevice* Device() const { return device_; }
  bool IsLocked() const { return (bufferFlags_ & kLockedBit) != 0; }
  // Ends a lock; writtenCount elements from the start of the locked range
  // are kept (0 keeps nothing written to a staging copy, 0xFFFFFFFF all).
  static void Unlock(o3dStreamBuffer* buffer, uint32_t writtenCount);

 protected:
  static constexpr uint32_t kLockedBit = 0x80000000u;
  void* LockElements(uint32_t first, uint32_t count, uint32_t mode);

  o3dStreamBuffer(o3dDevice* device, uint32_t count, uint32_t elementSize, uint16_t usage, bool index)
      : device_(device),
        count_(count),
        bufferFlags_((elementSize & 0xFFFF) | uint32_t{usage & 0x7FFFu} << 16),
        index_(index) {}
  ~o3dStreamBuffer() override;

  o3dDevice* device_;
  o3dBufferHolder* holder_ = nullptr;
  uint32_t count_;
  uint32_t bufferFlags_;
  bool index_;
};

class o3dVertexBuffer final : public o3dStreamBuffer {
 public:
  static constexpr uint32_t kResourceKind = 6;
  o3dVertexDeclaration* Declaration() const { return declaration_; }
  bool EnsureResource() override;
  void* Lock(uint32_t firstVertex, uint32_t vertexCount, uint32_t mode) {
    return LockElements(firstVertex, vertexCount, mode);
  }

 private:
  friend class o3dDevice;
  o3dVertexBuffer(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t count, uint16_t usage);
  ~o3dVertexBuffer() override;
  o3dVertexDeclaration* declaration_;
};

class o3dIndexBuffer final : public o3dStreamBuffer {
 public:
  static constexpr uint32_t kResourceKind = 7;
  uint32_t Format() const { return format_; }
  bool EnsureResource() override;
  void* Lock(uint32_t firstIndex, uint32_t indexCount, uint32_t mode) {
    return LockElements(firstIndex, indexCount, mode);
  }

 private:
  friend class o3dDevice;
  o3dIndexBuffer(o3dDevice* device, uint32_t format, uint32_t count, uint16_t usage);
  ~o3dIndexBuffer() override;
  uint32_t format_;
};

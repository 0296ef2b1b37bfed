// PrimitiveBatch: one growable CPU queue of debug primitives of one type
// and vertex layout, uploaded once a frame into its own vertex buffer and
// drawn with one draw. Storage grows in 32 KiB steps up to the batch's
// maximum and shrinks only after 300 flushes below its peak.
//
// Used on the thread that renders; no lock. Reserve never hands out more
// than the batch's maximum: a request that does not fit whole is refused
// and leaves the queue unchanged.
#pragma once

#include <cstdint>

class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;

class PrimitiveBatch {
 public:
  static constexpr uint32_t kGrowBytes = 32768;
  static constexpr uint32_t kShrinkAfterFlushes = 300;

  PrimitiveBatch() = default;
  PrimitiveBatch(const PrimitiveBatch&) = delete;
  PrimitiveBatch& operator=(const PrimitiveBatch&) = delete;
  ~PrimitiveBatch() { Release(); }

  // primitiveType: 1 points, 2 lines, 4 triangles, 6 quads.
  void Init(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t primitiveType, uint32_t verticesPerPrimitive,
            uint32_t maximum);
  // Space for n whole primitives, or null (nothing reserved) when they do
  // not fit below the maximum or memory ran out.
  uint8_t* Reserve(uint32_t n);
  // Storage shrinking, buffer resizing and the upload of this frame's
  // primitives.
  void Flush();
  // Draws what the last flush uploaded (one draw) on the current context.
  void Draw();
  void Release();

  uint32_t Count() const { return count_; }
  uint32_t DrawnCount() const { return drawnCount_; }
  uint32_t Allocated() const { return allocated_; }
  uint32_t Maximum() const { return maximum_; }
  uint32_t BufferCapacity() const { return bufferCapacity_; }
  uint32_t PrimitiveBytes() const { return stride_ * verticesPerPrimitive_; }
  uint32_t PrimitiveType() const { return primitiveType_; }
  o3dVertexBuffer* Buffer() const { return buffer_; }
  const uint8_t* Storage() const { return storage_; }

 private:
  bool Resize(uint64_t bytes);
  void DropBuffer();

  uint32_t maximum_ = 0;
  uint32_t count_ = 0;
  uint32_t allocated_ = 0;
  uint8_t* storage_ = nullptr;
  o3dVertexBuffer* buffer_ = nullptr;
  uint32_t drawnCount_ = 0;
  uint32_t bufferCapacity_ = 0;
  o3dDevice* device_ = nullptr;
  uint32_t primitiveType_ = 0;
  uint32_t verticesPerPrimitive_ = 1;
  uint32_t stride_ = 0;
  o3dVertexDeclaration* declaration_ = nullptr;
  uint32_t peak_ = 0;
  uint32_t framesBelowPeak_ = 0;
};

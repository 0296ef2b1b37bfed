/*
 * Queues primitives in CPU memory and passes them to the GPU in batches. Reserve returns room for
 * the caller to fill, Flush copies the queue into the vertex buffer and empties it, and Draw
 * submits what that copy held. The unsigned subtractions in Reserve rely on count_ staying at or
 * below allocated_. The vertex buffer follows allocated_, but is replaced in Flush, not while
 * primitives are being queued.
 */
#include "src/core/o3dx/primitive_batch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

void PrimitiveBatch::Init(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t primitiveType,
                          uint32_t verticesPerPrimitive, uint32_t maximum) {
  device_ = device;
  declaration_ = declaration;
  primitiveType_ = primitiveType;
  verticesPerPrimitive_ = verticesPerPrimitive;
  // Without a declaration the stride is 0, so PrimitiveBytes() is 0 and Reserve and Flush return
  // early.
  stride_ = declaration != nullptr ? declaration->Stride() : 0;
  maximum_ = maximum;
}

bool PrimitiveBatch::Resize(uint64_t bytes) {
  const uint32_t b = PrimitiveBytes();
  if (b == 0) return false;
  uint8_t* fresh = nullptr;
  if (bytes > 0) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // queue as it was.
    fresh = static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t{16}, std::nothrow));
    if (fresh == nullptr) return false;
    if (count_ > 0) std::memcpy(fresh, storage_, uint64_t{count_} * b);
  }
  ::operator delete[](storage_, std::align_val_t{16});
  storage_ = fresh;
  allocated_ = static_cast<uint32_t>(bytes / b);
  return true;
}

uint8_t* PrimitiveBatch::Reserve(uint32_t n) {
  const uint32_t b = PrimitiveBytes();
  if (b == 0 || n == 0) return nullptr;
  if (allocated_ - count_ < n && allocated_ < maximum_) {
    // Rounds up to whole steps: 1000 primitives of 48 bytes need 48000 bytes, which becomes 65536,
    // room for 1365. Growth moves the block, so pointers from earlier Reserve calls become
    // invalid.
    const uint64_t wanted = (uint64_t{b} * (uint64_t{count_} + n) + kGrowBytes - 1) / kGrowBytes * kGrowBytes;
    Resize(std::min<uint64_t>(uint64_t{b} * maximum_, wanted));
  }
  // Catches both a request beyond maximum_ and a Resize that failed.
  if (allocated_ - count_ < n) return nullptr;
  uint8_t* at = storage_ + uint64_t{b} * count_;
  count_ += n;
  return at;
}

void PrimitiveBatch::DropBuffer() {
  if (buffer_ == nullptr) return;
  // With the last reference about to go, stream slots that still name this buffer are cleared
  // first.
  if (buffer_->RefCount() == 1) {
    if (o3dDeviceContext* context = o3dDeviceContext::Current(); context != nullptr) {
      for (uint32_t slot = 0; slot < o3dDeviceContext::kStreams; ++slot) {
        if (context->GetStream(slot).userBuffer == buffer_) context->SetStreamSource(slot, nullptr, 0, nullptr);
      }
    }
  }
  buffer_->Release();
  buffer_ = nullptr;
}

void PrimitiveBatch::Flush() {
  const uint32_t b = PrimitiveBytes();
  if (b == 0) return;
  const uint64_t used = uint64_t{b} * count_ + kGrowBytes - 1;
  const uint32_t units = static_cast<uint32_t>(used / kGrowBytes);
  if (units < peak_) {
    if (framesBelowPeak_ >= kShrinkAfterFlushes) {
      // Runs before count_ is reset because Resize copies the queued primitives, which fit in the
      // units just computed.
      Resize(std::min<uint64_t>(uint64_t{b} * maximum_, uint64_t{units} * kGrowBytes));
      framesBelowPeak_ = 0;
      peak_ = units;
    } else {
      ++framesBelowPeak_;
    }
  } else {
    framesBelowPeak_ = 0;
    peak_ = units;
  }
  if (bufferCapacity_ != allocated_) {
    DropBuffer();
    if (allocated_ > 0 && device_ != nullptr) {
      buffer_ = device_->CreateVertexBuffer(declaration_, allocated_ * verticesPerPrimitive_, 32);
    }
    bufferCapacity_ = allocated_;
  }
  if (count_ > 0 && buffer_ != nullptr) {
    void* to = buffer_->Lock(0, verticesPerPrimitive_ * bufferCapacity_, 3);
    if (to != nullptr) {
      std::memcpy(to, storage_, uint64_t{count_} * b);
      o3dStreamBuffer::Unlock(buffer_, count_ * verticesPerPrimitive_);
      drawnCount_ = count_;
    } else {
      drawnCount_ = 0;
    }
    count_ = 0;
  } else {
    drawnCount_ = 0;
    count_ = 0;
  }
}

void PrimitiveBatch::Draw() {
  // drawnCount_ stays until the next Flush, so a repeated Draw submits the same primitives again.
  if (drawnCount_ == 0 || buffer_ == nullptr || !buffer_->HasResource()) return;
  o3dDeviceContext* context = o3dDeviceContext::Current();
  if (context == nullptr) return;
  context->SetStreamSource(0, buffer_, 0, nullptr);
  context->DrawPrimitive(primitiveType_, drawnCount_, 0);
}

void PrimitiveBatch::Release() {
  DropBuffer();
  ::operator delete[](storage_, std::align_val_t{16});
  storage_ = nullptr;
  allocated_ = count_ = drawnCount_ = bufferCapacity_ = 0;
}

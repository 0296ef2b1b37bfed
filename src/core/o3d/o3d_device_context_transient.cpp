// Transient geometry of the device context: one vertex ring with a spare
// buffer (so that wrapping does not wait on a buffer still being read) and
// two index rings (16-bit and 32-bit indices). Steady state costs one
// no-overwrite map per lock; a ring discards only when it wraps and grows so
// that four requests of the current size fit.
#include <algorithm>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {
constexpr const char* kTransientSource = "src/core/o3d/o3d_device_context";
constexpr uint64_t kOneOffBytes = 4u << 20;       // requests this large bypass the vertex ring
constexpr uint64_t kLargestRequest = 2ull << 30;  // 2 GiB
constexpr uint64_t kFirstVertexRing = 1u << 20;   // bytes
constexpr uint64_t kFirstIndexRing = 1048576;     // indices
}  // namespace

bool o3dDeviceContext::CreateRingBuffer(uint32_t bytes, uint32_t bind, o3dBufferHolder** out) {
  *out = nullptr;
  sd3d::Buffer* buffer = nullptr;
  // On failure the caller's pointer stays null, which the paired creation in LockTransientVertices
  // relies on when it cleans up.
  if (!device_->CreateBufferResource(bytes, sd3d::kUsageDynamic, bind, sd3d::kCpuAccessWrite, 0, 0, bytes, &buffer)) {
    return false;
  }
  *out = new o3dBufferHolder;
  (*out)->buffer = buffer;
  return true;
}

// Gives up only the ring's own references. A stream that took one in LockTransientVertices keeps
// its buffer until it releases it.
void o3dDeviceContext::ReleaseVertexRing() {
  o3dReleaseHolder(vertexRingCurrent_);
  o3dReleaseHolder(vertexRingSpare_);
  vertexRingCurrent_ = vertexRingSpare_ = nullptr;
  vertexRingCapacity_ = vertexRingPosition_ = 0;
}

void o3dDeviceContext::ReleaseTransientIndexHolder() {
  // Only a transient holder carries a reference owned here; one that belongs to a user index
  // buffer is merely forgotten.
  if (userIndexBuffer_ == nullptr && indexHolder_ != nullptr) o3dReleaseHolder(indexHolder_);
  userIndexBuffer_ = nullptr;
  indexHolder_ = nullptr;
}

// Large requests get a buffer of their own, the others a piece of the vertex ring. The result is
// write-only memory that stays mapped until UnlockTransientVertices is called for the same slot. A
// refused slot or declaration leaves the streams untouched; later failures come after the old
// binding was dropped.
void* o3dDeviceContext::LockTransientVertices(uint32_t slot, o3dVertexDeclaration* declaration, uint32_t vertexCount) {
  if (slot >= kStreams || declaration == nullptr) {
    o3dLog("LockTransientVertices: slot %u or its declaration refused", slot);
    return nullptr;
  }
  Stream& s = streams_[slot];
  ReleaseStreamHolder(s);
  s.userBuffer = nullptr;
  s.declaration = nullptr;
  s.byteOffset = 0;
  stateFlags_ |= kVertexInput;
  // Rounds up to 16 bytes, in 64 bits so the product cannot wrap: stride 12 with 3 vertices is 36
  // bytes and becomes 48.
  const uint64_t size = (uint64_t{declaration->Stride()} * vertexCount + 15) / 16 * 16;
  // The limit also keeps the later casts of the size to uint32_t from losing bits.
  if (size > kLargestRequest) {
    o3dLog("LockTransientVertices: %llu bytes refused", static_cast<unsigned long long>(size));
    return nullptr;
  }
  auto map = [&](sd3d::Buffer* buffer, uint32_t type, sd3d::MappedSubresource* m) {
    const int32_t r =
        device_->CreateWithRetry(static_cast<uint32_t>(size), [&] { return d3dContext_->Map(buffer, 0, type, 0, m); });
    return o3dCheckResult(r, d3dDevice_, kTransientSource, __LINE__) && m->data != nullptr;
  };

  if (size >= kOneOffBytes) {
    o3dBufferHolder* holder = nullptr;
    if (!CreateRingBuffer(static_cast<uint32_t>(size), sd3d::kBindVertexBuffer, &holder)) return nullptr;
    sd3d::MappedSubresource m{};
    if (!map(holder->buffer, sd3d::kMapWriteDiscard, &m)) {
      o3dReleaseHolder(holder);
      return nullptr;
    }
    // The stream takes over the only reference, so the buffer lives as long as this binding.
    s.holder = holder;
    s.declaration = declaration;
    return m.data;
  }

  const uint32_t request = static_cast<uint32_t>(size);
  uint32_t mapType = sd3d::kMapWriteNoOverwrite;
  uint32_t offset = 0;
  for (;;) {
    offset = vertexRingPosition_;
    const uint64_t end = uint64_t{vertexRingPosition_} + request;
    // The position moves before the fit is tested. Clamping keeps a sum beyond 32 bits from
    // wrapping to a small value that would seem to fit.
    vertexRingPosition_ = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
    if (uint64_t{vertexRingCapacity_} >= 4ull * request) {
      // A count of 1 means only the ring holds the spare, so its contents may be discarded. With
      // capacity 1048576, position 1048000 and request 1024, the end is 1049024, so the buffers
      // swap and the request lands at offset 0. If a stream still holds the spare, the position
      // stays past the capacity and the ring grows instead.
      if (end > vertexRingCapacity_ && vertexRingSpare_ != nullptr && vertexRingSpare_->refs <= 1) {
        std::swap(vertexRingCurrent_, vertexRingSpare_);
        vertexRingPosition_ = request;
        offset = 0;
        mapType = sd3d::kMapWriteDiscard;
      }
      if (vertexRingPosition_ <= vertexRingCapacity_) break;
    }
    // From capacity 0, a request of 48 bytes gives 1 MiB. From 1 MiB, a request of 300000 bytes
    // needs 1200000 and gives 2 MiB.
    uint64_t capacity = std::max<uint64_t>(2ull * vertexRingCapacity_, kFirstVertexRing);
    while (capacity < 4ull * request) capacity *= 2;
    ReleaseVertexRing();
    o3dBufferHolder* a = nullptr;
    o3dBufferHolder* b = nullptr;
    if (!CreateRingBuffer(static_cast<uint32_t>(capacity), sd3d::kBindVertexBuffer, &a) ||
        !CreateRingBuffer(static_cast<uint32_t>(capacity), sd3d::kBindVertexBuffer, &b)) {
      o3dReleaseHolder(a);
      return nullptr;
    }
    vertexRingCurrent_ = a;
    vertexRingSpare_ = b;
    vertexRingCapacity_ = static_cast<uint32_t>(capacity);
    vertexRingPosition_ = 0;
    // The next pass of the loop places the request at offset 0 and keeps this discard, as the
    // first map of a new dynamic buffer.
    mapType = sd3d::kMapWriteDiscard;
  }
  sd3d::MappedSubresource m{};
  if (!map(vertexRingCurrent_->buffer, mapType, &m)) {
    // Dropping both buffers makes the next lock build a new ring instead of mapping the failed one
    // again.
    ReleaseVertexRing();
    return nullptr;
  }
  // This extra reference is what the spare test above sees after a swap.
  s.holder = o3dAddRefHolder(vertexRingCurrent_);
  s.byteOffset = offset;
  s.declaration = declaration;
  return static_cast<uint8_t*>(m.data) + offset;
}

// Goes through the stream's holder, not the ring, so one-off buffers are unmapped the same way.
void o3dDeviceContext::UnlockTransientVertices(uint32_t slot) {
  if (slot >= kStreams || streams_[slot].holder == nullptr || streams_[slot].holder->buffer == nullptr) return;
  d3dContext_->Unmap(streams_[slot].holder->buffer, 0);
}

// The ring position advances only in UnlockTransientIndices, by the count really written. Each
// lock therefore needs its unlock before the next lock of the same format, or both would get the
// same offset.
void* o3dDeviceContext::LockTransientIndices(uint32_t format, uint32_t indexCount) {
  ReleaseTransientIndexHolder();
  stateFlags_ |= kIndex;
  const int k = format == o3dFormat_R16u_In16 ? 0 : 1;
  const uint64_t indexSize = k == 0 ? 2 : 4;
  // Whole groups of 8 keep each start aligned: 6 indices take 8 places, which is 16 bytes in the
  // 16-bit ring and 32 in the other.
  const uint64_t n = (uint64_t{indexCount} + 7) / 8 * 8;
  if (n * indexSize > kLargestRequest) {
    o3dLog("LockTransientIndices: %u indices refused", indexCount);
    indexFormat_ = 0;
    return nullptr;
  }
  uint32_t mapType = sd3d::kMapWriteNoOverwrite;
  uint32_t offset = indexRingPosition_[k];
  if (uint64_t{indexRingCapacity_[k]} < 4 * n) {
    uint64_t capacity = std::max<uint64_t>(2ull * indexRingCapacity_[k], kFirstIndexRing);
    while (capacity < 4 * n) capacity *= 2;
    o3dReleaseHolder(indexRing_[k]);
    indexRing_[k] = nullptr;
    indexRingCapacity_[k] = indexRingPosition_[k] = 0;
    // Capacity counts indices, so its byte size can exceed 32 bits even for a request under the
    // limit: 300 million 32-bit indices are 1.2 GB, but the ring would be 8 GiB.
    if (capacity * indexSize > UINT32_MAX ||
        !CreateRingBuffer(static_cast<uint32_t>(capacity * indexSize), sd3d::kBindIndexBuffer, &indexRing_[k])) {
      if (capacity * indexSize > UINT32_MAX) o3dLog("LockTransientIndices: a ring of %u indices refused", indexCount);
      indexFormat_ = 0;
      return nullptr;
    }
    indexRingCapacity_[k] = static_cast<uint32_t>(capacity);
    offset = 0;
    mapType = sd3d::kMapWriteDiscard;
  } else if (uint64_t{indexRingPosition_[k]} + n > indexRingCapacity_[k]) {
    // No spare is needed here: discarding gives the same buffer fresh storage while earlier draws
    // keep reading the old one.
    offset = 0;
    mapType = sd3d::kMapWriteDiscard;
  }
  sd3d::MappedSubresource m{};
  const int32_t r = device_->CreateWithRetry(
      static_cast<uint32_t>(n * indexSize), [&] { return d3dContext_->Map(indexRing_[k]->buffer, 0, mapType, 0, &m); });
  if (!o3dCheckResult(r, d3dDevice_, kTransientSource, __LINE__) || m.data == nullptr) {
    o3dReleaseHolder(indexRing_[k]);
    indexRing_[k] = nullptr;
    indexRingCapacity_[k] = indexRingPosition_[k] = 0;
    indexFormat_ = 0;
    return nullptr;
  }
  indexHolder_ = o3dAddRefHolder(indexRing_[k]);
  indexBase_ = offset;
  indexFormat_ = format;
  // Stores the start of this lock, which differs from the old position after a wrap or growth.
  indexRingPosition_[k] = offset;
  indexRingLocked_[k] = indexCount;
  return static_cast<uint8_t*>(m.data) + offset * indexSize;
}

void o3dDeviceContext::UnlockTransientIndices(uint32_t writtenCount) {
  if (userIndexBuffer_ != nullptr || indexHolder_ == nullptr || indexHolder_->buffer == nullptr) return;
  const int k = indexFormat_ == o3dFormat_R16u_In16 ? 0 : 1;
  // The locked count caps what the caller reports. With 100 locked and 50 written the position
  // moves by 56, and the rest is handed out again.
  const uint64_t written = (uint64_t{std::min(writtenCount, indexRingLocked_[k])} + 7) / 8 * 8;
  indexRingPosition_[k] =
      static_cast<uint32_t>(std::min<uint64_t>(uint64_t{indexRingPosition_[k]} + written, indexRingCapacity_[k]));
  indexRingLocked_[k] = 0;
  d3dContext_->Unmap(indexHolder_->buffer, 0);
}

/*
 * Packs meshes into large device buffers and evicts meshes when room runs out. AllocCacheItem asks
 * Space for a vertex and an index buffer, locks them and advances their write positions;
 * UnlockBuffers later commits what was written. Meshes leave through EvictItem, which lowers the
 * mesh counts of their buffers; a buffer's space comes back only when its count reaches zero. In
 * buffers_, allocated_ and chunk_, element 0 stands for vertices and element 1 for indices.
 */
#include "engine/ui/ui_mesh_cache.h"

#include <algorithm>

#include "engine/ui/ui_mesh_cache_params.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"

namespace {
constexpr uint16_t kBufferUsage = 32;
constexpr uint32_t kLockDiscard = 3;
constexpr uint32_t kLockNoOverwrite = 4;
}  // namespace

UIMeshCache::UIMeshCache(o3dDevice* device, const sui::MeshCacheParams& params) : device_(device) {
  SetParams(params);
  const uint32_t reserve = params_.memReserve;
  if (UIVertexChunkBytes(reserve) != 0) NewBuffer(false, UIVertexChunkBytes(reserve), true);
  if (UIIndexChunkBytes(reserve) != 0) NewBuffer(true, UIIndexChunkBytes(reserve), true);
}

UIMeshCache::~UIMeshCache() {
  // Meshes go first, because EvictItem still reads and changes the buffers they point to.
  ClearCache();
  for (auto& list : buffers_) {
    for (UIMeshBuffer* b : list) {
      UnlockBuffer(b);
      if (b->buffer != nullptr) b->buffer->Release();
      delete b;
    }
    list.clear();
  }
}

bool UIMeshCache::SetParams(const sui::MeshCacheParams& params) {
  params_ = UIClampMeshCacheParams(params);
  chunk_[0] = UIVertexChunkBytes(params_.memGranularity);
  chunk_[1] = UIIndexChunkBytes(params_.memGranularity);
  return true;
}

UIMeshBuffer* UIMeshCache::NewBuffer(bool index, uint32_t size, bool initial) {
  if (device_ == nullptr || size < 2) return nullptr;
  // Indices take two bytes, so an odd size is rounded down: 4445 becomes 4444, room for 2222
  // indices.
  if (index) size &= ~1u;
  o3dStreamBuffer* device =
      index ? static_cast<o3dStreamBuffer*>(device_->CreateIndexBuffer(o3dFormat_R16u_In16, size / 2, kBufferUsage))
            : device_->CreateVertexBuffer(nullptr, size, kBufferUsage);
  if (device == nullptr) return nullptr;
  auto* b = new UIMeshBuffer;
  b->size = size;
  b->buffer = device;
  b->index = index;
  b->initial = initial;
  buffers_[index ? 1 : 0].push_back(b);
  allocated_[index ? 1 : 0] += size;
  return b;
}

void UIMeshCache::ReleaseBuffer(UIMeshBuffer* buffer) {
  UnlockBuffer(buffer);
  auto& list = buffers_[buffer->index ? 1 : 0];
  // The buffer must be in its list, since erasing the end iterator is undefined.
  list.erase(std::find(list.begin(), list.end(), buffer));
  allocated_[buffer->index ? 1 : 0] -= buffer->size;
  buffer->buffer->Release();
  delete buffer;
}

bool UIMeshCache::LockBuffer(UIMeshBuffer* b) {
  if (b->lock != nullptr) return true;
  const uint32_t unit = b->index ? 2 : 1;
  // At position 0 the buffer holds no mesh, so its old contents may be discarded; at later
  // positions the meshes already written must stay intact. The lock runs to the buffer's end, so
  // further meshes can follow without another lock.
  const uint32_t mode = b->position == 0 ? kLockDiscard : kLockNoOverwrite;
  void* p = b->index ? static_cast<o3dIndexBuffer*>(b->buffer)->Lock(b->position / unit, b->Free() / unit, mode)
                     : static_cast<o3dVertexBuffer*>(b->buffer)->Lock(b->position, b->Free(), mode);
  if (p == nullptr) return false;
  b->lock = static_cast<uint8_t*>(p);
  b->lockStart = b->position;
  return true;
}

void UIMeshCache::UnlockBuffer(UIMeshBuffer* b) {
  if (b->lock == nullptr) return;
  // Commits what was written since the lock (nothing when the buffer has
  // started over since).
  const uint32_t written = b->position > b->lockStart ? b->position - b->lockStart : 0;
  o3dStreamBuffer::Unlock(b->buffer, written / (b->index ? 2 : 1));
  b->lock = nullptr;
  b->lockStart = b->position;
}

bool UIMeshCache::LockBuffers() {
  if (device_ == nullptr) return false;
  // No device buffer is locked here; LockBuffer does that when an allocation first needs one.
  locked_ = true;
  evicted_ = 0;
  return true;
}

void UIMeshCache::UnlockBuffers() {
  for (auto& list : buffers_) {
    for (UIMeshBuffer* b : list) UnlockBuffer(b);
  }
  locked_ = false;
}

// The buffer with the least free space that still holds the request.
UIMeshBuffer* UIMeshCache::FindSpace(bool index, uint32_t bytes) const {
  // With 100, 40 and 60 bytes free, a request for 50 takes the buffer with 60; on a tie the
  // earlier buffer stays chosen.
  UIMeshBuffer* best = nullptr;
  for (UIMeshBuffer* b : buffers_[index ? 1 : 0]) {
    if (b->Free() >= bytes && (best == nullptr || b->Free() < best->Free())) best = b;
  }
  return best;
}

// Reaching the limit exactly is allowed: with a memLimit of 1000 and a Total of 800, a chunk of
// 200 still passes.
bool UIMeshCache::WithinBudget(bool index) const { return Total() + chunk_[index ? 1 : 0] <= params_.memLimit; }

UIMeshBuffer* UIMeshCache::Space(bool index, uint32_t bytes) {
  if (UIMeshBuffer* b = FindSpace(index, bytes)) return b;
  const uint32_t chunk = chunk_[index ? 1 : 0];
  auto grow = [&]() -> UIMeshBuffer* {
    if (chunk < bytes || !WithinBudget(index)) return nullptr;
    return NewBuffer(index, chunk, false);
  };
  if (UIMeshBuffer* b = grow()) return b;
  // A request no chunk and no buffer could hold evicts nothing.
  bool fits = chunk >= bytes;
  for (const UIMeshBuffer* b : buffers_[index ? 1 : 0]) fits = fits || b->size >= bytes;
  if (!fits) return nullptr;
  for (int stage = 0; stage < 4; ++stage) {
    if (!index && stage >= 2 && evicted_ > params_.lockEvictSizeLimit) return nullptr;
    const uint32_t list = stage < 2 ? kListOlder : stage == 2 ? kListPrevFrame : kListThisFrame;
    const uint64_t before = allocated_[index ? 1 : 0];
    // Evicting a mesh frees nothing while others share its buffers, so the loop goes on until a
    // buffer has room or one was released. A release lowers the total, which may let grow succeed.
    while (Oldest(list) != nullptr && (stage != 0 || ListBytes(kListOlder) > params_.lruTailSize)) {
      EvictItem(static_cast<UIMeshItem*>(Oldest(list)));
      if (allocated_[index ? 1 : 0] < before) break;
      if (FindSpace(index, bytes) != nullptr) break;
    }
    if (UIMeshBuffer* b = FindSpace(index, bytes)) return b;
    if (UIMeshBuffer* b = grow()) return b;
  }
  return nullptr;
}

sui::MeshAllocResult UIMeshCache::AllocCacheItem(sui::MeshCacheItem** out, uint32_t vertexBytes, uint32_t indexCount,
                                                 const sui::VertexFormat* format) {
  if (out != nullptr) *out = nullptr;
  if (out == nullptr) return sui::kMeshAllocStateFailed;
  if (!locked_ && !LockBuffers()) return sui::kMeshAllocStateFailed;
  // Doubling a larger count would overflow 32 bits; 0x7FFFFFFF gives 0xFFFFFFFE, which still fits.
  if (indexCount > 0x7FFFFFFFu) return sui::kMeshAllocNoSpace;
  const uint32_t indexBytes = indexCount * 2;
  // A kind the mesh has none of takes no buffer.
  UIMeshBuffer* vb = vertexBytes != 0 ? Space(false, vertexBytes) : nullptr;
  if (vertexBytes != 0 && vb == nullptr) return sui::kMeshAllocNoSpace;
  // The index search may evict; the chosen vertex buffer stays allocated.
  if (vb != nullptr) vb->pinned = true;
  UIMeshBuffer* ib = indexBytes != 0 ? Space(true, indexBytes) : nullptr;
  if (vb != nullptr) vb->pinned = false;
  if (indexBytes != 0 && ib == nullptr) return sui::kMeshAllocNoSpace;
  // No position or mesh count has changed yet, so a failed lock leaves no half-made mesh to undo.
  if ((vb != nullptr && !LockBuffer(vb)) || (ib != nullptr && !LockBuffer(ib))) {
    return sui::kMeshAllocBufferLockFailed;
  }

  auto* item = new UIMeshItem;
  item->vertexBuffer = vb;
  item->indexBuffer = ib;
  if (vb != nullptr) {
    item->vertexOffset = vb->position;
    // The lock pointer addresses lockStart, not the buffer's start: locked at 1000 with position
    // 1600, the mesh is written at lock + 600 while its offset is 1600.
    item->vertexData = vb->lock + (vb->position - vb->lockStart);
    vb->position += vertexBytes;
    ++vb->meshes;
  }
  if (ib != nullptr) {
    item->indexOffset = ib->position / 2;
    item->indexData = reinterpret_cast<uint16_t*>(ib->lock + (ib->position - ib->lockStart));
    ib->position += indexBytes;
    ++ib->meshes;
  }
  item->bytes = vertexBytes + indexBytes;
  item->indexCount = indexCount;
  item->vertexCount = format != nullptr && format->stride != 0 ? vertexBytes / format->stride : 0;
  item->format = format;
  MoveToList(item, kListNew);
  *out = item;
  return sui::kMeshAllocSuccess;
}

void UIMeshCache::EvictItem(UIMeshItem* item) {
  evicted_ += item->bytes;
  Forget(item);
  for (UIMeshBuffer* b : {item->vertexBuffer, item->indexBuffer}) {
    // The count drops as a side effect of this test, and only for a buffer that exists.
    if (b == nullptr || --b->meshes != 0) continue;
    if (b->initial || b->pinned || Total() < params_.memLimit) {
      // Kept for reuse: it starts over with a discarding lock.
      UnlockBuffer(b);
      b->position = 0;
      b->lockStart = 0;
    } else {
      ReleaseBuffer(b);
    }
  }
  delete item;
}

void UIMeshCache::Evict(sui::MeshCacheItem* item) {
  if (item == nullptr || item->cache != this) return;
  EvictItem(static_cast<UIMeshItem*>(item));
}

void UIMeshCache::EndFrame() {
  MeshCache::EndFrame();
  // With 400 bytes in the previous frame's list, 300 in the older one and a tail size of 100, keep
  // is 500 and then 625. It is signed because Total may be smaller, and an unsigned difference
  // would wrap.
  int64_t keep =
      static_cast<int64_t>(ListBytes(kListPrevFrame) + std::min<uint64_t>(ListBytes(kListOlder), params_.lruTailSize));
  keep += keep / 4;
  // Total counts whole buffers, so it falls only when an eviction releases one.
  while (static_cast<int64_t>(Total()) - keep > static_cast<int64_t>(params_.memGranularity) &&
         Newest(kListOlder) != nullptr) {
    EvictItem(static_cast<UIMeshItem*>(Newest(kListOlder)));
  }
}

void UIMeshCache::ClearCache() {
  // Oldest is asked again after each eviction, because EvictItem deletes the mesh it is given.
  for (uint32_t list = kListNew; list < kListCount; ++list) {
    while (sui::MeshCacheItem* item = Oldest(list)) EvictItem(static_cast<UIMeshItem*>(item));
  }
}

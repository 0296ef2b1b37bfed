// The program's mesh cache for the UI kit's renderer: tessellated meshes in
// large device vertex and index buffers (chunks of 5/9 and 4/9 of the
// granularity), filled sequentially between a lock for the frame and its
// unlock (discard when a buffer starts over, no-overwrite otherwise).
//
// Space is found per kind: a buffer with room, else a new chunk while both
// kinds' total plus the chunk stays within the memory limit, else meshes are
// evicted (older meshes beyond the tail size, then any older mesh, then last
// frame's, then this frame's; once more than the lock-and-evict limit has
// been evicted since the lock, vertex space no longer evicts the last two
// frames' meshes). A buffer left without meshes is reused while the total is
// below the limit (the two initial buffers always), else released.
//
// Threads: the thread that renders the UI (one at a time).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/uikit/sui_render.h"

class o3dDevice;
class o3dStreamBuffer;

struct UIMeshBuffer {
  uint32_t size = 0;        // bytes
  uint32_t position = 0;    // current write position (bytes)
  uint32_t lockStart = 0;   // start of the current lock (bytes)
  uint8_t* lock = nullptr;  // the locked range, from lockStart
  o3dStreamBuffer* buffer = nullptr;
  uint32_t meshes = 0;
  bool index = false;
  bool initial = false;
  bool pinned = false;  // holds space an allocation in progress has chosen
  uint32_t Free() const { return size - position; }
};

// A cached mesh: where its vertices and indices live.
class UIMeshItem final : public sui::MeshCacheItem {
 public:
  UIMeshBuffer* vertexBuffer = nullptr;
  uint32_t vertexOffset = 0;  // bytes
  UIMeshBuffer* indexBuffer = nullptr;
  uint32_t indexOffset = 0;  // indices
};

class UIMeshCache final : public sui::MeshCache {
 public:
  UIMeshCache(o3dDevice* device, const sui::MeshCacheParams& params);
  ~UIMeshCache() override;
  UIMeshCache(const UIMeshCache&) = delete;
  UIMeshCache& operator=(const UIMeshCache&) = delete;

  bool SetParams(const sui::MeshCacheParams& params) override;
  sui::MeshAllocResult AllocCacheItem(sui::MeshCacheItem** out, uint32_t vertexBytes, uint32_t indexCount,
                                      const sui::VertexFormat* format) override;
  bool LockBuffers() override;
  void UnlockBuffers() override;
  void Evict(sui::MeshCacheItem* item) override;
  void ClearCache() override;
  void EndFrame() override;

  uint64_t AllocatedVertexBytes() const { return allocated_[0]; }
  uint64_t AllocatedIndexBytes() const { return allocated_[1]; }
  uint64_t EvictedBytes() const { return evicted_; }
  bool Locked() const { return locked_; }
  uint32_t VertexChunkBytes() const { return chunk_[0]; }
  uint32_t IndexChunkBytes() const { return chunk_[1]; }
  const std::vector<UIMeshBuffer*>& Buffers(bool index) const { return buffers_[index ? 1 : 0]; }

 private:
  UIMeshBuffer* NewBuffer(bool index, uint32_t size, bool initial);
  void ReleaseBuffer(UIMeshBuffer* buffer);
  bool LockBuffer(UIMeshBuffer* buffer);
  void UnlockBuffer(UIMeshBuffer* buffer);
  UIMeshBuffer* FindSpace(bool index, uint32_t bytes) const;
  bool WithinBudget(bool index) const;
  UIMeshBuffer* Space(bool index, uint32_t bytes);
  void EvictItem(UIMeshItem* item);
  uint64_t Total() const { return allocated_[0] + allocated_[1]; }

  o3dDevice* device_;
  std::vector<UIMeshBuffer*> buffers_[2];
  uint64_t allocated_[2] = {0, 0};
  uint32_t chunk_[2] = {0, 0};
  bool locked_ = false;
  uint64_t evicted_ = 0;
};

// DoubleBufferedRenderData: two GPU buffer sets for a mesh that a renderer
// rebuilds on the CPU. The back set stays mapped so that the producer can
// write vertices and indices at any time while the complete front set is
// drawn; when the producer marks new data as pending, the sets are swapped
// once, at the swap hub's fixed place in the frame, and the new back set is
// mapped again. The sizes of all such buffers are summed in three global
// counters for memory reports. Vertex declarations come from a shared table
// whose slot 0 (one "POSITION" element of three floats) the pipeline build
// creates and the teardown releases.
//
// Threads: made, swapped and destroyed on the RunLoop thread (the device
// thread); buffers released elsewhere go through the deferred-release list.
// Bad input: a buffer that cannot be created or mapped leaves a null mapped
// pointer, which the producer checks before writing; written counts above
// the capacities are cut to them at the unmap and reported once per
// instance.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/streaming/memory_charge.h"
#include "src/core/app/subscriber_hub.h"

class o3dDevice;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;

// The shared declaration table.
constexpr uint32_t kRenderDataDeclarationCount = 1;
bool CreatePositionDeclaration(o3dDevice* device);
void ReleasePositionDeclaration();
o3dVertexDeclaration* RenderDataDeclaration(uint32_t index);

struct MeshBufferSet {
  static constexpr uint32_t kCpuVertexBytes = 12;
  static constexpr uint32_t kCpuIndexBytes = 2;
  // Vertex counts above this make the CPU copy's size overflow 32 bits:
  // such a request fails like an allocation beyond memory.
  static constexpr uint32_t kMaxCpuVertices = 357913941;

  MeshBufferSet(o3dDevice* device, uint32_t declarationIndex, uint32_t vertexCapacity, uint32_t indexCapacity,
                bool keepCpuCopies, bool dynamicUsage);
  ~MeshBufferSet();
  MeshBufferSet(const MeshBufferSet&) = delete;
  MeshBufferSet& operator=(const MeshBufferSet&) = delete;

  // Creates the vertex buffer (usage `usage`) or index buffer (usage
  // `usage`) and charges it; false when the device gives none.
  bool CreateVertexBuffer(uint16_t usage);
  bool CreateIndexBuffer(uint16_t usage);
  void FreeCpuCopies();

  o3dDevice* device;
  o3dVertexDeclaration* declaration;
  o3dVertexBuffer* vertexBuffer = nullptr;
  MemoryCharge vertexCharge;
  uint8_t vertexMapped = 0;
  o3dIndexBuffer* indexBuffer = nullptr;
  MemoryCharge indexCharge;
  uint8_t indexMapped = 0;
  uint8_t* cpuVertices = nullptr;
  uint8_t* cpuIndices = nullptr;
  uint32_t vertexCapacity;
  uint32_t indexCapacity;
  uint32_t verticesWritten = 0;
  uint32_t indicesWritten = 0;
  uint8_t hasCpuCopies = 0;
  uint8_t dynamicUsage = 0;
  uint32_t declarationIndex;
};

class DoubleBufferedRenderData {
 public:
  // Usage flags of the buffers.
  static constexpr uint16_t kVertexUsage = 32;
  static constexpr uint16_t kDynamicVertexUsage = 64;
  static constexpr uint16_t kIndexUsage = 160;
  static constexpr uint16_t kRecreatedUsage = 32;

  // Creates both sets, maps the back set and subscribes to `swapHub` (none
  // when null).
  DoubleBufferedRenderData(o3dDevice* device, void* owner, uint32_t declarationIndex, uint32_t userValue,
                           bool keepCpuCopies, uint32_t vertexCapacity, uint32_t indexCapacity,
                           SubscriberHub* swapHub = nullptr);
  ~DoubleBufferedRenderData();
  DoubleBufferedRenderData(const DoubleBufferedRenderData&) = delete;
  DoubleBufferedRenderData& operator=(const DoubleBufferedRenderData&) = delete;

  // With pending data: frees the back set's CPU copies, unmaps it with the
  // written counts, swaps the sets, maps the new back set, clears pending.
  // Answers false always (stays subscribed).
  bool SwapIfPending();
  // The swap hub's pass: SwapIfPending for every subscribed instance.
  static const UpdatePassInvoker& SwapAll();

  void MapBack();
  void UnmapBack(uint32_t vertices, uint32_t indices);

  // The global counters (bytes).
  static uint32_t VertexBufferBytes();
  static uint32_t IndexBufferBytes();
  static uint32_t CpuCopyBytes();

  MeshBufferSet* Front() const { return front_; }
  MeshBufferSet* Back() const { return back_; }
  void* Owner() const { return owner_; }
  uint32_t UserValue() const { return userValue_; }
  uint32_t OverrunReports() const { return overrunReports_; }

  // The hub's list cells hold the slot's address; the slot leads a record
  // that names its instance.
  struct SwapSlot {
    SubscriberSlot slot;
    DoubleBufferedRenderData* instance;
  };

  // Producer access.
  uint8_t pending = 0;
  uint8_t* mappedVertices = nullptr;
  uint8_t* mappedIndices = nullptr;
  uint32_t vertexCursor = 0;
  uint32_t indexCursor = 0;
  uint32_t mappedVertexCapacity = 0;
  uint32_t mappedIndexCapacity = 0;
  uint32_t verticesWritten = 0;
  uint32_t indicesWritten = 0;

 private:
  SwapSlot swapSlot_;
  SubscriberHub* hub_;
  o3dDevice* device_;
  void* owner_;
  uint32_t userValue_;
  MeshBufferSet* front_ = nullptr;
  MeshBufferSet* back_ = nullptr;
  uint32_t overrunReports_ = 0;
};

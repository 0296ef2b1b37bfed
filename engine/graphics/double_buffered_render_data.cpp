/*
 * Keeps two buffer sets per mesh, so that one can be drawn while the producer fills the other
 * through mapped pointers. The producer writes vertices and indices, stores the two written counts
 * and then sets pending. The hub's pass calls SwapIfPending, which unmaps the back set with those
 * counts, exchanges the sets and maps the new back set. Creation and mapping failures are not
 * raised as errors: they show as null mapped pointers. The declaration table and the byte counters
 * are shared by all instances, so the table has to be filled before the first instance is made.
 */
#include "engine/graphics/double_buffered_render_data.h"

#include <cstddef>
#include <new>

#include "engine/graphics/graphics_log.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

// The hub's pass turns a cell pointer straight into a SwapSlot pointer. A member placed ahead of
// the slot would make that cast read the wrong instance.
static_assert(offsetof(DoubleBufferedRenderData::SwapSlot, slot) == 0, "the list cell is the slot's address");

namespace {

// These count the capacity asked for times the element size, whether or not the device made the
// buffer. The sizes the device reports go to the MemoryCharge members instead.
std::atomic<uint32_t> g_vertexBytes{0};
std::atomic<uint32_t> g_indexBytes{0};
std::atomic<uint32_t> g_cpuBytes{0};
o3dVertexDeclaration* g_declarations[kRenderDataDeclarationCount] = {};

uint32_t StrideOf(const o3dVertexDeclaration* declaration) {
  return declaration != nullptr ? declaration->Stride() : 0;
}

}  // namespace

class DoubleBufferedSwapInvoker final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    (void)argument;
    list.CommitPendingAdds();
    const bool compact = list.Walk([](SubscriberSlot* slot) {
      // Valid only because each slot subscribed with this invoker is the first member of a
      // SwapSlot.
      auto* record = reinterpret_cast<DoubleBufferedRenderData::SwapSlot*>(slot);
      return record->instance->SwapIfPending();
    });
    if (compact) list.Compact();
  }
};

namespace {
const DoubleBufferedSwapInvoker g_swapInvoker;
}  // namespace

bool CreatePositionDeclaration(o3dDevice* device) {
  // Releasing first lets a repeated call replace the declaration without leaking the old one. It
  // also leaves the table empty when the device is null.
  ReleasePositionDeclaration();
  if (device == nullptr) return false;
  const o3dVertexElement position = {o3dFormat_R32G32B32f_In32, "POSITION", 0};
  g_declarations[0] = device->GetVertexDeclaration(&position, 1, 1, -1);
  return g_declarations[0] != nullptr;
}

void ReleasePositionDeclaration() {
  if (g_declarations[0] != nullptr) g_declarations[0]->Release();
  g_declarations[0] = nullptr;
}

// Hands out the table's pointer without adding a reference. An index outside the table gives null;
// a set made with that gets no vertex buffer, counts 0 vertex bytes and so never gets mapped.
o3dVertexDeclaration* RenderDataDeclaration(uint32_t index) {
  return index < kRenderDataDeclarationCount ? g_declarations[index] : nullptr;
}

// ---------------------------------------------------------------------------
// MeshBufferSet

MeshBufferSet::MeshBufferSet(o3dDevice* owner, uint32_t declarationSlot, uint32_t vertices, uint32_t indices,
                             bool keepCpuCopies, bool dynamic)
    : device(owner),
      declaration(RenderDataDeclaration(declarationSlot)),
      vertexCapacity(vertices),
      indexCapacity(indices),
      dynamicUsage(dynamic ? 1 : 0),
      declarationIndex(declarationSlot) {
  CreateVertexBuffer(dynamicUsage != 0 ? DoubleBufferedRenderData::kDynamicVertexUsage
                                       : DoubleBufferedRenderData::kVertexUsage);
  // The destructor subtracts the same product, so the capacity and the declaration's stride must
  // not change during the set's life. The declaration must also still exist at that point.
  g_vertexBytes.fetch_add(StrideOf(declaration) * vertexCapacity);
  CreateIndexBuffer(DoubleBufferedRenderData::kIndexUsage);
  g_indexBytes.fetch_add(kCpuIndexBytes * indexCapacity);
  if (keepCpuCopies) {
    hasCpuCopies = 1;
    // 357913941 * 12 is 4294967292, the last multiple of 12 that fits in 32 bits. Above this count
    // cpuVertices stays null, just as after a failed allocation.
    if (vertexCapacity <= kMaxCpuVertices) {
      cpuVertices = new (std::nothrow) uint8_t[size_t{vertexCapacity} * kCpuVertexBytes];
    }
    cpuIndices = new (std::nothrow) uint8_t[size_t{indexCapacity} * kCpuIndexBytes];
    if (cpuVertices != nullptr) g_cpuBytes.fetch_add(vertexCapacity * kCpuVertexBytes);
    if (cpuIndices != nullptr) g_cpuBytes.fetch_add(indexCapacity * kCpuIndexBytes);
  }
}

MeshBufferSet::~MeshBufferSet() {
  FreeCpuCopies();
  if (indexBuffer != nullptr) indexBuffer->Release();
  if (vertexBuffer != nullptr) vertexBuffer->Release();
  indexBuffer = nullptr;
  vertexBuffer = nullptr;
  indexCharge.Clear();
  vertexCharge.Clear();
  g_vertexBytes.fetch_sub(StrideOf(declaration) * vertexCapacity);
  g_indexBytes.fetch_sub(kCpuIndexBytes * indexCapacity);
}

bool MeshBufferSet::CreateVertexBuffer(uint16_t usage) {
  // An existing buffer is kept and reported as success, so MapBack can call this again after an
  // earlier failure.
  if (device == nullptr || declaration == nullptr || vertexBuffer != nullptr) return vertexBuffer != nullptr;
  vertexBuffer = device->CreateVertexBuffer(declaration, vertexCapacity, usage);
  if (vertexBuffer != nullptr) vertexCharge.Set(vertexBuffer->GetGpuSize());
  return vertexBuffer != nullptr;
}

bool MeshBufferSet::CreateIndexBuffer(uint16_t usage) {
  if (device == nullptr || indexBuffer != nullptr) return indexBuffer != nullptr;
  indexBuffer = device->CreateIndexBuffer(o3dFormat_R16u_In16, indexCapacity, usage);
  if (indexBuffer != nullptr) indexCharge.Set(indexBuffer->GetGpuSize());
  return indexBuffer != nullptr;
}

// A non-null pointer is the mark that its bytes were counted. The subtraction therefore comes
// before the pointers are cleared, and a second call, such as the destructor's after a swap,
// changes nothing.
void MeshBufferSet::FreeCpuCopies() {
  if (cpuVertices != nullptr) g_cpuBytes.fetch_sub(vertexCapacity * kCpuVertexBytes);
  if (cpuIndices != nullptr) g_cpuBytes.fetch_sub(indexCapacity * kCpuIndexBytes);
  delete[] cpuVertices;
  delete[] cpuIndices;
  cpuVertices = nullptr;
  cpuIndices = nullptr;
}

// ---------------------------------------------------------------------------
// DoubleBufferedRenderData

DoubleBufferedRenderData::DoubleBufferedRenderData(o3dDevice* device, void* owner, uint32_t declarationIndex,
                                                   uint32_t userValue, bool keepCpuCopies, uint32_t vertexCapacity,
                                                   uint32_t indexCapacity, SubscriberHub* swapHub)
    : hub_(swapHub), device_(device), owner_(owner), userValue_(userValue) {
  swapSlot_.instance = this;
  front_ = new MeshBufferSet(device, declarationIndex, vertexCapacity, indexCapacity, keepCpuCopies, false);
  back_ = new MeshBufferSet(device, declarationIndex, vertexCapacity, indexCapacity, keepCpuCopies, false);
  MapBack();
  // Subscribing comes last, when both sets exist and the back one has been through MapBack,
  // because the pass may call SwapIfPending on any subscribed instance.
  if (hub_ != nullptr) SubscriberSlot::SubscribeHub(swapSlot_.slot, *hub_, g_swapInvoker);
}

DoubleBufferedRenderData::~DoubleBufferedRenderData() {
  // Leaves the hub first so that no pass can reach the sets while they are taken apart. The back
  // set is then unmapped with zero counts, since unpublished data is dropped, before its buffers
  // are released.
  if (hub_ != nullptr) SubscriberSlot::UnsubscribeHub(swapSlot_.slot, *hub_, g_swapInvoker);
  UnmapBack(0, 0);
  delete front_;
  delete back_;
}

const UpdatePassInvoker& DoubleBufferedRenderData::SwapAll() { return g_swapInvoker; }

void DoubleBufferedRenderData::MapBack() {
  // Cleared first so that every early return leaves both pointers null. The cursors and capacities
  // keep their old values in that case, so the pointers are the only valid test for the producer.
  mappedVertices = nullptr;
  mappedIndices = nullptr;
  MeshBufferSet* set = back_;
  if (set->vertexBuffer == nullptr) set->CreateVertexBuffer(kRecreatedUsage);
  if (set->indexBuffer == nullptr) set->CreateIndexBuffer(kRecreatedUsage);
  if (set->vertexBuffer == nullptr || set->indexBuffer == nullptr) return;
  void* vertices = set->vertexBuffer->Lock(0, set->vertexCapacity, 3);
  if (vertices == nullptr) return;
  // Marked at once, so that if the index lock below fails, the next UnmapBack still unlocks the
  // vertex buffer.
  set->vertexMapped = 1;
  void* indices = set->indexBuffer->Lock(0, set->indexCapacity, 3);
  if (indices == nullptr) return;
  set->indexMapped = 1;
  mappedVertices = static_cast<uint8_t*>(vertices);
  mappedIndices = static_cast<uint8_t*>(indices);
  vertexCursor = 0;
  indexCursor = 0;
  mappedVertexCapacity = set->vertexCapacity;
  mappedIndexCapacity = set->indexCapacity;
}

void DoubleBufferedRenderData::UnmapBack(uint32_t vertices, uint32_t indices) {
  MeshBufferSet* set = back_;
  if (vertices > set->vertexCapacity || indices > set->indexCapacity) {
    // A producer that counted past the buffers would have the unmap keep
    // bytes beyond them: the counts are cut to the capacities.
    if (overrunReports_++ == 0) {
      GraphicsLogLine(oStringA::FromFormat(
          "Double-buffered render data: %u vertices and %u indices written into room for %u and %u; cut to the room",
          vertices, indices, set->vertexCapacity, set->indexCapacity));
    }
    if (vertices > set->vertexCapacity) vertices = set->vertexCapacity;
    if (indices > set->indexCapacity) indices = set->indexCapacity;
  }
  if (set->vertexMapped != 0 && set->vertexBuffer != nullptr) o3dStreamBuffer::Unlock(set->vertexBuffer, vertices);
  if (set->indexMapped != 0 && set->indexBuffer != nullptr) o3dStreamBuffer::Unlock(set->indexBuffer, indices);
  // With the flags cleared, another unmap before the next MapBack unlocks nothing.
  set->vertexMapped = 0;
  set->indexMapped = 0;
  set->verticesWritten = vertices;
  set->indicesWritten = indices;
  mappedVertices = nullptr;
  mappedIndices = nullptr;
}

bool DoubleBufferedRenderData::SwapIfPending() {
  if (pending == 0) return false;
  back_->FreeCpuCopies();
  // Must run before the exchange, because it works on back_ and the set about to be drawn may not
  // stay mapped. The written counts are not reset afterwards, so the producer has to store both
  // before it sets pending again.
  UnmapBack(verticesWritten, indicesWritten);
  MeshBufferSet* published = back_;
  back_ = front_;
  front_ = published;
  MapBack();
  pending = 0;
  return false;
}

uint32_t DoubleBufferedRenderData::VertexBufferBytes() { return g_vertexBytes.load(); }
uint32_t DoubleBufferedRenderData::IndexBufferBytes() { return g_indexBytes.load(); }
uint32_t DoubleBufferedRenderData::CpuCopyBytes() { return g_cpuBytes.load(); }

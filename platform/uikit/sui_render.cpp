/*
 * Builds the table of vertex layouts, keeps the mesh cache's lists and key map, and holds the
 * shared state of viewports, render targets and the drawing backend. Layouts are made once and
 * handed out by pointer, so meshes can keep them. A mesh enters the cache through MoveToList and
 * Remember, ages through the lists at EndFrame and leaves through Forget. In the backend base,
 * beginDisplay zeroes the stack counters that endDisplay checks, and temporary targets are pooled
 * until ReleaseRenderBuffers.
 */
#include "platform/uikit/sui_render.h"

#include "platform/uikit/sui_format.h"
#include "platform/uikit/sui_recorder.h"

namespace sui {

// ---------------------------------------------------------------------------
// Vertex formats.

namespace {

constexpr uint32_t kFillKinds = 13;

bool HasColour(uint32_t fill) {
  return fill == kFillVColor || fill == kFillVColorEAlpha || fill == kFillTextureVColor ||
         fill == kFillTextureVColorEAlpha || fill == kFillUVTextureAlphaVColor;
}
bool HasEdgeAlpha(uint32_t fill) {
  return fill == kFillVColorEAlpha || fill == kFillTextureEAlpha || fill == kFillTextureVColorEAlpha ||
         fill == kFillTexture2EAlpha;
}
bool HasUV(uint32_t fill) { return fill == kFillUVTexture || fill == kFillUVTextureAlphaVColor; }

// Packs the elements in a fixed order, position first, each offset being the sum of the sizes
// before it. Fill 4 with float positions gives position at 0, colour at 8, factors at 12 and a
// stride of 16. At most four elements can be added, which is the size of the array.
VertexFormat Make(uint32_t fill, uint32_t positionType, bool batched) {
  VertexFormat f;
  f.positionType = static_cast<uint8_t>(positionType);
  f.fillGroup = static_cast<uint8_t>(fill);
  uint8_t offset = 0;
  auto add = [&](VertexElementKind kind, uint8_t bytes) {
    f.elements[f.elementCount++] = VertexElement{static_cast<uint8_t>(kind), offset};
    offset = static_cast<uint8_t>(offset + bytes);
  };
  add(positionType == 0 ? kElementPosition16 : kElementPosition32, positionType == 0 ? 4 : 8);
  if (HasColour(fill)) add(kElementColour, 4);
  // Edge alpha, the second texture's blend factor and the batch index share
  // one four-byte element.
  if (HasEdgeAlpha(fill) || fill == kFillTexture2 || fill == kFillTexture2EAlpha || batched) add(kElementFactors, 4);
  if (HasUV(fill)) add(kElementUV, 8);
  f.stride = offset;
  return f;
}

struct FormatTable {
  VertexFormat formats[kFillKinds][2][2];
  VertexFormat maskClear;
  FormatTable() {
    for (uint32_t fill = 0; fill < kFillKinds; ++fill) {
      for (uint32_t position = 0; position < 2; ++position) {
        for (uint32_t batched = 0; batched < 2; ++batched)
          formats[fill][position][batched] = Make(fill, position, batched);
      }
    }
    // Float position plus factors, so 12 bytes a vertex; the group is then changed to 13 to tell
    // it from an ordinary mask fill.
    maskClear = Make(kFillMask, 1, true);
    maskClear.fillGroup = 13;
  }
};

const FormatTable& Formats() {
  // Built on the first call and kept until the program ends, so the pointers given out by For and
  // MaskClear stay valid.
  static const FormatTable table;
  return table;
}

}  // namespace

bool VertexFormat::Has(VertexElementKind kind) const {
  for (uint32_t i = 0; i < elementCount; ++i) {
    if (elements[i].kind == kind) return true;
  }
  return false;
}

uint32_t VertexFormat::Offset(VertexElementKind kind) const {
  for (uint32_t i = 0; i < elementCount; ++i) {
    if (elements[i].kind == kind) return elements[i].offset;
  }
  return ~0u;
}

const VertexFormat* VertexFormat::For(uint32_t fillKind, uint32_t positionType, bool batched) {
  if (fillKind >= kFillKinds || positionType > 1) return nullptr;
  return &Formats().formats[fillKind][positionType][batched ? 1 : 0];
}

const VertexFormat* VertexFormat::MaskClear() { return &Formats().maskClear; }

// ---------------------------------------------------------------------------
// The mesh cache's lists and keys.

MeshCache::~MeshCache() = default;

// List 0 means the item is in no list, so a second call does nothing. The item's byte count must
// stay the same while it is listed, since the total is lowered by the value found now.
void MeshCache::Unlink(MeshCacheItem* item) {
  if (item == nullptr || item->list == 0 || item->list >= kListCount) return;
  List& l = lists_[item->list];
  (item->prev != nullptr ? item->prev->next : l.head) = item->next;
  (item->next != nullptr ? item->next->prev : l.tail) = item->prev;
  l.bytes -= item->bytes;
  --l.count;
  item->prev = item->next = nullptr;
  item->list = 0;
}

void MeshCache::MoveToList(MeshCacheItem* item, uint32_t list) {
  if (item == nullptr || list == 0 || list >= kListCount) return;
  // Leaving the old list first keeps both totals right and lets a move within the same list make
  // the item the newest.
  Unlink(item);
  List& l = lists_[list];
  item->prev = l.tail;
  item->next = nullptr;
  (l.tail != nullptr ? l.tail->next : l.head) = item;
  l.tail = item;
  l.bytes += item->bytes;
  ++l.count;
  item->list = list;
  item->cache = this;
}

// The move to the older list has to come first: with the loops swapped, this frame's meshes would
// pass through the previous list and land among the older ones in the same call.
void MeshCache::EndFrame() {
  // Last frame's meshes become older ones (oldest first), this frame's the
  // last frame's.
  while (MeshCacheItem* item = lists_[kListPrevFrame].head) MoveToList(item, kListOlder);
  while (MeshCacheItem* item = lists_[kListThisFrame].head) MoveToList(item, kListPrevFrame);
}

MeshCacheItem* MeshCache::Find(uint64_t key) const {
  auto it = keys_.find(key);
  return it != keys_.end() ? it->second : nullptr;
}

void MeshCache::Remember(uint64_t key, MeshCacheItem* item) {
  if (item == nullptr) return;
  // Key 0 stands for no key. An item that changes its key must not be found under the old one.
  if (item->key != 0 && item->key != key) keys_.erase(item->key);
  item->key = key;
  keys_[key] = item;
}

void MeshCache::Forget(MeshCacheItem* item) {
  if (item == nullptr) return;
  Unlink(item);
  auto it = keys_.find(item->key);
  // The key may since have been given to another item, whose entry has to stay.
  if (it != keys_.end() && it->second == item) keys_.erase(it);
  item->key = 0;
}

bool Primitive::HasMeshes() const {
  for (const PrimitiveBatch& b : batches) {
    if (b.mesh != nullptr) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Viewports and targets.

Rect Viewport::ClippedRect() const {
  // With left 10 and width 100 the rectangle runs from 10 to 110; a scissor from 50 to 200 cuts it
  // to 50 to 110.
  Rect r{left, top, left + width, top + height};
  if ((flags & kUseScissor) != 0) {
    const Rect scissor{scissorLeft, scissorTop, scissorLeft + scissorWidth, scissorTop + scissorHeight};
    r = r.Intersect(scissor);
  }
  return r;
}

bool Viewport::operator==(const Viewport& o) const {
  return bufferWidth == o.bufferWidth && bufferHeight == o.bufferHeight && left == o.left && top == o.top &&
         width == o.width && height == o.height && scissorLeft == o.scissorLeft && scissorTop == o.scissorTop &&
         scissorWidth == o.scissorWidth && scissorHeight == o.scissorHeight && flags == o.flags;
}

RenderTarget::RenderTarget(Texture* texture, Size size, uint32_t kind) : texture_(texture), size_(size), kind_(kind) {
  if (texture_ != nullptr) texture_->AddRef();
  rect_ = Rect{0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
}

RenderTarget::~RenderTarget() {
  if (destroy_ != nullptr) destroy_(data_);
  SafeRelease(depth_);
  SafeRelease(texture_);
}

void RenderTarget::SetRenderTargetData(void* data, void (*destroy)(void*)) {
  if (destroy_ != nullptr) destroy_(data_);
  data_ = data;
  destroy_ = destroy;
}

void RenderTarget::SetDepthStencil(DepthStencilBuffer* depth) {
  // Taking the new reference first keeps the buffer alive when the same one is set again.
  if (depth != nullptr) depth->AddRef();
  SafeRelease(depth_);
  depth_ = depth;
}

// ---------------------------------------------------------------------------
// The HAL base: state flags, matrices, frame bookkeeping, render buffers.

HAL::HAL() = default;

HAL::~HAL() { ReleaseRenderBuffers(); }

bool HAL::BeginFrame() {
  if ((halState_ & kInitialized) == 0) return false;
  ++frameBegins_;
  halState_ |= kInFrame;
  return true;
}

// Targets stay allocated but are all marked free, so one from AllocTempRenderTarget is the
// caller's only until the frame ends.
void HAL::EndFrame() {
  halState_ &= ~kInFrame;
  // Temporary targets not in use go back at the frame's end.
  for (RenderTarget* target : renderBuffers_) target->SetInUse(false);
}

void HAL::beginDisplay(const BeginDisplayData& data) {
  pushedMasks_ = pushedBlends_ = pushedTargets_ = 0;
  matrices_.user = Matrix2x4::Identity();
  matrices_.dirty = true;
  (void)data;
}

void HAL::endDisplay() {
  // A negative count, from more pops than pushes, is reported too.
  if (pushedMasks_ != 0 || pushedBlends_ != 0 || pushedTargets_ != 0) {
    CurrentRecorder().Report(Rule::UnbalancedHal, Format("display ended with %d masks, %d blend modes and %d targets "
                                                         "still pushed",
                                                         pushedMasks_, pushedBlends_, pushedTargets_));
  }
  pushedMasks_ = pushedBlends_ = pushedTargets_ = 0;
}

void HAL::SetDisplayPair(float first, float second, float companionA, float companionB) {
  displayPair_[0] = first;
  displayPair_[1] = second;
  displayPair_[2] = companionA;
  displayPair_[3] = companionB;
  displayPairChanged_ = true;
}

RenderTarget* HAL::AllocTempRenderTarget(const Size& size) {
  for (RenderTarget* target : renderBuffers_) {
    // Only an exact size match is reused; a larger free target is passed over.
    if (!target->InUse() && target->GetSize() == size) {
      target->SetInUse(true);
      return target;
    }
  }
  TextureManager* manager = GetTextureManager();
  if (manager == nullptr) return nullptr;
  Texture* texture = manager->CreateTexture(kImageR8G8B8A8, 1, size, kTextureRenderTarget, nullptr);
  if (texture == nullptr) return nullptr;
  auto* target = new RenderTarget(texture, size, kRTTemporary);
  // The target took its own reference in its constructor, so this drops the creator's. The list
  // owns the target itself, and callers do not release it.
  texture->Release();
  target->SetInUse(true);
  renderBuffers_.push_back(target);
  return target;
}

void HAL::ReleaseRenderBuffers() {
  for (RenderTarget* target : renderBuffers_) target->Release();
  renderBuffers_.clear();
}

}  // namespace sui

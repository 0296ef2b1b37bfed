// What the kit's renderer draws through: the program's renderer backend
// (HAL), its mesh cache and texture manager, the thread command queue that
// carries work to the program's render thread, and the records the renderer
// hands them (primitives with their fills and batches, complex meshes, masks,
// blend modes, render targets, viewports).
//
// The HAL base keeps the state flags and the matrix state; the mesh cache
// base keeps the mesh lists 2 (drawn this frame), 3 (drawn last frame) and 4
// (older, oldest first) with their byte totals and the renderer's mesh keys.
// A backend derives from these bases and implements the drawing.
//
// Threads: the renderer and the backend run on the thread that draws the
// displays; texture creation may come from any thread and goes through the
// command queue. The mesh cache is used on the drawing thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/uikit/sui_base.h"

namespace sui {

class HAL;
class Image;
class MeshCache;
class Renderer2D;
class Texture;
class TextureManager;

// ---- the render thread's command queue ----

class ThreadCommand : public RefCounted {
 public:
  virtual void Execute() = 0;
};

struct RenderInterfaces {
  TextureManager* textureManager = nullptr;
  HAL* hal = nullptr;
  Renderer2D* renderer = nullptr;
  uintptr_t renderThreadId = 0;
};

class ThreadCommandQueue {
 public:
  virtual ~ThreadCommandQueue() = default;
  virtual void PushThreadCommand(ThreadCommand* command) = 0;
  virtual void GetRenderInterfaces(RenderInterfaces* out) = 0;
};

// ---- textures ----

// Texture use flags.
enum : uint32_t {
  kTextureUpdatable = 0x100,
  kTextureMapRead = 0x20,
  kTextureMapWrite = 0x40,
  kTextureMapInUse = 0x80,
  kTextureRenderTarget = 0x400,
};

struct MappedLevel {
  uint32_t width = 0, height = 0, pitch = 0;
  uint8_t* pixels = nullptr;
};
struct MappedTexture {
  uint32_t firstLevel = 0, levelCount = 0, planes = 0;
  std::vector<MappedLevel> levels;  // plane-major: plane p, level l at p * levelCount + l
  bool ok = false;
};

class Texture : public RefCounted {
 public:
  Texture(uint32_t format, Size size, uint32_t mips, uint32_t use)
      : format_(format), size_(size), mips_(mips), use_(use) {}
  uint32_t GetFormat() const { return format_; }
  Size GetSize() const { return size_; }
  uint32_t GetMipmapCount() const { return mips_; }
  uint32_t GetUse() const { return use_; }
  // Releases the device objects while the texture lives on.
  virtual void ReleaseHWTextures() = 0;

 protected:
  uint32_t format_;
  Size size_;
  uint32_t mips_;
  uint32_t use_;
};

class DepthStencilBuffer : public RefCounted {
 public:
  explicit DepthStencilBuffer(Size size) : size_(size) {}
  Size GetSize() const { return size_; }

 private:
  Size size_;
};

class TextureManager {
 public:
  virtual ~TextureManager() = default;
  // Null when the format is unknown or creation fails.
  virtual Texture* CreateTexture(uint32_t format, uint32_t mipLevels, Size size, uint32_t use, Image* image) = 0;
  virtual DepthStencilBuffer* CreateDepthStencilBuffer(Size size) = 0;
  virtual bool MapTexture(Texture* texture, uint32_t firstLevel, uint32_t levelCount, MappedTexture* out) = 0;
  virtual void UnmapTexture(Texture* texture, MappedTexture* mapped) = 0;
};

// ---- meshes ----

enum VertexElementKind : uint8_t {
  kElementPosition16,
  kElementPosition32,
  kElementColour,
  kElementFactors,
  kElementUV
};
struct VertexElement {
  uint8_t kind;
  uint8_t offset;
};

// A vertex layout of the renderer: position (two i16 or two f32), colour
// (B, G, R, A bytes), factors (edge anti-aliasing, texture blend, batch
// index, 0), texture coordinates (two f32).
struct VertexFormat {
  uint8_t positionType = 0;  // 0 i16, 1 f32
  uint8_t fillGroup = 0;     // 0-13: the fill kind (0-12) or 13 for mask clear rectangles
  uint8_t stride = 0;
  uint8_t elementCount = 0;
  VertexElement elements[4] = {};
  bool Has(VertexElementKind kind) const;
  uint32_t Offset(VertexElementKind kind) const;
  // The format of a fill kind (0-12), position type and batching.
  static const VertexFormat* For(uint32_t fillKind, uint32_t positionType, bool batched);
  static const VertexFormat* MaskClear();
};

// Mesh result codes of the cache.
enum MeshAllocResult : uint32_t {
  kMeshAllocBufferLockFailed = 0,
  kMeshAllocNoSpace = 1,
  kMeshAllocSuccess = 3,
  kMeshAllocStateFailed = 4,
};

class MeshCacheItem {
 public:
  virtual ~MeshCacheItem() = default;
  MeshCache* cache = nullptr;
  uint32_t list = 0;
  uint32_t bytes = 0;
  uint32_t vertexCount = 0, indexCount = 0;
  const VertexFormat* format = nullptr;
  uint64_t key = 0;
  // Where the renderer writes the mesh (valid while the buffers are locked).
  uint8_t* vertexData = nullptr;
  uint16_t* indexData = nullptr;
  MeshCacheItem* prev = nullptr;
  MeshCacheItem* next = nullptr;
};

struct MeshCacheParams {
  uint32_t memReserve = 0x300000;
  uint32_t memLimit = 0x1000000;
  uint32_t memGranularity = 0x300000;
  uint32_t lruTailSize = 0xA00000;
  uint32_t stagingBufferSize = 0x200000;
  uint32_t lockEvictSizeLimit = 0x40000;
  uint32_t maxBatchInstances = 10;
  uint32_t instancingThreshold = 5;
  uint32_t verticesPerBatchLimit = 8192;
  uint32_t maxVerticesSizeInBatch = 0x4000;
  uint32_t maxIndicesInBatch = 6144;
};

class MeshCache {
 public:
  static constexpr uint32_t kListCount = 5;
  enum : uint32_t { kListNew = 1, kListThisFrame = 2, kListPrevFrame = 3, kListOlder = 4 };

  virtual ~MeshCache();
  virtual bool SetParams(const MeshCacheParams& params) = 0;
  const MeshCacheParams& Params() const { return params_; }
  // A mesh of the given size in the program's buffers; on success the item
  // is in list 1 (new) and its data pointers are writable.
  virtual MeshAllocResult AllocCacheItem(MeshCacheItem** out, uint32_t vertexBytes, uint32_t indexCount,
                                         const VertexFormat* format) = 0;
  virtual bool LockBuffers() = 0;
  virtual void UnlockBuffers() = 0;
  // Takes the mesh out of the cache (the backend frees its space).
  virtual void Evict(MeshCacheItem* item) = 0;
  virtual void ClearCache() = 0;
  // End of frame: list 3 is appended to list 4, list 2 becomes list 3.
  virtual void EndFrame();

  // ---- the lists ----
  void MoveToList(MeshCacheItem* item, uint32_t list);
  void Unlink(MeshCacheItem* item);
  uint64_t ListBytes(uint32_t list) const { return list < kListCount ? lists_[list].bytes : 0; }
  uint32_t ListCount(uint32_t list) const { return list < kListCount ? lists_[list].count : 0; }
  MeshCacheItem* Oldest(uint32_t list) const { return list < kListCount ? lists_[list].head : nullptr; }
  MeshCacheItem* Newest(uint32_t list) const { return list < kListCount ? lists_[list].tail : nullptr; }

  // ---- the renderer's keys ----
  MeshCacheItem* Find(uint64_t key) const;
  void Remember(uint64_t key, MeshCacheItem* item);
  // An item leaving the cache: out of its list and the key map (the backend
  // calls it when it evicts).
  void Forget(MeshCacheItem* item);

 protected:
  MeshCacheParams params_;

 private:
  struct List {
    MeshCacheItem* head = nullptr;
    MeshCacheItem* tail = nullptr;
    uint64_t bytes = 0;
    uint32_t count = 0;
  };
  List lists_[kListCount];
  std::map<uint64_t, MeshCacheItem*> keys_;
};

// ---- primitives ----

// Fill kinds.
enum FillKind : uint32_t {
  kFillNone = 0,
  kFillMask = 1,
  kFillSolid = 2,
  kFillVColor = 3,
  kFillVColorEAlpha = 4,
  kFillTexture = 5,
  kFillTextureEAlpha = 6,
  kFillTextureVColor = 7,
  kFillTextureVColorEAlpha = 8,
  kFillTexture2 = 9,
  kFillTexture2EAlpha = 10,
  kFillUVTexture = 11,
  kFillUVTextureAlphaVColor = 12,
};

struct PrimitiveFill {
  uint32_t kind = kFillSolid;
  uint32_t solidColour = 0xFFFFFFFF;
  Texture* textures[2] = {};     // not counted: the renderer keeps them alive
  uint8_t sampling[2] = {};      // bit 1 smooth filter, bit 0 wrap
  Matrix2x4 textureMatrices[2];  // shape space to texture coordinates
  uint32_t textureCount = 0;
};

enum BatchType : uint32_t { kBatchSingle = 0, kBatchBatched = 1, kBatchInstanced = 2 };

struct PrimitiveBatch {
  uint32_t type = kBatchSingle;
  MeshCacheItem* mesh = nullptr;
  uint32_t count = 1;  // instances or batched meshes
  std::vector<HMatrix> matrices;
};

struct Primitive {
  PrimitiveFill fill;
  std::vector<PrimitiveBatch> batches;
  bool HasMeshes() const;
};

struct ComplexFillRecord {
  PrimitiveFill fill;
  const VertexFormat* format = nullptr;
  uint32_t vertexByteOffset = 0, indexOffset = 0, vertexCount = 0, indexCount = 0;
};
struct ComplexMesh {
  MeshCacheItem* mesh = nullptr;
  std::vector<ComplexFillRecord> fills;
};

struct MaskPrimitive {
  bool clipped = false;
  RectF bounds;                // in viewport pixels
  std::vector<HMatrix> areas;  // unit squares mapped onto the mask's areas
};

struct BlendPrimitive {
  uint32_t mode = 0;
};

// ---- targets and viewports ----

struct Viewport {
  enum : uint32_t { kAlphaComposite = 2, kUseScissor = 4 };
  int32_t bufferWidth = 0, bufferHeight = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t scissorLeft = 0, scissorTop = 0, scissorWidth = 0, scissorHeight = 0;
  uint32_t flags = 0;
  // The clipped rectangle (x1, y1, x2, y2) of the viewport and its scissor.
  Rect ClippedRect() const;
  bool operator==(const Viewport& o) const;
};

// Render-target kinds.
enum : uint32_t { kRTDefault = 0, kRTUser = 1, kRTCacheable = 2, kRTTemporary = 3 };

class RenderTarget : public RefCounted {
 public:
  RenderTarget(Texture* texture, Size size, uint32_t kind);
  Texture* GetTexture() const { return texture_; }
  Size GetSize() const { return size_; }
  uint32_t GetKind() const { return kind_; }
  Rect GetRect() const { return rect_; }
  void SetRect(const Rect& rect) { rect_ = rect; }
  // The backend's record of the target's surfaces (owned by the backend).
  void* GetRenderTargetData() const { return data_; }
  void SetRenderTargetData(void* data, void (*destroy)(void*));
  DepthStencilBuffer* GetDepthStencil() const { return depth_; }
  void SetDepthStencil(DepthStencilBuffer* depth);
  // Drawing into the target ended (the renderer may use its texture).
  void SetInUse(bool inUse) { inUse_ = inUse; }
  bool InUse() const { return inUse_; }

 protected:
  ~RenderTarget() override;

 private:
  Texture* texture_;
  Size size_;
  uint32_t kind_;
  Rect rect_;
  void* data_ = nullptr;
  void (*destroy_)(void*) = nullptr;
  DepthStencilBuffer* depth_ = nullptr;
  bool inUse_ = false;
};

struct BeginDisplayData {
  uint32_t backgroundColour = 0;  // ARGB
  Viewport viewport;
  RectF viewRect;
};

// The view and user matrices and the viewport rectangle of the HAL base.
struct MatrixState {
  Matrix2x4 view;
  Matrix2x4 user;
  Matrix2x4 full;  // view after user
  Rect viewportRect;
  bool dirty = true;
  void Update() {
    full = view.Append(user);
    dirty = false;
  }
};

struct HALStats {
  uint32_t primitives = 0, meshes = 0, triangles = 0, masks = 0, filters = 0, renderTargets = 0;
};

class HAL {
 public:
  enum : uint32_t {
    kInitialized = 0x1,
    kInFrame = 0x2,
    kInScene = 0x4,
    kInDisplay = 0x8,
    kDrawingRT = 0x10,
    kViewValid = 0x20,
    kDrawingMask = 0x40,
    kSceneInDisplay = 0x200,
  };

  HAL();
  virtual ~HAL();
  uint32_t GetHALState() const { return halState_; }

  virtual bool IsInitialized() const { return (halState_ & kInitialized) != 0; }
  virtual bool BeginFrame();
  virtual void EndFrame();
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual void beginDisplay(const BeginDisplayData& data);
  virtual void endDisplay();
  virtual void updateMatrices() { matrices_.Update(); }
  virtual void CalcViewMatrix(Matrix2x4* out, const Rect& rect, float dx, float dy) = 0;
  virtual const Matrix2x4& GetUserMatrix() const { return matrices_.user; }
  virtual void updateViewport() = 0;
  virtual void ClearSolidRectangle(const Rect& rect, uint32_t colour) = 0;
  virtual RenderTarget* CreateRenderTarget(Texture* texture, bool needsStencil) = 0;
  virtual RenderTarget* CreateTempRenderTarget(const Size& size, bool needsStencil) = 0;
  virtual bool SetRenderTarget(RenderTarget* target, bool setState) = 0;
  virtual void PushRenderTarget(const RectF& frameRect, RenderTarget* target) = 0;
  virtual void PopRenderTarget() = 0;
  virtual bool createDefaultRenderBuffer() = 0;
  virtual void DrawProcessedPrimitive(Primitive* primitive, PrimitiveBatch* first, PrimitiveBatch* last) = 0;
  virtual void DrawProcessedComplexMeshes(ComplexMesh* mesh, const std::vector<HMatrix>& matrices) = 0;
  virtual void PushMask_BeginSubmit(MaskPrimitive* mask) = 0;
  virtual void EndMaskSubmit() = 0;
  virtual void PopMask() = 0;
  virtual void PushBlendMode(BlendPrimitive* blend) = 0;
  virtual void PopBlendMode() = 0;
  virtual void applyBlendMode(uint32_t mode, bool premultiplied, bool separateAlpha) = 0;
  virtual void GetStats(HALStats* out, bool reset) = 0;
  virtual TextureManager* GetTextureManager() const = 0;
  virtual MeshCache& GetMeshCache() = 0;
  virtual void SetIntegerPair(int32_t a, int32_t b) {
    pair_[0] = a;
    pair_[1] = b;
  }

  // ---- the base's state ----
  MatrixState& Matrices() { return matrices_; }
  const Viewport& CurrentViewport() const { return viewport_; }
  // The per-display pair and its companions (display values of a view).
  void SetDisplayPair(float first, float second, float companionA, float companionB);
  const float* DisplayPair() const { return displayPair_; }
  bool DisplayPairChanged() const { return displayPairChanged_; }
  // The frame object's bookkeeping (begun frames, flushes).
  uint32_t FrameBegins() const { return frameBegins_; }
  uint32_t FrameFlushes() const { return frameFlushes_; }
  // Render buffers of the kit: temporary targets made through the texture
  // manager, reused when free.
  RenderTarget* AllocTempRenderTarget(const Size& size);
  void ReleaseRenderBuffers();
  // Depths of the stacks as the renderer pushed them (the balance check).
  int32_t MaskDepthPushed() const { return pushedMasks_; }
  void NoteStacks(int32_t masks, int32_t blends, int32_t targets) {
    pushedMasks_ += masks;
    pushedBlends_ += blends;
    pushedTargets_ += targets;
  }
  int32_t PushedBlends() const { return pushedBlends_; }
  int32_t PushedTargets() const { return pushedTargets_; }

 protected:
  void FlushFrameObject() { ++frameFlushes_; }
  uint32_t halState_ = 0;
  MatrixState matrices_;
  Viewport viewport_;
  float displayPair_[4] = {1, 1, 1, 1};
  bool displayPairChanged_ = false;
  int32_t pair_[2] = {};
  uint32_t frameBegins_ = 0, frameFlushes_ = 0;
  std::vector<RenderTarget*> renderBuffers_;
  int32_t pushedMasks_ = 0, pushedBlends_ = 0, pushedTargets_ = 0;
};

}  // namespace sui

// Collecting and drawing second-format model instances: the materials an
// instance draws with, the per-view entries the renderer collects from the
// submissions of a view and pass (one per link, visibility value and
// overlay), sorted by key, and the draw target that receives the state
// changes and primitives of a run of entries. Model2ContextDrawTarget puts
// them on a render context and its device context.
//
// Threads: collect runs per view (views may collect in parallel, each on
// its own record); drawing runs on the thread that owns the render context.
// Bad input: a link whose material slot has no material for the pass makes
// no entry; visibility bytes above 31 count as 31.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/models/model2_records.h"

class PassKind;
class RenderCamera;
class RenderContext;
class RenderLayer;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
class omModel2Instance;

// What one material draws with in one pass: its technique's group value
// and flags, the effect and the pass of the effect.
struct Model2MaterialPass {
  uint32_t group = 0;
  uint32_t techniqueFlags = 0;
  o3dxEffect* effect = nullptr;
  uint32_t effectPass = 0;     // the effect's technique it draws with
  uint16_t index = 0;          // the material's index (instanced keys)
  uint32_t techniquePass = 0;  // the pass of the technique it draws in
  bool depthSorted = false;    // the technique draws back to front
};

// A material: per pass index the material instance (null: not drawn in
// that pass).
struct Model2Material {
  static constexpr uint32_t kPasses = 32;
  const Model2MaterialPass* passes[kPasses] = {};
};

// An instance's material parameter block: its material table (index = the
// material slot) and the flag word: bit 30 an overlay sweep, bit 31 the
// overlay uses material 0 for every slot, bits 17-29 the overlay's start.
struct Model2MaterialBlock {
  static constexpr uint32_t kOverlay = 1u << 30;
  static constexpr uint32_t kOverlaySingle = 1u << 31;
  static constexpr uint32_t kOverlayStartShift = 17;
  static constexpr uint32_t kOverlayStartMask = 0x1FFFu;

  std::vector<const Model2Material*> table;
  uint32_t flags = 0;

  uint32_t OverlayStart() const { return (flags >> kOverlayStartShift) & kOverlayStartMask; }
};

// The values of a pass the renderer collects for: technique group count G,
// render-object pass-record count L, material count M, the depth-sorted
// group boundary, and the view's camera (forward direction for the sort
// axis, the camera for depth keys).
struct Model2PassDescription {
  uint32_t pass = 0;
  uint32_t groupCount = 1;
  uint32_t passRecordCount = 1;
  uint32_t materialCount = 1;
  uint32_t depthSortedBoundary = 0;
  float cameraForward[3] = {0.0f, 0.0f, 1.0f};
  RenderCamera* camera = nullptr;
};

struct Model2DrawEntry {
  float depth;  // the depth key, 0 unless depth-sorted
  uint32_t key;
  omModel2Instance* instance;
  const Model2MaterialPass* material;
  uint32_t passRecord;
  uint32_t groupDigit;  // 2 x group for streams, 2 x group + 1 for simulation pieces
  uint16_t materialSlot;
  uint8_t value;  // 1 + the material variant
  uint8_t layerCount;
  const omModel2Stream* stream;   // null for a simulation piece
  const omModel2SimPiece* piece;  // null for a stream
  uint32_t pieceIndex;            // the piece's index in the model
  uint8_t sortAxis;               // 0-5 for streams with six sorted orders
};

// Where a run of entries goes. Primitive types: a triangle list or strip.
class Model2DrawTarget {
 public:
  virtual ~Model2DrawTarget() = default;
  virtual void SetPaletteSkinning(uint32_t selector) = 0;
  virtual void ApplyEffect(const Model2MaterialPass* material) = 0;
  virtual void SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t firstIndex) = 0;
  virtual void SetDrawVectors(const float a[4], const float b[4]) = 0;
  virtual void SetNormalDecode(float scale, float bias) = 0;
  virtual void SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t offset,
                         o3dVertexDeclaration* declaration) = 0;
  virtual void SetWorld(const float world[16]) = 0;
  // Bones the render context takes at once (17, or 8 with previous-frame
  // matrices).
  virtual uint32_t PaletteCapacity() const = 0;
  // The palette window: bones first..first+count-1 (through remap when
  // given) of the current and previous palettes.
  virtual void SetSkinWindow(const float world[16], const float previousWorld[16], const float* palette,
                             const float* previousPalette, const uint32_t* remap, uint32_t count, uint32_t first) = 0;
  virtual void SetLayerParameters(const float value[4]) = 0;
  virtual void Draw(bool strip, uint32_t firstIndex, uint32_t primitives) = 0;
  // Instanced drawing: mode 1 to 3 by instance stream (0 off) with a power
  // of two above the geometry's vertex count.
  virtual void SetInstancing(uint32_t mode, uint32_t vertexPower) = 0;
  virtual void DrawInstanced(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances,
                             uint32_t vertices) = 0;
  // Space for `count` vertices of a declaration bound to a stream slot for
  // the next draw (the device context's transient vertices); null when it
  // cannot be made (a target without a device context has none).
  virtual void* LockTransientVertices(uint32_t streamSlot, o3dVertexDeclaration* declaration, uint32_t count) {
    (void)streamSlot, (void)declaration, (void)count;
    return nullptr;
  }
  virtual void UnlockTransientVertices(uint32_t streamSlot) { (void)streamSlot; }
  // A target set in place of a renderer's own (SetDrawTarget) is given the
  // render context of each layer or fragment run before it draws them.
  virtual void UseContext(RenderContext* context) { (void)context; }
};

// The target a layer or fragment run is drawn through: the renderer's
// override, told the context, else its own target on the context.
inline Model2DrawTarget* Model2TargetFor(Model2DrawTarget* override, Model2DrawTarget* own, RenderContext* context) {
  if (override == nullptr) return own;
  override->UseContext(context);
  return override;
}

// The draw target of a render context: its device context's streams,
// index buffer and indexed draws, its world and skin matrices, hard
// skinning selector and layer (fur shell) parameters.
class Model2ContextDrawTarget : public Model2DrawTarget {
 public:
  explicit Model2ContextDrawTarget(RenderContext* context) : context_(context) {}
  void SetPaletteSkinning(uint32_t selector) override;
  void ApplyEffect(const Model2MaterialPass* material) override;
  void SetIndexBuffer(o3dIndexBuffer* buffer, uint32_t firstIndex) override;
  void SetDrawVectors(const float a[4], const float b[4]) override;
  void SetNormalDecode(float scale, float bias) override;
  void SetStream(uint32_t slot, o3dVertexBuffer* buffer, uint32_t offset, o3dVertexDeclaration* declaration) override;
  void SetWorld(const float world[16]) override;
  uint32_t PaletteCapacity() const override;
  void SetSkinWindow(const float world[16], const float previousWorld[16], const float* palette,
                     const float* previousPalette, const uint32_t* remap, uint32_t count, uint32_t first) override;
  void SetLayerParameters(const float value[4]) override;
  void Draw(bool strip, uint32_t firstIndex, uint32_t primitives) override;
  void SetInstancing(uint32_t mode, uint32_t vertexPower) override;
  void DrawInstanced(bool strip, uint32_t firstIndex, uint32_t primitives, uint32_t instances,
                     uint32_t vertices) override;
  void* LockTransientVertices(uint32_t streamSlot, o3dVertexDeclaration* declaration, uint32_t count) override;
  void UnlockTransientVertices(uint32_t streamSlot) override;

  // The last per-draw vectors and normal decode values.
  float drawVectors[2][4] = {};
  float decode[2] = {1.0f, 0.0f};

 private:
  RenderContext* context_;
  uint32_t firstIndex_ = 0;
};

// The sort axis of an instance for a camera direction: the axis of the
// instance (rows 0-2 of its world matrix) along which the direction is
// largest, 0-2 positive, 3-5 negative.
uint32_t Model2SortAxis(const float world[16], const float forward[3]);

// The layer of a pass kind numbered with an ordinal (depth-sorted layers
// first), or null: the technique group of the models' materials.
RenderLayer* Model2LayerOfOrdinal(PassKind* kind, uint32_t ordinal);

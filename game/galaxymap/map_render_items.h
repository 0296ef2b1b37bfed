// The map's instanced render items: counted render objects that each own one
// static geometry (stream 0: a sphere, a quad, a sprite, a box) and
// an array of per-instance records (stream 1) their owner fills every frame.
// An item is submitted into a view's fragment list once a frame (sort key
// -1, only when the view's flag bit 0 is set and the item has something to
// draw); the fragment renderer then runs its PreDraw (the before-draw
// operation), BeginDraw (Prepare), Draw and EndDraw (Finish).
//
// Prepare makes whatever geometry part is missing (declarations, the static
// vertex buffer and its contents, charged to the streaming accounting),
// copies the records into the frame's transient vertex space (the batch
// items into a persistent dynamic buffer instead), binds both streams and
// sets the world matrix (identity unless the item keeps its own). Draw
// issues one instanced draw; Finish unbinds both streams and switches the
// effect's instancing flag off.
//
// An item's attachment is its material's parameter filter; when it is an
// effect fragment's parameters (MapFragmentParameters) their live part
// goes with it, so the fragment's changed cells reach every draw.
//
// Half floats follow PackClampedHalf: round to nearest even, magnitudes
// above 131008 clamped to it, below 2^-14 flushed to 0.
//
// Threads: owners fill the records on the frame's threads before
// submission; Prepare, Draw and Finish run while a view is recorded (on the
// fragment renderer's threads, each with its own device context). Device
// objects dropped off the render thread go through the device's deferred
// release. Bad input: a declaration, buffer or lock the device refuses
// leaves the frame undrawn (the next Prepare tries again); an item with
// nothing to draw is not submitted.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/renderer/render_item.h"
#include "engine/streaming/memory_charge.h"
#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FragmentMaterialHandle;
class FragmentScene;
class MaterialParameterFilter;
class o3dDevice;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dVertexElement;
struct o3dxEffectParam;

// --- Instance records ---------------------------------------------------------

// 88 bytes: position3 (4 floats), texcoord4 (4), position5-8 (3 each),
// texcoord9 (2).
struct SphereInstance {
  float position3[4];
  float texcoord4[4];
  float position5[3];
  float position6[3];
  float position7[3];
  float position8[3];
  float texcoord9[2];
};
static_assert(sizeof(SphereInstance) == 88);

// 56 bytes: position0, position1 (four half floats), position2, texcoord3.
struct SpriteInstance {
  float position0[4];
  uint16_t position1[4];
  float position2[4];
  float texcoord3[4];
};
static_assert(sizeof(SpriteInstance) == 56);

// 48 bytes: three vectors in order.
struct StarInstance {
  float position0[4];
  float position1[4];
  float texcoord3[4];
};
static_assert(sizeof(StarInstance) == 48);

// 96 bytes: position0-5.
struct BoxInstance {
  float position[6][4];
};
static_assert(sizeof(BoxInstance) == 96);

// 84 bytes: position0-2 (3 floats each), texcoord3 (four half floats),
// position4 (colour), texcoord5, texcoord6 (2 floats).
struct BillboardInstance {
  float position0[3];
  float position1[3];
  float position2[3];
  uint16_t texcoord3[4];
  float position4[4];
  float texcoord5[4];
  float texcoord6[2];
};
static_assert(sizeof(BillboardInstance) == 84);

// 64 bytes: the sprite record and texcoord9 (four signed normalised 16-bit
// values).
struct SpriteBatchInstance {
  SpriteInstance sprite;
  int16_t texcoord9[4];
};
static_assert(sizeof(SpriteBatchInstance) == 64);

// 92 bytes: the billboard record and texcoord9.
struct BillboardBatchInstance {
  BillboardInstance billboard;
  int16_t texcoord9[4];
};
static_assert(sizeof(BillboardBatchInstance) == 92);

// position0 = a, position1 = b as half floats, position2 = d, texcoord3 = c.
SpriteInstance MakeSpriteInstance(const oVector4& a, const oVector4& b, const oVector4& c, const oVector4& d);
StarInstance MakeStarInstance(const oVector4& a, const oVector4& b, const oVector4& c);
// position0 = centre + offset; position1, position2 = a, b; texcoord3 =
// halves (1.0, 0.1, size + 10, 0); position4 = colour; texcoord5 = (first
// byte, second byte, two floats); texcoord6 = extra.
BillboardInstance MakeBillboardInstance(const oVector4& centre, const oVector4& offset, const oVector4& a,
                                        const oVector4& b, float size, const oVector4& colour = oVector4(1, 1, 1, 1),
                                        uint8_t byte0 = 0, uint8_t byte1 = 0, float value0 = 0.0f, float value1 = 0.0f,
                                        const float extra[2] = nullptr);
// position0 = first + second; position1, position2 = a, b; texcoord3 lane 0
// = size as a half float; position4 = colour; texcoord5 lane 0 = the value's
// 32 bits.
BillboardInstance MakeSizedBillboardInstance(const oVector4& first, const oVector4& second, const oVector4& a,
                                             const oVector4& b, const oVector4& colour, float size, uint32_t value);
// Each lane clamped to [-1, 1] and stored as round(x × 32767) (NaN as 0).
void PackSignedNormals(const oVector4& v, int16_t out[4]);
SpriteBatchInstance MakeSpriteBatchInstance(const SpriteInstance& sprite, const oVector4& direction);
BillboardBatchInstance MakeBillboardBatchInstance(const BillboardInstance& billboard, const oVector4& direction);
// A box's record: positions 0-2 the rows of its world transform, 3-5 those
// of its inverse, each row {x, y, z weights, offset} (a map point is
// row.xyz . corner + row.w).
BoxInstance MakeBoxInstance(const oMatrix44& world, const oMatrix44& inverse);

// --- The shared scheme ----------------------------------------------------------

class MapRenderItem : public RenderItem {
 public:
  static constexpr uint32_t kTriangleList = 4;
  static constexpr uint32_t kTriangleStrip = 5;
  static constexpr uint32_t kQuads = 6;

  MapRenderItem(const MapRenderItem&) = delete;
  MapRenderItem& operator=(const MapRenderItem&) = delete;

  void AddRef() { references_.fetch_add(1, std::memory_order_relaxed); }
  // The last reference destroys the item (and its device objects).
  void Release();
  int32_t RefCount() const { return references_.load(std::memory_order_acquire); }

  // Appends the item to the scene's list of its renderer (sort key -1) when
  // the scene's flag bit 0 is set and the item has something to draw.
  void Submit(FragmentScene* scene);
  virtual bool HasWork() const = 0;

  // Makes whatever part of the geometry is missing; true when all exist.
  bool EnsureGeometry();

  void BeginDraw(RenderContext* context) override;
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

  o3dVertexBuffer* Geometry() const { return vertices_; }
  o3dVertexDeclaration* VertexDeclaration() const { return declaration_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }
  // Records Prepare bound for this frame's draw.
  uint32_t PreparedInstances() const { return preparedCount_; }
  bool Prepared() const { return prepared_; }

 protected:
  struct Layout {
    const o3dVertexElement* vertexElements;
    uint32_t vertexElementCount;
    uint32_t vertexStride;
    uint32_t vertexCount;  // 0: no geometry on stream 0
    const o3dVertexElement* instanceElements;
    uint32_t instanceElementCount;
    uint32_t instanceStride;  // 0: no instance stream
    const char* name;
  };

  MapRenderItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                MaterialParameterFilter* attachment, o3dDevice* device);
  ~MapRenderItem() override;

  virtual const Layout& GetLayout() const = 0;
  virtual void WriteVertices(void* out) const { (void)out; }
  // The records this frame draws (in the context's view) and their count.
  virtual const void* Records(const RenderContext& context, uint32_t* count) const = 0;
  // Puts the records on stream 1: the frame's transient space by default.
  virtual bool BindInstances(RenderContext* context, const void* records, uint32_t count);
  virtual void IssueDraw(RenderContext* context, uint32_t instances) = 0;
  virtual oMatrix44 World() const { return oMatrix44::Identity(); }
  virtual void AfterFinish() {}

  o3dDevice* device() const { return device_; }

 private:
  std::atomic<int32_t> references_{1};
  o3dDevice* device_;
  o3dVertexDeclaration* declaration_ = nullptr;
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexBuffer* vertices_ = nullptr;
  MemoryCharge vertexCharge_;
  MemoryCharge frameCharge_;
  bool contentsBuilt_ = false;
  bool prepared_ = false;
  uint32_t preparedCount_ = 0;
};

// --- The items --------------------------------------------------------------------

// A UV sphere of radius 0.5 drawn once per instance; Finish empties the
// instances, so the owner adds every one each frame.
class InstancedSphereItem final : public MapRenderItem {
 public:
  InstancedSphereItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                      MaterialParameterFilter* attachment, o3dDevice* device, uint32_t longitudes, uint32_t rings);
  void Add(const SphereInstance& instance) { instances_.push_back(instance); }
  // Empties the instances of a frame that was not drawn.
  void Clear() { instances_.clear(); }
  bool HasWork() const override { return !instances_.empty(); }
  uint32_t VertexCount() const { return rings_ * (longitudes_ + 1) * 4; }
  const std::vector<SphereInstance>& Instances() const { return instances_; }
  // The vertex at longitude step i and ring j: (x, y, z, u, v).
  void VertexAt(uint32_t i, uint32_t j, float out[5]) const;

 protected:
  const Layout& GetLayout() const override { return layout_; }
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;
  void AfterFinish() override { instances_.clear(); }

 private:
  uint32_t longitudes_;
  uint32_t rings_;
  Layout layout_;
  std::vector<SphereInstance> instances_;
};

// One quad with its own world matrix and one instance of two floats: the
// density overlay of the focus cell.
class DensityMapQuadItem final : public MapRenderItem {
 public:
  DensityMapQuadItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                     MaterialParameterFilter* attachment, o3dDevice* device);
  void SetMatrix(const oMatrix44& matrix) { world_ = matrix; }
  // (x × 0.00001, 1 - z × 0.00001) of the cell centre's galactic x, z in LY.
  void SetCell(SystemAddress cell);
  const float* Values() const { return values_; }
  bool HasWork() const override { return true; }

 protected:
  const Layout& GetLayout() const override;
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;
  oMatrix44 World() const override { return world_; }

 private:
  oMatrix44 world_ = oMatrix44::Identity();
  float values_[2] = {0.0f, 0.0f};
};

// A full-screen quad through the render context's quad renderer.
class ScreenPassItem final : public MapRenderItem {
 public:
  ScreenPassItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                 MaterialParameterFilter* attachment, o3dDevice* device);
  bool HasWork() const override { return true; }
  void BeginDraw(RenderContext* context) override { (void)context; }
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override { (void)context; }

 protected:
  const Layout& GetLayout() const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;
};

// The six-vertex corner quad of the sprite items: (u, v, corner x, corner y)
// in half floats and a float corner tag, then `extra` floats per vertex.
void WriteSpriteQuad(uint8_t* out, uint32_t stride, float extra);

// Two record arrays over the sprite quad: the second is drawn in views with
// flag 8, the first elsewhere.
template <class Record>
class DualListItem : public MapRenderItem {
 public:
  static constexpr uint32_t kSecondListFlag = 8;
  void Add(const Record& record, bool second) { (second ? second_ : first_).push_back(record); }
  void Clear() {
    first_.clear();
    second_.clear();
  }
  // Empties one list (a restart of the variant a view's flag 8 picks).
  void Clear(bool second) { (second ? second_ : first_).clear(); }
  bool HasWork() const override { return !first_.empty() || !second_.empty(); }
  const std::vector<Record>& List(bool second) const { return second ? second_ : first_; }

 protected:
  using MapRenderItem::MapRenderItem;
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;

 private:
  std::vector<Record> first_;
  std::vector<Record> second_;
};

class SpriteListItem final : public DualListItem<SpriteInstance> {
 public:
  SpriteListItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                 MaterialParameterFilter* attachment, o3dDevice* device);

 protected:
  const Layout& GetLayout() const override;
};

class BillboardListItem final : public DualListItem<BillboardInstance> {
 public:
  BillboardListItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                    MaterialParameterFilter* attachment, o3dDevice* device);

 protected:
  const Layout& GetLayout() const override;
};

// Star sprites in a fixed number of lists, each with a visible flag; drawn
// as the visible lists' records in list order. Before each draw it writes
// its brightness into the effect's "gBackgroundStarBrightness".
class StarSpriteItem final : public MapRenderItem {
 public:
  static constexpr uint32_t kViewBrightnessFlag = 8;
  struct List {
    std::vector<StarInstance> records;
    bool visible = true;
  };

  StarSpriteItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                 MaterialParameterFilter* attachment, o3dDevice* device, uint32_t lists);
  void Add(uint32_t list, const StarInstance& record);
  void SetVisible(uint32_t list, bool visible);
  void SetBrightness(float value) { brightness_ = value; }
  float Brightness() const { return brightness_; }
  // Empties every list and makes every list visible.
  void Clear();
  // Copies of the source's lists (records and visible flags).
  void SetLists(const StarSpriteItem& source);
  const std::vector<List>& Lists() const { return lists_; }
  // The records the last Prepare put on stream 1, in list order.
  const std::vector<StarInstance>& Drawn() const { return drawn_; }
  // Submitted only when none of its lists is empty.
  bool HasWork() const override;
  // The brightness a view draws with: the view's exposure value under flag
  // 8 (1.0 for a view without one), else the item's own.
  static float DrawBrightness(uint32_t viewFlags, const float* viewExposure, float own);
  // Writes the brightness a view draws with into the effect's
  // "gBackgroundStarBrightness" (looked up once per effect); false when the
  // effect has none.
  bool WriteBrightness(o3dxEffect* effect, uint32_t viewFlags);
  // The before-draw step on the bound variant's effect: true (apply the
  // pass again) when the brightness was written.
  bool PreDraw(RenderContext* context) override;

 protected:
  const Layout& GetLayout() const override;
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;

 private:
  std::vector<List> lists_;
  mutable std::vector<StarInstance> drawn_;
  float brightness_ = 1.0f;
  const o3dxEffect* brightnessEffect_ = nullptr;
  const o3dxEffectParam* brightnessParam_ = nullptr;
};

// The cube with corners ±1 (six quads) with its own world matrix.
class BoxItem final : public MapRenderItem {
 public:
  BoxItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, MaterialParameterFilter* attachment,
          o3dDevice* device);
  void SetMatrix(const oMatrix44& matrix) { world_ = matrix; }
  void Add(const BoxInstance& instance) { instances_.push_back(instance); }
  void Clear() { instances_.clear(); }
  bool HasWork() const override { return !instances_.empty(); }
  size_t Count() const { return instances_.size(); }
  const std::vector<BoxInstance>& Instances() const { return instances_; }

 protected:
  const Layout& GetLayout() const override;
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;
  oMatrix44 World() const override { return world_; }

 private:
  oMatrix44 world_ = oMatrix44::Identity();
  std::vector<BoxInstance> instances_;
};

// Sprite-quad items whose records go to a persistent dynamic buffer, made
// again only when it must grow. Draw and Finish run only after a Prepare
// that succeeded this frame.
template <class Record>
class BatchItem : public MapRenderItem {
 public:
  void Add(const Record& record) { records_.push_back(record); }
  void Clear() { records_.clear(); }
  bool HasWork() const override { return !records_.empty(); }
  o3dVertexBuffer* InstanceBuffer() const { return buffer_; }
  const std::vector<Record>& Instances() const { return records_; }
  void Draw(RenderContext* context) override;
  void EndDraw(RenderContext* context) override;

 protected:
  using MapRenderItem::MapRenderItem;
  ~BatchItem() override;
  void WriteVertices(void* out) const override;
  const void* Records(const RenderContext& context, uint32_t* count) const override;
  bool BindInstances(RenderContext* context, const void* records, uint32_t count) override;
  void IssueDraw(RenderContext* context, uint32_t instances) override;

 private:
  std::vector<Record> records_;
  o3dVertexBuffer* buffer_ = nullptr;
  MemoryCharge bufferCharge_;
};

class SpriteBatchItem final : public BatchItem<SpriteBatchInstance> {
 public:
  SpriteBatchItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                  MaterialParameterFilter* attachment, o3dDevice* device);

 protected:
  const Layout& GetLayout() const override;
};

class BillboardBatchItem final : public BatchItem<BillboardBatchInstance> {
 public:
  BillboardBatchItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material,
                     MaterialParameterFilter* attachment, o3dDevice* device);

 protected:
  const Layout& GetLayout() const override;
};

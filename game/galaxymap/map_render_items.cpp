/*
 * Draws lists of records as instances of small static shapes: stream 0 holds an item's shape,
 * stream 1 its records. The base class keeps the common order, in which BeginDraw makes sure of
 * the geometry, fetches and copies the records and binds the shape, Draw issues the call and
 * EndDraw closes it. Derived items supply the layout, the vertices, the records and the draw call.
 * The prepared flag and count carry the outcome of BeginDraw to Draw. The Make functions pack
 * vectors into records whose fields have to match the element tables.
 */
#include "game/galaxymap/map_render_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_context.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace map_render_items_detail {

constexpr uint32_t kLockDiscard = 3;

void StoreHalves(const oVector4& v, uint16_t out[4]) {
  out[0] = PackClampedHalf(v.x());
  out[1] = PackClampedHalf(v.y());
  out[2] = PackClampedHalf(v.z());
  out[3] = PackClampedHalf(v.w());
}

void Store3(const oVector4& v, float out[3]) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

// Takes the pointer's address so that it can null it after the release. A second call then does
// nothing, and BatchItem::BindInstances can rely on the null to make a new buffer.
template <class T>
void ReleaseObject(T** object) {
  if (*object != nullptr) (*object)->Release();
  *object = nullptr;
}

// The sprite items' vertex: (u, v, corner x, corner y) halves and a tag.
const o3dVertexElement kSpriteVertex[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0},
                                          {o3dFormat_R32f_In32, "texcoord", 1}};
// The sprite vertex plus one float, 8 + 4 + 4 = 16 bytes. StarSpriteItem::WriteVertices fills the
// last float with 0 for its first quad and 1 for its second.
const o3dVertexElement kStarVertex[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0},
                                        {o3dFormat_R32f_In32, "texcoord", 1},
                                        {o3dFormat_R32f_In32, "texcoord", 2}};
// Elements name no offsets, so their order has to follow the record's fields. These add up to 16 +
// 8 + 16 + 16 = 56 bytes, while the stride is taken from sizeof(SpriteInstance); a change to
// either side has to be made in both.
const o3dVertexElement kSpriteRecord[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                          {o3dFormat_R16G16B16A16f_In16, "position", 1},
                                          {o3dFormat_R32G32B32A32f_In32, "position", 2},
                                          {o3dFormat_R32G32B32A32f_In32, "texcoord", 3}};
const o3dVertexElement kSpriteBatchRecord[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                               {o3dFormat_R16G16B16A16f_In16, "position", 1},
                                               {o3dFormat_R32G32B32A32f_In32, "position", 2},
                                               {o3dFormat_R32G32B32A32f_In32, "texcoord", 3},
                                               {o3dFormat_R16G16B16A16sn_In16, "texcoord", 9}};
// Shared by two layouts: BillboardListItem uses the first seven elements, BillboardBatchItem all
// eight. The packed direction therefore has to stay last, and a new element ahead of it changes
// both counts.
const o3dVertexElement kBillboardRecord[] = {
    {o3dFormat_R32G32B32f_In32, "position", 0},    {o3dFormat_R32G32B32f_In32, "position", 1},
    {o3dFormat_R32G32B32f_In32, "position", 2},    {o3dFormat_R16G16B16A16f_In16, "texcoord", 3},
    {o3dFormat_R32G32B32A32f_In32, "position", 4}, {o3dFormat_R32G32B32A32f_In32, "texcoord", 5},
    {o3dFormat_R32G32f_In32, "texcoord", 6},       {o3dFormat_R16G16B16A16sn_In16, "texcoord", 9}};
const o3dVertexElement kStarRecord[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                        {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                        {o3dFormat_R32G32B32A32f_In32, "texcoord", 3}};
const o3dVertexElement kSphereVertex[] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                          {o3dFormat_R32G32f_In32, "texcoord", 1}};
const o3dVertexElement kSphereRecord[] = {
    {o3dFormat_R32G32B32A32f_In32, "position", 3}, {o3dFormat_R32G32B32A32f_In32, "texcoord", 4},
    {o3dFormat_R32G32B32f_In32, "position", 5},    {o3dFormat_R32G32B32f_In32, "position", 6},
    {o3dFormat_R32G32B32f_In32, "position", 7},    {o3dFormat_R32G32B32f_In32, "position", 8},
    {o3dFormat_R32G32f_In32, "texcoord", 9}};
const o3dVertexElement kQuadVertex[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                        {o3dFormat_R32G32f_In32, "texcoord", 1}};
const o3dVertexElement kQuadRecord[] = {{o3dFormat_R32G32f_In32, "texcoord", 0}};
const o3dVertexElement kBoxVertex[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
const o3dVertexElement kBoxRecord[] = {
    {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
    {o3dFormat_R32G32B32A32f_In32, "position", 2}, {o3dFormat_R32G32B32A32f_In32, "position", 3},
    {o3dFormat_R32G32B32A32f_In32, "position", 4}, {o3dFormat_R32G32B32A32f_In32, "position", 5}};

}  // namespace map_render_items_detail

// --- Records ----------------------------------------------------------------------

SpriteInstance MakeSpriteInstance(const oVector4& a, const oVector4& b, const oVector4& c, const oVector4& d) {
  SpriteInstance r{};
  a.Store(r.position0);
  map_render_items_detail::StoreHalves(b, r.position1);
  // The last two arguments cross over: d goes to position2 and c to texcoord3, so the argument
  // order is not the record's field order.
  d.Store(r.position2);
  c.Store(r.texcoord3);
  return r;
}

StarInstance MakeStarInstance(const oVector4& a, const oVector4& b, const oVector4& c) {
  StarInstance r{};
  a.Store(r.position0);
  b.Store(r.position1);
  c.Store(r.texcoord3);
  return r;
}

BillboardInstance MakeBillboardInstance(const oVector4& centre, const oVector4& offset, const oVector4& a,
                                        const oVector4& b, float size, const oVector4& colour, uint8_t byte0,
                                        uint8_t byte1, float value0, float value1, const float extra[2]) {
  using namespace map_render_items_detail;
  BillboardInstance r{};
  Store3(centre + offset, r.position0);
  Store3(a, r.position1);
  Store3(b, r.position2);
  // The size is stored as a half with 10 added, so a size of 5 travels as 15 in the third lane.
  // MakeSizedBillboardInstance instead puts its size unchanged in the first lane, so the two
  // makers fill this field differently.
  StoreHalves(oVector4(1.0f, 0.1f, size + 10.0f, 0.0f), r.texcoord3);
  colour.Store(r.position4);
  // The bytes become whole floats and are not scaled to 0..1: 255 is stored as 255.0.
  r.texcoord5[0] = static_cast<float>(byte0);
  r.texcoord5[1] = static_cast<float>(byte1);
  r.texcoord5[2] = value0;
  r.texcoord5[3] = value1;
  // Without extra values texcoord6 keeps the zeros of the initialisation above.
  if (extra != nullptr) {
    r.texcoord6[0] = extra[0];
    r.texcoord6[1] = extra[1];
  }
  return r;
}

BillboardInstance MakeSizedBillboardInstance(const oVector4& first, const oVector4& second, const oVector4& a,
                                             const oVector4& b, const oVector4& colour, float size, uint32_t value) {
  using namespace map_render_items_detail;
  BillboardInstance r{};
  Store3(first + second, r.position0);
  Store3(a, r.position1);
  Store3(b, r.position2);
  r.texcoord3[0] = PackClampedHalf(size);
  colour.Store(r.position4);
  // The bits are copied, not converted: a value of 1 is stored as the pattern 0x00000001, not as
  // 1.0f. Whoever reads this lane has to take it as an integer again. The other lanes of texcoord5
  // stay zero.
  std::memcpy(&r.texcoord5[0], &value, 4);
  return r;
}

// Maps -1..1 to -32767..32767, rounding halves away from zero: 0.5 gives 16383.5 and is stored as
// 16384, and 2.0 is clamped to 32767. NaN is tested first because std::clamp would let it through
// and std::lround has no defined result for it. The value -32768 is never produced.
void PackSignedNormals(const oVector4& v, int16_t out[4]) {
  float lanes[4];
  v.Store(lanes);
  for (int i = 0; i < 4; ++i) {
    const float c = std::isnan(lanes[i]) ? 0.0f : std::clamp(lanes[i], -1.0f, 1.0f);
    out[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
  }
}

// Writes each transform transposed, as three rows of four: row i holds lane i of the three axis
// rows and then lane i of the translation. A world translation of (10, 20, 30) thus ends up in the
// last lanes of rows 0, 1 and 2. Rows 3 to 5 hold the inverse in the same form.
BoxInstance MakeBoxInstance(const oMatrix44& world, const oMatrix44& inverse) {
  BoxInstance box{};
  const oMatrix44* transforms[2] = {&world, &inverse};
  for (int t = 0; t < 2; ++t) {
    const oMatrix44& m = *transforms[t];
    for (int i = 0; i < 3; ++i) {
      float* row = box.position[3 * t + i];
      row[0] = m.rows[0].Lane(i);
      row[1] = m.rows[1].Lane(i);
      row[2] = m.rows[2].Lane(i);
      row[3] = m.translation.Lane(i);
    }
  }
  return box;
}

SpriteBatchInstance MakeSpriteBatchInstance(const SpriteInstance& sprite, const oVector4& direction) {
  SpriteBatchInstance r{};
  r.sprite = sprite;
  PackSignedNormals(direction, r.texcoord9);
  return r;
}

BillboardBatchInstance MakeBillboardBatchInstance(const BillboardInstance& billboard, const oVector4& direction) {
  BillboardBatchInstance r{};
  r.billboard = billboard;
  PackSignedNormals(direction, r.texcoord9);
  return r;
}

// --- The shared scheme ------------------------------------------------------------

MapRenderItem::MapRenderItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                             MaterialParameterFilter* attachment, o3dDevice* device)
    : RenderItem(owner, material, attachment, MapFragmentParameters::LiveOf(attachment)), device_(device) {}

// Objects that were never made are still null and are skipped, so an item whose geometry failed
// halfway is destroyed in the same way as a complete one.
MapRenderItem::~MapRenderItem() {
  using map_render_items_detail::ReleaseObject;
  vertexCharge_.Clear();
  frameCharge_.Clear();
  ReleaseObject(&vertices_);
  ReleaseObject(&declaration_);
  ReleaseObject(&instanceDeclaration_);
}

void MapRenderItem::Release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
  // acquire-release order makes the other holders' writes visible before the delete.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// An item is queued only for a scene with flag bit 0 set and only while HasWork answers true;
// otherwise the call does nothing and reports nothing. The sort key is written to the item as well
// as passed on, so the two agree.
void MapRenderItem::Submit(FragmentScene* scene) {
  if (scene == nullptr || renderer == nullptr || (scene->flags & 1u) == 0 || !HasWork()) return;
  sortKey = 0xFFFFFFFFu;
  renderer->Submit(scene, this, 0xFFFFFFFFu);
}

// Makes only what is still absent, so it can be called repeatedly; BeginDraw does so for each draw
// and thereby retries an earlier failure. It relies on the virtual GetLayout and WriteVertices,
// which is why derived constructors call it: from the base constructor their overrides would not
// be reached.
bool MapRenderItem::EnsureGeometry() {
  using map_render_items_detail::kLockDiscard;
  const Layout& layout = GetLayout();
  if (device_ == nullptr) return false;
  if (layout.vertexCount != 0 && declaration_ == nullptr) {
    declaration_ = device_->GetVertexDeclaration(layout.vertexElements, layout.vertexElementCount, 1,
                                                 static_cast<int32_t>(layout.vertexStride));
  }
  if (layout.instanceStride != 0 && instanceDeclaration_ == nullptr) {
    instanceDeclaration_ = device_->GetVertexDeclaration(layout.instanceElements, layout.instanceElementCount, 2,
                                                         static_cast<int32_t>(layout.instanceStride));
  }
  if ((layout.vertexCount != 0 && declaration_ == nullptr) ||
      (layout.instanceStride != 0 && instanceDeclaration_ == nullptr)) {
    return false;
  }
  // An item without vertices of its own, such as ScreenPassItem, is ready at this point and gets
  // no buffer.
  if (layout.vertexCount == 0) return true;
  if (vertices_ == nullptr) {
    vertices_ = device_->CreateVertexBuffer(declaration_, layout.vertexCount, 0, layout.name);
    contentsBuilt_ = false;
    if (vertices_ == nullptr) return false;
  }
  // If the lock fails the buffer is kept but the flag stays false, so the next call repeats only
  // the fill. A newly created buffer clears the flag for the same reason: its contents are not
  // written yet.
  if (!contentsBuilt_) {
    void* out = vertices_->Lock(0, layout.vertexCount, kLockDiscard);
    if (out == nullptr) return false;
    WriteVertices(out);
    o3dStreamBuffer::Unlock(vertices_, layout.vertexCount);
    vertexCharge_.Set(vertices_->GetGpuSize());
    contentsBuilt_ = true;
  }
  return true;
}

// Copies the records into transient vertex space on stream 1, which has to be done again for each
// draw. The records must lie packed at the layout's instance stride. BatchItem overrides this to
// keep a buffer of its own.
bool MapRenderItem::BindInstances(RenderContext* context, const void* records, uint32_t count) {
  o3dDeviceContext* device = context->DeviceContext();
  const uint32_t stride = GetLayout().instanceStride;
  void* out = device->LockTransientVertices(1, instanceDeclaration_, count);
  if (out == nullptr) return false;
  std::memcpy(out, records, size_t{count} * stride);
  device->UnlockTransientVertices(1);
  // The stride is narrowed to 16 bits here, so a record has to stay below 65536 bytes for the
  // charge to be right.
  frameCharge_.SetPerItem(static_cast<uint16_t>(stride), count);
  return true;
}

void MapRenderItem::BeginDraw(RenderContext* context) {
  // Cleared before anything can fail, so that after an early return Draw finds the item unprepared
  // and does not reuse the count of the previous draw.
  prepared_ = false;
  preparedCount_ = 0;
  if (context == nullptr || context->DeviceContext() == nullptr || !EnsureGeometry()) return;
  o3dDeviceContext* device = context->DeviceContext();
  uint32_t count = 0;
  const void* records = Records(*context, &count);
  // With no records nothing is bound to stream 1, yet the item still counts as prepared; Draw then
  // stops at the zero count. A layout without an instance stride skips the binding too.
  if (GetLayout().instanceStride != 0 && count != 0 && !BindInstances(context, records, count)) return;
  if (vertices_ != nullptr) device->SetStreamSource(0, vertices_, 0, declaration_);
  context->SetWorldMatrix(World());
  preparedCount_ = count;
  prepared_ = true;
}

void MapRenderItem::Draw(RenderContext* context) {
  if (!prepared_ || context == nullptr || context->DeviceContext() == nullptr || preparedCount_ == 0) return;
  IssueDraw(context, preparedCount_);
}

// Runs its closing steps even when BeginDraw did not prepare the item. A null context skips
// EndInstancedDraw, but AfterFinish is still called.
void MapRenderItem::EndDraw(RenderContext* context) {
  prepared_ = false;
  if (context != nullptr) {
    context->EndInstancedDraw();
  }
  AfterFinish();
}

// --- InstancedSphereItem ----------------------------------------------------------------

InstancedSphereItem::InstancedSphereItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                         MaterialParameterFilter* attachment, o3dDevice* device, uint32_t longitudes,
                                         uint32_t rings)
    : MapRenderItem(owner, material, attachment, device),
      longitudes_(longitudes),
      rings_(std::max(rings, 1u)),
      layout_{map_render_items_detail::kSphereVertex,
              2,
              20,
              rings_ * (longitudes_ + 1) * 4,
              map_render_items_detail::kSphereRecord,
              7,
              sizeof(SphereInstance),
              "InstancedSphere"} {
  // The layout has to be complete before this call. Its vertex count is computed from rings_ and
  // longitudes_, so both must be declared ahead of layout_: 15 longitudes and 8 rings give 8 x 16
  // x 4 = 512 vertices. Raising rings to at least 1 keeps VertexAt from dividing by zero.
  EnsureGeometry();
}

// A point on a sphere of radius 0.5, then its texture coordinates. The circle is cut into
// longitudes_ + 1 steps: with 15 longitudes, i = 4 is a quarter turn and u = 0.25. j = 0 is the
// pole at y = 0.5 and j = rings_ the one at y = -0.5. The last i, longitudes_ + 1, falls on the
// place of i = 0 but with u = 1, so the texture does not run backwards across the seam.
void InstancedSphereItem::VertexAt(uint32_t i, uint32_t j, float out[5]) const {
  const double phi = static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(longitudes_ + 1);
  const double theta = static_cast<double>(j) * std::numbers::pi / static_cast<double>(rings_);
  out[0] = static_cast<float>(0.5 * std::sin(theta) * std::cos(phi));
  out[1] = static_cast<float>(0.5 * std::cos(theta));
  out[2] = static_cast<float>(0.5 * std::sin(theta) * std::sin(phi));
  out[3] = static_cast<float>(phi / (2.0 * std::numbers::pi));
  out[4] = static_cast<float>(j) / static_cast<float>(rings_);
}

void InstancedSphereItem::WriteVertices(void* out) const {
  // One quad per longitude step and ring, corners counter-clockwise.
  auto* v = static_cast<float*>(out);
  for (uint32_t j = 0; j < rings_; ++j) {
    // The bound is inclusive, giving longitudes_ + 1 quads per ring, as the layout's vertex count
    // assumes; one more would write past the locked buffer. In the first and last ring two corners
    // meet at the pole, so those quads collapse to triangles.
    for (uint32_t i = 0; i <= longitudes_; ++i) {
      const uint32_t corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& c : corners) {
        VertexAt(c[0], c[1], v);
        v += 5;
      }
    }
  }
}

const void* InstancedSphereItem::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  *count = static_cast<uint32_t>(instances_.size());
  // Points into the live list. BeginDraw copies the records before it returns, so the list may
  // change after that.
  return instances_.data();
}

void InstancedSphereItem::IssueDraw(RenderContext* context, uint32_t instances) {
  // DrawQuads counts quads, hence the division by the four vertices of each.
  context->DeviceContext()->DrawQuads(0, VertexCount() / 4, instances);
}

// --- DensityMapQuadItem -------------------------------------------------------------------

DensityMapQuadItem::DensityMapQuadItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                       MaterialParameterFilter* attachment, o3dDevice* device)
    : MapRenderItem(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& DensityMapQuadItem::GetLayout() const {
  using namespace map_render_items_detail;
  static const Layout layout{kQuadVertex, 2, 24, 4, kQuadRecord, 1, 8, "DensityMapQuad"};
  return layout;
}

// Scales the cell's centre by 1/100000 and flips z: a centre at x = 50000, z = 20000 gives 0.5 and
// 0.8. The height is not used. Nothing is clamped, so a centre beyond 100000 gives a first value
// above 1 or a second one below 0.
void DensityMapQuadItem::SetCell(SystemAddress cell) {
  const oVector4 centre = cell.CellCentreLY();
  values_[0] = centre.x() * 0.00001f;
  values_[1] = 1.0f - centre.z() * 0.00001f;
}

void DensityMapQuadItem::WriteVertices(void* out) const {
  // Four position lanes and then u and v, 24 bytes per vertex as in the layout. v runs downwards:
  // the corner at y = 1 has v = 0.
  const float v[4][6] = {{-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {1, -1, 0, 1, 1, 1}, {-1, -1, 0, 1, 0, 1}};
  std::memcpy(out, v, sizeof(v));
}

const void* DensityMapQuadItem::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  *count = 1;
  // The two floats written by SetCell are the whole 8-byte record, so the quad is drawn as a
  // single instance.
  return values_;
}

void DensityMapQuadItem::IssueDraw(RenderContext* context, uint32_t instances) {
  context->DeviceContext()->DrawQuads(0, 1, instances);
}

// --- ScreenPassItem -------------------------------------------------------------------------

ScreenPassItem::ScreenPassItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                               MaterialParameterFilter* attachment, o3dDevice* device)
    : MapRenderItem(owner, material, attachment, device) {}

const MapRenderItem::Layout& ScreenPassItem::GetLayout() const {
  // Zero counts and strides make EnsureGeometry create neither declarations nor a buffer, and make
  // BeginDraw skip the instance binding.
  static const Layout layout{nullptr, 0, 0, 0, nullptr, 0, 0, "ScreenPass"};
  return layout;
}

// Replaces the base Draw, which would draw nothing because Records answers a count of zero. The
// quad comes from the manager's quad renderer, and without one the pass is skipped.
void ScreenPassItem::Draw(RenderContext* context) {
  if (context == nullptr || context->manager == nullptr || context->manager->quads == nullptr) return;
  context->manager->quads->DrawFullScreenQuad(false, false);
}

const void* ScreenPassItem::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  *count = 0;
  return nullptr;
}

void ScreenPassItem::IssueDraw(RenderContext* context, uint32_t instances) {
  (void)context;
  (void)instances;
}

// --- Sprite quads ----------------------------------------------------------------------------

void WriteSpriteQuad(uint8_t* out, uint32_t stride, float extra) {
  // Two triangles over the corners (-1, -1) to (1, 1); the tag numbers the
  // corner.
  const float corners[6][3] = {{-1, -1, 0}, {1, -1, 1}, {1, 1, 2}, {-1, -1, 0}, {1, 1, 2}, {-1, 1, 3}};
  for (const auto& c : corners) {
    // Texture coordinates are derived from the corner with v flipped: (-1, -1) gives (0, 1) and
    // (1, 1) gives (1, 0).
    uint16_t halves[4] = {PackClampedHalf((c[0] + 1.0f) * 0.5f), PackClampedHalf((1.0f - c[1]) * 0.5f),
                          PackClampedHalf(c[0]), PackClampedHalf(c[1])};
    std::memcpy(out, halves, 8);
    std::memcpy(out + 8, &c[2], 4);
    // A 12-byte vertex ends after the tag, and writing the extra float there would spill into the
    // next vertex, or past the buffer after the last one. The stride must be at least 12.
    if (stride >= 16) std::memcpy(out + 12, &extra, 4);
    out += stride;
  }
}

template <class Record>
void DualListItem<Record>::WriteVertices(void* out) const {
  WriteSpriteQuad(static_cast<uint8_t*>(out), 12, 0.0f);
}

template <class Record>
const void* DualListItem<Record>::Records(const RenderContext& context, uint32_t* count) const {
  // The list is chosen anew in each BeginDraw from the view's flags, so one item can show
  // different records in different views.
  const std::vector<Record>& list = (context.viewFlags & kSecondListFlag) != 0 ? second_ : first_;
  *count = static_cast<uint32_t>(list.size());
  return list.data();
}

template <class Record>
void DualListItem<Record>::IssueDraw(RenderContext* context, uint32_t instances) {
  context->DeviceContext()->DrawInstanced(kTriangleList, 2, instances, 0);
}

// The template's members are defined in this file, so a list item for another record type needs
// its own instantiation here, or its users will not link. The same holds for BatchItem below.
template class DualListItem<SpriteInstance>;
template class DualListItem<BillboardInstance>;

SpriteListItem::SpriteListItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                               MaterialParameterFilter* attachment, o3dDevice* device)
    : DualListItem<SpriteInstance>(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& SpriteListItem::GetLayout() const {
  using namespace map_render_items_detail;
  static const Layout layout{kSpriteVertex, 2, 12, 6, kSpriteRecord, 4, sizeof(SpriteInstance), "SpriteList"};
  return layout;
}

BillboardListItem::BillboardListItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                     MaterialParameterFilter* attachment, o3dDevice* device)
    : DualListItem<BillboardInstance>(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& BillboardListItem::GetLayout() const {
  using namespace map_render_items_detail;
  static const Layout layout{kSpriteVertex, 2, 12, 6, kBillboardRecord, 7, sizeof(BillboardInstance), "BillboardList"};
  return layout;
}

// --- StarSpriteItem -----------------------------------------------------------------------------

StarSpriteItem::StarSpriteItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                               MaterialParameterFilter* attachment, o3dDevice* device, uint32_t lists)
    : MapRenderItem(owner, material, attachment, device), lists_(lists) {
  EnsureGeometry();
}

const MapRenderItem::Layout& StarSpriteItem::GetLayout() const {
  using namespace map_render_items_detail;
  // Twelve vertices of 16 bytes: two sprite quads of six vertices for each star.
  static const Layout layout{kStarVertex, 3, 16, 12, kStarRecord, 3, sizeof(StarInstance), "StarSprite"};
  return layout;
}

// An index outside the lists is ignored without notice, here and in SetVisible. The number of
// lists is set by the constructor and replaced by SetLists.
void StarSpriteItem::Add(uint32_t list, const StarInstance& record) {
  if (list < lists_.size()) lists_[list].records.push_back(record);
}

void StarSpriteItem::SetVisible(uint32_t list, bool visible) {
  if (list < lists_.size()) lists_[list].visible = visible;
}

// Keeps the number of lists but empties each and makes it visible again, so an earlier
// SetVisible(false) does not outlast a Clear.
void StarSpriteItem::Clear() {
  for (List& list : lists_) {
    list.records.clear();
    list.visible = true;
  }
}

// Copies the records, the visibility and the number of lists; the brightness stays this item's
// own.
void StarSpriteItem::SetLists(const StarSpriteItem& source) {
  if (&source != this) lists_ = source.lists_;
}

// One empty list is enough to answer false, and with it Submit leaves the whole item out.
// Visibility is not considered, so an item whose lists are all hidden is still submitted and then
// draws zero records. The first test is needed because none_of is true for an empty range.
bool StarSpriteItem::HasWork() const {
  if (lists_.empty()) return false;
  return std::none_of(lists_.begin(), lists_.end(), [](const List& l) { return l.records.empty(); });
}

// The item's own brightness applies only while the view flag is clear. With the flag set the
// view's exposure replaces it, or 1.0 when there is none: an own value of 0.3 then has no effect.
float StarSpriteItem::DrawBrightness(uint32_t viewFlags, const float* viewExposure, float own) {
  if ((viewFlags & kViewBrightnessFlag) == 0) return own;
  return viewExposure != nullptr ? *viewExposure : 1.0f;
}

bool StarSpriteItem::WriteBrightness(o3dxEffect* effect, uint32_t viewFlags) {
  if (effect == nullptr) return false;
  // The parameter is looked up once per change of effect. A null result is remembered as well, so
  // an effect without the parameter is not searched again on each draw.
  if (effect != brightnessEffect_) {
    brightnessEffect_ = effect;
    brightnessParam_ = effect->FindParameter("gBackgroundStarBrightness");
  }
  if (brightnessParam_ == nullptr) return false;
  // The views here carry no exposure record of their own.
  effect->SetFloat(brightnessParam_, DrawBrightness(viewFlags, nullptr, brightness_));
  return true;
}

// Writes to the effect of the renderer's current variant, so that variant has to be selected
// before this runs.
bool StarSpriteItem::PreDraw(RenderContext* context) {
  if (context == nullptr || renderer == nullptr || renderer->currentVariant == nullptr) return false;
  return WriteBrightness(renderer->currentVariant->instance, context->viewFlags);
}

void StarSpriteItem::WriteVertices(void* out) const {
  auto* bytes = static_cast<uint8_t*>(out);
  WriteSpriteQuad(bytes, 16, 0.0f);
  // The second quad starts after six 16-byte vertices, at byte 96. It has the same corners as the
  // first and differs only in the extra float, which lets a shader tell the two apart. IssueDraw
  // therefore asks for four triangles per instance.
  WriteSpriteQuad(bytes + 6 * 16, 16, 1.0f);
}

const void* StarSpriteItem::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  // Joins the visible lists, in list order, so that one draw covers them all. The joined copy
  // lives in a member that this const method rewrites, so the returned pointer holds only until
  // the next call and two threads must not call it on one item at once.
  drawn_.clear();
  for (const List& list : lists_) {
    if (list.visible) drawn_.insert(drawn_.end(), list.records.begin(), list.records.end());
  }
  *count = static_cast<uint32_t>(drawn_.size());
  return drawn_.data();
}

void StarSpriteItem::IssueDraw(RenderContext* context, uint32_t instances) {
  context->DeviceContext()->DrawInstanced(kTriangleList, 4, instances, 0);
}

// --- BoxItem --------------------------------------------------------------------------------------

BoxItem::BoxItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                 MaterialParameterFilter* attachment, o3dDevice* device)
    : MapRenderItem(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& BoxItem::GetLayout() const {
  using namespace map_render_items_detail;
  static const Layout layout{kBoxVertex, 1, 16, 24, kBoxRecord, 6, sizeof(BoxInstance), "Box"};
  return layout;
}

void BoxItem::WriteVertices(void* out) const {
  // Each face: the axis it faces, its sign, and four corners around it.
  auto* v = static_cast<float*>(out);
  for (int axis = 0; axis < 3; ++axis) {
    for (float sign : {1.0f, -1.0f}) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[4] = {0, 0, 0, 1};
        p[axis] = sign;
        // Multiplying one axis by the sign reverses the corner order on the negative faces. On +x
        // the edges run along +y then +z, on -x along -y then +z, so all six faces wind the same
        // way seen from outside.
        p[u] = c[0] * sign;
        p[w] = c[1];
        std::memcpy(v, p, 16);
        v += 4;
      }
    }
  }
}

const void* BoxItem::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  *count = static_cast<uint32_t>(instances_.size());
  return instances_.data();
}

void BoxItem::IssueDraw(RenderContext* context, uint32_t instances) {
  context->DeviceContext()->DrawQuads(0, 6, instances);
}

// --- Batch items ----------------------------------------------------------------------------------

template <class Record>
BatchItem<Record>::~BatchItem() {
  // Covers only the record buffer that this class adds; the base destructor runs afterwards and
  // releases the shape and the declarations.
  bufferCharge_.Clear();
  map_render_items_detail::ReleaseObject(&buffer_);
}

template <class Record>
void BatchItem<Record>::WriteVertices(void* out) const {
  WriteSpriteQuad(static_cast<uint8_t*>(out), 12, 0.0f);
}

template <class Record>
const void* BatchItem<Record>::Records(const RenderContext& context, uint32_t* count) const {
  (void)context;
  *count = static_cast<uint32_t>(records_.size());
  return records_.data();
}

// Keeps the records in a dynamic buffer owned by the item instead of transient space. The buffer
// is replaced only when it is too small: one made for 100 records also serves 60, and a list of
// 101 makes a new one of exactly that size.
template <class Record>
bool BatchItem<Record>::BindInstances(RenderContext* context, const void* records, uint32_t count) {
  using namespace map_render_items_detail;
  if (buffer_ != nullptr && buffer_->Count() < count) {
    bufferCharge_.Clear();
    ReleaseObject(&buffer_);
  }
  if (buffer_ == nullptr) {
    buffer_ = device()->CreateVertexBuffer(InstanceDeclaration(), count, kO3dBufferDynamic, GetLayout().name);
    if (buffer_ == nullptr) return false;
  }
  void* out = buffer_->Lock(0, count, kLockDiscard);
  if (out == nullptr) return false;
  // The copy is sized by sizeof(Record), so the layout's instance stride has to be that same size.
  std::memcpy(out, records, size_t{count} * sizeof(Record));
  o3dStreamBuffer::Unlock(buffer_, count);
  bufferCharge_.Set(buffer_->GetGpuSize());
  // The buffer is the item's own, so it has to be set on stream 1 explicitly, together with the
  // declaration that describes its records.
  context->DeviceContext()->SetStreamSource(1, buffer_, 0, InstanceDeclaration());
  return true;
}

template <class Record>
void BatchItem<Record>::Draw(RenderContext* context) {
  if (Prepared()) MapRenderItem::Draw(context);
}

template <class Record>
void BatchItem<Record>::EndDraw(RenderContext* context) {
  // Unlike the base, an item that was not prepared skips the closing steps, so neither
  // EndInstancedDraw nor AfterFinish runs for it.
  if (Prepared()) MapRenderItem::EndDraw(context);
}

template <class Record>
void BatchItem<Record>::IssueDraw(RenderContext* context, uint32_t instances) {
  context->DeviceContext()->DrawInstanced(kTriangleList, 2, instances, 0);
}

template class BatchItem<SpriteBatchInstance>;
template class BatchItem<BillboardBatchInstance>;

SpriteBatchItem::SpriteBatchItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                 MaterialParameterFilter* attachment, o3dDevice* device)
    : BatchItem<SpriteBatchInstance>(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& SpriteBatchItem::GetLayout() const {
  using namespace map_render_items_detail;
  // The four sprite elements and the packed direction, 56 + 8 = 64 bytes by the element table.
  static const Layout layout{kSpriteVertex, 2, 12, 6, kSpriteBatchRecord, 5, sizeof(SpriteBatchInstance),
                             "SpriteBatch"};
  return layout;
}

BillboardBatchItem::BillboardBatchItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                       MaterialParameterFilter* attachment, o3dDevice* device)
    : BatchItem<BillboardBatchInstance>(owner, material, attachment, device) {
  EnsureGeometry();
}

const MapRenderItem::Layout& BillboardBatchItem::GetLayout() const {
  using namespace map_render_items_detail;
  // Uses the full billboard table, the eighth element being the direction packed by
  // MakeBillboardBatchInstance: 84 + 8 = 92 bytes by the element table.
  static const Layout layout{kSpriteVertex,   2, 12, 6, kBillboardRecord, 8, sizeof(BillboardBatchInstance),
                             "BillboardBatch"};
  return layout;
}

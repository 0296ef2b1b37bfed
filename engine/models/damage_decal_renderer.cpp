/*
 * Gathers decals into per-view sets and turns them into instanced draws of shared boxes. A writer
 * collects records privately; closing it appends them to the set as one run, a fragment, under the
 * set's lock. Collect copies the runs that take part in a pass, keys and sorts them, and Draw
 * merges neighbours with equal keys into one draw. A frame must be begun before its writers are
 * closed, and they must be closed before Collect. Draw then follows its Collect with rising
 * technique passes, because both use one draw position held in the renderer.
 */
#include "engine/models/damage_decal_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/fragment.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_sort_key.h"
#include "src/core/maths/vector.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/platform/scoped_lock.h"

// Corners 0-3 have y = 1 and 4-7 have y = -1; within each four, bit 0 of the number picks x and
// bit 1 picks z. The index table depends on this order, so corners passed for other boxes must
// follow it.
const float kDecalUnitCube[8][3] = {{-1, 1, -1},  {1, 1, -1},  {-1, 1, 1},  {1, 1, 1},
                                    {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}};

namespace decal_detail {

// Six indices a face, in the order +y, -y, -z, +x, +z, -x, all wound the same way seen from
// outside, as back-face culling needs.
constexpr uint16_t kBoxIndices[36] = {0, 2, 1, 2, 3, 1, 5, 6, 4, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      1, 3, 5, 3, 7, 5, 3, 2, 7, 2, 6, 7, 2, 0, 6, 0, 4, 6};
constexpr uint32_t kTriangleList = 4;
// A float as a half float (rounded to nearest; out-of-range values
// saturate to infinity, tiny ones flush to zero).
uint16_t Half(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  // Moves the exponent from the float's bias of 127 to the half's 15: 1.0 gives 15, and so the
  // half 0x3C00.
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent <= 0) return static_cast<uint16_t>(sign);
  if (exponent >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
  mantissa += 0x1000u;  // round
  uint32_t half = sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  // Rounding can carry out of the mantissa, and the OR above would lose that carry when the
  // exponent is odd. Just under 2.0 (exponent 15) must become 0x4000; at exponent 30 the step
  // gives infinity, as for 65520.
  if ((mantissa & 0x800000u) != 0) half = sign | (static_cast<uint32_t>(exponent + 1) << 10);
  return static_cast<uint16_t>(half);
}

// The power of two strictly above n: 7 gives 8, but 8 gives 16. The limit in the loop keeps the
// shift from wrapping to zero.
uint32_t PowerAbove(uint32_t n) {
  uint32_t p = 1;
  while (p <= n && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace decal_detail

void WriteBoxIndices(uint32_t box, uint16_t out[36]) {
  for (int i = 0; i < 36; ++i) out[i] = static_cast<uint16_t>(decal_detail::kBoxIndices[i] + 8 * box);
}

// Positions are row vectors, so component c of a transformed point is the dot product of (x, y, z,
// 1) with columns[c]. With scale 2, position x 10 and camera x 4, column 0 is (2, 0, 0, 6) and
// inverse column 0 is (0.5, 0, 0, -3). The camera-relative point x = 8 then maps back to 1, the
// box's face.
DecalInstance MakeDecalInstance(const DecalRecord& record, const float camera[3]) {
  DecalInstance out{};
  const float* w = record.world;
  float r[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) r[row][c] = w[4 * row + c];
  }
  const float p[3] = {w[12] - camera[0], w[13] - camera[1], w[14] - camera[2]};
  for (int c = 0; c < 3; ++c) {
    out.columns[c][0] = r[0][c];
    out.columns[c][1] = r[1][c];
    out.columns[c][2] = r[2][c];
    out.columns[c][3] = p[c];
  }
  // The inverse: R^-1 and -p R^-1 (row vectors).
  const float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                    r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                    r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  float inv[3][3] = {};
  // A box flattened to zero size has no inverse; the zero matrix stays in place so that no
  // division by zero spreads into the instance.
  if (det != 0.0f && std::isfinite(det)) {
    const float k = 1.0f / det;
    inv[0][0] = (r[1][1] * r[2][2] - r[1][2] * r[2][1]) * k;
    inv[0][1] = (r[0][2] * r[2][1] - r[0][1] * r[2][2]) * k;
    inv[0][2] = (r[0][1] * r[1][2] - r[0][2] * r[1][1]) * k;
    inv[1][0] = (r[1][2] * r[2][0] - r[1][0] * r[2][2]) * k;
    inv[1][1] = (r[0][0] * r[2][2] - r[0][2] * r[2][0]) * k;
    inv[1][2] = (r[0][2] * r[1][0] - r[0][0] * r[1][2]) * k;
    inv[2][0] = (r[1][0] * r[2][1] - r[1][1] * r[2][0]) * k;
    inv[2][1] = (r[0][1] * r[2][0] - r[0][0] * r[2][1]) * k;
    inv[2][2] = (r[0][0] * r[1][1] - r[0][1] * r[1][0]) * k;
  }
  float t[3];
  for (int c = 0; c < 3; ++c) t[c] = -(p[0] * inv[0][c] + p[1] * inv[1][c] + p[2] * inv[2][c]);
  for (int c = 0; c < 3; ++c) {
    out.inverseColumns[c][0] = inv[0][c];
    out.inverseColumns[c][1] = inv[1][c];
    out.inverseColumns[c][2] = inv[2][c];
    out.inverseColumns[c][3] = t[c];
  }
  std::memcpy(out.parameters, record.parameters, sizeof out.parameters);
  return out;
}

// The first failed step skips the rest and leaves the set unbuilt; the destructor releases
// whatever was made. The declaration is referenced even then, to match the release there.
DecalBoxSet::DecalBoxSet(o3dDevice* device, o3dVertexDeclaration* declaration, uint32_t boxCapacity,
                         uint32_t callerValue, uint32_t ringSize, const float sphere[4])
    : declaration_(declaration), boxCapacity_(boxCapacity), callerValue_(callerValue) {
  std::memcpy(sphere_, sphere, sizeof sphere_);
  if (declaration_ != nullptr) declaration_->AddRef();
  ring_.resize(ringSize);
  // 36 indices a box within 65536 allows at most 1820 boxes. Their highest vertex number, 14559,
  // also fits the 16-bit indices.
  bool ok = device != nullptr && declaration != nullptr && ringSize != 0 && boxCapacity != 0 &&
            uint64_t{boxCapacity} * 36 <= 0xFFFFu + 1;
  const uint16_t usage = ringSize >= 2 ? 32 : 0;
  for (Entry& e : ring_) {
    if (!ok) break;
    e.buffer = device->CreateVertexBuffer(declaration, boxCapacity * 8, usage, "DecalBoxSet");
    ok = e.buffer != nullptr;
  }
  if (ok) {
    indices_ = device->CreateIndexBuffer(o3dFormat_R16u_In16, boxCapacity * 36, 128, "DecalBoxSet");
    auto* out = indices_ != nullptr ? static_cast<uint16_t*>(indices_->Lock(0, boxCapacity * 36, 2)) : nullptr;
    ok = out != nullptr;
    for (uint32_t b = 0; ok && b < boxCapacity; ++b) WriteBoxIndices(b, out + 36 * b);
    if (out != nullptr) o3dStreamBuffer::Unlock(indices_, 0xFFFFFFFFu);
  }
  built_ = ok;
}

DecalBoxSet::~DecalBoxSet() {
  for (Entry& e : ring_) {
    if (e.buffer == nullptr) continue;
    // An entry locked but never committed is still mapped, so it is unlocked before its buffer is
    // released.
    if (e.isLocked) o3dStreamBuffer::Unlock(e.buffer, 0);
    e.buffer->Release();
  }
  if (indices_ != nullptr) indices_->Release();
  if (declaration_ != nullptr) declaration_->Release();
}

// Maps the whole entry, whatever the number of boxes to be written. After a failure isLocked stays
// false, which turns the write methods into no-ops.
void* DecalBoxSet::LockForWrite() {
  if (!built_) return nullptr;
  Entry& e = ring_[writePosition_];
  lastLockMode_ = ring_.size() > 1 ? 3 : 2;
  e.locked = e.buffer->Lock(0, VerticesPerEntry(), lastLockMode_);
  e.isLocked = e.locked != nullptr;
  return e.locked;
}

void DecalBoxSet::WriteBoxCorners(uint32_t box, const float corners[8][3]) {
  Entry& e = ring_[writePosition_];
  if (!e.isLocked || box >= boxCapacity_) return;
  // A corner takes four halves, so a box takes 32: box 3 starts at half 96, byte 192.
  auto* out = static_cast<uint16_t*>(e.locked) + 32ull * box;
  for (int c = 0; c < 8; ++c) {
    for (int k = 0; k < 3; ++k) out[4 * c + k] = decal_detail::Half(corners[c][k]);
    out[4 * c + 3] = decal_detail::Half(1.0f);
  }
}

// With three entries, committing entry 2 makes it the drawn one and moves writing to entry 0, so
// the next rewrite leaves the drawn data alone. With a single entry both positions stay 0.
void DecalBoxSet::Commit(uint32_t boxes) {
  Entry& e = ring_[writePosition_];
  if (e.isLocked) o3dStreamBuffer::Unlock(e.buffer, 0xFFFFFFFFu);
  e.isLocked = false;
  e.locked = nullptr;
  e.boxes = std::min(boxes, boxCapacity_);
  drawPosition_ = static_cast<int32_t>(writePosition_);
  writePosition_ = (writePosition_ + 1) % static_cast<uint32_t>(ring_.size());
}

void DecalBoxSet::WriteTrailBox(uint32_t box, const float corners[8][3], const uint8_t faceKinds[8],
                                const float extra[4][2], uint32_t word) {
  Entry& e = ring_[writePosition_];
  // The 352-byte step is eight vertices of 44 bytes; with another stride the writes would land in
  // the wrong places, so such a set is refused.
  if (!e.isLocked || box >= boxCapacity_ || declaration_ == nullptr || declaration_->Stride() != 44) return;
  auto* out = static_cast<uint8_t*>(e.locked) + 352ull * box;
  for (int c = 0; c < 8; ++c, out += 44) {
    const uint32_t kind = faceKinds[c] < 6 ? faceKinds[c] : 0;
    const uint32_t axis = kind / 2;
    // Picks the two axes that span the face: kind 3 (-y) has axis 1 and so uses x and z; kind 4
    // (+z) has axis 2 and uses x and y.
    const uint32_t u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
    uint16_t halves[20];
    for (int k = 0; k < 3; ++k) halves[k] = decal_detail::Half(corners[c][k]);
    halves[3] = decal_detail::Half(static_cast<float>(kind));
    for (int i = 0; i < 4; ++i) {
      halves[4 + 4 * i] = decal_detail::Half(corners[c][u]);
      halves[5 + 4 * i] = decal_detail::Half(corners[c][v]);
      halves[6 + 4 * i] = decal_detail::Half(extra[i][0]);
      halves[7 + 4 * i] = decal_detail::Half(extra[i][1]);
    }
    // The 20 halves fill 40 bytes; the word follows bit for bit, without conversion to a float.
    std::memcpy(out, halves, 40);
    std::memcpy(out + 40, &word, 4);
  }
}

DamageDecalRenderer::DamageDecalRenderer(o3dDevice* device, oFragmentRenderManager* owner)
    : FragmentRenderer(owner), device_(device) {
  if (device_ != nullptr) {
    device_->AddRef();
    // Back faces culled for filled drawing.
    rasterStates_.Init(device_, 2);
  }
  fragmentCallback_.user = this;
  fragmentCallback_.callback = &DamageDecalRenderer::DrawFragmentRun;
}

// Detaching comes first, while the sets that views may use still exist. Sources are not owned, so
// their list is only dropped.
DamageDecalRenderer::~DamageDecalRenderer() {
  if (manager != nullptr) manager->DetachRendererFromViews(this);
  sets_.clear();
  sources_ = nullptr;
  for (DecalBoxSet* s : ownSets_) delete s;
  for (o3dVertexDeclaration* d : {instanceDeclaration_, cubeDeclaration_, trailDeclaration_}) {
    if (d != nullptr) d->Release();
  }
  rasterStates_.Release();
  if (device_ != nullptr) device_->Release();
}

// The list is threaded through the sources themselves, so a source can be in one renderer's list
// at a time. Linking one in twice would make a loop, hence the search first. The newest source is
// flushed first.
void DamageDecalRenderer::RegisterSource(DamageDecalSource* source) {
  if (source == nullptr) return;
  for (DamageDecalSource* s = sources_; s != nullptr; s = s->next_) {
    if (s == source) return;
  }
  source->next_ = sources_;
  sources_ = source;
}

void DamageDecalRenderer::UnregisterSource(DamageDecalSource* source) {
  for (DamageDecalSource** at = &sources_; *at != nullptr; at = &(*at)->next_) {
    if (*at == source) {
      *at = source->next_;
      source->next_ = nullptr;
      return;
    }
  }
}

// A source added during the flush goes to the head and waits for the next flush. A source must not
// destroy the one after it, whose pointer is already held.
void DamageDecalRenderer::FlushSources() {
  for (DamageDecalSource* s = sources_; s != nullptr;) {
    DamageDecalSource* next = s->next_;  // a source may unregister itself
    s->FlushDecals(this);
    s = next;
  }
}

// Makes just what is still absent, so a call after a failure carries on from there and a call
// after success changes nothing.
uint32_t DamageDecalRenderer::CreateResources() {
  if (device_ == nullptr) return 3;
  if (instanceDeclaration_ == nullptr) {
    // Eight vectors of 16 bytes match DecalInstance's 128 bytes in member order: three columns,
    // three inverse columns, two parameter vectors.
    o3dVertexElement elements[8];
    for (uint8_t i = 0; i < 6; ++i)
      elements[i] = {o3dFormat_R32G32B32A32f_In32, "position", static_cast<uint8_t>(2 + i)};
    elements[6] = {o3dFormat_R32G32B32A32f_In32, "normal", 0};
    elements[7] = {o3dFormat_R32G32B32A32f_In32, "normal", 1};
    instanceDeclaration_ = device_->GetVertexDeclaration(elements, 8, 2, 128);
    if (instanceDeclaration_ == nullptr) return 3;
  }
  if (trailDeclaration_ == nullptr) {
    // Five vectors of 8 bytes and one 4-byte value make the 44-byte stride that WriteTrailBox
    // checks for.
    const o3dVertexElement trail[6] = {
        {o3dFormat_R16G16B16A16f_In16, "position", 0}, {o3dFormat_R16G16B16A16f_In16, "color", 4},
        {o3dFormat_R16G16B16A16f_In16, "color", 5},    {o3dFormat_R16G16B16A16f_In16, "color", 6},
        {o3dFormat_R16G16B16A16f_In16, "color", 7},    {o3dFormat_R32f_In32, "color", 8}};
    trailDeclaration_ = device_->GetVertexDeclaration(trail, 6, 1, 44);
  }
  if (cubeDeclaration_ == nullptr) {
    const o3dVertexElement cube = {o3dFormat_R16G16B16A16f_In16, "position", 0};
    cubeDeclaration_ = device_->GetVertexDeclaration(&cube, 1, 1, 8);
  }
  if (trailDeclaration_ == nullptr || cubeDeclaration_ == nullptr) return 2;
  if (ownSets_.empty()) {
    // The corners of the unit cube lie at distance sqrt(3) from its centre.
    const float sphere[4] = {0, 0, 0, std::sqrt(3.0f)};
    auto* cube = new DecalBoxSet(device_, cubeDeclaration_, 1, 0, 1, sphere);
    // The lock also fails for a set that was not built, so this one test covers both cases.
    if (cube->LockForWrite() == nullptr) {
      delete cube;
      return 2;
    }
    cube->WriteBoxCorners(0, kDecalUnitCube);
    cube->Commit(1);
    ownSets_.push_back(cube);
  }
  return 1;
}

// The writer keeps the boxSets pointer, not a copy, so that list must live until EndDecals. Each
// writer must be ended, as EndDecals frees it and lowers the open count.
DecalWriter* DamageDecalRenderer::BeginDecals(DecalSet* set, uint32_t boxSetIndex, const Model2Material* a,
                                              const Model2Material* b, const InstancedRenderObject* renderObject,
                                              uint32_t passMask, const std::vector<DecalBoxSet*>* boxSets) {
  openWriters_.fetch_add(1);
  return new DecalWriter{this,         set, passMask, boxSets != nullptr ? boxSets : &ownSets_, boxSetIndex, a, b,
                         renderObject, 0,   {}};
}

void DamageDecalRenderer::AddDecal(DecalWriter* writer, const DecalRecord& decal) { writer->decals.push_back(decal); }

// A writer with no decals, or whose index names no box set, adds nothing but is still freed and
// counted as closed.
void DamageDecalRenderer::EndDecals(DecalWriter* writer) {
  DecalBoxSet* boxSet =
      writer->boxSetIndex < writer->boxSets->size() ? (*writer->boxSets)[writer->boxSetIndex] : nullptr;
  if (!writer->decals.empty() && boxSet != nullptr) {
    {
      oScopedLock<oLockable> guard(lock_);
      // The first use in a frame gives the box set the next free index: 0, 1, 2 and so on. Collect
      // builds its keys from these indices, so they must be below the counter.
      if (boxSet->frameStamp != frame_) {
        boxSet->frameStamp = frame_;
        boxSet->frameIndex = boxSetCounter_++;
      }
    }
    DecalSet* set = writer->set;
    oScopedLock<oLockable> guard(set->lock);
    DecalFragment f;
    f.boxSet = boxSet;
    f.renderObject = writer->renderObject;
    f.bindingA = writer->bindingA;
    f.bindingB = writer->bindingB;
    f.passMask = writer->passMask;
    // The set's lock is held across the whole append, so a run is contiguous: three decals added
    // to a set of five give first 5, end 8.
    f.first = static_cast<uint32_t>(set->decals.size());
    set->decals.insert(set->decals.end(), writer->decals.begin(), writer->decals.end());
    f.end = static_cast<uint32_t>(set->decals.size());
    std::memcpy(f.bounds, boxSet->Sphere(), sizeof f.bounds);
    set->fragments.push_back(f);
  }
  delete writer;
  openWriters_.fetch_sub(1);
}

// Zero is skipped on wrap-around because a new box set's stamp is 0 and would otherwise seem to
// have its index already.
void DamageDecalRenderer::BeginFrame() {
  do {
    ++frame_;
  } while (frame_ == 0);
  frameOpen_ = true;
  boxSetCounter_ = 0;
}

// Fragments refer to decals by position, so both are cleared together, and no writer or draw may
// be using the sets.
void DamageDecalRenderer::EndFrame(DecalSet* const* sets, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    sets[i]->fragments.clear();
    sets[i]->decals.clear();
    sets[i]->sorted.clear();
    sets[i]->depthSorted.clear();
  }
  frameOpen_ = false;
  frameClosed_ = true;
}

uint32_t DamageDecalRenderer::Collect(DecalSet* set, const Model2PassDescription& pass) {
  set->sorted.clear();
  set->depthSorted.clear();
  drawPosition_ = 0;
  const uint64_t a = boxSetCounter_;
  const uint64_t L = pass.passRecordCount, M = pass.materialCount;
  // With a zero factor different runs would share keys, so nothing is collected and both lists
  // stay empty.
  if (a == 0 || pass.groupCount * 3 * a * L * M == 0 || pass.pass >= Model2Material::kPasses) return 0;
  uint32_t flags = 0;
  // Works on a copy, so the recorded runs stay unchanged and can be collected again for another
  // pass.
  for (DecalFragment f : set->fragments) {
    const Model2MaterialPass* ma = f.bindingA != nullptr ? f.bindingA->passes[pass.pass] : nullptr;
    if (ma == nullptr || (f.passMask & (1u << pass.pass)) == 0) continue;
    f.materialA = ma;
    f.materialB = f.bindingB != nullptr ? f.bindingB->passes[pass.pass] : nullptr;
    f.passRecord = f.renderObject != nullptr ? f.renderObject->passRecords[pass.pass] : 0;
    f.techniquePass = ma->techniquePass;
    // Packs group, material, pass record and box set into one number, most significant first. With
    // a = 2, L = 4 and M = 10, box set 1, record 2, material 3 and group 1 give 3 + 12 + 72 + 240
    // = 327. Records must stay below L and materials below M, or neighbouring fields overlap.
    f.key = static_cast<uint32_t>(f.boxSet->frameIndex + a + f.passRecord * 3 * a + ma->index * 3 * a * L +
                                  ma->group * 3 * a * L * M);
    flags |= ma->techniqueFlags;
    if (!ma->depthSorted) {
      set->sorted.push_back(f);
      continue;
    }
    uint32_t depth = 0;
    // The depth comes from the box set's sphere, so the decals of a run share one key. Without a
    // camera every key is 0 and the stable sort keeps recording order.
    if (pass.camera != nullptr) {
      Fragment key{};
      key.keyPointer = &key.sortKey;
      FragmentSortKey::FromDepth(&key, oVector4(f.bounds[0], f.bounds[1], f.bounds[2], 1.0f), f.bounds[3], pass.camera,
                                 0);
      depth = key.sortKey;
    }
    // A run of 5 to 8 becomes three fragments, 5-6, 6-7 and 7-8, each drawn by itself.
    for (uint32_t d = f.first; d < f.end; ++d) {
      DecalFragment one = f;
      one.first = d;
      one.end = d + 1;
      one.key = depth;
      set->depthSorted.push_back(one);
    }
  }
  // Stable, so runs with equal keys keep the order in which they were recorded.
  std::stable_sort(set->sorted.begin(), set->sorted.end(),
                   [](const DecalFragment& x, const DecalFragment& y) { return x.key < y.key; });
  std::stable_sort(set->depthSorted.begin(), set->depthSorted.end(),
                   [](const DecalFragment& x, const DecalFragment& y) { return x.key < y.key; });
  return flags;
}

void DamageDecalRenderer::DrawInstances(const DecalSet& set, const DecalFragment* const* group, size_t count,
                                        const float camera[3], Model2DrawTarget* target) {
  uint64_t instances = 0;
  for (size_t k = 0; k < count; ++k) instances += group[k]->end - group[k]->first;
  if (instances == 0 || instances > 0xFFFFFFFFu) return;
  const uint32_t n = static_cast<uint32_t>(instances);
  auto* out = static_cast<DecalInstance*>(target->LockTransientVertices(1, instanceDeclaration_, n));
  if (out == nullptr) {
    target->SetStream(1, nullptr, 0, nullptr);
    return;
  }
  uint32_t i = 0;
  for (size_t k = 0; k < count; ++k) {
    // Decals beyond the set's end are skipped; the draw uses i, the number written, not the number
    // reserved.
    for (uint32_t d = group[k]->first; d < group[k]->end && d < set.decals.size(); ++d) {
      out[i++] = MakeDecalInstance(set.decals[d], camera);
    }
  }
  target->UnlockTransientVertices(1);
  DrawGroup(*group[0], i, target);
}

// The first fragment speaks for its whole group. A box set that was never committed has draw
// position -1 and is not drawn.
void DamageDecalRenderer::DrawGroup(const DecalFragment& f, uint32_t instances, Model2DrawTarget* target) {
  DecalBoxSet* boxSet = f.boxSet;
  if (instances == 0 || !boxSet->Built() || boxSet->DrawPosition() < 0) return;
  const DecalBoxSet::Entry& entry = boxSet->DrawnEntry();
  if (entry.boxes == 0) return;
  const Model2MaterialPass* materials[2] = {f.materialA, f.materialB};
  for (const Model2MaterialPass* m : materials) {
    if (m == nullptr) continue;
    target->ApplyEffect(m);
    // Taken from the capacity, not the committed count, so it is constant for a box set: 16 for
    // the unit cube.
    target->SetInstancing(1, decal_detail::PowerAbove(boxSet->VerticesPerEntry()));
    target->SetStream(0, entry.buffer, 0, boxSet->Declaration());
    target->SetIndexBuffer(boxSet->IndexBuffer(), 0);
    // A box has 12 triangles and 8 vertices, so three boxes give 36 and 24. The second material
    // reuses the instances still bound in slot 1.
    target->DrawInstanced(false, 0, entry.boxes * 12, instances, entry.boxes * 8);
  }
}

// Starts where the previous call stopped, so a lower technique pass asked for later finds nothing.
// Collecting another set resets the position, so one set's draws must be finished first.
void DamageDecalRenderer::Draw(DecalSet* set, uint32_t techniquePass, const float camera[3], Model2DrawTarget* target) {
  const std::vector<DecalFragment>& list = set->sorted;
  size_t i = drawPosition_;
  while (i < list.size() && list[i].techniquePass < techniquePass) ++i;
  bool any = false;
  std::vector<const DecalFragment*> group;
  while (i < list.size() && list[i].techniquePass == techniquePass) {
    if (!any) {
      // Instances are relative to the camera, so the world matrix only moves them back by its
      // position.
      const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, camera[0], camera[1], camera[2], 1};
      target->SetWorld(world);
      any = true;
    }
    group.clear();
    // Sorting put equal keys side by side: keys 15, 15, 87 give two draws.
    size_t end = i;
    while (end < list.size() && list[end].key == list[i].key) group.push_back(&list[end++]);
    DrawInstances(*set, group.data(), group.size(), camera, target);
    i = end;
  }
  // Unbinds the streams and turns instancing off so that later draws do not inherit them; nothing
  // was bound if no run matched.
  if (any) {
    target->SetStream(0, nullptr, 0, nullptr);
    target->SetStream(1, nullptr, 0, nullptr);
    target->SetInstancing(0, 0);
  }
  drawPosition_ = i;
}

// Draws decals one at a time, because merging would break the depth order. The whole list goes in
// one call, without a technique pass filter or the shared draw position.
void DamageDecalRenderer::DrawDepthSorted(DecalSet* set, const float camera[3], Model2DrawTarget* target) {
  const std::vector<DecalFragment>& list = set->depthSorted;
  for (const DecalFragment& f : list) {
    const DecalFragment* one = &f;
    DrawInstances(*set, &one, 1, camera, target);
  }
  if (!list.empty()) {
    target->SetStream(0, nullptr, 0, nullptr);
    target->SetStream(1, nullptr, 0, nullptr);
    target->SetInstancing(0, 0);
  }
}

/*
 * Groups a part's greebles by model and, at each collection, turns them into instance records in
 * the batches of the views that see them. Building a CombinedModel fills entries, bounds and
 * spinners in the part's frame; Collect then applies the part's transform, culls, picks LOD levels
 * and appends either the merged model or the single greebles. Batches are found through keys
 * cached in the GreebleSet's records, which the models share by pointer, so records must outlive
 * models and keys must follow the paint object and render state. Transforms and spinner turns take
 * effect only if made before Collect, which copies what it finds.
 */
#include "game/kinematics/combined_model.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "game/interfaces/generic_param_services.h"

namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kTwoPi = 6.2831855f;
// 1/60, from revolutions per minute to revolutions per second.
constexpr float kPerMinute = 0.016666668f;

// q * r (x, y, z, w).
inline void QuatMultiply(const float q[4], const float r[4], float out[4]) {
  // The product rotates by r first and then by q. All four components are computed before the
  // first write, so out may be q or r.
  const float x = q[3] * r[0] + q[0] * r[3] + q[1] * r[2] - q[2] * r[1];
  const float y = q[3] * r[1] - q[0] * r[2] + q[1] * r[3] + q[2] * r[0];
  const float z = q[3] * r[2] + q[0] * r[1] - q[1] * r[0] + q[2] * r[3];
  const float w = q[3] * r[3] - q[0] * r[0] - q[1] * r[1] - q[2] * r[2];
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// v rotated by q: v + 2w (u x v) + 2 u x (u x v), u the vector part.
inline void QuatRotate(const float q[4], const float v[3], float out[3]) {
  // q must have unit length. Example: q = (0, 0, 0.7071, 0.7071), a quarter turn about z, with v =
  // (1, 0, 0) gives t = (0, 1.4142, 0) and the result (0, 1, 0).
  const float tx = 2 * (q[1] * v[2] - q[2] * v[1]);
  const float ty = 2 * (q[2] * v[0] - q[0] * v[2]);
  const float tz = 2 * (q[0] * v[1] - q[1] * v[0]);
  out[0] = v[0] + q[3] * tx + (q[1] * tz - q[2] * ty);
  out[1] = v[1] + q[3] * ty + (q[2] * tx - q[0] * tz);
  out[2] = v[2] + q[3] * tz + (q[0] * ty - q[1] * tx);
}

// The placement's rotation vector as a quaternion (identity for angles at
// or below the float epsilon).
void RotationVectorQuat(const float r[3], float q[4]) {
  const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // Written as a negated comparison so that a NaN angle also ends up as the identity. It keeps the
  // division by the angle below away from zero.
  if (!(angle > kFloatEpsilon)) {
    q[0] = q[1] = q[2] = 0, q[3] = 1;
    return;
  }
  // Dividing by the angle here normalises the axis and scales it by the half-angle sine in one
  // factor. For r = (0, 0, pi), s is 1/pi and q becomes (0, 0, 1, 0).
  const float s = std::sin(angle * 0.5f) / angle;
  q[0] = r[0] * s, q[1] = r[1] * s, q[2] = r[2] * s, q[3] = std::cos(angle * 0.5f);
}

// A zero vector divides 0 by 0, and the NaN results make the answer false. out is written even
// then, so a caller must not use it after a false answer.
bool Normalise(const float v[3], float out[3]) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  out[0] = v[0] / length, out[1] = v[1] / length, out[2] = v[2] / length;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// At least 1, even for a null model or one without levels, so that the callers' "levels - 1"
// cannot wrap around.
uint32_t LevelsOf(const omModel2Model* model) {
  return model != nullptr && model->levelCount > 0 ? model->levelCount : 1;
}

// Folds the upper half of the address into the lower one before mixing, so both halves count. A
// null pointer mixes to 0 and leaves an XORed hash as it was.
uint32_t MixPointer(const void* p) {
  const uint64_t v = reinterpret_cast<uintptr_t>(p);
  return GreebleKeyMix(static_cast<uint32_t>(v ^ (v >> 32)));
}

float GreebleReciprocal(float v) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v))); }
// Takes the square root as the reciprocal square root of a reciprocal, both hardware estimates:
// for d2 = 25 that is about 0.04, then about 5. At d2 = 0 the reciprocal is infinite and its
// reciprocal root 0, so a coincident point gives distance 0 and no NaN. The result is approximate
// and suits LOD and size tests, not exact geometry.
float EstimateDistance(const float a[3], const float b[4]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_rcp_ss(_mm_set_ss(d2))));
}

bool SphereOutside(const FrustumPlanes& planes, const float c[3], float r) {
  return planes.SphereVisible(oVector4(c[0], c[1], c[2], 1.0f), r) == -1;
}

}  // namespace

// Each step can be undone modulo 2^32 (odd multipliers, and XOR with a right shift), so two
// different inputs never mix to the same value. Zero stays zero.
uint32_t GreebleKeyMix(uint32_t x) {
  x *= 4097u;
  x ^= x >> 22;
  x *= 17u;
  x ^= x >> 9;
  x *= 1025u;
  x ^= x >> 2;
  x *= 129u;
  x ^= x >> 12;
  return x;
}

ModelBatchKey GreebleKey(const omModel2Model* model, const MaterialRenderState* state, const void* paint,
                         uint32_t level) {
  ModelBatchKey k;
  k.part = model;
  k.drawValue = reinterpret_cast<uintptr_t>(state);
  k.drawPointer = paint;
  k.startNode = level;
  k.sameDrawValue = &MaterialRenderState::SameInstances;
  uint32_t h = MixPointer(model) ^ GreebleKeyMix(level) ^ MixPointer(paint);
  // The hash takes the state's entries and not its address, because keys are compared through
  // SameInstances: two states with the same instances must land on the same hash. XOR makes the
  // order of the entries irrelevant to the hash.
  for (uint32_t i = 0; state != nullptr && i < state->EntryCount(); ++i) h ^= MixPointer(state->Entry(i));
  k.hash = h;
  return k;
}

bool LodDistanceLookup(const LODTable& t, float distance, uint32_t* level) { return t.Lookup(distance, level); }

ModelInstanceEntry GreebleInstanceRecord(const float p[3], const float q[4]) {
  ModelInstanceEntry e{};
  std::memcpy(e.words, p, 12);
  // Nearest with ties to even (the default rounding), saturated by the pack.
  const __m128 scaled = _mm_mul_ps(_mm_max_ps(_mm_loadu_ps(q), _mm_set1_ps(-1.0f)), _mm_set1_ps(32767.0f));
  // With the lower clamp the range is symmetric, -32767 to 32767. Example: 0.7071 scales to about
  // 23169.8 and is stored as 23170. The pack's upper four lanes are zero and are not stored; the
  // lower eight bytes fill words 3 and 4, after the position.
  const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(scaled), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&e.words[3]), packed);
  return e;
}

// --- combined models ----------------------------------------------------------

CombinedModel::CombinedModel(const GreebleDef& d, GreebleSet* set) : set_(set) {
  // Placements grouped by model, in array order within a group.
  std::map<const omModel2Model*, std::vector<const GreeblePlacement*>> groups;
  std::vector<const omModel2Model*> order;
  const GreeblePlacement* placements = d.placements.Get();
  for (uint32_t i = 0; i < d.placementCount && placements != nullptr; ++i) {
    const omModel2Model* model = placements[i].model.Get();
    if (model == nullptr) continue;
    auto& group = groups[model];
    if (group.empty()) order.push_back(model);
    group.push_back(&placements[i]);
  }
  if (const GreebleDistanceList* list = d.distances.Get()) {
    const float* distances = list->distances.Get();
    for (uint32_t i = 0; i < list->count && i < LODTable::kMaxDistances && distances != nullptr; ++i) {
      defaultLod_.distances[i] = distances[i];
    }
    // Kept in step with the copy above: distances beyond kMaxDistances are dropped, and a list
    // without an array counts as having no thresholds.
    defaultLod_.count = distances != nullptr ? std::min<uint32_t>(list->count, LODTable::kMaxDistances) : 0;
  }
  const char* group = d.groupName.Get();
  if (group != nullptr && group[0] != '\0') groupName_ = oSymbol(oStringA(group));
  const ILODGroupSet* lods = set_->LodGroups();
  // The ordered map walks models by address; the entries keep first-seen
  // order so that a definition builds the same way every time.
  for (const omModel2Model* model : order) {
    // The entry may point at this object's own defaultLod_, which is one reason a CombinedModel
    // must not be copied or moved.
    Entry entry{set_->GetModelRecord(model), &defaultLod_, {}};
    if (!groupName_.IsEmpty() && lods != nullptr) {
      entry.lod = lods->FindLODTable(groupName_, model->sphere[3], false);
      if (entry.lod == nullptr) entry.lod = &defaultLod_;
    }
    for (const GreeblePlacement* p : groups[model]) {
      GreebleInstance instance;
      RotationVectorQuat(p->rotation, instance.orientation);
      std::memcpy(instance.position, p->position, 12);
      instance.position[3] = 0;
      float centre[3];
      // The model's sphere centre is an offset in the model's frame, so it is turned with the
      // greeble before the position is added. The bounds thus enclose the spheres as placed in the
      // part's frame.
      QuatRotate(instance.orientation, model->sphere, centre);
      for (int k = 0; k < 3; ++k) centre[k] += instance.position[k];
      GrowBounds(centre, model->sphere[3]);
      entry.instances.push_back(instance);
      float axis[3];
      if (p->spinRpm != 0.0f && Normalise(p->spinAxis, axis)) {
        // The entry is pushed only after this loop, so entries_.size() is the index it is about to
        // get. Indices are kept instead of pointers because both vectors reallocate as they grow.
        spinners_.push_back({{axis[0], axis[1], axis[2]}, p->spinRpm, entries_.size(), entry.instances.size() - 1});
      }
    }
    entries_.push_back(std::move(entry));
  }
  // This table also sets the cut-off distance of the whole group when there is no merged model.
  // The lookups below use the radius in bounds_[0], so they have to follow the loop that grows it.
  // If both find nothing the table is null, and Collect adds nothing.
  mergedLod_ = &defaultLod_;
  if (const omModel2Model* merged = d.mergedModel.Get()) {
    merged_ = set_->GetModelRecord(merged);
    if (!groupName_.IsEmpty() && lods != nullptr) {
      mergedName_ = oSymbol(oStringA(group) + oStringA("_CombinedModel"));
      const LODTable* table = lods->FindLODTable(mergedName_, bounds_[0], true);
      if (table == nullptr) table = lods->FindLODTable(mergedName_, bounds_[0], false);
      mergedLod_ = table;
    }
  }
}

// Grows to the smallest sphere around the old bounds and the new sphere. Example: radius 1 at x =
// 0 joined with radius 1 at x = 4 gives radius (4 + 1 + 1) / 2 = 3 and t = (3 - 1) / 4 = 0.5, so
// the centre moves to x = 2. The division by distance cannot meet zero, since concentric spheres
// leave through one of the two early returns.
void CombinedModel::GrowBounds(const float c[3], float r) {
  if (!haveBounds_) {
    bounds_[0] = r, bounds_[1] = c[0], bounds_[2] = c[1], bounds_[3] = c[2];
    haveBounds_ = true;
    return;
  }
  const float d[3] = {c[0] - bounds_[1], c[1] - bounds_[2], c[2] - bounds_[3]};
  const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (distance + r <= bounds_[0]) return;  // inside already
  if (distance + bounds_[0] <= r) {        // swallows the old bounds
    bounds_[0] = r, bounds_[1] = c[0], bounds_[2] = c[1], bounds_[3] = c[2];
    return;
  }
  const float radius = (distance + bounds_[0] + r) * 0.5f;
  const float t = (radius - bounds_[0]) / distance;
  for (int k = 0; k < 3; ++k) bounds_[1 + k] += d[k] * t;
  bounds_[0] = radius;
}

void CombinedModel::SetTransform(const float q[4], const float p[4]) {
  std::memcpy(orientation, q, 16);
  std::memcpy(position, p, 16);
}

uint32_t CombinedModel::Collect(const GreebleViewSet& views, const uint8_t* mask, uint32_t minimumLod) {
  const size_t n = views.views.size();
  float centre[3];
  QuatRotate(orientation, &bounds_[1], centre);
  for (int k = 0; k < 3; ++k) centre[k] += position[k];
  std::vector<uint8_t> visible(n, 0);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    // A null mask hides the group in every view, just as a mask of zeros does.
    visible[i] = mask != nullptr && mask[i] != 0 && !SphereOutside(views.views[i].planes, centre, bounds_[0]);
    any = any || visible[i] != 0;
  }
  if (!any || mergedLod_ == nullptr) return 0;
  ModelBatcher& batcher = set_->Batcher();
  const float d = EstimateDistance(centre, views.eye);
  uint32_t level = 0;
  // Distance runs to the surface of the bounding sphere, and an eye inside it counts as 0. A false
  // answer means the group is past its last distance, so no greeble is looked at singly.
  if (!LodDistanceLookup(*mergedLod_, std::max(d - bounds_[0], 0.0f) * views.lodScale, &level)) return 0;
  uint32_t added = 0;
  if (merged_ != nullptr && level != 0) {
    // Level 0 stands for the single greebles, so the merged model's own levels start at group
    // level 1. Example: group level 3 with a two-level merged model gives min(2, 1) = 1.
    // minimumLod has no effect on this path.
    const uint32_t e = std::min(level - 1, LevelsOf(merged_->model) - 1);
    const ModelInstanceEntry record = GreebleInstanceRecord(position, orientation);
    for (size_t i = 0; i < n; ++i) {
      ModelBatchSet* view = batcher.MutableView(static_cast<uint32_t>(i));
      if (visible[i] == 0) continue;
      ModelBatchPools::Batch* batch = ModelBatcher::FindOrAddBatch(view, merged_->keys[std::min(e, 5u)]);
      if (ModelBatcher::AppendInstance(view, batch, record)) ++added;
    }
    return added;
  }
  // The batch of each (view, level) is looked up once per model entry.
  std::vector<ModelBatchPools::Batch*> batches(n * GreebleModelRecord::kKeys);
  for (const Entry& entry : entries_) {
    const GreebleModelRecord& r = *entry.record;
    const float radius = r.sphere[3];
    // The cached batches belong to the previous entry's model and keys, so they must be forgotten
    // before the next one.
    std::fill(batches.begin(), batches.end(), nullptr);
    for (const GreebleInstance& g : entry.instances) {
      float q[4], p[3], c[3];
      QuatMultiply(orientation, g.orientation, q);
      QuatRotate(orientation, g.position, p);
      for (int k = 0; k < 3; ++k) p[k] += position[k];
      QuatRotate(q, r.sphere, c);
      for (int k = 0; k < 3; ++k) c[k] += p[k];
      const float di = EstimateDistance(c, views.eye);
      uint32_t l = 0;
      if (entry.lod == nullptr || !LodDistanceLookup(*entry.lod, std::max(di - radius, 0.0f) * views.lodScale, &l)) {
        continue;
      }
      // minimumLod can only make the level coarser, and the level count and the six keys then cap
      // it. Example: l = 1, minimumLod = 3 and a model of 2 levels give level 1.
      const uint32_t e = std::min(std::min(std::max(l, minimumLod), LevelsOf(r.model) - 1), 5u);
      const ModelInstanceEntry record = GreebleInstanceRecord(p, q);
      for (size_t i = 0; i < n; ++i) {
        if (visible[i] == 0) continue;
        const GreebleViewSet::View& v = views.views[i];
        const float size = v.projectionKind == 0 || v.projectionKind == 3 ? radius * GreebleReciprocal(di) : radius;
        // Negated so that a NaN size is dropped as well. In a view of kind 0 or 3, a radius of 0.5
        // at distance 100 has a size of about 0.005.
        if (!(size > v.minimumSize) || SphereOutside(v.planes, c, radius)) continue;
        ModelBatchSet* view = batcher.MutableView(static_cast<uint32_t>(i));
        if (view == nullptr) continue;
        ModelBatchPools::Batch*& batch = batches[i * GreebleModelRecord::kKeys + e];
        if (batch == nullptr) batch = ModelBatcher::FindOrAddBatch(view, r.keys[e]);
        if (ModelBatcher::AppendInstance(view, batch, record)) ++added;
      }
    }
  }
  return added;
}

void CombinedModel::UpdateSpinners(float timeStep) {
  const float stepAngle = kTwoPi * timeStep * kPerMinute;
  for (const Spinner& s : spinners_) {
    GreebleInstance& instance = entries_[s.entry].instances[s.instance];
    const float* q = instance.orientation;
    const float inverse[4] = {-q[0], -q[1], -q[2], q[3]};
    float local[3], axis[3];
    // The axis is stored in the part's frame, but the turn is multiplied on the right and so acts
    // in the greeble's own frame. Rotating by the conjugate, which is the inverse of a unit
    // quaternion, converts it. The position is untouched: a greeble spins about its own origin.
    QuatRotate(inverse, s.axis, local);
    if (!Normalise(local, axis)) axis[0] = 0, axis[1] = 0, axis[2] = 1;
    // stepAngle is what 1 rpm turns in this step, in radians. Example: 60 rpm over 0.5 s turns pi,
    // so half is pi / 2.
    const float half = s.rpm * stepAngle * 0.5f;
    const float sine = std::sin(half);
    const float turn[4] = {axis[0] * sine, axis[1] * sine, axis[2] * sine, std::cos(half)};
    float turned[4];
    QuatMultiply(instance.orientation, turn, turned);
    std::memcpy(instance.orientation, turned, 16);
  }
}

// --- greeble sets -------------------------------------------------------------

GreebleSet::GreebleSet(const ILODGroupSet* lodGroups, MaterialBindingProvider* provider, const void* paintObject,
                       ResourceObject* resourceContext)
    : lodGroups_(lodGroups), provider_(provider), resourceContext_(resourceContext) {
  SetPaintObject(paintObject);
}

GreebleSet::~GreebleSet() {
  // Models hold pointers to records and batch keys hold render state addresses, so both go while
  // the records and bindings still exist. The provider is called here and so must outlive the set.
  models_.clear();
  batcher_.Clear();
  for (auto& r : records_) {
    if (provider_ != nullptr) provider_->ReleaseBinding(&r->binding);
  }
  records_.clear();
}

CombinedModel* GreebleSet::CreateCombinedModel(const GreebleDef& definition) {
  // Held by unique_ptr, so the returned pointer stays valid while models_ grows. The set keeps
  // ownership.
  models_.push_back(std::make_unique<CombinedModel>(definition, this));
  return models_.back().get();
}

void GreebleSet::RefreshKeys(GreebleModelRecord& r) {
  const MaterialRenderState* state = r.binding != nullptr ? r.binding->RenderState() : nullptr;
  const uint32_t levels = LevelsOf(r.model);
  for (uint32_t i = 0; i < GreebleModelRecord::kKeys; ++i) {
    // Levels past the last repeat it: a model with 3 levels gets keys for 0, 1, 2, 2, 2, 2.
    r.keys[i] = GreebleKey(r.model, state, paintObject_, std::min(levels - 1, i));
  }
}

GreebleModelRecord* GreebleSet::GetModelRecord(const omModel2Model* model) {
  // Matches on the key's part, which RefreshKeys fills, so a record must have its keys before it
  // joins the list. The unique_ptr keeps its address fixed for the entries that point to it.
  for (auto& r : records_) {
    if (r->keys[0].part == model) return r.get();
  }
  auto record = std::make_unique<GreebleModelRecord>();
  GreebleModelRecord& r = *record;
  r.model = model;
  r.provider = provider_;
  r.batcher = &batcher_;
  std::memcpy(r.sphere, model->sphere, 16);
  if (provider_ != nullptr) r.binding = provider_->CreateBinding(false, 0, 1);
  if (r.binding != nullptr) {
    r.binding->SetMaterialCount(model->materialSlotCount, resourceContext_);
    const omModel2MaterialSlot* slots = model->materialSlots.Get();
    for (uint32_t i = 0; i < model->materialSlotCount && slots != nullptr; ++i) {
      const oSymbol name(slots[i].name);
      r.binding->SetMaterialName(i, name.IsEmpty() ? "" : name.Text());
    }
  }
  // Comes after the materials are named, because the keys capture the binding's render state and
  // hash its entries.
  RefreshKeys(r);
  records_.push_back(std::move(record));
  return records_.back().get();
}

void GreebleSet::SetPaintObject(const void* paintObject) {
  // Stored before the loop because RefreshKeys reads the member.
  paintObject_ = paintObject;
  for (auto& r : records_) {
    if (r->keys[0].drawPointer != paintObject) RefreshKeys(*r);
  }
}

void GreebleSet::AddSourceToModels(MaterialParameterSource* source) {
  for (auto& r : records_) {
    if (r->binding == nullptr) continue;
    r->binding->AddSource(source);
    // Keys hold the render state by address, so they are rebuilt when the binding answers with a
    // different one after the source was added.
    if (r->keys[0].drawValue != reinterpret_cast<uintptr_t>(r->binding->RenderState())) RefreshKeys(*r);
  }
}

void GreebleSet::RemoveSourceFromModels(MaterialParameterSource* source) {
  for (auto& r : records_) {
    if (r->binding == nullptr) continue;
    r->binding->RemoveSource(source);
    if (r->keys[0].drawValue != reinterpret_cast<uintptr_t>(r->binding->RenderState())) RefreshKeys(*r);
  }
}

uint32_t GreebleSet::SyncParameters() {
  uint32_t written = 0;
  for (auto& r : records_) {
    if (r->binding != nullptr) written += r->binding->Parameters().SyncAll();
  }
  return written;
}

void GreebleSet::UpdateSpinners(float timeStep) {
  for (auto& m : models_) m->UpdateSpinners(timeStep);
}

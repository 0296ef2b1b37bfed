/*
 * Builds, moves, bounds and draws one running particle effect from its read-only description. The
 * constructor runs SetUp, which sizes the emitters, batches, affectors, planes and render buckets
 * from the description; the setters then copy position, rotation, scale and tint into those parts,
 * so state held twice must change through them. The spawn methods and UpdateAttachments use up the
 * event, impact and attachment records left in shared buffers and turn them into child instances
 * through CreateChild. Children form a linked tree that the parent owns and deletes. SubmitToView
 * relies on the counts and boxes that UpdateBounds stored last, so UpdateBounds has to run first.
 */
#include "engine/particles/particle_effect_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/particles/alpha_texture_parameters.h"
#include "engine/particles/particle_block_pool.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_maths.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "src/core/maths/matrix.h"

using namespace particle_maths;

namespace {

Vec3 ToVec(const float v[3]) { return {v[0], v[1], v[2]}; }
Quat ToQuat(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }
void PutBack(Vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
void PutBack(Quat q, float out[4]) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

// Reads one u16 of the offset table that fills the first 64 bytes of the block. The word is either
// a count or a byte offset from the start of the block, depending on the position asked for.
// memcpy keeps the read valid on a byte buffer.
uint16_t InstanceTableWord(const ParticleEffectHeader* h, uint32_t at) {
  uint16_t word;
  std::memcpy(&word, h->block.Get() + at, 2);
  return word;
}

// Steps by the stride stored in the description, not by sizeof(PlaneKey), and does the product in
// 64 bits. The caller must keep i below keyCount.
const PlaneKey* PlaneKeyAt(const PlaneDesc* d, uint32_t i) {
  return reinterpret_cast<const PlaneKey*>(d->keys.Get() + uint64_t{i} * d->keyStride);
}

// v turned by the rotation rows (row-vector convention).
Vec3 ByRows(Vec3 v, const float rows[3][4]) {
  // Each result component is v dotted with a column, so (1, 0, 0) yields rows[0]. SetOrientation
  // relies on this: it stores the turned x, y and z axes as the three rows.
  return {v.x * rows[0][0] + v.y * rows[1][0] + v.z * rows[2][0],
          v.x * rows[0][1] + v.y * rows[1][1] + v.z * rows[2][1],
          v.x * rows[0][2] + v.y * rows[1][2] + v.z * rows[2][2]};
}

// Grows min/max in place to cover the other box. A box from MakeEmpty changes nothing here,
// because its inverted limits lose every min and max against real values.
void UniteBox(float min[4], float max[4], const float otherMin[4], const float otherMax[4]) {
  for (int k = 0; k < 4; ++k) {
    min[k] = std::min(min[k], otherMin[k]);
    max[k] = std::max(max[k], otherMax[k]);
  }
}

// An empty box is stored inverted, with its minimum above its maximum, so that the first UniteBox
// simply takes over the other box's limits.
void MakeEmpty(float min[4], float max[4]) {
  for (int k = 0; k < 4; ++k) {
    min[k] = ParticleBatch::kEmpty;
    max[k] = -ParticleBatch::kEmpty;
  }
}

// The box of min/max under the instance transform (the eight corners).
void TransformBox(float min[4], float max[4], const float rows[3][4], const float position[4]) {
  // An empty box must stay inverted. Its huge corners would otherwise be turned into a huge box
  // that looks filled. Testing x is enough because MakeEmpty inverts the axes together.
  if (min[0] > max[0]) return;
  // The fourth component is carried through unchanged; only x, y and z are rebuilt from the
  // corners.
  float outMin[4] = {ParticleBatch::kEmpty, ParticleBatch::kEmpty, ParticleBatch::kEmpty, min[3]};
  float outMax[4] = {-ParticleBatch::kEmpty, -ParticleBatch::kEmpty, -ParticleBatch::kEmpty, max[3]};
  // The three low bits of c pick the maximum or minimum per axis: c = 5 (binary 101) takes maximum
  // x, minimum y and maximum z. All eight are needed because a rotation can make any corner the
  // new extreme.
  for (int c = 0; c < 8; ++c) {
    const Vec3 corner{(c & 1) ? max[0] : min[0], (c & 2) ? max[1] : min[1], (c & 4) ? max[2] : min[2]};
    const Vec3 p = ByRows(corner, rows) + ToVec(position);
    outMin[0] = std::min(outMin[0], p.x);
    outMin[1] = std::min(outMin[1], p.y);
    outMin[2] = std::min(outMin[2], p.z);
    outMax[0] = std::max(outMax[0], p.x);
    outMax[1] = std::max(outMax[1], p.y);
    outMax[2] = std::max(outMax[2], p.z);
  }
  std::memcpy(min, outMin, sizeof outMin);
  std::memcpy(max, outMax, sizeof outMax);
}

}  // namespace

// Converts seconds to whole steps of 1/20 second: 1.5 gives 30. The sign is dropped, and NaN or
// infinity gives 0. Large values saturate, because converting a float outside the int32 range is
// undefined. Rounding follows the current mode; by default ties go to even, so 0.125 s (2.5 steps)
// gives 2.
int32_t ParticlePreWarmSteps(float seconds) {
  const float steps = std::fabs(seconds * 20.0f);
  if (!std::isfinite(steps)) return 0;
  if (steps >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(std::nearbyint(steps));
}

// Binds the record to its description and starts it from the first key. With no keys the offset,
// vector and key rotation keep the values they had. More than one key marks the plane as animated,
// which Advance needs before it may read a pair of keys.
void PlaneRecord::Init(const PlaneDesc* description, const ParticleEffectInstance* instance, const float at[3],
                       const float turn[4]) {
  desc = description;
  owner = instance;
  std::memcpy(position, at, sizeof position);
  std::memcpy(orientation, turn, sizeof orientation);
  kind = static_cast<int32_t>(description->kind);
  batchMask = description->batchMask;
  animated = description->keyCount > 1 ? 1 : 0;
  if (description->keyCount != 0 && description->keys) {
    PlaneKey k;
    std::memcpy(&k, PlaneKeyAt(description, 0), sizeof k);
    for (int i = 0; i < 3; ++i) {
      offset[i] = k.offset[i];
      vector[i] = k.vector[i];
    }
    for (int i = 0; i < 4; ++i) keyRotation[i] = k.rotation[i];
  }
}

// Moves the plane on by dt and derives its normal and world point. keyRotation is overwritten at
// the end with the combined rotation, so a plane with keys takes its key turn afresh from the keys
// each step.
void PlaneRecord::Advance(float dt) {
  Quat keyTurn = ToQuat(keyRotation);
  if (desc != nullptr && desc->keyCount != 0 && desc->keys) {
    if (animated != 0) {
      const float duration = desc->length;
      // t is the normalised cycle time. A zero length would divide by zero, so it pins t to the
      // start.
      float t = duration != 0.0f ? std::clamp((time + dt) / duration, 0.0f, 1.0f) : 0.0f;
      // clamp lets NaN through, and a NaN t would spoil every interpolated value, so it falls back
      // to the start of the cycle.
      if (!(t == t)) t = 0.0f;
      // Starting at 1 keeps end - 1 a valid key, and the loop stops at the last key. With keys at
      // 0, 0.5 and 1 and t = 0.6, end becomes 2, the pair is keys 1 and 2, and s is 0.2.
      uint32_t end = 1;
      while (end + 1 < desc->keyCount && PlaneKeyAt(desc, end)->time < t) ++end;
      const PlaneKey* a = PlaneKeyAt(desc, end - 1);
      const PlaneKey* b = PlaneKeyAt(desc, end);
      const float span = b->time - a->time;
      // The clamp holds the first key for times before it and the last key for times after it. Two
      // keys at the same time give span 0, which selects the earlier one.
      const float s = span != 0.0f ? std::clamp((t - a->time) / span, 0.0f, 1.0f) : 0.0f;
      PutBack(Lerp(ToVec(a->offset), ToVec(b->offset), s), offset);
      PutBack(Lerp(ToVec(a->vector), ToVec(b->vector), s), vector);
      keyTurn = Nlerp(ToQuat(a->rotation), ToQuat(b->rotation), s);
      // A looping plane restarts at exactly 0 and drops the overshoot: with length 2, time 1.9 and
      // dt 0.2 the next step starts at 0, not 0.1. Without looping, time keeps growing while the
      // clamped t holds the last key.
      time = (t == 1.0f && desc->looping != 0) ? 0.0f : time + dt;
    } else {
      // A still plane starts each step from its key's rotation, so the
      // orientation is applied once, not again to its own result.
      keyTurn = ToQuat(PlaneKeyAt(desc, 0)->rotation);
    }
  }
  // The normal is the local z axis under both rotations, while the offset below is turned by the
  // orientation alone. A key's rotation therefore tilts the plane without moving its point.
  const Quat r = Mul(ToQuat(orientation), keyTurn);
  PutBack(Rotate({0, 0, 1}, r), normal);
  PutBack(ToVec(position) + Rotate(ToVec(offset), ToQuat(orientation)), worldPoint);
  PutBack(r, keyRotation);
}

// The parent must be passed here rather than set later, because SetUp uses it to decide on
// registration, to inherit the tint and to pass pass bits upwards. A null context is replaced by
// the default one before any lookup by name.
ParticleEffectInstance::ParticleEffectInstance(ParticleManager* owner, const ParticleEffectHeader* effect,
                                               ParticleEffectInstance* parentInstance,
                                               ParticleEffectListener* effectListener, ResourceObject* context)
    : description(effect),
      manager(owner),
      parent(parentInstance),
      resourceContext(context != nullptr ? context : Particles::DefaultResourceContext()),
      listener(effectListener) {
  SetUp();
}

// Gathers borrowed pointers: the material, colour key and frame tables lie in the description's
// block and the affectors belong to this instance, so the result must not outlive either.
ParticleTables ParticleEffectInstance::Tables() const {
  ParticleTables t;
  t.materials = materials;
  t.colourKeys = colourKeys;
  t.frames = frames;
  t.affectors = affectors.get();
  t.affectorCount = affectorCount;
  return t;
}

// Later parts depend on earlier ones: batches must exist before the tint is applied and before
// buckets are masked, and the space flag must be set before world collision is decided.
void ParticleEffectInstance::SetUp() {
  using namespace ParticleInstanceFlags;
  // Only roots are registered; children are reached through their parent. This comes before the
  // early returns below so that it matches the destructor, which removes a root under the same
  // condition.
  if (parent == nullptr && manager != nullptr) manager->AddLive(this);
  if (description == nullptr || !description->block) return;
  const uint8_t* block = description->block.Get();
  materials = description->materials.Get();
  colourKeys =
      reinterpret_cast<const ColourKey*>(block + InstanceTableWord(description, ParticleOffsetTable::kColourKeyTable));
  frames =
      reinterpret_cast<const ParticleFrame*>(block + InstanceTableWord(description, ParticleOffsetTable::kFrameTable));
  if (manager != nullptr) modelBatchWriter = manager->modelBatchWriter;
  for (uint32_t k = 0; k < description->materialCount; ++k) frameCount += materials[k].frameCount;

  // Emitters and their batches.
  const EmitterDesc* emitterDescs = description->emitters.Get();
  uint32_t totalBatches = 0;
  // The batches of all emitters share one array, so the total is needed before it is allocated.
  // Two emitters with 2 and 3 batches give an array of 5 with slices starting at 0 and 2.
  for (uint32_t i = 0; i < description->emitterCount; ++i) totalBatches += emitterDescs[i].batchCount;
  batches.reset(new (std::nothrow) ParticleBatch[totalBatches]);
  emitters.reset(new (std::nothrow) EmitterState[description->emitterCount]);
  // On a failed allocation both arrays are dropped and the method leaves before the counts are
  // set, so no later loop is given a length for an array that is missing.
  if ((totalBatches != 0 && !batches) || (description->emitterCount != 0 && !emitters)) {
    batches.reset();
    emitters.reset();
    return;
  }
  batchCount = totalBatches;
  emitterCount = description->emitterCount;
  uint32_t first = 0;
  for (uint32_t i = 0; i < emitterCount; ++i) {
    EmitterState& e = emitters[i];
    const EmitterDesc& d = emitterDescs[i];
    e.owner = this;
    e.listener = listener;
    if (listener != nullptr) listener->Attach(&e);
    for (uint32_t k = 0; k < d.batchCount; ++k) {
      ParticleBatch& b = batches[first + k];
      b.description = &d.batches.Get()[k];
      // After the fix-up the material slot points into the materials array, so the pointer
      // difference is the material's index.
      b.materialIndex = static_cast<uint32_t>(b.description->material.Get() - materials);
      b.spawns = b.description->material->spawns;
    }
    e.BindDescription(&d, batches.get() + first);
    e.firstBatch = first;
    // One bit per batch, shifted to the emitter's slice: 3 batches starting at 2 give 7 << 2,
    // binary 11100. A count of 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    e.batchMask = d.batchCount >= 32 ? ~0u : ((1u << d.batchCount) - 1) << first;
    e.ComputeShares();
    first += d.batchCount;
  }

  // Affectors and planes.
  const uint32_t affectorTotal = InstanceTableWord(description, ParticleOffsetTable::kAffectorCount);
  if (affectorTotal != 0) {
    affectors.reset(new (std::nothrow) AffectorRecord[affectorTotal]);
    // The count is raised only once the array exists, so a failed allocation leaves the effect
    // running without affectors. The planes below follow the same rule.
    if (affectors) affectorCount = affectorTotal;
    const auto* descs = reinterpret_cast<const AffectorDesc*>(
        block + InstanceTableWord(description, ParticleOffsetTable::kFirstAffector));
    for (uint32_t i = 0; i < affectorCount; ++i) {
      AffectorRecord& a = affectors[i];
      a.Bind(&descs[i]);
      // Seeds both positions from the instance. SetPosition later overwrites them only for
      // affectors that follow it; the others keep this value.
      std::memcpy(a.basePosition, position, sizeof a.basePosition);
      std::memcpy(a.position, position, sizeof a.position);
    }
  }
  const uint32_t planeTotal = InstanceTableWord(description, ParticleOffsetTable::kPlaneCount);
  if (planeTotal != 0) {
    planes.reset(new (std::nothrow) PlaneRecord[planeTotal]);
    if (planes) planeCount = planeTotal;
    const auto* descs =
        reinterpret_cast<const PlaneDesc*>(block + InstanceTableWord(description, ParticleOffsetTable::kFirstPlane));
    for (uint32_t i = 0; i < planeCount; ++i) planes[i].Init(&descs[i], this, position, orientation);
  }

  // Space.
  flags |= description->space == 1 ? kScreenSpace : description->space == 2 ? kLocalSpace : kWorldSpace;

  // Per batch: child effects, kinds, collision and buffers.
  bool eventChildren = false, worldCollision = false;
  // The three child effects are looked up by name once per batch, and a child that is not found
  // stays null. Batches of one effect may mix models and sprites, so both kind flags can end up
  // set.
  for (uint32_t i = 0; i < batchCount; ++i) {
    ParticleBatch& b = batches[i];
    const ParticleMaterialDesc& m = materials[b.materialIndex];
    b.eventChild = Particles::FindEffect(resourceContext, m.eventChildName.Get());
    b.impactChild = Particles::FindEffect(resourceContext, m.impactChildName.Get());
    b.attachedChild = Particles::FindEffect(resourceContext, m.attachedChildName.Get());
    flags |= m.kind == 1 ? kModels : kSprites;
    if (m.collisionMode != 0) {
      flags |= kCollision;
      // Impact records are useful only if there is an effect to spawn, so a colliding batch
      // without an impact child gets no buffer. If the allocation fails, impactCapacity is not
      // raised.
      if (b.impactChild != nullptr) {
        b.impacts = new (std::nothrow) ParticleImpactRecord[kImpactBufferRecords];
        if (b.impacts != nullptr) b.impactCapacity = kImpactBufferRecords;
      }
    }
    if (m.collidesWithWorld != 0) worldCollision = true;
    if (m.sceneColour != 0) flags |= kSceneColour;
    if (b.eventChild != nullptr) eventChildren = true;
  }
  // A single event buffer serves all batches. SpawnParticleEventEffects reads it in batch order.
  if (eventChildren) {
    eventBuffer.reset(new (std::nothrow) ParticleEventRecord[kEventBufferRecords]);
    if (eventBuffer) eventCapacity = kEventBufferRecords;
  }
  if (worldCollision && (flags & kWorldSpace) != 0) {
    collisionHits.reset(new (std::nothrow) const void*[ParticleCollision::kMaxHits]());
  }
  // The child takes over the parent's tint here, after its batches exist, because SetTint writes
  // into each of them. Passing true marks the child as tinted, so its own children inherit the
  // colour as well.
  if (parent != nullptr && parent->tintSet != 0) SetTint(parent->tint, true);

  // Render buckets: per layer and sorted flag that have batches.
  for (uint32_t layer = 0; layer < 3; ++layer) {
    // Up to six buckets result, ordered by layer with unsorted before sorted; combinations without
    // batches are left out. Sort mode 2 sorts every batch, mode 1 follows the emitter's own flag,
    // and other modes sort none.
    for (uint32_t sorted = 0; sorted < 2; ++sorted) {
      uint32_t mask = 0;
      for (uint32_t i = 0; i < batchCount; ++i) {
        const ParticleMaterialDesc& m = materials[batches[i].materialIndex];
        const bool batchSorted =
            description->sortMode == 2 || (description->sortMode == 1 && batches[i].description->emitter->sorted != 0);
        // Bit i stands for batch i, which is why an effect may hold at most 32 batches. A batch
        // whose layer is 3 or more lands in no bucket.
        if (m.renderLayer == layer && batchSorted == (sorted != 0)) mask |= 1u << i;
      }
      if (mask == 0) continue;
      ParticleRenderBucket bucket;
      bucket.sorted = sorted;
      bucket.entries.push_back({0, mask, 0, layer});
      buckets.push_back(std::move(bucket));
    }
  }
  // An instance is finite when each emitter runs exactly one cycle (mode 1). IsFinished may then
  // keep a positive answer for good instead of checking again.
  finite = 1;
  for (uint32_t i = 0; i < emitterCount; ++i) {
    if (emitters[i].desc->emissionMode != 1) finite = 0;
  }
  SetUpMaterials();
}

// Fetches up to three material instances and works out which render passes the effect can draw in.
// Slots whose name is missing or not loaded stay null, and GetBucketMaterial skips them.
void ParticleEffectInstance::SetUpMaterials() {
  oFragmentRenderManager* renderer = manager != nullptr ? manager->manager : nullptr;
  // Slot k belongs to render layer k, so the order matters. It differs from the order of the
  // fields in the header, where the first name is stored last.
  const char* names[3] = {description->firstMaterialName.Get(), description->secondMaterialName.Get(),
                          description->thirdMaterialName.Get()};
  bool any = false;
  for (uint32_t k = 0; k < 3 && renderer != nullptr; ++k) {
    if (names[k] == nullptr || names[k][0] == 0) continue;
    // Only a loaded material: no fall-back to the renderer's default.
    if (FragmentMaterialHandle::FromName(names[k], resourceContext, true).Data() == nullptr) continue;
    // Each material instance kept goes with one acquired alpha set. The set is released at once if
    // no instance comes back; otherwise the destructor releases it together with the material.
    PackedParameterSet* alpha = AlphaTextureParameters::Acquire(nullptr);
    MaterialInstanceRequest request;
    request.materialName = names[k];
    request.owner = resourceContext;
    request.filterA = alpha;
    materialInstances[k] = renderer->GetMaterialInstanceByName(request);
    if (materialInstances[k] == nullptr) {
      if (alpha != nullptr) AlphaTextureParameters::Release(nullptr);
      continue;
    }
    any = true;
    for (uint32_t i = 0; i < 10 && i < MaterialInstance::kVariants; ++i) {
      // Bit i is set when some material has variant i, and the bits add up over the slots:
      // variants 0 and 3 give binary 1001.
      if (materialInstances[k]->Variant(i) != nullptr) techniqueMask |= 1u << i;
    }
  }
  // With no material of its own the effect counts as drawable in all passes the manager sets up.
  if (!any) techniqueMask = manager != nullptr ? manager->PassSetupMask() : 0;
  // Every ancestor receives the bits too. SubmitToView leaves early when an instance's passMask
  // misses the view, so without this a child drawing in a pass its parent lacks would never be
  // reached.
  for (ParticleEffectInstance* i = this; i != nullptr; i = i->parent) i->passMask |= techniqueMask;
}

// Returns the material of the first entry whose layer has one. Null means a bad bucket index or no
// material for its layers.
MaterialInstance* ParticleEffectInstance::GetBucketMaterial(uint32_t bucket) const {
  if (bucket >= buckets.size()) return nullptr;
  for (const ParticleRenderBucket::Entry& entry : buckets[bucket].entries) {
    if (entry.renderLayer < 3 && materialInstances[entry.renderLayer] != nullptr) {
      return materialInstances[entry.renderLayer];
    }
  }
  return nullptr;
}

// Queues the instance and then its children for one view. Screen-space effects skip the pass and
// culling tests, but their children still go through their own.
void ParticleEffectInstance::SubmitToView(FragmentScene* view, uint32_t depth, bool testChildren, bool testRoot) {
  if (manager == nullptr) return;
  bool tested = false;
  if ((flags & ParticleInstanceFlags::kScreenSpace) != 0) {
    manager->QueueInstance(view, this);
  } else {
    const uint32_t viewMask = view != nullptr ? view->passKindMask : 0;
    // A null view gives mask 0 and always leaves here, so the culling test below may use view
    // without checking it.
    if ((passMask & viewMask) == 0) return;
    auto outside = [&] {
      return view->cullingVolume.TestBox(oVector4(cullingMin[0], cullingMin[1], cullingMin[2], 1.0f),
                                         oVector4(cullingMax[0], cullingMax[1], cullingMax[2], 1.0f)) < 0;
    };
    if (depth == 0 && testRoot) {
      // The culling box of the root already includes its children's boxes, so the whole tree can
      // be dropped at once.
      if (outside()) return;
      tested = true;
    }
    // This uses the instance's own techniqueMask, not passMask, which also holds its descendants'
    // bits and would queue sprites for passes they have no technique for.
    const bool sprites = spriteCount > 0 && (techniqueMask & viewMask) != 0;
    if (sprites || modelCount > 0) {
      // The box is tested only if there is something to draw and the root test has not already
      // passed. A failed test skips this instance alone; its children are still visited.
      const bool skip = !tested && testChildren && outside();
      if (!skip && sprites) manager->QueueInstance(view, this);
      if (!skip && modelCount > 0 && modelBatchWriter != nullptr) {
        for (uint32_t i = 0; i < emitterCount; ++i) {
          emitters[i].SubmitModelParticles(view, viewMask, modelBatchWriter);
        }
      }
    }
  }
  for (ParticleEffectInstance* c = firstChild; c != nullptr; c = c->next) {
    c->SubmitToView(view, depth + 1, testChildren, true);
  }
}

ParticleEffectInstance::~ParticleEffectInstance() {
  for (MaterialInstance*& material : materialInstances) {
    if (material == nullptr) continue;
    AlphaTextureParameters::Release(nullptr);
    material->Release();
    material = nullptr;
  }
  if (parent == nullptr && manager != nullptr) manager->RemoveLive(this);
  // The manager must forget an attached child before its memory goes, or a later lookup through a
  // particle's link would return a dangling pointer.
  if (attached != 0 && manager != nullptr) manager->ForgetAttached(this);
  while (firstChild != nullptr) {
    ParticleEffectInstance* child = firstChild;
    // Unlinking moves firstChild on, which is what ends the loop, and it happens while the child's
    // links can still be read.
    UnlinkChild(child);
    delete child;
  }
  if (emitters) {
    for (uint32_t i = 0; i < emitterCount; ++i) {
      if (listener != nullptr) listener->Detach(&emitters[i]);
      // Particles are given back while the batches still exist. The emitters hold pointers into
      // the batch array, so they are destroyed before it.
      emitters[i].FreeParticles();
    }
  }
  emitters.reset();
  batches.reset();
}

// Links the child at the tail, so children are visited in creation order. From here on this
// instance owns it; the parent pointer was already set by the child's constructor.
void ParticleEffectInstance::AppendChild(ParticleEffectInstance* child) {
  child->next = nullptr;
  child->previous = lastChild;
  if (lastChild != nullptr) {
    lastChild->next = child;
  } else {
    firstChild = child;
  }
  lastChild = child;
}

// Takes the child out without deleting it, so the caller becomes responsible for it. The child
// must be in this list: a missing neighbour is read as being first or last, and the list ends are
// changed to match.
void ParticleEffectInstance::UnlinkChild(ParticleEffectInstance* child) {
  if (child->previous != nullptr) {
    child->previous->next = child->next;
  } else {
    firstChild = child->next;
  }
  if (child->next != nullptr) {
    child->next->previous = child->previous;
  } else {
    lastChild = child->previous;
  }
  child->next = child->previous = nullptr;
}

void ParticleEffectInstance::Start() {
  // A pre-warm of 2 seconds at scale 0.5 gives 20 pending steps. UpdateBounds reports no particles
  // while any are pending.
  pendingSteps = description != nullptr ? ParticlePreWarmSteps(description->preWarmSeconds * preWarmScale) : 0;
  for (uint32_t i = 0; i < emitterCount; ++i) {
    emitters[i].timing = EmitterTiming::kWaiting;
    emitters[i].time = 0.0f;
    emitters[i].cycleClock = 0.0f;
  }
  stopped = 0;
}

// Ends emission only. Live particles stay, so IsFinished remains false until they have died, and
// child instances are not stopped.
void ParticleEffectInstance::Stop() {
  for (uint32_t i = 0; i < emitterCount; ++i) emitters[i].timing = EmitterTiming::kFinished;
  stopped = 1;
}

void ParticleEffectInstance::SetPosition(const float at[3]) {
  std::memcpy(position, at, 3 * sizeof(float));
  // In local space the emitters, planes and affectors stay in the effect's own frame; the position
  // is applied later, when boxes and child positions are transformed.
  if ((flags & ParticleInstanceFlags::kLocalSpace) != 0) return;
  for (uint32_t i = 0; i < emitterCount; ++i) {
    EmitterState& e = emitters[i];
    // Without a previous position yet (NaN) the emitter starts where it
    // is placed, not on a path from the origin its current position
    // starts at.
    const bool first = std::isnan(e.previousPosition[0]);
    for (int k = 0; k < 3; ++k) {
      // The old current position becomes the previous one, giving the emitter a path between the
      // two. First placed at x = 5 it holds 5 and 5; moved to 8 it holds 5 and 8.
      e.previousPosition[k] = first || std::isnan(e.currentPosition[k]) ? at[k] : e.currentPosition[k];
      e.currentPosition[k] = at[k];
    }
  }
  for (uint32_t i = 0; i < planeCount; ++i) {
    // A plane follows unless its description says otherwise, so one without a description follows
    // too.
    if (planes[i].desc == nullptr || planes[i].desc->follows != 0) std::memcpy(planes[i].position, at, 12);
  }
  for (uint32_t i = 0; i < affectorCount; ++i) {
    if (affectors[i].desc == nullptr || affectors[i].desc->followsPosition != 0) {
      std::memcpy(affectors[i].basePosition, at, 12);
      std::memcpy(affectors[i].position, at, 12);
    }
  }
}

// In local space the rotation becomes the rows that ByRows and TransformBox apply, and the planes
// are left alone. Emitters and affectors receive it in either space, unlike the position in
// SetPosition.
void ParticleEffectInstance::SetOrientation(const float q[4]) {
  std::memcpy(orientation, q, sizeof orientation);
  if ((flags & ParticleInstanceFlags::kLocalSpace) != 0) {
    const Quat r = ToQuat(q);
    const Vec3 axes[3] = {Rotate({1, 0, 0}, r), Rotate({0, 1, 0}, r), Rotate({0, 0, 1}, r)};
    for (int i = 0; i < 3; ++i) {
      PutBack(axes[i], rows[i]);
      rows[i][3] = 0.0f;
    }
  } else {
    for (uint32_t i = 0; i < planeCount; ++i) {
      if (planes[i].desc == nullptr || planes[i].desc->follows != 0) std::memcpy(planes[i].orientation, q, 16);
    }
  }
  for (uint32_t i = 0; i < emitterCount; ++i) std::memcpy(emitters[i].orientation, q, 16);
  for (uint32_t i = 0; i < affectorCount; ++i) {
    if (affectors[i].desc == nullptr || affectors[i].desc->followsOrientation != 0) {
      std::memcpy(affectors[i].orientation, q, 16);
    }
  }
}

// Builds the rotation that turns the effect's up axis (0, 1, 0) towards the direction. The length
// does not matter; a zero or NaN direction counts as straight up.
void ParticleEffectInstance::SetDirection(const float direction[3]) {
  Vec3 d = Normalise(ToVec(direction));
  if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z) || Dot(d, d) == 0.0f) d = {0, 1, 0};
  Vec3 first = Normalise(Cross({0, 1, 0}, d));
  // A direction along the y axis makes the cross product zero, so x is taken as the side axis. For
  // (0, 1, 0) the rows become x, y and z, which is no rotation.
  if (Dot(first, first) == 0.0f) first = {1, 0, 0};
  const Vec3 third = Cross(first, d);
  oMatrix33 m;
  m.rows[0] = oVector4(first.x, first.y, first.z, 0.0f);
  m.rows[1] = oVector4(d.x, d.y, d.z, 0.0f);
  m.rows[2] = oVector4(third.x, third.y, third.z, 0.0f);
  const oQuaternion q = oQuaternion::FromMatrix(m);
  float turn[4];
  q.Store(turn);
  SetOrientation(turn);
}

void ParticleEffectInstance::SetVelocity(const float v[3]) {
  std::memcpy(velocity, v, sizeof velocity);
  for (uint32_t i = 0; i < emitterCount; ++i) std::memcpy(emitters[i].inheritedVelocity, v, 12);
}

void ParticleEffectInstance::SetSpeedScale(float value) {
  speedScale = value;
  for (uint32_t i = 0; i < emitterCount; ++i) emitters[i].speedScale = value;
}

void ParticleEffectInstance::SetScale(const float value[3]) {
  std::memcpy(scale, value, sizeof scale);
  for (uint32_t i = 0; i < emitterCount; ++i) std::memcpy(emitters[i].shapeScale, value, 12);
}

void ParticleEffectInstance::SetTint(const uint8_t colour[4], bool on) {
  std::memcpy(tint, colour, 4);
  tintSet = on ? 1 : 0;
  for (uint32_t i = 0; i < batchCount; ++i) {
    std::memcpy(batches[i].tint, colour, 4);
    batches[i].tintSet = 1;
  }
}

// Reaches only emitters that ask for it in their description. The instance keeps no copy, so
// children created later do not receive the value.
void ParticleEffectInstance::SetExternalAcceleration(const float a[3]) {
  for (uint32_t i = 0; i < emitterCount; ++i) {
    if (emitters[i].desc->externalAcceleration != 0) std::memcpy(emitters[i].externalAcceleration, a, 12);
  }
}

// Moves the effect and its children by a row-vector matrix whose translation is in row 3.
// Positions go through m, while orientation and velocities use rotation alone: a pure shift by
// (10, 0, 0) moves a particle but leaves its velocity as it was.
void ParticleEffectInstance::TransformBy(const float rotation[4], const float m[4][4]) {
  using namespace ParticleInstanceFlags;
  auto point = [m](Vec3 p) {
    return Vec3{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
  };
  if ((flags & kScreenSpace) == 0) {
    float moved[3];
    PutBack(point(ToVec(position)), moved);
    SetPosition(moved);
    float turned[4];
    PutBack(Mul(ToQuat(rotation), ToQuat(orientation)), turned);
    SetOrientation(turned);
    // World-space particles store world positions and have to be moved one by one. Local ones
    // follow through the instance's rows and position.
    if ((flags & kWorldSpace) != 0) {
      for (uint32_t i = 0; i < batchCount; ++i) {
        for (ParticleBlock* block = batches[i].blocks; block != nullptr; block = block->next) {
          for (uint32_t k = 0; k < block->liveCount && k < ParticleBlock::kParticles; ++k) {
            Particle& p = block->particles[k];
            PutBack(point(ToVec(p.position)), p.position);
            PutBack(Rotate(ToVec(p.velocity), ToQuat(rotation)), p.velocity);
          }
        }
      }
    }
  }
  // Children are transformed even when this instance is in screen space and was itself left
  // unchanged.
  for (ParticleEffectInstance* c = firstChild; c != nullptr; c = c->next) c->TransformBy(rotation, m);
}

// True once each emitter has finished with no live particles and the children are finished as
// well. The answer is stored in finished; for a finite effect a stored true is returned at once,
// for others it is worked out again on each call.
bool ParticleEffectInstance::IsFinished() {
  if (finite != 0 && finished != 0) return true;
  bool done = true;
  for (uint32_t i = 0; i < emitterCount && done; ++i) {
    done = emitters[i].timing == EmitterTiming::kFinished && emitters[i].liveCount == 0;
  }
  for (ParticleEffectInstance* c = firstChild; c != nullptr && done; c = c->next) done = c->IsFinished();
  finished = done ? 1 : 0;
  return done;
}

// Uses the counts stored by the last UpdateBounds, so it gives 0 during pre-warm.
// CountBatchParticles walks the blocks instead and sees the current state.
uint32_t ParticleEffectInstance::CountParticles(bool withChildren) const {
  uint32_t n = static_cast<uint32_t>(spriteCount) + static_cast<uint32_t>(modelCount);
  if (withChildren) {
    for (const ParticleEffectInstance* c = firstChild; c != nullptr; c = c->next) n += c->CountParticles(true);
  }
  return n;
}

// World-space boxes scale about the world origin, others about their own centre. For x from 2 to 4
// and scale 2 the first gives 4 to 8, the second 1 to 5. An empty box stays inverted under a
// positive scale.
void ParticleEffectInstance::ScaleBounds(float outMin[4], float outMax[4], const float inMin[4],
                                         const float inMax[4]) const {
  const float s = uniformRenderingScale;
  if (s == 1.0f) {
    std::memcpy(outMin, inMin, 16);
    std::memcpy(outMax, inMax, 16);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if ((flags & ParticleInstanceFlags::kWorldSpace) != 0) {
      outMin[k] = inMin[k] * s;
      outMax[k] = inMax[k] * s;
    } else {
      const float centre = (inMin[k] + inMax[k]) * 0.5f;
      const float half = (inMax[k] - inMin[k]) * 0.5f * s;
      outMin[k] = centre - half;
      outMax[k] = centre + half;
    }
  }
}

uint32_t ParticleEffectInstance::CountBatchParticles(uint32_t batchMask) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < batchCount && i < 32; ++i) {
    if ((batchMask & (1u << i)) == 0) continue;
    for (const ParticleBlock* block = batches[i].blocks; block != nullptr; block = block->next) n += block->liveCount;
  }
  return n;
}

// Returns the first emitter with exactly this name, case included; emitters without a name are
// passed over. The pointer refers into the instance's array and ends with it.
EmitterState* ParticleEffectInstance::FindEmitter(const char* wanted) {
  if (wanted == nullptr) return nullptr;
  for (uint32_t i = 0; i < emitterCount; ++i) {
    const char* n = emitters[i].desc->name.Get();
    if (n != nullptr && std::strcmp(n, wanted) == 0) return &emitters[i];
  }
  return nullptr;
}

// Finds a point of the bucket near the given one. A box that is small on any axis answers with the
// nearest point of the box; one larger than 16 by 32 by 16 is searched particle by particle. An
// unknown bucket returns the point itself.
void ParticleEffectInstance::NearestParticlePoint(const float point[4], uint32_t bucketIndex, float out[4]) const {
  if (bucketIndex >= buckets.size()) {
    std::memcpy(out, point, 16);
    return;
  }
  const ParticleRenderBucket& b = buckets[bucketIndex];
  const float* m = b.boundsMin;
  const float* M = b.boundsMax;
  if (!(M[0] - m[0] > 16.0f && M[1] - m[1] > 32.0f && M[2] - m[2] > 16.0f)) {
    // An empty bucket has its maximum below its minimum, and clamp is undefined for such limits,
    // so the upper limit is raised to at least the lower one.
    for (int k = 0; k < 4; ++k) out[k] = std::clamp(point[k], m[k], std::max(m[k], M[k]));
    return;
  }
  float best[4];
  // The box centre is the first candidate, so a particle is chosen only if it lies closer to the
  // point than the centre does.
  for (int k = 0; k < 4; ++k) best[k] = (m[k] + M[k]) * 0.5f;
  auto distance2 = [point](const float p[3]) {
    const float dx = p[0] - point[0], dy = p[1] - point[1], dz = p[2] - point[2];
    return dx * dx + dy * dy + dz * dz;
  };
  float bestD = distance2(best);
  uint32_t mask = 0;
  for (const auto& e : b.entries) mask |= e.batchMask;
  for (uint32_t i = 0; i < batchCount && i < 32; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    for (const ParticleBlock* block = batches[i].blocks; block != nullptr; block = block->next) {
      for (uint32_t k = 0; k < block->liveCount && k < ParticleBlock::kParticles; ++k) {
        const float d = distance2(block->particles[k].position);
        if (d < bestD) {
          bestD = d;
          std::memcpy(best, block->particles[k].position, 12);
          best[3] = 0.0f;
        }
      }
    }
  }
  std::memcpy(out, best, 16);
}

// Creates, places and starts an instance that this one owns; the returned pointer must not be
// deleted by the caller. Null means no description or no memory. The position and direction are
// given in this instance's space, and a local-space parent converts them first.
ParticleEffectInstance* ParticleEffectInstance::CreateChild(const float at[3], const float direction[3],
                                                            const ParticleEffectHeader* childDescription,
                                                            bool inheritVelocity) {
  if (childDescription == nullptr) return nullptr;
  auto* child = new (std::nothrow) ParticleEffectInstance(manager, childDescription, this, listener, resourceContext);
  if (child == nullptr) return nullptr;
  AppendChild(child);
  const bool local = (flags & ParticleInstanceFlags::kLocalSpace) != 0;
  float p[3];
  PutBack(local ? ByRows(ToVec(at), rows) + ToVec(position) : ToVec(at), p);
  child->SetPosition(p);
  Vec3 d = local ? ByRows(ToVec(direction), rows) : ToVec(direction);
  d = Normalise(d);
  // Without this a zero direction would leave the child with no facing; it points up instead.
  if (Dot(d, d) == 0.0f) d = {0, 1, 0};
  float facing[3];
  PutBack(d, facing);
  child->SetDirection(facing);
  child->sizeFactor = sizeFactor;
  child->SetScale(scale);
  child->uniformRenderingScale = uniformRenderingScale;
  if (inheritVelocity && (child->flags & ParticleInstanceFlags::kWorldSpace) != 0) {
    // The direction is passed on with its full length, because the event caller hands in the
    // particle's velocity. Impacts pass a surface normal and so ask for no inheritance.
    child->SetVelocity(direction);
    child->SetSpeedScale(speedScale);
  }
  if ((child->flags & ParticleInstanceFlags::kCollision) != 0) child->collisionWorld = collisionWorld;
  // Starting comes last, once placement, scale and collision world are in place.
  child->Start();
  return child;
}

// Uses up the event records, which lie packed one batch after another, so used must advance over
// each batch's records even when its child effect was not found. Counts may exceed the capacity;
// the records beyond it are lost for this step.
void ParticleEffectInstance::SpawnParticleEventEffects() {
  uint32_t used = 0, needed = 0;
  for (uint32_t i = 0; i < batchCount; ++i) {
    ParticleBatch& b = batches[i];
    if (b.eventChild == nullptr && materials[b.materialIndex].eventChildName.IsNull()) continue;
    const uint32_t count = b.particleEventCount;
    needed += count;
    for (uint32_t k = 0; k < count && used < eventCapacity; ++k, ++used) {
      const ParticleEventRecord& r = eventBuffer[used];
      if (b.eventChild != nullptr) CreateChild(r.position, r.velocity, b.eventChild, true);
    }
    b.particleEventCount = 0;
  }
  // Grows the buffer for the next step. With a capacity of 64 and counts of 50 and 30, 64 effects
  // spawn and the new size is 80. The old records have been used by now, so none are copied.
  if (needed > eventCapacity) {
    eventBuffer.reset(new (std::nothrow) ParticleEventRecord[needed]);
    eventCapacity = eventBuffer ? needed : 0;
  }
}

// Each batch has its own impact buffer, and impactCount may run past it. The stored records spawn
// effects facing along the surface normal, then the buffer grows to the full count for the next
// step.
void ParticleEffectInstance::SpawnImpactEffects() {
  for (uint32_t i = 0; i < batchCount; ++i) {
    ParticleBatch& b = batches[i];
    if (b.impactChild == nullptr || b.impactCount == 0) continue;
    const uint32_t n = std::min(b.impactCount, b.impactCapacity);
    for (uint32_t k = 0; k < n; ++k) CreateChild(b.impacts[k].point, b.impacts[k].normal, b.impactChild, false);
    if (b.impactCount > b.impactCapacity) {
      delete[] b.impacts;
      b.impacts = new (std::nothrow) ParticleImpactRecord[b.impactCount];
      b.impactCapacity = b.impacts != nullptr ? b.impactCount : 0;
    }
    b.impactCount = 0;
  }
}

// Applies the attachment records in batch order: moves, creates or lets go of the child tied to a
// particle. It then sizes the buffer for the next step.
void ParticleEffectInstance::UpdateAttachments() {
  const bool local = (flags & ParticleInstanceFlags::kLocalSpace) != 0;
  uint32_t used = 0;
  uint64_t wanted = 0;
  // An attached child faces against its particle's motion, like a trail. A particle at rest gives
  // no direction, so the child points up.
  auto facing = [&](const float v[3]) {
    Vec3 d = -ToVec(v);
    if (local) d = ByRows(d, rows);
    d = Normalise(d);
    if (Dot(d, d) == 0.0f) d = {0, 1, 0};
    return d;
  };
  for (uint32_t i = 0; i < batchCount; ++i) {
    ParticleBatch& b = batches[i];
    if (materials[b.materialIndex].attachedChildName.IsNull()) continue;
    // The advance writes records for every batch whose material names an
    // attached child.
    wanted += b.liveCount + b.spawnCount;
    if (b.attachedChild == nullptr) {
      // Records of a child that could not be found are skipped over.
      used = std::min(used + b.attachedCount, attachmentCapacity);
      b.attachedCount = 0;
      continue;
    }
    for (uint32_t k = 0; k < b.attachedCount && used < attachmentCapacity; ++k, ++used) {
      ParticleAttachmentRecord& r = attachmentBuffer[used];
      float at[3];
      PutBack(local ? ByRows(ToVec(r.position), rows) + ToVec(position) : ToVec(r.position), at);
      float d[3];
      PutBack(facing(r.velocity), d);
      if (r.kind == ParticleAttachmentRecord::kMoved) {
        ParticleEffectInstance* child =
            r.linkWord != nullptr && manager != nullptr ? manager->AttachedChild(*r.linkWord) : nullptr;
        // The link is resolved through the manager, so a child that is already gone gives null and
        // its record is skipped.
        if (child == nullptr) continue;
        child->SetPosition(at);
        child->SetDirection(d);
        if ((child->flags & ParticleInstanceFlags::kWorldSpace) != 0) {
          child->SetVelocity(r.velocity);
          child->SetSpeedScale(speedScale);
        }
      } else if (r.kind == ParticleAttachmentRecord::kCreated) {
        // CreateChild takes position and direction into local space itself.
        Vec3 away = Normalise(-ToVec(r.velocity));
        if (Dot(away, away) == 0.0f) away = {0, 1, 0};
        float facingAway[3];
        PutBack(away, facingAway);
        // No velocity is inherited here because the direction is reversed and of unit length; the
        // particle's real velocity is set below.
        ParticleEffectInstance* child = CreateChild(r.position, facingAway, b.attachedChild, false);
        if (child == nullptr || manager == nullptr || r.linkWord == nullptr) continue;
        *r.linkWord = manager->AttachChild(child);
        if ((child->flags & ParticleInstanceFlags::kWorldSpace) != 0) {
          child->SetVelocity(r.velocity);
          child->SetSpeedScale(speedScale);
        }
        // Tells the destructor that the manager holds a link to this child and must be made to
        // forget it.
        child->attached = 1;
      } else if (r.kind == ParticleAttachmentRecord::kRemoved) {
        // The child is looked up before the link is cut. The link comes from the record's own copy
        // here, not through the particle's link word as in the move case.
        ParticleEffectInstance* child = manager != nullptr ? manager->AttachedChild(r.linkValue) : nullptr;
        if (manager != nullptr) manager->DetachChild(r.linkValue);
        if (child == nullptr) continue;
        child->attached = 0;
        // The child stops emitting but is not deleted, so its remaining particles can live out
        // their time.
        child->Stop();
      }
    }
    b.attachedCount = 0;
  }
  // A batch writes at most one record a particle it holds, and every
  // particle lives in one of the pool's blocks: however large a spawn count
  // the data asks for, the pool's ceiling bounds what a step can write.
  if (const ParticleBlockPool* pool = Particles::Pool(); pool != nullptr) {
    wanted = std::min<uint64_t>(wanted, uint64_t{pool->MaxBlocks()} * ParticleBlock::kParticles);
  }
  // Leaves room for the rounding below: the largest value plus 15 still fits in 32 bits.
  wanted = std::min<uint64_t>(wanted, UINT32_MAX - 15u);
  if (attachmentCapacity < wanted) {
    // Rounds up to a multiple of 16, so 33 gives 48 and 32 stays 32. This avoids a new allocation
    // for each small increase.
    const auto records = static_cast<uint32_t>((wanted + 15u) & ~uint64_t{15});
    attachmentBuffer.reset(new (std::nothrow) ParticleAttachmentRecord[records]());
    attachmentCapacity = attachmentBuffer ? records : 0;
  }
}

// Recomputes the particle counts, the box of the instance's own particles, the culling box that
// includes children, and each bucket's box and vertex count.
void ParticleEffectInstance::UpdateBounds() {
  spriteCount = modelCount = vertexCount = 0;
  spriteBatchMask = 0;
  // During pre-warm the counts stay zero, so SubmitToView does not draw this instance's particles.
  // The boxes keep their old values and the children are not updated.
  if (pendingSteps > 0) return;
  for (uint32_t i = 0; i < batchCount; ++i) {
    const ParticleBatch& b = batches[i];
    if (materials[b.materialIndex].kind == 1) {
      modelCount += static_cast<int32_t>(b.liveCount);
    } else {
      spriteCount += static_cast<int32_t>(b.liveCount);
      if (b.liveCount != 0 && i < 32) spriteBatchMask |= 1u << i;
    }
  }
  // Four vertices per sprite: 10 sprites need 40. Models are not counted here.
  vertexCount = 4 * spriteCount;
  float cMin[4], cMax[4], pMin[4], pMax[4];
  MakeEmpty(cMin, cMax);
  MakeEmpty(pMin, pMax);
  for (uint32_t i = 0; i < emitterCount; ++i) {
    EmitterState& e = emitters[i];
    float eMin[4], eMax[4], rMin[4], rMax[4];
    MakeEmpty(eMin, eMax);
    MakeEmpty(rMin, rMax);
    int32_t sprites = 0;
    for (uint32_t k = 0; k < e.batchCount; ++k) {
      ParticleBatch& b = e.batches[k];
      // Contact boxes are merged into the batch's own first box, which feeds the culling box. The
      // second box, used for the particle and bucket bounds, is left without them.
      for (const ParticleContactBox& c : b.contacts) UniteBox(b.bounds[0], b.bounds[1], c.min, c.max);
      UniteBox(eMin, eMax, b.bounds[0], b.bounds[1]);
      UniteBox(rMin, rMax, b.bounds[2], b.bounds[3]);
      if (materials[b.materialIndex].kind != 1) sprites += 4 * static_cast<int32_t>(b.liveCount);
    }
    // Emitters without live sprites add nothing to either box.
    if (sprites == 0) continue;
    UniteBox(cMin, cMax, eMin, eMax);
    UniteBox(pMin, pMax, rMin, rMax);
  }
  const bool local = (flags & ParticleInstanceFlags::kLocalSpace) != 0;
  if (local) {
    TransformBox(cMin, cMax, rows, position);
    TransformBox(pMin, pMax, rows, position);
  }
  ScaleBounds(particleMin, particleMax, pMin, pMax);
  for (ParticleEffectInstance* c = firstChild; c != nullptr; c = c->next) {
    // The child is updated first so that its box and vertex count belong to this step. A child
    // without sprites of its own is left out of the culling box.
    c->UpdateBounds();
    if (c->vertexCount != 0) UniteBox(cMin, cMax, c->cullingMin, c->cullingMax);
  }
  ScaleBounds(cullingMin, cullingMax, cMin, cMax);
  for (ParticleRenderBucket& bucket : buckets) {
    bucket.vertexCount = 0;
    float bMin[4], bMax[4];
    MakeEmpty(bMin, bMax);
    for (auto& entry : bucket.entries) {
      // Only batches with live sprites count, so an idle batch adds neither vertices nor its box
      // to the bucket.
      entry.liveBatchMask = entry.batchMask & spriteBatchMask;
      entry.vertexCount = 0;
      for (uint32_t i = 0; i < batchCount && i < 32; ++i) {
        if ((entry.liveBatchMask & (1u << i)) == 0) continue;
        entry.vertexCount += 4 * static_cast<int32_t>(batches[i].liveCount);
        float lMin[4], lMax[4];
        std::memcpy(lMin, batches[i].bounds[2], 16);
        std::memcpy(lMax, batches[i].bounds[3], 16);
        // The transform works on copies, because the batch's own bounds must stay in local space.
        if (local) TransformBox(lMin, lMax, rows, position);
        UniteBox(bMin, bMax, lMin, lMax);
      }
      bucket.vertexCount += entry.vertexCount;
    }
    ScaleBounds(bucket.boundsMin, bucket.boundsMax, bMin, bMax);
  }
  // Called for its side effect: it refreshes the stored finished flag now that the step's counts
  // are known.
  IsFinished();
}

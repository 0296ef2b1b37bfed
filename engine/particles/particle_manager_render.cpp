// The particle manager as a fragment renderer: submission, the gather into
// the dynamic vertex buffer, the pass sort and the draws.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/fragment_sort_key.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/shader_globals.h"
#include "engine/renderer/sort_key_buckets.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/text/symbol.h"

// SortPass casts each ParticleRenderItem to a SortKeyRecord and casts the gathered chain back, so
// the bucket sort threads its links through the items themselves. Moving either field out of step
// would corrupt the chain without any other compile error.
static_assert(offsetof(ParticleRenderItem, link) == offsetof(SortKeyRecord, next) &&
              offsetof(ParticleRenderItem, sortKey) == offsetof(SortKeyRecord, key));

namespace {

// The seven elements of the 44-byte particle vertex, in order.
const o3dVertexElement kParticleVertexElements[7] = {
    {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_B8G8R8A8un_In32, "direction", 0},
    {o3dFormat_B8G8R8A8un_In32, "colour", 0},      {o3dFormat_R16G16B16A16f_In16, "uvs", 0},
    {o3dFormat_R16G16f_In16, "dimensions", 0},     {o3dFormat_B8G8R8A8un_In32, "alignblendbright", 0},
    {o3dFormat_B8G8R8A8un_In32, "axis", 0},
};

// Gives the world origin when the scene or its main camera is null, so Gather always has an eye
// point. Store writes four floats, hence the temporary before three are copied out.
void CameraPosition(const FragmentScene* scene, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  if (scene == nullptr || scene->mainCamera == nullptr) return;
  float t[4];
  scene->mainCamera->transform.translation.Store(t);
  std::memcpy(out, t, 3 * sizeof(float));
}

// The layer a pass kind's particles go to: its depth-sorted alpha layer,
// else its alpha layer, else its default layer.
RenderLayer* ParticleLayer(const PassKind* kind) {
  // The kind must not be null. A negative index, one past the capacity or an empty slot falls
  // through to the next choice; when all three fail the result is null and SortPass draws nothing
  // for that pass kind.
  for (int32_t index : {kind->sortedAlphaLayer, kind->alphaLayer, kind->defaultLayer}) {
    if (index >= 0 && static_cast<uint32_t>(index) < kind->layerCapacity && kind->layers[index] != nullptr) {
      return kind->layers[index];
    }
  }
  return nullptr;
}

}  // namespace

// Linear search over the registered scenes. Null means that OnSceneAdded has not run for the scene
// or that it was removed since, and callers treat that as nothing to do.
ParticlePassData* ParticleManager::PassData(const FragmentScene* scene) const {
  for (ParticlePassData* p : passData_) {
    if (p->scene == scene) return p;
  }
  return nullptr;
}

void ParticleManager::OnSceneAdded(FragmentScene* scene) {
  // Adding a scene twice is ignored, which keeps at most one record per scene; OnSceneRemoved
  // relies on this when it stops at the first match.
  if (scene == nullptr || PassData(scene) != nullptr) return;
  auto* data = new ParticlePassData;
  data->manager = this;
  data->scene = scene;
  // The scene's renderer node and passData_ hold the same pointer. The record belongs to
  // passData_, and OnSceneRemoved deletes it.
  scene->SetRendererNode(slot, data);
  passData_.push_back(data);
}

void ParticleManager::OnSceneRemoved(FragmentScene* scene) {
  for (size_t i = 0; i < passData_.size(); ++i) {
    if (passData_[i]->scene != scene) continue;
    // The scene's node is cleared before the delete so that it cannot dangle, and only while it
    // still points at this record.
    if (scene->RendererNode(slot) == passData_[i]) scene->rendererNodes[static_cast<uint32_t>(slot)] = nullptr;
    delete passData_[i];
    passData_.erase(passData_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// A null scene routes the instance to the list drawn outside the passes. An instance for an
// unregistered scene is dropped and not counted as a submission. Only the pointer is stored, so
// the instance must stay alive until its draws are issued.
void ParticleManager::QueueInstance(FragmentScene* scene, ParticleEffectInstance* instance) {
  if (instance == nullptr) return;
  if (scene == nullptr) {
    QueueOutsidePasses(instance);
    return;
  }
  ParticlePassData* data = PassData(scene);
  if (data == nullptr) return;
  data->instances.push_back(instance);
  submissions_.fetch_add(1, std::memory_order_relaxed);
}

void ParticleManager::BeginSubmission() { ResetPassLists(); }

bool ParticleManager::Initialise() {
  // Without a manager or device this still succeeds, but declaration_ stays null, so MapVertices
  // returns null and no particle is drawn. A repeated call keeps the declaration it already has.
  if (manager != nullptr) manager->AttachRendererToViews(this);
  o3dDevice* device = manager != nullptr ? manager->device : nullptr;
  if (device != nullptr && declaration_ == nullptr) {
    declaration_ = device->GetVertexDeclaration(kParticleVertexElements, 7, 1, sizeof(ParticleVertex));
  }
  initialised = 1;
  return true;
}

void ParticleManager::BeginFrame(o3dDevice*, o3dDeviceContext*) {
  PostAdvance();
  // The gather reads the counts and buckets the post-advance jobs write.
  if (advanceFence_ != 0 && queue_ != nullptr) {
    // Clearing the fence afterwards makes the wait happen once per batch of advance jobs.
    queue_->WaitForFence(advanceFence_, 0);
    advanceFence_ = 0;
  }
  Gather();
}

// Locks room for total vertices and returns the first of them, or null when there is no device,
// declaration, vertex or buffer. On success the buffer stays locked until FinishRenderJobs.
ParticleVertex* ParticleManager::MapVertices(uint32_t total) {
  o3dDevice* device = manager != nullptr ? manager->device : nullptr;
  if (device == nullptr || declaration_ == nullptr || total == 0) return nullptr;
  // A missing buffer is passed as capacity 0, which forces the plan to create one.
  const ParticleVertexPlan plan = ParticleVertexPlan::For(vertexBuffer_ != nullptr ? vertexCapacity_ : 0,
                                                          static_cast<uint32_t>(std::max(vertexWriteOffset, 0)), total);
  if (plan.create) {
    if (vertexBuffer_ != nullptr) vertexBuffer_->Release();
    vertexBuffer_ = device->CreateVertexBuffer(declaration_, plan.capacity, kO3dBufferDynamic, kVertexBufferName);
    // A failed creation leaves a null buffer with capacity 0, so the next call tries to create it
    // again.
    vertexCapacity_ = vertexBuffer_ != nullptr ? plan.capacity : 0;
    if (vertexBuffer_ == nullptr) return nullptr;
  }
  // DrawItems adds this offset to every item's firstVertex, so it must keep its value until the
  // frame's particle draws have been issued.
  vertexWriteOffset = static_cast<int32_t>(plan.offset);
  return static_cast<ParticleVertex*>(vertexBuffer_->Lock(plan.offset, total, plan.mode));
}

// Works in two passes: the first adds up the vertices so that one lock covers the whole frame, the
// second gives each instance its range, records the draw items and queues the jobs that fill the
// vertices. Both passes skip the same empty instances, otherwise the ranges would not match the
// count.
void ParticleManager::Gather() {
  mapped_ = nullptr;
  uint64_t total = 0;
  for (ParticlePassData* pass : passData_) {
    pass->items.clear();
    // Both heads point into items, so they are reset together with it.
    pass->sortedHead = pass->directHead = nullptr;
    for (ParticleEffectInstance* instance : pass->instances) {
      if (instance->vertexCount <= 0) continue;
      total += static_cast<uint64_t>(instance->vertexCount);
      // Colours are sampled here, before the second pass queues the quad jobs, so that those jobs
      // do not race with the writes to the particles.
      if ((instance->flags & ParticleInstanceFlags::kSceneColour) != 0 && sceneColourMap != nullptr) {
        if ((camera.dirty &
             (RenderCamera::kDirtyView | RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection)) != 0) {
          camera.UpdateViewProjection();
        }
        float viewProjection[16];
        // Flattened row by row: elements 12 to 15 hold the fourth row, which SampleSceneColours
        // adds as the translation.
        for (int r = 0; r < 4; ++r) camera.viewProjection.Row(r).Store(viewProjection + 4 * r);
        ParticleRenderer::SampleSceneColours(instance, *sceneColourMap, viewProjection);
      }
    }
  }
  lock_.Lock();
  // The copy lets the rest run without the lock and makes the count and the layout see the same
  // list, even if instances are queued meanwhile.
  const std::vector<ParticleEffectInstance*> outside = outsidePasses;
  lock_.Unlock();
  for (ParticleEffectInstance* instance : outside) total += static_cast<uint64_t>(std::max(instance->vertexCount, 0));
  // Reset before the early returns, so a frame that maps nothing reports zero.
  verticesRendered = 0;
  if (total == 0) return;
  // Vertex positions are kept as signed 32-bit values, so the total is capped at the largest of
  // them; instances that would run past the cap are skipped in the layout.
  if (total > 0x7FFFFFFFu) total = 0x7FFFFFFFu;
  ParticleVertex* base = MapVertices(static_cast<uint32_t>(total));
  mapped_ = base;
  // No items have been recorded yet, so SortPass finds empty lists and the frame draws no
  // particles.
  if (base == nullptr) return;
  verticesRendered = static_cast<int32_t>(total);
  // Zero marks the buffer as locked, which is what makes FinishRenderJobs do its work.
  vertexBufferUnmapped = 0;

  JobQueue* queue = renderQueue_ != nullptr ? renderQueue_ : manager != nullptr ? manager->Queue() : nullptr;
  ParticleJobBlock reservation{queue, kRenderRecords, kRenderBytes, kRenderRecords, kRenderBytes};
  // With jobs switched off or no queue this is null, and QueueRenderJobs then writes the quads on
  // the calling thread.
  ParticleJobBlock* jobs = renderJobs != 0 && queue != nullptr ? &reservation : nullptr;
  // Instances are laid out pass after pass, then those outside passes;
  // the frame's layout stops at the vertices counted above.
  uint64_t running = 0;
  for (ParticlePassData* pass : passData_) {
    float eye[3];
    CameraPosition(pass->scene, eye);
    for (ParticleEffectInstance* instance : pass->instances) {
      if (instance->vertexCount <= 0 || running + static_cast<uint64_t>(instance->vertexCount) > total) continue;
      // Instances at a scale of exactly 1 share slot 0 and each other instance takes a slot of its
      // own. The slot is the lowest digit of the sort key, so items of equal scale sit together
      // and DrawItems changes the scale parameter less often.
      const int32_t scaleSlot = instance->uniformRenderingScale == 1.0f ? 0 : pass->nextScaleSlot++;
      int32_t offset = 0;
      for (uint32_t b = 0; b < instance->buckets.size(); ++b) {
        const ParticleRenderBucket& bucket = instance->buckets[b];
        if (bucket.vertexCount <= 0) continue;
        ParticleRenderItem item{};
        item.instance = instance;
        // Counted from the frame's first vertex, not from the start of the buffer. With running at
        // 400 and buckets of 120 and 80 vertices, the items start at 400 and 520.
        item.firstVertex = static_cast<int32_t>(running) + offset;
        item.vertexCount = bucket.vertexCount;
        item.scaleSlot = scaleSlot;
        item.bucket = static_cast<int32_t>(b);
        const float point[4] = {eye[0], eye[1], eye[2], 0.0f};
        float nearest[4];
        // The particle point nearest to the eye becomes the bucket's reference, from which
        // SortPass derives the fragment's depth.
        instance->NearestParticlePoint(point, b, nearest);
        std::memcpy(item.reference, nearest, sizeof item.reference);
        pass->items.push_back(item);
        // QueueRenderJobs advances by the entries' counts instead, so the counts in a bucket's
        // entries must add up to the bucket's own count or the draws read the wrong vertices.
        offset += bucket.vertexCount;
      }
      ParticleRenderer::QueueRenderJobs(instance, jobs, eye, base + running);
      running += static_cast<uint64_t>(instance->vertexCount);
    }
  }
  for (ParticleEffectInstance* instance : outside) {
    if (instance->vertexCount <= 0 || running + static_cast<uint64_t>(instance->vertexCount) > total) continue;
    instance->vertexOffset = static_cast<int32_t>(running);  // from the frame's first vertex
    // These instances have no scene camera; a null eye makes QueueRenderJobs use the origin.
    ParticleRenderer::QueueRenderJobs(instance, jobs, nullptr, base + running);
    running += static_cast<uint64_t>(instance->vertexCount);
  }
  if (jobs != nullptr) {
    queue->Publish();
    // The fence covers the jobs of this batch, which write into the locked buffer.
    // WaitForRenderJobs must pass it before the buffer is unlocked.
    renderFence_ = queue->CloseBatch();
  }
}

void ParticleManager::WaitForRenderJobs() {
  // Chosen by the same rule as in Gather, because the fence has meaning only on the queue that
  // issued it.
  JobQueue* queue = renderQueue_ != nullptr ? renderQueue_ : manager != nullptr ? manager->Queue() : nullptr;
  if (renderFence_ != 0 && queue != nullptr) queue->WaitForFence(renderFence_, 0);
  renderFence_ = 0;
}

// Waits before unlocking, since running jobs still write through the mapped pointer. The flag
// makes repeated calls cheap: the first view of a frame does the work and later views return at
// once.
void ParticleManager::FinishRenderJobs() {
  if (vertexBufferUnmapped != 0) return;
  WaitForRenderJobs();
  mapped_ = nullptr;
  if (vertexBuffer_ != nullptr && vertexBuffer_->IsLocked()) o3dStreamBuffer::Unlock(vertexBuffer_, 0xFFFFFFFFu);
  vertexBufferUnmapped = 1;
}

void ParticleManager::BeginView(FragmentScene*, PassKind*, o3dDevice*) { FinishRenderJobs(); }

uint64_t ParticleManager::GetVertexBufferMemory() const {
  return vertexBuffer_ != nullptr ? vertexBuffer_->GetGpuSize() : 0;
}

// Rebuilds the table indexed by pass kind slot, releasing the effects of the previous one. A slot
// without a pass kind, shader variant or clone keeps a null effect, which PassSetup reports as no
// setup. Pointers obtained earlier from PassSetup are invalid after this call.
void ParticleManager::BuildPassSetups() {
  for (ParticlePassSetup& setup : passSetups_) {
    if (setup.effect != nullptr) setup.effect->Release();
  }
  passSetups_.clear();
  if (manager == nullptr) return;
  passSetups_.resize(manager->passKindCapacity);
  oSymbolTable* symbols = oSymbolTable::Global();
  const char* shader = symbols != nullptr && Particles::ShaderName() != 0 ? symbols->GetText(Particles::ShaderName())
                                                                          : Particles::kDefaultShader;
  for (uint32_t b = 0; b < manager->passKindCapacity; ++b) {
    PassKind* kind = manager->PassKindAt(b);
    bool noVariant = false;
    o3dxEffect* variant = kind != nullptr && manager->shaderGlobals != nullptr
                              ? manager->shaderGlobals->FindPassEffect(&noVariant, b, shader)
                              : nullptr;
    if (variant == nullptr) continue;
    ParticlePassSetup& setup = passSetups_[b];
    // The parameters below are set on this clone, which the setup owns until the next rebuild.
    setup.effect = o3dxEffect::Clone(variant);
    if (setup.effect == nullptr) continue;
    setup.layer = ParticleLayer(kind);
    setup.mapScales = setup.effect->FindParameter("gStandardMapScales");
    setup.alphaTexture = setup.effect->FindParameter("pDiffuse_AlphaTexture");
    setup.renderLayer = setup.effect->FindParameter("pRenderLayer");
    setup.uniformScale = setup.effect->FindParameter("gParticleUniformRenderingScale");
    // Each parameter is optional: a shader that lacks one gives a null handle, and its value is
    // skipped.
    if (setup.mapScales != nullptr) {
      const float ones[4] = {1.0f, 1.0f, 1.0f, 0.0f};
      setup.effect->SetRawVectors(setup.mapScales, ones);
    }
    if (setup.renderLayer != nullptr && setup.layer != nullptr) {
      setup.effect->SetInt(setup.renderLayer, static_cast<int32_t>(setup.layer->layerValue));
    }
    if (setup.alphaTexture != nullptr) setup.effect->SetTexture(setup.alphaTexture, static_cast<o3dTexture*>(nullptr));
  }
}

const ParticlePassSetup* ParticleManager::PassSetup(uint32_t passKindSlot) const {
  return passKindSlot < passSetups_.size() && passSetups_[passKindSlot].effect != nullptr ? &passSetups_[passKindSlot]
                                                                                          : nullptr;
}

uint32_t ParticleManager::PassSetupMask() const {
  uint32_t mask = 0;
  // The mask has room for slots 0 to 31 only; later slots are left out. Setups in slots 0 and 2
  // give 5.
  for (uint32_t b = 0; b < passSetups_.size() && b < 32; ++b) {
    if (passSetups_[b].effect != nullptr) mask |= 1u << b;
  }
  return mask;
}

uint32_t ParticleManager::PrepareItems(FragmentScene* scene, PassKind* passKind) { return SortPass(scene, passKind); }

// Orders the scene's items by layer, material variant and scale, then splits them into
// depth-sorted fragments and a chain that DrawLayer consumes. Returns the mask of the layers used,
// or 0 when nothing can be drawn.
uint32_t ParticleManager::SortPass(FragmentScene* scene, PassKind* passKind) {
  sortScene_ = scene;
  sortPassKind_ = passKind;
  ParticlePassData* pass = PassData(scene);
  // Cleared before the early return so that DrawLayer cannot walk a chain left by another pass
  // kind.
  if (pass != nullptr) pass->sortedHead = pass->directHead = nullptr;
  const ParticlePassSetup* setup = passKind != nullptr ? PassSetup(passKind->slot) : nullptr;
  if (pass == nullptr || pass->items.empty() || setup == nullptr || setup->layer == nullptr) return 0;
  // Digits, least significant first: scale slot, material variant (every
  // bucket draws with the pass setup's effect: the largest value), object
  // order, layer.
  const uint64_t slots = static_cast<uint64_t>(std::max(pass->nextScaleSlot, 1));
  // The extra value is for buckets without a variant of their own, which therefore sort last
  // within their layer.
  const uint64_t variants = uint64_t{passKind->maxVariantsPerLayer} + 1;
  const uint64_t objects = 1;
  const uint64_t layers = std::max<uint64_t>(passKind->numberedLayers, 1);
  if (slots * variants * objects * layers == 0) return 0;
  const uint32_t layerValue = static_cast<uint32_t>(std::max(setup->layer->ordinal, 0));
  SortKeyBuckets buckets;
  // Init takes the largest possible key, not the number of keys, capped to what the 32-bit sort
  // key can hold.
  buckets.Init(static_cast<uint32_t>(std::min<uint64_t>(slots * variants * objects * layers - 1, 0xFFFFFFFFu)));
  uint32_t usedLayers = setup->layer->mask;
  for (ParticleRenderItem& item : pass->items) {
    if (item.instance->description == nullptr) continue;
    // The bucket's material variant for the pass kind gives its order and
    // layer; without one the bucket draws with the pass setup.
    MaterialInstance* material = item.instance->GetBucketMaterial(static_cast<uint32_t>(item.bucket));
    MaterialVariant* variant = material != nullptr ? material->Variant(passKind->slot) : nullptr;
    uint64_t order = variants - 1;
    uint32_t layer = layerValue;
    item.layerList = setup->layer;
    if (variant != nullptr && variant->layer != nullptr) {
      order = std::min<uint64_t>(static_cast<uint64_t>(std::max(variant->Ordinal(), 0)), variants - 1);
      layer = static_cast<uint32_t>(std::max(variant->layer->ordinal, 0));
      usedLayers |= variant->layer->mask;
      item.layerList = variant->layer;
    }
    // A mixed-radix number. With 3 slots, 5 variants and 4 layers, slot 2, order 1 and layer 2
    // give 2 + 3 * (1 + 5 * 2) = 35, and the largest key is 59.
    const uint64_t key = static_cast<uint64_t>(item.scaleSlot) +
                         slots * (order + variants * (0 + objects * std::min<uint64_t>(layer, layers - 1)));
    item.sortKey = static_cast<uint32_t>(key);
    item.renderLayer = static_cast<int32_t>(layer);
    // From here the chain points at elements of pass->items, so that vector must not grow or be
    // cleared until the draws are done.
    buckets.Append(reinterpret_cast<SortKeyRecord*>(&item));
  }
  pass->sortedHead = reinterpret_cast<ParticleRenderItem*>(buckets.Gather());
  // Items of depth-sorted layers become fragments; the rest are drawn when
  // their layer is.
  const int32_t fragmentLimit = static_cast<int32_t>(passKind->sortedLayerCount);
  // The user pointer is how DrawFragments recognises its own fragments among those of other
  // renderers.
  drawCallback_ = {this, DrawFragments};
  ParticleRenderItem* item = pass->sortedHead;
  for (; item != nullptr && item->renderLayer < fragmentLimit; item = item->link) {
    Fragment* fragment = manager->NewFragment();
    // Running out of fragments loses only this item for the pass; the walk goes on so that
    // directHead is still found.
    if (fragment == nullptr) continue;
    fragment->callback = &drawCallback_;
    // The fragment carries the particle item in its item word.
    fragment->item = reinterpret_cast<RenderItem*>(item);
    FragmentSortKey::FromDepth(fragment, oVector4(item->reference[0], item->reference[1], item->reference[2], 1.0f),
                               0.1f, scene->mainCamera, 0);
    manager->AddFragment(item->layerList, fragment);
  }
  // The first item past the depth-sorted layers. Fragment items lie before it, so DrawFragments
  // can relink them without disturbing this part.
  pass->directHead = item;
  return usedLayers;
}

// Takes the run of adjacent fragments that belong to this manager and returns the first one that
// does not, or null. Linking the items in fragment order replaces their sort key order with the
// depth order.
Fragment* ParticleManager::DrawFragments(void* user, Fragment* fragment, RenderContext* context) {
  auto* self = static_cast<ParticleManager*>(user);
  // Chain the items of the consecutive fragments that are ours.
  ParticleRenderItem* first = nullptr;
  ParticleRenderItem** tail = &first;
  Fragment* f = fragment;
  for (; f != nullptr && f->callback != nullptr && f->callback->user == self; f = f->next) {
    auto* item = reinterpret_cast<ParticleRenderItem*>(f->item);
    *tail = item;
    tail = &item->link;
  }
  *tail = nullptr;
  // DrawItems stops at a change of layer but consumes at least one item per call, so the loop
  // ends.
  for (ParticleRenderItem* item = first; item != nullptr;) item = self->DrawItems(item, context);
  return f;
}

// The head only moves forward, so layers must be drawn in ascending ordinal. With items in layers
// 4, 4 and 6, ordinal 4 draws two, 5 draws none and 6 draws the last; items of a layer passed over
// are not drawn.
void ParticleManager::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t, RenderContext* context) {
  ParticlePassData* pass = PassData(scene);
  if (pass == nullptr || layer == nullptr) return;
  ParticleRenderItem* item = pass->directHead;
  while (item != nullptr && item->renderLayer < layer->ordinal) item = item->link;
  if (item != nullptr && item->renderLayer == layer->ordinal) item = DrawItems(item, context);
  pass->directHead = item;
}

// Draws the items from first on that share its layer and returns the next item, or null at the end
// of the chain.
ParticleRenderItem* ParticleManager::DrawItems(ParticleRenderItem* first, RenderContext* context) {
  if (vertexBufferUnmapped == 0) FinishRenderJobs();
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  PassKind* kind = manager != nullptr && manager->currentPassKind != nullptr ? manager->currentPassKind : sortPassKind_;
  const ParticlePassSetup* setup = kind != nullptr ? PassSetup(kind->slot) : nullptr;
  ParticleRenderItem* item = first;
  // Even when drawing is impossible the run is stepped over, because the callers count on
  // progress.
  if (device == nullptr || setup == nullptr || vertexBuffer_ == nullptr) {
    while (item != nullptr && item->renderLayer == first->renderLayer) item = item->link;
    return item;
  }
  context->SetWorldMatrix(oMatrix44::Identity());
  float lastScale = 1.0f;
  // Brings the effect in line with lastScale; a value left by an earlier run would otherwise apply
  // to items at scale 1.
  if (setup->uniformScale != nullptr) setup->effect->SetFloat(setup->uniformScale, 1.0f);
  device->SetStreamSource(0, vertexBuffer_, 0, declaration_);
  device->SetIndexBuffer(nullptr, 0, 0);
  for (; item != nullptr && item->renderLayer == first->renderLayer; item = item->link) {
    ParticleEffectInstance* instance = item->instance;
    oMatrix44 world = oMatrix44::Identity();
    // Local-space instances have vertices in their own frame, so their axes and position form the
    // world matrix. The others keep the identity.
    if ((instance->flags & ParticleInstanceFlags::kLocalSpace) != 0) {
      for (int r = 0; r < 3; ++r) {
        world.rows[r] = oVector4(instance->rows[r][0], instance->rows[r][1], instance->rows[r][2], 0.0f);
      }
      world.translation = oVector4(instance->position[0], instance->position[1], instance->position[2], 1.0f);
    }
    context->SetWorldMatrix(world);
    if (setup->uniformScale != nullptr && instance->uniformRenderingScale != lastScale) {
      lastScale = instance->uniformRenderingScale;
      setup->effect->SetFloat(setup->uniformScale, lastScale);
    }
    // The index was recorded in Gather, so it is checked against the buckets the instance has now.
    if (item->bucket < 0 || static_cast<size_t>(item->bucket) >= instance->buckets.size()) continue;
    int32_t firstVertex = vertexWriteOffset + item->firstVertex;
    for (const ParticleRenderBucket::Entry& entry : instance->buckets[static_cast<size_t>(item->bucket)].entries) {
      const int32_t count = entry.vertexCount;
      if (count <= 0) continue;
      // The entry's material variant for the pass kind (its parameters are
      // its effect instance's), else the pass setup's effect.
      MaterialInstance* material = entry.renderLayer < 3 ? instance->materialInstances[entry.renderLayer] : nullptr;
      MaterialVariant* variant = material != nullptr && kind != nullptr ? material->Variant(kind->slot) : nullptr;
      o3dxEffect* effect = variant != nullptr && variant->instance != nullptr ? variant->instance : setup->effect;
      if (effect->Apply()) {
        // Four vertices make a quad: an entry of 80 vertices at 1520 draws 20 quads, and the next
        // entry starts at 1600.
        device->DrawQuads(static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(count / 4), 1);
      }
      // Advances even when Apply fails, since the entry's vertices occupy the buffer either way.
      firstVertex += count;
    }
  }
  device->SetStreamSource(0, nullptr, 0, nullptr);
  return item;
}

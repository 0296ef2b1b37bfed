/*
 * Keeps counted references to submitted text drawables, sorts them into per-view draw lists and
 * issues the indexed draws. Submissions land in a record found by context and scene; an ordering
 * turns them into linked entries, and the drawing steps consume those entries through the record's
 * cursors. The record must exist before anything is submitted, and an ordering must precede the
 * passes of its view, which have to come in ascending layer index because cursors only move
 * forward. Entries hold plain pointers to drawables, so clearing submissions also clears the
 * entries.
 */
#include "engine/graphics/text_mesh_node.h"

#include <algorithm>

#include "engine/graphics/instance_matrix_params.h"
#include "engine/graphics/saved_draw_states.h"
#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace text_mesh_node_detail {

// Hands back the pointer it was given, so a member can be assigned and counted in one expression;
// null passes through uncounted.
template <typename T>
T* Counted(T* object) {
  if (object != nullptr) object->AddRef();
  return object;
}

// Takes the pointer by reference and nulls it, so releasing the same member twice gives up only
// one reference.
template <typename T>
void ReleaseCounted(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Gives back the references that Submit added, one for each list element, before the elements are
// forgotten.
void ReleaseSubmissions(oArray<TextMeshDrawable*>& list) {
  for (TextMeshDrawable* d : list) d->Release();
  list.Clear();
}

}  // namespace text_mesh_node_detail

TextMeshNode::TextMeshNode(oFragmentRenderManager* renderManager, o3dIndexBuffer* glyphIndices,
                           o3dVertexBuffer* cubeVertices, o3dIndexBuffer* cubeIndices, o3dxEffect* effect,
                           LightingEnvironment* lighting)
    : FragmentRenderer(renderManager) {
  using text_mesh_node_detail::Counted;
  glyphIndices_ = Counted(glyphIndices);
  cubeVertices_ = Counted(cubeVertices);
  cubeIndices_ = Counted(cubeIndices);
  effect_ = Counted(effect);
  lighting_ = Counted(lighting);
  // Without an effect the parameter stays null.
  if (effect_ != nullptr) transformsParam_ = effect_->FindParameter(kTransformsParameter, true);
}

// Each round of the loop removes at least the head record, since the context passed is the head's
// own, so the loop ends with an empty list.
TextMeshNode::~TextMeshNode() {
  using text_mesh_node_detail::ReleaseCounted;
  while (records_ != nullptr) DestroyContextRecord(records_->context);
  ReleaseCounted(effect_);
  ReleaseCounted(glyphIndices_);
  ReleaseCounted(cubeVertices_);
  ReleaseCounted(cubeIndices_);
  ReleaseCounted(lighting_);
  if (manager != nullptr) manager->DetachRendererFromViews(this);
}

uint32_t TextMeshNode::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  (void)scene;
  // A result of 0 means that no layer has anything to draw for this view.
  if (manager == nullptr || passKind == nullptr) return 0;
  return Prepare(manager->GetRenderContext(true), *passKind, scene);
}

void TextMeshNode::DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                             RenderContext* context) {
  (void)passKind, (void)jobIndex;
  if (layer != nullptr) Render(context, *layer, scene);
}

// The match is exact: a null scene finds only the context's own record, never one made for a
// scene.
TextMeshNode::ContextRecord* TextMeshNode::RecordOf(const RenderContext* context, const FragmentScene* scene) const {
  for (ContextRecord* r = records_; r != nullptr; r = r->next) {
    if (r->context == context && r->scene == scene) return r;
  }
  return nullptr;
}

TextMeshNode::ContextRecord* TextMeshNode::RecordFor(const RenderContext* context, const FragmentScene* scene) const {
  // A null scene skips the first search, because the fallback below is that very search.
  ContextRecord* own = scene != nullptr ? RecordOf(context, scene) : nullptr;
  return own != nullptr ? own : RecordOf(context, nullptr);
}

TextMeshNode::ContextRecord* TextMeshNode::CreateContextRecord(RenderContext* context, const FragmentScene* scene) {
  // Keeps the pair of context and scene unique. A second record for the same pair would never be
  // found, since RecordOf stops at the first match.
  if (ContextRecord* existing = RecordOf(context, scene)) return existing;
  auto* record = new ContextRecord;
  record->context = context;
  record->scene = scene;
  ContextRecord** tail = &records_;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  return record;
}

void TextMeshNode::DestroyContextRecord(RenderContext* context) {
  // The walk holds the address of the link rather than the record, so the head is unlinked like
  // any other. After a removal the link already names the following record and must not advance.
  for (ContextRecord** link = &records_; *link != nullptr;) {
    ContextRecord* record = *link;
    if (record->context != context) {
      link = &record->next;
      continue;
    }
    *link = record->next;
    // Instanced, quad, single.
    for (int list = kLists - 1; list >= 0; --list) text_mesh_node_detail::ReleaseSubmissions(record->submitted[list]);
    delete record;
  }
}

void TextMeshNode::Submit(RenderContext* context, TextMeshDrawable* drawable, const FragmentScene* scene) {
  // Uses the exact lookup, not the fallback of RecordFor: a drawable submitted for a scene without
  // its own record is dropped even when the context has a general one.
  ContextRecord* record = RecordOf(context, scene);
  if (record == nullptr || drawable == nullptr) return;
  drawable->AddRef();
  // The kind serves as the list index, so it must be a List value below kLists. The drawing steps
  // rely on it too, as they cast each list's drawables to one concrete type without checking.
  record->submitted[drawable->kind()].Append(drawable);
}

// The records themselves survive, so contexts need not be registered again for the next frame.
void TextMeshNode::ResetFrame() {
  for (ContextRecord* r = records_; r != nullptr; r = r->next) {
    for (auto& list : r->submitted) text_mesh_node_detail::ReleaseSubmissions(list);
    r->flags = 0;
    // The ordered entries name the drawables just released.
    for (uint32_t list = 0; list < kLists; ++list) {
      r->cursors[list] = nullptr;
      r->ordered[list].Clear();
    }
    r->materials.Clear();
  }
}

uint32_t TextMeshNode::Prepare(RenderContext* context, const PassKind& view, const FragmentScene* scene) {
  ContextRecord* record = RecordFor(context, scene);
  return record != nullptr ? OrderViewItems(record, view) : 0;
}

// Builds the lists in stages: filter the submissions, give each survivor an entry and a numeric
// key, sort the keys, then link the entries in key order. Submissions are only read, so the same
// record can be ordered again for another view.
uint32_t TextMeshNode::OrderViewItems(ContextRecord* record, const PassKind& view) {
  const uint64_t slots = view.numberedLightingSlots;
  const uint64_t variants = view.maxVariantsPerLayer;
  const uint64_t layers = view.numberedLayers;
  const uint64_t range = slots * variants * layers;
  // Clearing comes before the early returns, so a view that cannot be ordered draws nothing
  // instead of the previous view's entries.
  for (uint32_t list = 0; list < kLists; ++list) {
    record->cursors[list] = nullptr;
    record->ordered[list].Clear();
  }
  record->materials.Clear();
  record->flags = 0;
  // The passes draw the layers in table order, and each moves its cursor
  // past its run: the layer's index leads the key.
  const uint64_t layerKeys = std::max<uint64_t>(layers, view.layerCapacity);
  // The capacity can exceed the numbered layers, and layer indices are tested against the capacity
  // below, so the key range has to cover the larger of the two.
  const uint64_t keyRange = slots * variants * layerKeys;
  // Sort keys are 32-bit, so a larger range is refused here; an empty numbering also ends with no
  // cursors.
  if (range == 0 || keyRange > 0xFFFFFFFFu) return 0;
  const uint32_t s = view.slot;
  const PassLightingSlot* lighting = lighting_ != nullptr ? lighting_->PassSlot(s) : nullptr;
  if (lighting == nullptr) return 0;
  const int32_t slotOrdinal = lighting->Ordinal();
  // An ordinal outside the numbering would push the key into the block of a neighbouring layer.
  if (slotOrdinal < 0 || static_cast<uint64_t>(slotOrdinal) >= slots) return 0;
  // Sized once, so the entries' material pointers stay put.
  uint32_t total = 0;
  for (const auto& list : record->submitted) total += list.Count();
  // Each drawable adds at most one material, so the submission total is a sufficient bound and
  // Append never has to grow the array.
  if (!record->materials.Reserve(total)) return 0;
  uint32_t flags = 0;
  for (uint32_t list = 0; list < kLists; ++list) {
    oArray<TextMeshDrawEntry>& entries = record->ordered[list];
    // The key array is scratch space shared by the three lists; each list finishes with it before
    // the next one clears it.
    oArray<SortKeyRecord>& keys = record->keys;
    keys.Clear();
    const oArray<TextMeshDrawable*>& submitted = record->submitted[list];
    // If memory is refused, this list keeps its null cursor while the other lists are still
    // ordered.
    if (!entries.Reserve(submitted.Count()) || !keys.Reserve(submitted.Count())) continue;
    for (TextMeshDrawable* drawable : submitted) {
      const MaterialInstance* instance = drawable->Material();
      MaterialVariant* variant = instance != nullptr ? instance->Variant(s) : nullptr;
      if (variant == nullptr || variant->layer == nullptr) continue;
      const uint32_t layerIndex = variant->layer->index;
      const int32_t variantOrdinal = variant->Ordinal();
      if (layerIndex >= view.layerCapacity || variantOrdinal < 0 || static_cast<uint64_t>(variantOrdinal) >= variants) {
        continue;
      }
      // One material entry a variant's effect and layer.
      o3dxEffect* effect = variant->instance != nullptr ? variant->instance : variant->effect;
      const TextMeshMaterialEntry* material = nullptr;
      // Materials are shared across all three lists. One address for equal effect and layer lets
      // DrawSingles compare pointers and skip applying the same effect again.
      for (const TextMeshMaterialEntry& m : record->materials) {
        if (m.effect == effect && m.pass == variant->layer) material = &m;
      }
      if (material == nullptr) {
        TextMeshMaterialEntry added;
        added.effect = effect;
        added.pass = variant->layer;
        added.flags = variant->layer->mask;
        record->materials.Append(added);
        material = &record->materials.Back();
      }
      flags |= material->flags;
      // With 2 slots and 8 variants, layer 3, slot ordinal 1 and variant ordinal 5 give 3 × 16 + 1
      // × 8 + 5 = 61. Layer 4 starts at 64, so no key of layer 3 can reach it.
      const uint64_t key = static_cast<uint64_t>(layerIndex) * slots * variants +
                           static_cast<uint64_t>(slotOrdinal) * variants + static_cast<uint64_t>(variantOrdinal);
      // The item stays null here, so BindItem binds null object lighting for these entries.
      entries.Append(TextMeshDrawEntry{drawable, material, nullptr, nullptr});
      // The cast loses nothing: the checks above keep the key below keyRange, which fits 32 bits.
      keys.Append(SortKeyRecord{nullptr, static_cast<uint32_t>(key)});
    }
    if (keys.Count() == 0) continue;
    SortKeyBuckets buckets;
    buckets.Init(static_cast<uint32_t>(keyRange));
    for (SortKeyRecord& key : keys) buckets.Append(&key);
    // Key i belongs to entry i.
    TextMeshDrawEntry** tail = &record->cursors[list];
    for (SortKeyRecord* key = buckets.Gather(); key != nullptr; key = key->next) {
      // The key's distance from the array start is its position before sorting: a difference of 2
      // selects entries[2]. This holds because skipped drawables add neither an entry nor a key.
      TextMeshDrawEntry* entry = &entries[static_cast<uint32_t>(key - keys.Data())];
      *tail = entry;
      tail = &entry->next;
    }
    *tail = nullptr;
  }
  record->flags = flags;
  return flags;
}

void TextMeshNode::SetCursors(RenderContext* context, TextMeshDrawEntry* singles, TextMeshDrawEntry* quadBatches,
                              TextMeshDrawEntry* instancedBatches) {
  // Looks up without a scene, so only the context's own record can be given cursors this way.
  ContextRecord* record = RecordOf(context);
  if (record == nullptr) return;
  record->cursors[kSingles] = singles;
  record->cursors[kQuadBatches] = quadBatches;
  record->cursors[kInstancedBatches] = instancedBatches;
}

// For entries with layer indices 2, 2, 5, pass 2 returns the first entry and leaves the cursor at
// 5; pass 3 then returns null and the cursor stays; pass 5 takes the last entry and the cursor
// becomes null.
TextMeshDrawEntry* TextMeshNode::TakeRun(TextMeshDrawEntry** cursor, const RenderLayer& pass, TextMeshDrawEntry** end) {
  *end = nullptr;
  const uint32_t p = pass.index;
  TextMeshDrawEntry* at = *cursor;
  // A head that belongs to a later pass is left in place for that pass.
  if (at == nullptr || at->material->pass->index > p) return nullptr;
  while (at != nullptr && at->material->pass->index < p) at = at->next;
  if (at == nullptr || at->material->pass->index != p) {
    *cursor = at;
    return nullptr;
  }
  TextMeshDrawEntry* after = at->next;
  while (after != nullptr && after->material->pass == at->material->pass) after = after->next;
  *cursor = after;
  *end = after;
  return at;
}

void TextMeshNode::BindItem(RenderContext* context, const RenderItem* item, const RenderLayer& pass) {
  const LightingEnvironment* environment = item != nullptr ? item->lightingEnvironment : nullptr;
  const uint32_t slot = pass.passKind != nullptr ? pass.passKind->slot : 0;
  // Null is bound explicitly when there is no environment, so the lighting of the previous item
  // does not carry over.
  context->BindObjectLighting(environment != nullptr ? environment->PassSlot(slot) : nullptr);
  if (item != nullptr) context->SetRenderLayer(*item);
}

// Batches ask for the identity world because their placement comes from the transforms parameter;
// single meshes set their own world matrix before each draw.
void TextMeshNode::BeginDraw(RenderContext* context, bool identityWorld) {
  context->quadDrawValues[0] = oVector4(1.0f, 1.0f, 0.0f, 0.0f);
  context->quadDrawValues[1] = oVector4(1.0f, 1.0f, 0.0f, 0.0f);
  context->quadDrawFlag = 1;
  context->ResetWorldMatrix();
  if (identityWorld) context->SetWorldMatrix(oMatrix44::Identity());
}

uint32_t TextMeshNode::WriteTransforms(const TextMeshDrawable* drawable) {
  // Valid only for entries of the two batch lists; a single mesh must not get here.
  const auto* batch = static_cast<const TextMeshBatch*>(drawable);
  return InstanceMatrixParams::Write(effect_, transformsParam_, batch->transforms.Data(), batch->transforms.Count());
}

bool TextMeshNode::ApplyEffect(const TextMeshMaterialEntry& material) {
  if (material.effect == nullptr) return false;
  // The effect system's current technique is whatever the last pass effect
  // drawn left there (a post-processing pass leaves its own pass number):
  // a label draws with its material effect's first technique.
  material.effect->SetTechnique(0);
  return material.effect->Apply();
}

void TextMeshNode::Render(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene) {
  // A label's effect sets its own blend, depth and rasterizer states; the
  // passes after it (a full-screen pass sets none of its own) must find the
  // states they had before the labels drew.
  const SavedDrawStates saved(context != nullptr ? context->DeviceContext() : nullptr);
  // Each step has its own cursor, so a step that finds no run does not disturb the others. All
  // three return early on a null context.
  DrawSingles(context, pass, scene);
  DrawQuadBatches(context, pass, scene);
  DrawInstancedBatches(context, pass, scene);
}

void TextMeshNode::DrawSingles(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene) {
  ContextRecord* record = context != nullptr ? RecordFor(context, scene) : nullptr;
  if (record == nullptr) return;
  TextMeshDrawEntry* end = nullptr;
  TextMeshDrawEntry* first = TakeRun(&record->cursors[kSingles], pass, &end);
  if (first == nullptr) return;
  o3dDeviceContext* device = context->DeviceContext();
  device->SetIndexBuffer(glyphIndices_, 0, 0);
  BeginDraw(context, false);
  const RenderItem* lastItem = nullptr;
  const TextMeshMaterialEntry* lastMaterial = nullptr;
  bool applied = false;
  // A null item is a legitimate value, so comparing with lastItem alone would miss the first
  // entry; this flag forces the first binding.
  bool firstEntry = true;
  for (TextMeshDrawEntry* e = first; e != end; e = e->next) {
    const bool itemChanged = firstEntry || e->item != lastItem;
    if (itemChanged) BindItem(context, e->item, pass);
    bool apply;
    if (firstEntry || e->material != lastMaterial) {
      if (e->material->prepare != nullptr) {
        e->material->prepare(e->material->prepareArguments[0], e->material->prepareArguments[1]);
      }
      apply = true;
    } else {
      // With an unchanged material the effect is applied again only after a new item was bound or
      // when the last attempt failed.
      apply = itemChanged || !applied;
    }
    // Recorded before the skip below, so the next entry is compared with this one even if this one
    // is not drawn.
    lastItem = e->item;
    lastMaterial = e->material;
    firstEntry = false;
    if (apply) applied = ApplyEffect(*e->material);
    if (!applied) continue;
    const auto* mesh = static_cast<const SingleTextMesh*>(e->drawable);
    context->SetWorldMatrix(mesh->WorldMatrix());
    device->SetStreamSource(0, mesh->Buffer(), 0, nullptr);
    device->DrawIndexedPrimitive(kTriangleList, mesh->triangleCount, 0, 0, 0, 0);
  }
  // Unbinds the last label's buffer and the index buffer, so later draws do not inherit them.
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetIndexBuffer(nullptr, 0, 0);
}

bool TextMeshNode::BeginBatchEntry(RenderContext* context, const RenderLayer& pass, const TextMeshDrawEntry& entry,
                                   BatchRun* run) {
  // Every batch writes its matrices to the same effect parameter, so they go in before the effect
  // is applied. For the same reason the effect is applied for each entry, even when the material
  // repeats, unlike in DrawSingles.
  WriteTransforms(entry.drawable);
  if (!run->started || entry.item != run->item) BindItem(context, entry.item, pass);
  if ((!run->started || entry.material != run->material) && entry.material->prepare != nullptr) {
    entry.material->prepare(entry.material->prepareArguments[0], entry.material->prepareArguments[1]);
  }
  // The run state advances even if the effect then fails to apply: the item is already bound and
  // the material prepared, so an equal next entry needs only its transforms and the apply.
  run->item = entry.item;
  run->material = entry.material;
  run->started = true;
  return ApplyEffect(*entry.material);
}

void TextMeshNode::DrawQuadBatches(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene) {
  ContextRecord* record = context != nullptr ? RecordFor(context, scene) : nullptr;
  if (record == nullptr) return;
  TextMeshDrawEntry* end = nullptr;
  TextMeshDrawEntry* first = TakeRun(&record->cursors[kQuadBatches], pass, &end);
  if (first == nullptr) return;
  o3dDeviceContext* device = context->DeviceContext();
  // One index buffer serves the whole run; only the vertex stream changes from batch to batch.
  device->SetIndexBuffer(glyphIndices_, 0, 0);
  BeginDraw(context, true);
  BatchRun run;
  for (TextMeshDrawEntry* e = first; e != end; e = e->next) {
    if (!BeginBatchEntry(context, pass, *e, &run)) continue;
    const auto* batch = static_cast<const TextMeshBatch*>(e->drawable);
    device->SetStreamSource(0, batch->Buffer(), 0, nullptr);
    device->DrawIndexedPrimitive(kTriangleList, batch->TriangleCount(), 0, 0, 0, 0);
  }
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetIndexBuffer(nullptr, 0, 0);
}

void TextMeshNode::DrawInstancedBatches(RenderContext* context, const RenderLayer& pass, const FragmentScene* scene) {
  ContextRecord* record = context != nullptr ? RecordFor(context, scene) : nullptr;
  if (record == nullptr) return;
  TextMeshDrawEntry* end = nullptr;
  TextMeshDrawEntry* first = TakeRun(&record->cursors[kInstancedBatches], pass, &end);
  if (first == nullptr) return;
  o3dDeviceContext* device = context->DeviceContext();
  // Stream 0 holds the shared cube for the whole run, while stream 1 is switched to each batch's
  // own glyph data inside the loop.
  device->SetStreamSource(0, cubeVertices_, 0, nullptr);
  device->SetIndexBuffer(cubeIndices_, 0, 0);
  BeginDraw(context, true);
  BatchRun run;
  for (TextMeshDrawEntry* e = first; e != end; e = e->next) {
    if (!BeginBatchEntry(context, pass, *e, &run)) continue;
    const auto* batch = static_cast<const TextMeshBatch*>(e->drawable);
    device->SetStreamSource(1, batch->Buffer(), 0, nullptr);
    // The instance count is the glyph count: a batch of 5 glyphs draws 5 instances of 12
    // triangles, 60 in all.
    device->DrawIndexedInstanced(kTriangleList, TextMeshBuilder::kCubeTriangles, batch->GlyphCount(), 0, 0, 0, 0);
  }
  device->SetStreamSource(0, nullptr, 0, nullptr);
  // The second stream is used by this step alone, so it has to be unbound here as well.
  device->SetStreamSource(1, nullptr, 0, nullptr);
  device->SetIndexBuffer(nullptr, 0, 0);
}

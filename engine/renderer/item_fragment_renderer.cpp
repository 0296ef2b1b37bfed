/*
 * Sorts the items submitted for a scene and draws them with few state changes. Submit fills a
 * per-scene node; PrepareItems links the matching items into one sorted list, turns those of the
 * depth-sorted layers into fragments and leaves the rest in pendingItems. DrawLayer eats that list
 * from the front, DrawFragmentRun rebuilds a list from fragments, and both draw through
 * DrawItemRun. The pending list and the prepared slot belong to the latest PrepareItems call, so
 * its drawing must be finished before the next call.
 */
#include "engine/renderer/item_fragment_renderer.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/fragment_sort_key.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_filter.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace {

// The tail points at the link to fill next, at first the head itself, so appending needs no empty
// case and keeps arrival order, which the later radix passes rely on.
struct ItemBucket {
  RenderItem* head;
  RenderItem** tail;
};

// The item's lighting slot and variant for a pass-kind slot (null when it
// has none).
PassLightingSlot* ItemSlot(const RenderItem* item, uint32_t s) {
  return item->lightingEnvironment != nullptr ? item->lightingEnvironment->PassSlot(s) : nullptr;
}

MaterialVariant* ItemVariant(const RenderItem* item, uint32_t s) {
  return item->materialInstance != nullptr ? item->materialInstance->Variant(s) : nullptr;
}

}  // namespace

ItemFragmentRenderer::ItemFragmentRenderer(oFragmentRenderManager* owner, o3dDevice* drawingDevice)
    : FragmentRenderer(owner), device(drawingDevice), itemManager(owner) {
  // The sentinel links to itself when the list is empty, so inserting and unlinking need no null
  // checks.
  nodes.next = &nodes;
  nodes.previous = &nodes;
}

ItemFragmentRenderer::~ItemFragmentRenderer() {
  ReleaseFrameItems();
  if (holdsDevice_ && device != nullptr) device->Release();
  holdsDevice_ = false;
  // Detaching comes first; the loop below then frees what is left. It ends because OnSceneRemoved
  // searches from the front and so removes a node each time.
  if (manager != nullptr) manager->DetachRendererFromViews(this);
  // Scenes of other managers (or none) may still hold nodes.
  while (nodes.next != &nodes) OnSceneRemoved(nodes.next->scene);
}

bool ItemFragmentRenderer::Initialise() {
  // The flag keeps a repeated call from taking a second reference, as the destructor gives back
  // just one.
  if (device != nullptr && !holdsDevice_) {
    device->AddRef();
    holdsDevice_ = true;
  }
  if (manager != nullptr) manager->AttachRendererToViews(this);
  initialised = 1;
  return true;
}

void ItemFragmentRenderer::BeginSubmission() {
  if (itemsCleared == 0) ReleaseFrameItems();
  submitting = 1;
  itemsCleared = 0;
}

void ItemFragmentRenderer::ReleaseFrameItems() {
  // Makes a second release before the next BeginSubmission do nothing, so generation rises once
  // per submission round however often this is called.
  if (itemsCleared != 0) return;
  itemsCleared = 1;
  for (SceneNode* n = nodes.next; n != &nodes; n = n->next) n->items.Clear();
  pendingItems = nullptr;
  ++generation;
}

void ItemFragmentRenderer::BeginFrame(o3dDevice*, o3dDeviceContext*) {
  // Fragments keep the address of this record, and DrawFragmentRun compares that address to tell
  // its own fragments from those of others.
  callbackRecord = FragmentCallbackRecord{this, &ItemFragmentRenderer::DrawFragmentRun};
}

void ItemFragmentRenderer::OnSceneAdded(FragmentScene* scene) {
  auto* node = new SceneNode();
  node->renderer = this;
  node->scene = scene;
  scene->SetRendererNode(slot, node);
  node->previous = nodes.previous;
  node->next = &nodes;
  nodes.previous->next = node;
  nodes.previous = node;
}

void ItemFragmentRenderer::OnSceneRemoved(FragmentScene* scene) {
  for (SceneNode* n = nodes.next; n != &nodes; n = n->next) {
    if (n->scene != scene) continue;
    n->previous->next = n->next;
    n->next->previous = n->previous;
    n->items.Free();
    // The scene's entry is cleared only if it still points at this node, so a node registered
    // later in the same slot survives.
    if (slot >= 0 && scene->RendererNode(slot) == n) scene->rendererNodes[slot] = nullptr;
    delete n;
    return;
  }
}

// Only the pointer is stored, so the item must live until the frame's items are released. It
// should be submitted once per scene and pass kind, because sorting links items through their
// single next pointer.
void ItemFragmentRenderer::Submit(FragmentScene* scene, RenderItem* item, uint32_t passKindMask) {
  auto* node = static_cast<SceneNode*>(scene != nullptr ? scene->RendererNode(slot) : nullptr);
  if (node == nullptr || item == nullptr) return;
  node->items.Append(Submission{item, passKindMask});
}

uint32_t ItemFragmentRenderer::PrepareItems(FragmentScene* scene, PassKind* passKind) {
  const uint32_t s = passKind->slot;
  preparedPassKindSlot = s;
  pendingItems = nullptr;
  // Shifting by 32 or more is undefined; with a zero mask such a slot matches no item.
  const uint32_t pm = s < 32 ? 1u << s : 0u;
  auto* node = static_cast<SceneNode*>(scene->RendererNode(slot));
  const uint32_t n = node != nullptr ? node->items.Count() : 0;
  const uint64_t variants = passKind->maxVariantsPerLayer;
  const uint64_t slots = passKind->numberedLightingSlots;
  const uint64_t layers = passKind->numberedLayers;
  const uint64_t range = variants * slots * layers;
  if (n == 0 || range == 0) return 0;
  // Digits: the first of up to 6 bits (at least two buckets), then 6-bit
  // digits for the remaining bits of the key range.
  uint32_t bits = 0;
  // Counts the bits of the key range. With 10 variants, 4 slots and 3 layers the range is 120, so
  // 7 bits: one pass over 64 buckets and one further digit. A range of 5 needs 3 bits and 8
  // buckets.
  for (uint64_t r = range | 1; r != 0; r >>= 1) ++bits;
  ItemBucket buckets[64];
  const uint32_t firstBuckets = bits >= 6 ? 64u : (1u << bits) < 2 ? 2u : (1u << bits);
  for (uint32_t b = 0; b < firstBuckets; ++b) buckets[b] = ItemBucket{nullptr, &buckets[b].head};
  uint32_t result = 0;
  for (const Submission& entry : node->items) {
    if ((entry.passKindMask & pm) == 0) continue;
    RenderItem* item = entry.item;
    PassLightingSlot* lighting = ItemSlot(item, s);
    MaterialVariant* variant = ItemVariant(item, s);
    if (lighting == nullptr || variant == nullptr || variant->layer == nullptr) continue;
    // Ordinals outside this frame's numbering cannot be keyed.
    const int32_t slotOrdinal = lighting->Ordinal();
    const int32_t layerOrdinal = variant->layer->ordinal;
    const int32_t variantOrdinal = variant->Ordinal();
    // These checks also keep the key below the range, and so the bucket index within the buckets
    // set up above.
    if (slotOrdinal < 0 || static_cast<uint64_t>(slotOrdinal) >= slots || layerOrdinal < 0 ||
        static_cast<uint64_t>(layerOrdinal) >= layers || variantOrdinal < 0 ||
        static_cast<uint64_t>(variantOrdinal) >= variants) {
      continue;
    }
    // The layer weighs most, then the slot, then the variant. With 10 variants and 4 slots, layer
    // 2, slot 1, variant 5 gives 10 + 80 + 5 = 95, whose digits are 31 and then 1.
    const uint32_t key = static_cast<uint32_t>(static_cast<uint64_t>(slotOrdinal) * variants +
                                               static_cast<uint64_t>(layerOrdinal) * slots * variants +
                                               static_cast<uint64_t>(variantOrdinal));
    item->sortKey = key;
    item->layerOrdinal = static_cast<uint32_t>(layerOrdinal);
    result |= variant->layer->mask;
    ItemBucket& bucket = buckets[key & 63];
    *bucket.tail = item;
    bucket.tail = &item->next;
  }
  // Collect, then the further digits.
  RenderItem* head = nullptr;
  // Chains the buckets in ascending order. The closing null matters, since the last item's next
  // may still hold a link from an earlier sort.
  RenderItem** tail = &head;
  for (uint32_t b = 0; b < firstBuckets; ++b) {
    if (buckets[b].head == nullptr) continue;
    *tail = buckets[b].head;
    tail = buckets[b].tail;
  }
  *tail = nullptr;
  // Goes from low digits to high; items equal in the current digit keep the order the lower digits
  // gave them.
  for (uint32_t shift = 6; shift < bits; shift += 6) {
    for (ItemBucket& b : buckets) b = ItemBucket{nullptr, &b.head};
    for (RenderItem* item = head; item != nullptr; item = item->next) {
      // Relinking while walking works because a write goes to an item already passed, never to the
      // current item's next.
      ItemBucket& bucket = buckets[(item->sortKey >> shift) & 63];
      *bucket.tail = item;
      bucket.tail = &item->next;
    }
    tail = &head;
    for (ItemBucket& b : buckets) {
      if (b.head == nullptr) continue;
      *tail = b.head;
      tail = b.tail;
    }
    *tail = nullptr;
  }
  // Items of the depth-sorted layers (the lowest ordinals) become fragments.
  RenderItem* item = head;
  RenderCamera* camera = scene->mainCamera;
  while (item != nullptr && item->layerOrdinal < passKind->sortedLayerCount) {
    RenderItem* following = item->next;
    Fragment* fragment = manager->NewFragment();
    if (fragment != nullptr) {
      fragment->callback = &callbackRecord;
      fragment->item = item;
      if (camera != nullptr) {
        FragmentSortKey::FromDepth(fragment, oVector4(item->x, item->y, item->z, 1.0f), item->radius, camera, 0);
      }
      // The variant and its layer were found non-null when the item was bucketed.
      manager->AddFragment(ItemVariant(item, s)->layer, fragment);
    }
    item = following;
  }
  pendingItems = item;
  return result;
}

// Layers must come in ascending ordinals, because pendingItems only moves forward. With items in
// layers 3, 3 and 5, drawing layer 3 leaves the third item pending, layer 4 leaves it alone and
// layer 5 draws it. Drawing 5 first would skip both items of layer 3 for good.
void ItemFragmentRenderer::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                     RenderContext* context) {
  drawingScene = scene;
  const uint32_t o = static_cast<uint32_t>(layer->ordinal);
  RenderItem* item = pendingItems;
  while (item != nullptr && item->layerOrdinal < o) item = item->next;
  if (item == nullptr) {
    pendingItems = nullptr;
  } else if (item->layerOrdinal == o) {
    pendingItems = DrawItemRun(item, context);
  } else {
    pendingItems = item;
    return;
  }
  drawingScene = nullptr;
}

// Relinks the items in fragment order, overwriting the links of the sort. The pending list is not
// harmed, as PrepareItems took these items off its front. The first fragment must not be null.
Fragment* ItemFragmentRenderer::DrawFragmentRun(void* user, Fragment* fragment, RenderContext* context) {
  auto* self = static_cast<ItemFragmentRenderer*>(user);
  const FragmentCallbackRecord* record = fragment->callback;
  RenderItem* first = nullptr;
  RenderItem** tail = &first;
  Fragment* f = fragment;
  for (; f != nullptr && f->callback == record; f = f->next) {
    *tail = f->item;
    tail = &f->item->next;
  }
  *tail = nullptr;
  // A run of fragments may span several layers, while DrawItemRun stops at each change of layer
  // ordinal.
  for (RenderItem* item = first; item != nullptr;) item = self->DrawItemRun(item, context);
  return f;
}

RenderItem* ItemFragmentRenderer::DrawItemRun(RenderItem* first, RenderContext* context) {
  const uint32_t s = preparedPassKindSlot;
  SetWorldMatrix(oMatrix44::Identity(), context);
  PassLightingSlot* boundSlot = nullptr;
  MaterialVariant* boundVariant = nullptr;
  // Tells "nothing bound yet" from a null lighting slot, so that a null slot on the first item is
  // bound too.
  bool slotBound = false;
  bool applied = false;
  RenderItem* item = first;
  const uint32_t ordinal = first->layerOrdinal;
  for (; item != nullptr && item->layerOrdinal == ordinal; item = item->next) {
    PassLightingSlot* lighting = ItemSlot(item, s);
    if (!slotBound || lighting != boundSlot) {
      BindLighting(lighting, context);
      boundSlot = lighting;
      slotBound = true;
      applied = false;
    }
    MaterialVariant* variant = ItemVariant(item, s);
    if (variant != boundVariant) {
      BindVariant(variant);
      boundVariant = variant;
      applied = false;
    }
    // Called before the test and not inside it, so every item gets its PreDraw even when the
    // effect must be applied anyway.
    const bool again = item->PreDraw(context);
    if (again || !applied) {
      applied = ApplyPass(0);
      if (!applied) continue;
    }
    item->BeginDraw(context);
    item->Draw(context);
    const uint32_t passes = variant != nullptr ? variant->passCount : 1;
    // Pass 0 is already drawn. With a passCount of 3 the item is drawn three times, and the next
    // item must apply pass 0 again.
    for (uint32_t pass = 1; pass < passes; ++pass) {
      if (ApplyPass(pass)) {
        item->Draw(context);
        applied = false;
      }
    }
    item->EndDraw(context);
  }
  return item;
}

void ItemFragmentRenderer::BindLighting(PassLightingSlot* lighting, RenderContext* context) {
  if (context == nullptr) return;
  context->BindObjectLighting(lighting);
  context->BindLightIndexData(lighting);
}

void ItemFragmentRenderer::BindVariant(MaterialVariant* variant) {
  currentVariant = variant;
  if (variant != nullptr && variant->filterB != nullptr)
    variant->filterB->Apply(variant->instance, variant->filterBData);
}

void ItemFragmentRenderer::SetWorldMatrix(const oMatrix44& matrix, RenderContext* context) {
  if (context != nullptr) context->SetWorldMatrix(matrix);
}

// The pass number selects a technique of the instance. A false answer for pass 0 makes DrawItemRun
// skip the item.
bool ItemFragmentRenderer::ApplyPass(uint32_t pass) {
  if (currentVariant == nullptr || currentVariant->instance == nullptr) return false;
  currentVariant->instance->SetTechnique(static_cast<int32_t>(pass));
  return currentVariant->instance->Apply();
}

// Items.

RenderItem::RenderItem(ItemFragmentRenderer* owner) : renderer(owner) {
  if (renderer != nullptr) ++renderer->itemCount;
}

RenderItem::RenderItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                       MaterialParameterFilter* filterA, MaterialFeatureFilter* filterB)
    : RenderItem(owner) {
  if (renderer != nullptr && renderer->itemManager != nullptr) {
    materialInstance = renderer->itemManager->GetMaterialInstance(material, filterA, filterB, 0, 0);
  }
}

RenderItem::~RenderItem() {
  // The count lives in the renderer, so a renderer must outlive its items.
  if (renderer != nullptr) --renderer->itemCount;
  if (lightingEnvironment != nullptr) lightingEnvironment->Release();
  lightingEnvironment = nullptr;
  if (materialInstance != nullptr) materialInstance->Release();
  materialInstance = nullptr;
}

void RenderItem::SetLightingEnvironment(LightingEnvironment* environment) {
  // Taking the new reference first keeps an environment alive when it is set again while this item
  // holds its last reference.
  if (environment != nullptr) environment->AddRef();
  if (lightingEnvironment != nullptr) lightingEnvironment->Release();
  lightingEnvironment = environment;
}

/*
 * Groups icons by material and draws each group as one instanced quad item.
 * InstanceBatchSet::Build sorts the entries, asks the service for an item per material and fills
 * one record per icon from its bone. After that, Upload moves the records with the bones and
 * SubmitToViews hands the items to their renderer, which needs the view mask set beforehand. Items
 * are shared through counted handles and hold their own buffer references, so they can outlive
 * both the batch and the service that made them.
 */
#include "engine/graphics/instanced_quads.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "engine/graphics/text_mesh_bounds.h"
#include "engine/modelparts/model_bones.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

InstancedQuadItem::InstancedQuadItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                     o3dVertexBuffer* quad, o3dVertexBuffer* instances, o3dIndexBuffer* indices)
    : RenderItem(owner, material, nullptr, nullptr),
      quad_(quad),
      instanceBuffer_(instances),
      indices_(indices),
      instances_(instances) {
  // The item takes its own references because the creator releases the instance buffer right after
  // construction and may release the quad in Shutdown. The use count still starts at 0; the first
  // handle raises it to 1.
  if (quad_ != nullptr) quad_->AddRef();
  if (instanceBuffer_ != nullptr) {
    instanceBuffer_->AddRef();
    charge_.Set(instanceBuffer_->GetGpuSize());
  }
  if (indices_ != nullptr) indices_->AddRef();
}

InstancedQuadItem::~InstancedQuadItem() {
  charge_.Clear();
  if (quad_ != nullptr) quad_->Release();
  if (instanceBuffer_ != nullptr) instanceBuffer_->Release();
  if (indices_ != nullptr) indices_->Release();
  quad_ = nullptr;
  instanceBuffer_ = nullptr;
  indices_ = nullptr;
}

void InstancedQuadItem::ReleaseUse() {
  // The item may be gone after this call, so the caller must drop its pointer, as the handle's
  // destructor does.
  if (--uses_ <= 0) delete this;
}

void InstancedQuadItem::BeginDraw(RenderContext* context) {
  if (context == nullptr) return;
  if (o3dDeviceContext* device = context->DeviceContext()) {
    device->SetStreamSource(0, quad_, 0, nullptr);
    device->SetStreamSource(1, instanceBuffer_, 0, nullptr);
    device->SetIndexBuffer(indices_, 0, 0);
  }
  context->quadDrawValues[0] = oVector4(1, 1, 0, 0);
  context->quadDrawValues[1] = oVector4(1, 1, 0, 0);
  context->quadDrawFlag = 1;
  context->ResetWorldMatrix();
}

void InstancedQuadItem::Draw(RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  // An item whose upload failed or carried no records has a count of 0 and is skipped.
  if (device == nullptr || InstanceCount() == 0) return;
  device->DrawIndexedInstanced(kTriangleList, 2, InstanceCount(), 0, 0, 0, 0);
}

void InstancedQuadItem::EndDraw(RenderContext* context) {
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (device == nullptr) return;
  // Unbinds what BeginDraw bound, so later draws don't pick up these streams or indices.
  device->SetStreamSource(0, nullptr, 0, nullptr);
  device->SetStreamSource(1, nullptr, 0, nullptr);
  device->SetIndexBuffer(nullptr, 0, 0);
}

// Copying a handle comes through here and adds a use, while moving one transfers the existing use
// and empties the source.
InstancedQuadHandle::InstancedQuadHandle(InstancedQuadItem* item) : item_(item), valid_(item != nullptr ? 1 : 0) {
  if (item_ != nullptr) item_->AddUse();
}

InstancedQuadHandle::~InstancedQuadHandle() {
  if (item_ != nullptr) item_->ReleaseUse();
}

bool InstancedQuads::Initialise(o3dDevice* device, ItemFragmentRenderer* renderer) {
  device_ = device;
  renderer_ = renderer;
  // Both results are taken before they are combined, so the layout is still attempted when the
  // quad fails.
  const bool quad = CreateUnitQuadBuffers(&quad_, device);
  const bool layout = CreateInstanceQuadLayout(&layout_, device);
  return quad && layout;
}

void InstancedQuads::Shutdown() {
  quad_.Release();
  layout_.Release();
  // With no device, CreateQuadItem returns the empty handle until Initialise runs again.
  device_ = nullptr;
}

InstancedQuadHandle InstancedQuads::CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) {
  if (device_ == nullptr || layout_.layout == nullptr) return InstancedQuadHandle();
  o3dVertexBuffer* buffer = device_->CreateVertexBuffer(layout_.layout, count, 0);
  InstancedQuadHandle handle;
  if (material.Data() != nullptr && quad_.vertices != nullptr && quad_.indices != nullptr && buffer != nullptr) {
    // The temporary handle's use moves into the result, so the new item leaves with exactly one
    // use.
    handle = InstancedQuadHandle(new InstancedQuadItem(renderer_, material, quad_.vertices, buffer, quad_.indices));
  }
  // The item holds its own reference; the creation's goes in every case.
  if (buffer != nullptr) buffer->Release();
  return handle;
}

void InstancedQuads::GetBounds(oVector4* low, oVector4* high) const {
  if (low != nullptr) *low = oVector4(-1, -1, 0, 0);
  if (high != nullptr) *high = oVector4(1, 1, 0, 0);
}

void InstanceBatchSet::Build(const IconEntry* entries, uint32_t count, ResourceObject* context,
                             IInstancedQuads* service) {
  if (count == 0 || entries == nullptr || context == nullptr) {
    // Built means that a build has run, not that there are batches.
    built_ = true;
    return;
  }
  // Pointers are sorted rather than entries, so the caller's array stays in its order and must
  // live until Build returns.
  std::vector<const IconEntry*> sorted(count);
  for (uint32_t i = 0; i < count; ++i) sorted[i] = &entries[i];
  auto name = [](const IconEntry* e) { return e->materialName != nullptr ? e->materialName : ""; };
  // The stable sort keeps icons of one material in the order given, which becomes their instance
  // order. A missing name counts as empty and sorts first.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const IconEntry* a, const IconEntry* b) { return strcasecmp(name(a), name(b)) < 0; });
  if (service != nullptr) {
    // Names "b", "A", "a" sort to "A", "a", "b" and give the runs [0, 2) and [2, 3); the first run
    // looks up its material as "A". Batches are appended, so a rebuild needs Clear first.
    for (uint32_t start = 0; start < count;) {
      uint32_t end = start + 1;
      while (end < count && strcasecmp(name(sorted[start]), name(sorted[end])) == 0) ++end;
      BuildRun(service, context, name(sorted[start]), sorted.data() + start, end - start);
      start = end;
    }
  }
  UpdateBounds(service);
  built_ = true;
}

void InstanceBatchSet::BuildRun(IInstancedQuads* service, ResourceObject* context, const char* materialName,
                                const IconEntry* const* entries, uint32_t n) {
  if (service == nullptr || entries == nullptr || n == 0) return;
  const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(materialName, context, true);
  if (material.Data() == nullptr) return;
  // The buffer is sized for the whole run before the bones are looked up; icons skipped below
  // leave part of it unused.
  InstancedQuadHandle item = service->CreateQuadItem(material, n);
  if (!item.IsValid()) return;
  Batch batch;
  batch.item = item;
  batch.instances.reserve(n);
  batch.records.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const IconEntry& e = *entries[i];
    ModelBonePose pose;
    // Skipping before either push keeps instances and records parallel, which Upload relies on
    // when it pairs them by index.
    if (bones_ == nullptr || !bones_->FindBone(e.boneId, &pose)) continue;
    batch.instances.push_back({e.boneId, e.size});
    InstanceQuadRecord r{};
    Place(pose, &r);
    r.size = e.size;
    r.uvScale[0] = e.uvScale[0];
    r.uvScale[1] = e.uvScale[1];
    r.uvOffset[0] = e.uvOffset[0];
    r.uvOffset[1] = e.uvOffset[1];
    batch.records.push_back(r);
  }
  batch.instances.shrink_to_fit();
  batch.records.shrink_to_fit();
  // If no bone was found this uploads zero records, and the batch is still kept with nothing to
  // draw.
  batch.item.Get()->Upload(batch.records.data(), static_cast<uint32_t>(batch.records.size()));
  batches_.push_back(std::move(batch));
}

void InstanceBatchSet::Place(const ModelBonePose& pose, InstanceQuadRecord* r) {
  // The bone's translation is carried through the parent transform, and the rotation below
  // combines the same two matrices, so position and orientation end up in the same space.
  const oVector4 p = pose.parent.TransformPoint(pose.bone.translation);
  r->position[0] = p.x();
  r->position[1] = p.y();
  r->position[2] = p.z();
  PackQuaternion(oQuaternion::FromMatrix(
                     RowProduct(static_cast<const oMatrix33&>(pose.bone), static_cast<const oMatrix33&>(pose.parent))),
                 r->orientation);
}

void InstanceBatchSet::Upload() {
  for (Batch& b : batches_) {
    for (size_t i = 0; i < b.instances.size() && i < b.records.size(); ++i) {
      ModelBonePose pose;
      // When the bone can't be found, the record keeps its last position and orientation instead
      // of dropping out.
      if (bones_ != nullptr && bones_->FindBone(b.instances[i].boneId, &pose)) Place(pose, &b.records[i]);
      b.records[i].size = b.instances[i].size;
    }
    if (b.item.IsValid()) b.item.Get()->Upload(b.records.data(), static_cast<uint32_t>(b.records.size()));
  }
}

void InstanceBatchSet::UpdateBounds(IInstancedQuads* service) {
  // These extents stand in when there is no service; they match what InstancedQuads::GetBounds
  // returns.
  oVector4 low(-1, -1, 0, 0), high(1, 1, 0, 0);
  if (service != nullptr) service->GetBounds(&low, &high);
  // Each instance's quad: the shared extents scaled by its size, about its
  // position.
  std::vector<ModelListEntry> models;
  for (const Batch& b : batches_) {
    for (const InstanceQuadRecord& r : b.records) {
      ModelListEntry entry{oMatrix44::Identity(), r.size};
      entry.transform.translation = oVector4(r.position[0], r.position[1], r.position[2], 1.0f);
      models.push_back(entry);
    }
  }
  oVector4 sphere;
  if (!ModelListBounds(models.data(), static_cast<uint32_t>(models.size()), low, high, &sphere)) {
    // Without usable bounds, for instance when no icon was placed, the sphere collapses to a point
    // at the origin.
    centre_ = oVector4::Zero();
    radius_ = 0.0f;
    return;
  }
  // The sphere packs its radius in w, so the centre gets w = 1 to be a proper point.
  centre_ = oVector4(sphere.x(), sphere.y(), sphere.z(), 1.0f);
  radius_ = sphere.w();
}

void InstanceBatchSet::Clear() {
  batches_.clear();
  built_ = false;
  // With a zero mask no view matches, so the owner must set the mask again before submitting.
  viewMask = 0;
}

void InstanceBatchSet::SubmitToViews(FragmentScene* const* views, const uint32_t* fragmentMasks, uint32_t viewCount,
                                     std::vector<const InstancedQuadItem*>* submitted) const {
  if (views == nullptr || fragmentMasks == nullptr) return;
  for (uint32_t v = 0; v < viewCount; ++v) {
    // A view mask of 4 matches a fragment mask of 6 (6 & 4 = 4) but not one of 3.
    if ((fragmentMasks[v] & viewMask) == 0) continue;
    for (const Batch& b : batches_) {
      InstancedQuadItem* item = b.item.Get();
      if (!b.item.IsValid() || item->renderer == nullptr) continue;
      item->sortKey = 0xFFFFFFFFu;
      item->renderer->Submit(views[v], item, 0xFFFFFFFFu);
      // An item sent to two views is submitted twice but listed once. The list holds plain
      // pointers that add no use, so the batches must outlive its reading.
      if (submitted != nullptr && std::find(submitted->begin(), submitted->end(), item) == submitted->end()) {
        submitted->push_back(item);
      }
    }
  }
}

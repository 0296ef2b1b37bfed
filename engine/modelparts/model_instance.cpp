/*
 * Creates pooled model instances and keeps each one's material binding, render state and draw
 * block in step. Construction names the material slots, attaches the sources, resolves the binding
 * and takes its render state; SyncAll repeats the last step, then writes the parameter values. The
 * instance holds its own reference on the render state because the inherited materials pointer
 * points into it. The provider is used again in the destructor, so it must outlive the instance.
 */
#include "engine/modelparts/model_instance.h"

#include <atomic>
#include <new>

#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/models/model2_renderer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/frustum_planes.h"
#include "src/core/memory/fixed_allocator.h"

namespace {

// The pool is made on first use and never deleted, so it is still there for instances destroyed
// during program exit. Its blocks are the size of ModelInstance, so a larger derived class must
// not be placed in it.
FixedAllocator& InstancePool() {
  static OwnedFixedAllocator* pool = new OwnedFixedAllocator(sizeof(ModelInstance));
  return *pool;
}

std::atomic<uint32_t> gLiveInstances{0};

}  // namespace

ModelInstance* ModelInstance::Create(MaterialBindingProvider* provider, omModel2Renderer* modelManager,
                                     uint32_t renderValue, ResourceObject* modelResource,
                                     const omModel2Model* modelData, omAnimPoseSource* animationSource, uint8_t layer,
                                     const SourceList* sources, uint8_t bindingArgument) {
  if (modelManager == nullptr || modelData == nullptr) return nullptr;
  void* memory = InstancePool().Alloc();
  if (memory == nullptr) return nullptr;
  return new (memory) ModelInstance(provider, modelManager, renderValue, modelResource, modelData, animationSource,
                                    layer, sources, bindingArgument);
}

// Pairs with Create only: the destructor is run by hand and the memory goes back to the pool, so
// neither `delete` nor an instance made elsewhere fits here.
void ModelInstance::Destroy(ModelInstance* instance) {
  if (instance == nullptr) return;
  instance->~ModelInstance();
  InstancePool().Free(instance);
}

// Relaxed order is enough for a plain counter; the value says nothing about the state of other
// memory.
uint32_t ModelInstance::LiveCount() { return gLiveInstances.load(std::memory_order_relaxed); }

ModelInstance::ModelInstance(MaterialBindingProvider* provider, omModel2Renderer* modelManager, uint32_t renderValue,
                             ResourceObject* modelResource, const omModel2Model* modelData,
                             omAnimPoseSource* animationSource, uint8_t layer, const SourceList* sources,
                             uint8_t bindingArgument)
    : omModel2Instance(modelManager, modelData, animationSource, layer),
      provider_(provider),
      modelManager_(modelManager),
      renderValue_(renderValue) {
  gLiveInstances.fetch_add(1, std::memory_order_relaxed);
  BindMaterials(modelResource, sources, bindingArgument);
}

ModelInstance::~ModelInstance() {
  // Cleared first, because it points into the draw object, which may go with the reference
  // released next.
  materials = nullptr;
  if (drawObject_ != nullptr) drawObject_->Release();
  drawObject_ = nullptr;
  if (provider_ != nullptr) provider_->ReleaseBinding(&binding_);
  gLiveInstances.fetch_sub(1, std::memory_order_relaxed);
}

void ModelInstance::BindMaterials(ResourceObject* modelResource, const SourceList* sources, uint8_t bindingArgument) {
  modelResource_ = modelResource;
  const uint32_t n = model != nullptr ? model->materialSlotCount : 0;
  binding_ = provider_ != nullptr ? provider_->CreateBinding(false, 0, bindingArgument) : nullptr;
  // Without a binding, drawObject_ and materials stay null and the sources are not attached;
  // modelResource_ is kept all the same.
  if (binding_ == nullptr) return;
  binding_->SetMaterialCount(n, modelResource);
  const omModel2MaterialSlot* slots =
      model != nullptr && !model->materialSlots.IsNull() ? model->materialSlots.Get() : nullptr;
  for (uint32_t i = 0; i < n && slots != nullptr; ++i) {
    const oSymbol name(slots[i].name);
    const char* text = name.IsEmpty() ? "" : name.Text();
    binding_->SetMaterialName(i, text != nullptr ? text : "");
  }
  if (sources != nullptr) {
    for (MaterialParameterSource* s : *sources) binding_->AddSource(s);
  }
  // The first resolution happens here, not at the next frame.
  oFragmentRenderManager* manager = modelManager_ != nullptr ? modelManager_->manager : nullptr;
  // Runs after the slots are named and the sources attached, so that the first resolution sees
  // both. The render state is taken last, once the rebuild has had its chance to make one.
  binding_->RebuildIfQueued(manager != nullptr ? manager->renderThreadContext : nullptr);
  binding_->Parameters().SyncAll();
  TakeRenderState();
}

void ModelInstance::TakeRenderState() {
  MaterialRenderState* state = binding_ != nullptr ? binding_->RenderState() : nullptr;
  // The held reference keeps the old state alive, so an equal pointer really means the same state
  // and no count needs to change.
  if (state == drawObject_) return;
  // The new state gains its reference before the old one loses its own, so releasing the old can't
  // take the new one with it.
  if (state != nullptr) state->AddRef();
  if (drawObject_ != nullptr) drawObject_->Release();
  drawObject_ = state;
  materials = state != nullptr ? &state->DrawBlock() : nullptr;
}

void ModelInstance::AddParameterSource(MaterialParameterSource* added) {
  if (binding_ != nullptr) binding_->AddSource(added);
}

void ModelInstance::RemoveParameterSource(MaterialParameterSource* removed) {
  if (binding_ != nullptr) binding_->RemoveSource(removed);
}

uint32_t ModelInstance::SyncAll() {
  if (binding_ == nullptr) return 0;
  // A rebuild since the last frame may have replaced the render state.
  TakeRenderState();
  return binding_->Parameters().SyncAll();
}

bool ModelInstance::IsVisibleIn(const FrustumPlanes& planes) const {
  if (model == nullptr) return false;
  const float* c = model->sphere;
  const float* m = liveWorld;
  // The matrix keeps its translation in elements 12 to 14. With no rotation, a translation of (10,
  // 0, 0) and a sphere centre of (0, 1, 0), the result is (10, 1, 0).
  const oVector4 centre(m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12],
                        m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13],
                        m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14], 1.0f);
  // Only -1 counts as not visible; every other answer passes.
  return planes.SphereVisible(centre, c[3]) != -1;
}

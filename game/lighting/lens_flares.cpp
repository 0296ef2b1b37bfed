/*
 * Runs the lens flare renderer from set-up to shutdown and draws the flares as instanced quads.
 * RenderPass gathers the drawn flares into frame_, Build gives a job that list and the view items'
 * lists to fill, and each item's Draw uploads its list. The job works on memory owned here, so
 * fence_ is waited on before frame_ is refilled, a list is read or the items are destroyed.
 * Teardown undoes the registrations and the GPU objects but leaves the flare records, which
 * holders may still be using.
 */
#include "game/lighting/lens_flares.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/shader_globals.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/items/item_load_waits.h"
#include "src/core/maths/clamped_half.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace lens_flares_detail {

constexpr uint32_t kLockDiscard = 3;

class BuildJob final : public JobDescriptor {
 public:
  BuildJob() : JobDescriptor("LensFlareBuildRenderDataJob", 0) {}
  void Run(void* payload) override { BuildLensFlareRenderData(*static_cast<const LensFlareJobInput*>(payload)); }
};

BuildJob& TheBuildJob() {
  static BuildJob job;
  return job;
}

void CopyMatrix(const oMatrix44& from, LensFlareMatrix* to) {
  for (int r = 0; r < 4; ++r) from.Row(r).Store(to->m[r]);
}

template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace lens_flares_detail

// A fence of 0 means nothing is pending. It is cleared after the wait, so BeginDraw, Draw and
// Teardown can each call this and only the first one waits.
void LensFlareJobFence::Wait() {
  if (queue != nullptr && fence != 0) queue->WaitForFence(fence, kJobWaitHelp);
  fence = 0;
}

void LensFlareQuadVertices(float out[LensFlareGpu::kQuadVertices][4]) {
  // Each row is a coordinate pair from 0 to 1, then a corner from -1 to 1. The second coordinate
  // runs against the corner's, so corner height -1 has 1. The rows form two triangles sharing
  // corners (-1, -1) and (1, 1).
  static const float kVertices[LensFlareGpu::kQuadVertices][4] = {{0, 1, -1, -1}, {0, 0, -1, 1}, {1, 0, 1, 1},
                                                                  {1, 0, 1, 1},   {1, 1, 1, -1}, {0, 1, -1, -1}};
  std::memcpy(out, kVertices, sizeof(kVertices));
}

bool LensFlareGpu::MaterialRefs::GetMaterialSet(const void** context) {
  if (context != nullptr) *context = refs_;
  return true;
}

bool LensFlareGpu::MaterialRefs::GetMaterialRefs(MaterialBinding*, const void*, const FragmentMaterialHandle** refs) {
  if (refs != nullptr) *refs = refs_;
  return true;
}

LensFlareGpu::LensFlareGpu() = default;

LensFlareGpu::~LensFlareGpu() { Destroy(); }

// Create can stop part of the way, so each piece is checked, and ItemFor makes no item until this
// is true. quadFilled is tested apart from quad because the buffer may exist after its lock
// failed.
bool LensFlareGpu::Complete() const {
  return itemRenderer != nullptr && materialsMade && quadDeclaration != nullptr && instanceDeclaration != nullptr &&
         quad != nullptr && quadFilled;
}

// Can be called again after a failure: each step is guarded by its own pointer or flag, so
// finished steps are kept and work resumes at the one that failed.
bool LensFlareGpu::Create(o3dDevice* onDevice, oFragmentRenderManager* onManager, const char* const materialNames[3],
                          ResourceObject* scope, const std::vector<MaterialParameterSource*>& listeners) {
  device = onDevice;
  manager = onManager;
  if (device == nullptr) return false;
  if (itemRenderer == nullptr) {
    itemRenderer.reset(new (std::nothrow) ItemFragmentRenderer(onManager, device));
    if (itemRenderer == nullptr) return false;
    itemRenderer->Initialise();
  }
  if (!materialsMade) {
    for (int i = 0; i < 3; ++i) {
      const char* name = materialNames[i] != nullptr ? materialNames[i] : "";
      materials[i] = FragmentMaterialHandle::FromName(name, scope, true);
    }
    binding.reset(new (std::nothrow) MaterialBinding(nullptr, &bindingPool, true, 0, 0));
    if (binding == nullptr) return false;
    // The listeners are attached before the forced rebuild, so the first build already includes
    // them. materialsMade is set last, so a failed binding allocation makes the next call repeat
    // this block.
    binding->SetMaterialCount(3, scope);
    binding->AddSource(&materialRefs);
    for (MaterialParameterSource* listener : listeners) binding->AddSource(listener);
    RebuildBinding(true);
    materialsMade = true;
  }
  if (quadDeclaration == nullptr) {
    const o3dVertexElement quadElements[] = {{o3dFormat_R16G16B16A16f_In16, "texcoord", 0}};
    quadDeclaration = device->GetVertexDeclaration(quadElements, 1, 1, 8);
    if (quadDeclaration == nullptr) return false;
  }
  if (instanceDeclaration == nullptr) {
    // Must match LensFlareInstance byte for byte, because Draw copies instances raw. Seven
    // four-float elements and one three-float element make 7 x 16 + 12 = 124 bytes, and the
    // three-float one starts at 96, on colour.
    const o3dVertexElement instanceElements[] = {
        {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
        {o3dFormat_R32G32B32A32f_In32, "position", 2}, {o3dFormat_R32G32B32A32f_In32, "position", 3},
        {o3dFormat_R32G32B32A32f_In32, "texcoord", 4}, {o3dFormat_R32G32B32A32f_In32, "texcoord", 5},
        {o3dFormat_R32G32B32f_In32, "color", 6},       {o3dFormat_R32G32B32A32f_In32, "texcoord", 7}};
    instanceDeclaration = device->GetVertexDeclaration(instanceElements, 8, 2, sizeof(LensFlareInstance));
    if (instanceDeclaration == nullptr) return false;
  }
  if (quad == nullptr) {
    quad = device->CreateVertexBuffer(quadDeclaration, kQuadVertices, 0, "LensFlares");
    quadFilled = false;
    if (quad == nullptr) return false;
  }
  if (!quadFilled) {
    auto* out = static_cast<uint16_t*>(quad->Lock(0, kQuadVertices, lens_flares_detail::kLockDiscard));
    if (out == nullptr) return false;
    float vertices[kQuadVertices][4];
    LensFlareQuadVertices(vertices);
    for (uint32_t v = 0; v < kQuadVertices; ++v) {
      for (int k = 0; k < 4; ++k) out[4 * v + k] = PackClampedHalf(vertices[v][k]);
    }
    o3dStreamBuffer::Unlock(quad, kQuadVertices);
    quadFilled = true;
  }
  return true;
}

// Without force only a queued binding is rebuilt. With force an unqueued one is rebuilt too, and
// trying RebuildIfQueued first keeps a queued one from being built twice. False means nothing was
// done.
bool LensFlareGpu::RebuildBinding(bool force) {
  if (binding == nullptr || (!force && !binding->IsQueued())) return false;
  RenderContext* context = manager != nullptr ? manager->GetRenderContext(true) : nullptr;
  if (!binding->RebuildIfQueued(context)) binding->Rebuild(context);
  return true;
}

// Levels above 2 take the last of the three materials. The result is null until the binding exists
// and has a render state.
MaterialInstance* LensFlareGpu::QualityMaterial(uint32_t level) const {
  MaterialRenderState* state = binding != nullptr ? binding->RenderState() : nullptr;
  return state != nullptr ? state->Entry(std::min<uint32_t>(level, 2)) : nullptr;
}

// Clears the guards Create tests, so that Create can start again. View items must be gone first,
// since they were made with a pointer to itemRenderer.
void LensFlareGpu::Destroy() {
  lens_flares_detail::ReleaseObject(quad);
  lens_flares_detail::ReleaseObject(quadDeclaration);
  lens_flares_detail::ReleaseObject(instanceDeclaration);
  quadFilled = false;
  // The binding goes first: it detaches its sources and lets its uses of
  // the references go.
  binding.reset();
  for (FragmentMaterialHandle& material : materials) material = FragmentMaterialHandle();
  materialsMade = false;
  itemRenderer.reset();
}

// The item borrows gpu, fence and params, which must outlive it; the material is the one thing it
// takes a reference on.
LensFlareViewItem::LensFlareViewItem(ItemFragmentRenderer* owner, MaterialInstance* material, const LensFlareGpu* gpu,
                                     LensFlareJobFence* fence, const LensFlareEffectParams* params)
    : RenderItem(owner), gpu_(gpu), fence_(fence), params_(params) {
  SetMaterial(material);
}

// The new material is referenced before the old one is released; passing the current one leaves
// the counts unchanged. Null leaves the item without a material.
void LensFlareViewItem::SetMaterial(MaterialInstance* material) {
  if (material == materialInstance) return;
  if (material != nullptr) material->AddRef();
  if (materialInstance != nullptr) materialInstance->Release();
  materialInstance = material;
}

// A job may still be filling this item's list. Instance positions are already in world space, so a
// world matrix left from another draw would displace them.
void LensFlareViewItem::BeginDraw(RenderContext* context) {
  if (fence_ != nullptr) fence_->Wait();
  if (context != nullptr) context->ResetWorldMatrix();
}

void LensFlareViewItem::Draw(RenderContext* context) {
  lastDrawn_ = 0;
  if (fence_ != nullptr) fence_->Wait();
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  const auto count = static_cast<uint32_t>(list.instances.size());
  if (device == nullptr || gpu_ == nullptr || count == 0 || gpu_->instanceDeclaration == nullptr) return;
  // Instances go to stream 1 and the shared quad to stream 0, so three instances draw the quad's
  // two triangles three times. lastDrawn_ stays 0 on every early return.
  void* out = device->LockTransientVertices(1, gpu_->instanceDeclaration, count);
  if (out == nullptr) return;
  std::memcpy(out, list.instances.data(), count * sizeof(LensFlareInstance));
  device->UnlockTransientVertices(1);
  // Written at each draw because the views share one effect while sizeScale and mapProperty belong
  // to the item.
  if (params_ != nullptr) {
    effect_values::WriteFloat(params_->effect, params_->aspectRatio, kAspectRatio);
    effect_values::WriteFloat(params_->effect, params_->sizeCorrection, sizeScale);
    effect_values::WriteFloat(params_->effect, params_->mapProperty, mapProperty);
  }
  context->ResetWorldMatrix();
  device->SetStreamSource(0, gpu_->quad, 0, gpu_->quadDeclaration);
  device->DrawInstanced(kTriangleList, 2, count, 0);
  lastDrawn_ = count;
}

void LensFlareViewItem::EndDraw(RenderContext* context) {
  if (context == nullptr) return;
  context->EndInstancedDraw();
}

const UpdatePassInvoker& LensFlares::PassKey() {
  static const UpdatePass<LensFlares, &LensFlares::updateSlot_, float, &LensFlares::Update> kPass;
  return kPass;
}

LensFlares::LensFlares(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LensFlares::~LensFlares() { Teardown(); }

void LensFlares::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILensFlareRenderer>(registry, this, clearing);
}

// Setting lookedUp_ makes ReadinessPhase1 keep these services instead of looking them up.
// Definition data shorter than kDataBytes is ignored and data_ keeps its values.
void LensFlares::UseServices(const Services& services) {
  lookedUp_ = true;
  if (Data() != nullptr && DataBytes() >= kDataBytes) std::memcpy(&data_, Data(), sizeof(data_));
  itemDatabase_ = services.items;
  rendering_ = services.rendering;
  pipeline_ = services.pipeline;
  stereo_ = services.stereo;
  graphics_ = services.graphics;
}

// Made at first need, so flares and listeners can be added before the readiness phase has run.
// effects_ is read at that moment, so changing it later does not reach the records.
LensFlareRendererState& LensFlares::State() {
  if (state_ == nullptr) state_ = std::make_unique<LensFlareRendererState>(effects_);
  return *state_;
}

// The state keeps the listener even without a binding; Create attaches the kept ones when it makes
// the binding.
void LensFlares::AddMaterialListener(MaterialParameterSource* listener) {
  if (listener == nullptr) return;
  State().AddMaterialListener(listener);
  if (gpu_.binding == nullptr) return;
  gpu_.binding->AddSource(listener);
  RebindQualityMaterial();
}

void LensFlares::RemoveMaterialListener(MaterialParameterSource* listener) {
  if (listener == nullptr || !State().HasMaterialListener(listener)) return;
  State().RemoveMaterialListener(listener);
  if (gpu_.binding == nullptr) return;
  gpu_.binding->RemoveSource(listener);
  RebindQualityMaterial();
}

// A rebuild can replace the material instances, so each item is pointed at the current one. The
// items and their lists stay, unlike after a quality change.
void LensFlares::RebindQualityMaterial() {
  gpu_.RebuildBinding(false);
  fence_.Wait();
  MaterialInstance* material = gpu_.QualityMaterial(State().Quality());
  for (auto& entry : items_) entry.second->SetMaterial(material);
}

LensFlareRecord* LensFlares::CreateFlare(const float position[3], const float colour[3], const char* effectName) {
  return State().CreateFlare(position, colour, effectName);
}

// The flag is set only once the global effect is found, so a call made too early can be repeated.
void LensFlares::LookUpParams() {
  if (paramsLookedUp_) return;
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  o3dxEffect* effect =
      manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
  if (effect == nullptr) return;
  paramsLookedUp_ = true;
  params_.effect = effect;
  params_.aspectRatio = effect->FindParameter("gAspectRatio", true);
  params_.sizeCorrection = effect->FindParameter("gLensFlareSizeCorrection", true);
  params_.mapProperty = effect->FindParameter("gLensMapProp", true);
}

// Each step remembers that it is done, so a repeated call goes on from where the last one waited.
// Subscribing is the last step, which is why the early return tests it.
bool LensFlares::ReadinessPhase1(ReadinessReporter& reporter) {
  if (IsInitialised() && subscribed_) return true;
  if (!lookedUp_) {
    lookedUp_ = true;
    if (Data() != nullptr && DataBytes() >= kDataBytes) std::memcpy(&data_, Data(), sizeof(data_));
    itemDatabase_ = LookupInterface<IItemDatabase>();
    rendering_ = LookupInterface<IRenderingService>();
    pipeline_ = LookupInterface<IRenderPipelineService>();
    stereo_ = LookupInterface<IStereoDisplayService>();
    graphics_ = LookupInterface<IGraphicsManager>();
  }
  if (itemDatabase_ == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
  }
  if (item_.IsEmpty()) {
    item_ = itemDatabase_->FindItem(kItemName);
    itemData_ = item_.GetDataRef();
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);

  if (library_.Scope() == nullptr && itemData_.Unit() != nullptr) library_.SetScope(itemData_.Unit()->DataScope());
  LensFlareRendererState& state = State();
  LookUpParams();
  o3dDevice* device = rendering_ != nullptr ? rendering_->GetDevice() : nullptr;
  // Without a device the phase still completes: records can be made and kept, but ItemFor finds
  // gpu_ incomplete, so nothing is drawn.
  if (device != nullptr) {
    ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
    const char* names[3] = {data_.materials[0].Get(), data_.materials[1].Get(), data_.materials[2].Get()};
    if (!gpu_.Create(device, rendering_->GetRenderManager(), names, scope, state.MaterialListeners())) {
      return reporter.AddReasonText(kOutOfGpuMemory);
    }
    if (pipeline_ != nullptr && !holderAdded_) {
      pipeline_->AddDeviceObjectHolder(this);
      holderAdded_ = true;
    }
  }
  state.SetInitialised(true);
  if (!targetRegistered_ && graphics_ != nullptr) {
    if (RenderFeatureSet* features = graphics_->GetRenderFeatureSet()) {
      features->RegisterLensFlareTarget(this);
      targetRegistered_ = true;
      if (const LensFlaresLevel* level = features->lensFlares.Current()) {
        SetEnabled(level->enabled);
        SetQualityIndex(level->qualityIndex);
        SetImportanceThreshold(level->importanceThreshold);
      }
    }
  }
  if (pipeline_ != nullptr && !passRegistered_) passRegistered_ = pipeline_->RegisterRenderPass(kPassName, this);
  if (!subscribed_) {
    subscribed_ = true;
    updateSlot_.BindHub(&gFrameUpdateHub);
    SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  }
  return true;
}

// The discard pass in ShutdownReady deletes marked, unused records, and the phase waits while
// others remain. A record released without the mark therefore holds up shutdown until someone
// marks it. GPU objects stay until the records are gone.
bool LensFlares::ReadinessPhase3(ReadinessReporter& reporter) {
  fence_.Wait();
  if (state_ != nullptr && !state_->ShutdownReady(reporter)) return false;
  Teardown();
  return true;
}

// Runs from the destructor, ReadinessPhase3 and ReleaseDeviceObjects; cleared flags make a later
// run skip what is already undone. The update and render pass are cut off first, then the items
// go, and last the GPU objects they point to.
void LensFlares::Teardown() {
  fence_.Wait();
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  subscribed_ = false;
  if (targetRegistered_ && graphics_ != nullptr) {
    if (RenderFeatureSet* features = graphics_->GetRenderFeatureSet()) features->UnregisterLensFlareTarget(this);
  }
  targetRegistered_ = false;
  if (passRegistered_ && pipeline_ != nullptr) pipeline_->UnregisterRenderPass(kPassName, this);
  passRegistered_ = false;
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
  items_.clear();
  frame_.clear();
  gpu_.Destroy();
  if (state_ != nullptr) state_->SetInitialised(false);
}

void LensFlares::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  Teardown();
  // Dropped only after Teardown, which needs graphics_ and pipeline_ to unregister.
  rendering_ = nullptr;
  pipeline_ = nullptr;
  stereo_ = nullptr;
  graphics_ = nullptr;
}

bool LensFlares::Update(float) {
  LensFlareRendererState& state = State();
  uint32_t quality = 0;
  // A binding marked dirty since (a material reloaded, a source changed)
  // rebuilds, and the items follow its new materials.
  if (gpu_.binding != nullptr && gpu_.binding->IsQueued()) RebindQualityMaterial();
  if (state.IsInitialised() && gpu_.binding != nullptr) gpu_.binding->Parameters().SyncAll();
  // A new quality: the binding is rebuilt and every view's item is made
  // again with that level's material at its next draw.
  if (state.Frame(&quality)) {
    // A job may still be writing into the lists that clearing the items destroys.
    fence_.Wait();
    gpu_.RebuildBinding(true);
    items_.clear();
  }
  return false;
}

LensFlareViewItem* LensFlares::ItemOf(const FragmentScene* scene) const {
  auto found = items_.find(scene);
  return found != items_.end() ? found->second.get() : nullptr;
}

LensFlareViewItem* LensFlares::ItemFor(FragmentScene* scene) {
  if (scene == nullptr || !gpu_.Complete()) return nullptr;
  // The map holds items by pointer, so a list address already given to a job stays valid when
  // another scene is added.
  std::unique_ptr<LensFlareViewItem>& item = items_[scene];
  if (item == nullptr) {
    const uint32_t quality = std::min<uint32_t>(State().Quality(), 2);
    item = std::make_unique<LensFlareViewItem>(gpu_.itemRenderer.get(), gpu_.QualityMaterial(quality), &gpu_, &fence_,
                                               &params_);
  }
  return item.get();
}

void LensFlares::Build(const RenderCamera& source, LensFlareViewItem* const* items, uint32_t outputs) {
  RenderCamera camera;
  camera.CopyFrom(source);
  camera.GetViewProjection();
  LensFlareJobInput input;
  input.tuning[0] = data_.distanceExponent;
  input.intensityThreshold = data_.intensityThreshold;
  lens_flares_detail::CopyMatrix(camera.transform, &input.cameraWorld);
  lens_flares_detail::CopyMatrix(camera.projection, &input.projection);
  lens_flares_detail::CopyMatrix(camera.viewProjection, &input.viewProjection);
  input.verticalFov = camera.fieldOfView;
  input.nearDistance = camera.nearDistance;
  input.elementLevel = State().ElementLevel();
  // The job gets pointers to frame_ and the items' lists, so these must stay in place until the
  // fence has passed. frame_ holds copies of the records, so holders can go on writing theirs
  // meanwhile.
  input.flares = &frame_;
  input.outputCount = outputs;
  for (uint32_t o = 0; o < outputs; ++o) input.outputs[o] = &items[o]->list;
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  JobQueue* queue = manager != nullptr ? manager->Queue() : nullptr;
  void* payload = queue != nullptr && queue->IsValid()
                      ? queue->Reserve(&lens_flares_detail::TheBuildJob(), sizeof(LensFlareJobInput), 0)
                      : nullptr;
  // Without a usable queue or a reserved payload the build runs here at once, and no fence is
  // needed.
  if (payload == nullptr) {
    BuildLensFlareRenderData(input);
    return;
  }
  new (payload) LensFlareJobInput(input);
  queue->Publish();
  fence_.queue = queue;
  fence_.fence = queue->CloseBatch();
}

void LensFlares::Submit(FragmentScene* scene, LensFlareViewItem* item, float sizeScale, float mapProperty) {
  item->sizeScale = sizeScale;
  item->mapProperty = mapProperty;
  if (item->renderer != nullptr) item->renderer->Submit(scene, item, 0xFFFFFFFFu);
}

void LensFlares::RenderPass(const PipelinePassView* views, uint32_t count) {
  LensFlareRendererState& state = State();
  if (!state.DrawsFlares(graphicsOption_)) return;
  // An earlier job may still be reading frame_, which Gather is about to refill.
  fence_.Wait();
  state.Records().Gather(&frame_);
  if (views == nullptr) return;
  const float flatMap = state.MapProperty() != 0 ? 1.0f : 0.0f;
  std::vector<bool> done(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    const PipelinePassView& view = views[i];
    if (done[i] || !view.allowsLensFlares || view.camera == nullptr) continue;
    done[i] = true;
    // The other eye of a stereo pair, when the frame has it.
    uint32_t other = count;
    // A negative stereoPair means a flat view. If views 0 and 2 share pair 0, view 0 finds other =
    // 2, and marking it done keeps the loop from building it again. Without a partner, other stays
    // at count and the view is built as flat.
    if (view.stereoPair >= 0) {
      for (uint32_t j = i + 1; j < count && other == count; ++j) {
        if (!done[j] && views[j].allowsLensFlares && views[j].camera != nullptr &&
            views[j].stereoPair == view.stereoPair) {
          other = j;
        }
      }
    }
    if (other == count) {
      LensFlareViewItem* item = ItemFor(view.scene);
      if (item == nullptr) continue;
      LensFlareViewItem* outputs[1] = {item};
      Build(*view.camera, outputs, 1);
      Submit(view.scene, item, 1.0f, flatMap);
      continue;
    }
    done[other] = true;
    // Eye 2 comes second.
    const PipelinePassView* first = &view;
    const PipelinePassView* second = &views[other];
    if (first->eye == 2 && second->eye != 2) std::swap(first, second);
    LensFlareViewItem* outputs[2] = {ItemFor(first->scene), ItemFor(second->scene)};
    // Views of the same scene share one item; with one list as both outputs, each instance would
    // be appended twice.
    if (outputs[0] == nullptr || outputs[1] == nullptr || outputs[0] == outputs[1]) continue;
    const bool stereoActive = stereo_ != nullptr && stereo_->IsActive();
    float scales[2] = {1.0f, 1.0f};
    float map = flatMap;
    // Active stereo forces the map value to 0 whatever the map property says. An eye scale of 0.8
    // gives a size scale of 1.25, and 0 falls back to 1.
    if (stereoActive) {
      map = 0.0f;
      for (int e = 0; e < 2; ++e) {
        const float eyeScale = stereo_->EyeScale(e == 0 ? first->eye : second->eye);
        scales[e] = eyeScale != 0.0f ? 1.0f / eyeScale : 1.0f;
      }
    }
    // One build from the first camera fills both lists, so both eyes draw the same elements at the
    // same intensities and only the size scale can differ.
    Build(*first->camera, outputs, 2);
    Submit(first->scene, outputs[0], scales[0], map);
    Submit(second->scene, outputs[1], scales[1], map);
  }
}

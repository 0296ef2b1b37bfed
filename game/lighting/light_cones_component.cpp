/*
 * Draws light cones as instanced geometry and keeps the component that owns them tied to the
 * frame, the views and the device. ReadinessPhase1 collects services, joins the hubs and builds
 * the render items step by step, picking up at the next call whatever was not ready. After that,
 * Update refreshes the cone set's instance records, and the view pass submits the items that are
 * built and that the set allows. For a submitted item, BeginDraw copies the records into transient
 * vertices, Draw issues one instanced call and EndDraw ends it. The items only point at the set's
 * record vectors and at the shared item renderer, so both must outlive them.
 */
#include "game/lighting/light_cones_component.h"

#include <cstring>
#include <new>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/render_context.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/items/item_load_waits.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace light_cones_component_detail {

constexpr uint32_t kLockDiscard = 3;

// Takes the pointer by reference and nulls it, so a second call on the same field does nothing.
template <class T>
void ReleaseObject(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

bool IsVolume(LightConeSet::Item kind) { return kind == LightConeSet::kVolume || kind == LightConeSet::kVolumeSecond; }

// The data's material of each item: simple, simple second, volume, volume
// second.
uint32_t MaterialIndex(LightConeSet::Item kind) {
  // Maps by name, so the order of the data's materials does not depend on the enum's values. The
  // default case takes the second volume cone and keeps the index within the four names.
  switch (kind) {
    case LightConeSet::kSimple:
      return 0;
    case LightConeSet::kSimpleSecond:
      return 1;
    case LightConeSet::kVolume:
      return 2;
    default:
      return 3;
  }
}

}  // namespace light_cones_component_detail

// The vector is kept by pointer, not copied. Its size is read again at each draw, so records
// refilled by the cone set show up without touching the item.
LightConeRenderItem::LightConeRenderItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material,
                                         bool volume, const std::vector<LightConeInstance>* instances)
    : RenderItem(owner, material, nullptr, nullptr), volume_(volume), instances_(instances) {}

LightConeRenderItem::~LightConeRenderItem() {
  light_cones_component_detail::ReleaseObject(vertices_);
  light_cones_component_detail::ReleaseObject(declaration_);
  light_cones_component_detail::ReleaseObject(instanceDeclaration_);
}

// BuildGeometry sets ready_ after the upload and makes the instance declaration last, so both
// tests together mean that nothing is missing. A half-built item is neither submitted nor bound.
bool LightConeRenderItem::Built() const { return ready_ != 0 && instanceDeclaration_ != nullptr; }

// Each part is made only if it is still missing, so a call after a failure resumes where the last
// one stopped. If Lock fails, for example, the declaration and buffer are kept and the next call
// only locks and fills.
bool LightConeRenderItem::BuildGeometry(o3dDevice* device) {
  if (device == nullptr) return false;
  const std::vector<LightConeVertex> mesh = volume_ ? VolumeLightConeVertices() : SimpleLightConeVertices();
  if (declaration_ == nullptr) {
    if (volume_) {
      // Volume vertices are read as one group of four floats, simple ones as two groups of two.
      // Both come to 16 bytes of attributes and use the stride of the same vertex struct.
      const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "texcoord", 0}};
      declaration_ = device->GetVertexDeclaration(elements, 1, 1, sizeof(LightConeVertex));
    } else {
      const o3dVertexElement elements[] = {{o3dFormat_R32G32f_In32, "texcoord", 0},
                                           {o3dFormat_R32G32f_In32, "texcoord", 1}};
      declaration_ = device->GetVertexDeclaration(elements, 2, 1, sizeof(LightConeVertex));
    }
    if (declaration_ == nullptr) return false;
  }
  if (ready_ == 0) {
    const auto count = static_cast<uint32_t>(mesh.size());
    if (vertices_ == nullptr) vertices_ = device->CreateVertexBuffer(declaration_, count, 0, "LightCones");
    if (vertices_ == nullptr) return false;
    void* out = vertices_->Lock(0, count, light_cones_component_detail::kLockDiscard);
    if (out == nullptr) return false;
    std::memcpy(out, mesh.data(), mesh.size() * sizeof(LightConeVertex));
    o3dStreamBuffer::Unlock(vertices_, count);
    vertexCount_ = count;
    // Set only once the mesh is copied and unlocked; a failure above leaves it 0, so the upload is
    // tried again.
    ready_ = 1;
  }
  if (instanceDeclaration_ == nullptr) {
    // Instance elements are numbered after those of the base mesh. The volume mesh uses 0, so its
    // instances take 1 to 4; the simple mesh uses 0 and 1, so its instances take 2 to 5. The last
    // element is 6 for both.
    const uint8_t first = volume_ ? 1 : 2;
    const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", first},
                                         {o3dFormat_R32G32B32A32f_In32, "position", static_cast<uint8_t>(first + 1)},
                                         {o3dFormat_R32G32B32A32f_In32, "texcoord", static_cast<uint8_t>(first + 2)},
                                         {o3dFormat_R32G32B32A32f_In32, "color", static_cast<uint8_t>(first + 3)},
                                         {o3dFormat_R32G32B32f_In32, "position", 6}};
    instanceDeclaration_ = device->GetVertexDeclaration(elements, 5, 2, sizeof(LightConeInstance));
    if (instanceDeclaration_ == nullptr) return false;
  }
  return true;
}

// Clears bound_ first, so that each early return makes the following Draw skip its call. The
// instance records go to stream 1 and the base mesh to stream 0.
void LightConeRenderItem::BeginDraw(RenderContext* context) {
  bound_ = false;
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  const uint32_t count = InstanceCount();
  if (device == nullptr || !Built() || count == 0) return;
  void* out = device->LockTransientVertices(1, instanceDeclaration_, count);
  if (out == nullptr) return;
  std::memcpy(out, instances_->data(), count * sizeof(LightConeInstance));
  device->UnlockTransientVertices(1);
  context->ResetWorldMatrix();
  device->SetStreamSource(0, vertices_, 0, declaration_);
  bound_ = true;
}

// Relies on BeginDraw having bound the streams. The instance count is read from the vector again,
// so the vector must not change size between the two calls. The mesh is a triangle list, hence
// three vertices to a triangle: 36 vertices would give 12.
void LightConeRenderItem::Draw(RenderContext* context) {
  lastDrawn_ = 0;
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  if (!bound_ || device == nullptr) return;
  device->DrawInstanced(kTriangleList, vertexCount_ / 3, InstanceCount(), 0);
  lastDrawn_ = InstanceCount();
}

void LightConeRenderItem::EndDraw(RenderContext* context) {
  bound_ = false;
  if (context == nullptr) return;
  context->EndInstancedDraw();
}

// The function-local static gives one invoker object for the whole run, so subscribing and
// unsubscribing name the same pass.
const UpdatePassInvoker& LightCones::PassKey() {
  static const UpdatePass<LightCones, &LightCones::updateSlot_, float, &LightCones::Update> kPass;
  return kPass;
}

const UpdatePassInvoker& LightCones::ViewPassKey() {
  static const UpdatePass<LightCones, &LightCones::viewSlot_, const void*, &LightCones::SubmitToViews> kPass;
  return kPass;
}

LightCones::LightCones(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The hubs are left first, so that no pass is subscribed while the GPU objects go. After
// ReleaseDeviceObjects, listening_ is false and the feature set is not asked again.
LightCones::~LightCones() {
  LeaveViews();
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  if (listening_ && graphics_ != nullptr) {
    if (RenderFeatureSet* features = graphics_->GetRenderFeatureSet()) features->UnregisterLightConeTarget(this);
  }
  ReleaseGpu();
}

// Marks the look-up as done, so services given here before the first readiness check are not
// replaced by LookUp. The data is copied only when the block holds the full 16 bytes; otherwise
// data_ keeps its initial state.
void LightCones::UseServices(const Services& services) {
  lookedUp_ = true;
  if (Data() != nullptr && DataBytes() >= kDataBytes) std::memcpy(&data_, Data(), sizeof(data_));
  itemDatabase_ = services.items;
  rendering_ = services.rendering;
  graphics_ = services.graphics;
  pipeline_ = services.pipeline;
  viewHub_ = services.viewHub;
}

void LightCones::LeaveViews() {
  if (viewJoined_ && viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, ViewPassKey());
  viewJoined_ = false;
}

void LightCones::LookUp() {
  if (lookedUp_) return;
  Services services;
  services.items = LookupInterface<IItemDatabase>();
  services.rendering = LookupInterface<IRenderingService>();
  services.graphics = LookupInterface<IGraphicsManager>();
  services.pipeline = LookupInterface<IRenderPipelineService>();
  services.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  UseServices(services);
}

void LightCones::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILightCones>(registry, this, clearing);
}

// Runs again until it returns true, so every step is guarded by a flag or a null test and happens
// once. The hubs and the feature are joined before the item data is waited for, so settings reach
// the cone set while loading goes on.
bool LightCones::ReadinessPhase1(ReadinessReporter& reporter) {
  LookUp();
  if (!listening_ && graphics_ != nullptr) {
    if (RenderFeatureSet* features = graphics_->GetRenderFeatureSet()) {
      features->RegisterLightConeTarget(this);
      listening_ = true;
      if (const LightConesLevel* level = features->lightCones.Current()) {
        SetEnabled(level->enabled);
        SetVolumetric(level->volumetric);
      }
    }
  }
  if (!subscribed_) {
    subscribed_ = true;
    // The slot must know its hub before SubscribeLocal, which is given only the slot and the pass.
    updateSlot_.BindHub(&gFrameUpdateHub);
    SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  }
  if (!viewJoined_ && viewHub_ != nullptr) {
    // A failed subscription leaves the flag false, so the next check tries again.
    viewJoined_ = SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, ViewPassKey()) != nullptr;
  }
  if (itemDatabase_ == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IItemDatabase::kInterfaceName);
  }
  if (item_.IsEmpty()) {
    item_ = itemDatabase_->FindItem(kItemName);
    itemData_ = item_.GetDataRef();
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  o3dDevice* device = rendering_ != nullptr ? rendering_->GetDevice() : nullptr;
  if (device == nullptr) return true;
  // Registered before the first GPU object is made, so the pipeline can have them released when
  // its own objects go.
  if (pipeline_ != nullptr && !holderAdded_) {
    pipeline_->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
  if (itemRenderer_ == nullptr) {
    itemRenderer_.reset(new (std::nothrow) ItemFragmentRenderer(rendering_->GetRenderManager(), device));
    if (itemRenderer_ == nullptr) return reporter.AddReasonText(kSimpleOutOfMemory);
    itemRenderer_->Initialise();
  }
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  static const LightConeSet::Item kOrder[] = {LightConeSet::kSimple, LightConeSet::kSimpleSecond, LightConeSet::kVolume,
                                              LightConeSet::kVolumeSecond};
  // A fixed order, so a simple cone's failure is reported before a volume cone's. The first
  // failure ends the check, and items already built are kept for the next one.
  for (LightConeSet::Item kind : kOrder) {
    const bool volume = light_cones_component_detail::IsVolume(kind);
    std::unique_ptr<LightConeRenderItem>& item = items_[kind];
    if (item == nullptr) {
      const char* name = data_.materials[light_cones_component_detail::MaterialIndex(kind)].Get();
      const FragmentMaterialHandle material =
          FragmentMaterialHandle::FromName(name != nullptr ? name : "", scope, true);
      // Declared before items_, set_ and itemRenderer_ are destroyed after it, which keeps both
      // pointers given here valid for the item's life.
      item.reset(new (std::nothrow) LightConeRenderItem(itemRenderer_.get(), material, volume, &set_.Instances(kind)));
    }
    if (item == nullptr || !item->BuildGeometry(device)) {
      return reporter.AddReasonText(volume ? kVolumeOutOfMemory : kSimpleOutOfMemory);
    }
  }
  return true;
}

// Nothing is torn down until the cone set agrees, so cones go on being updated and submitted while
// it waits. Clearing the flags keeps the destructor from unsubscribing a second time.
bool LightCones::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!set_.ShutdownReady(reporter)) return false;
  LeaveViews();
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  subscribed_ = false;
  ReleaseGpu();
  return true;
}

// Items go before the renderer they point to. Shared by shutdown, device release and the
// destructor; a repeated call finds null pointers and a cleared flag.
void LightCones::ReleaseGpu() {
  for (auto& item : items_) item.reset();
  itemRenderer_.reset();
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
}

void LightCones::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  ReleaseGpu();
  if (listening_ && graphics_ != nullptr) {
    if (RenderFeatureSet* features = graphics_->GetRenderFeatureSet()) features->UnregisterLightConeTarget(this);
  }
  listening_ = false;
  // With lookedUp_ still true, these are not looked up again. A later readiness check then finds
  // no device and makes no items, and the view pass skips the empty slots.
  rendering_ = nullptr;
  graphics_ = nullptr;
  pipeline_ = nullptr;
}

bool LightCones::Update(float) {
  set_.Frame();
  return false;
}

// A null scene is ignored. Items may be missing or half built here, since the view hub is joined
// before they are made.
void LightCones::SubmitToView(FragmentScene* scene, uint32_t viewFlags) {
  if (scene == nullptr) return;
  for (int kind = 0; kind < LightConeSet::kItems; ++kind) {
    LightConeRenderItem* item = items_[kind].get();
    if (item == nullptr || !item->Built() || !set_.Submits(static_cast<LightConeSet::Item>(kind), viewFlags)) continue;
    item->sortKey = 0xFFFFFFFFu;  // layer -1
    item->renderer->Submit(scene, item, 0xFFFFFFFFu);
  }
}

bool LightCones::SubmitToViews(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  // Capped at the list's capacity so that At stays within its entries; a count of zero or less
  // runs no pass.
  const int32_t count = views->Count() < FrameViewList::kCapacity ? views->Count() : FrameViewList::kCapacity;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    SubmitToView(entry.scene, entry.sceneFlags);
  }
  return false;
}

/*
 * Builds the map's drawables, fetches their models and submits them to the views. CreateModel
 * makes a MapModelObject that enters the scene's MapModelList; the frame update then asks the
 * scene, acting as the model source, for an instance until there is one, and the view pass writes
 * each loaded object's rows and submits it once per view. The caller owns the objects while the
 * list holds raw pointers, so the list must outlive them. Model resources are found through the
 * item data that LookUpItem stores, so that has to run before a name can be resolved.
 */
#include "game/maps/system/map_model_objects.h"

#include <algorithm>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_renderer.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/maps/system/map_model_kinds.h"
#include "src/core/resource/resource_ref.h"

namespace system_map {

namespace {

bool IsMiniature(MapModelKind kind) {
  return kind == MapModelKind::kAsteroidMiniature || kind == MapModelKind::kUnknownPlanet ||
         kind == MapModelKind::kStationMiniature;
}

bool IsIcon(MapModelKind kind) { return kind == MapModelKind::kMissionIcon || kind == MapModelKind::kStoredShipIcon; }

// A model instance of the model renderer.
class RenderedModel final : public IMapModelInstance {
 public:
  // Takes ownership: the destructor destroys the instance, so nothing else may.
  explicit RenderedModel(ModelInstance* instance) : instance_(instance) {}
  ~RenderedModel() override { ModelInstance::Destroy(instance_); }
  void SetWorld(const oMatrix44& world) override {
    float* m = instance_->liveWorld;
    for (int row = 0; row < 4; ++row) {
      const oVector4& r = world.Row(row);
      m[row * 4 + 0] = r.x();
      m[row * 4 + 1] = r.y();
      m[row * 4 + 2] = r.z();
      m[row * 4 + 3] = r.w();
    }
    // Must follow the sixteen writes, as it passes on the rows just stored in liveWorld.
    instance_->SyncAll();
  }
  void Submit(const void* view) override {
    // The pointer must really be a Model2ViewContext, which SystemMapScene::Render gets from the
    // renderer; nothing checks the cast.
    instance_->Submit(static_cast<Model2ViewContext*>(const_cast<void*>(view)), 0);
  }

 private:
  ModelInstance* instance_;
};

}  // namespace

// --- MapModelObject ---------------------------------------------------------------

std::unique_ptr<MapModelObject> MapModelObject::Make(MapModelKind kind, const SystemMapNode* node,
                                                     const oVector4& focus, IMapModelSource& source,
                                                     MapModelList* list) {
  // Miniatures and icons belong to a node.
  if ((IsMiniature(kind) || IsIcon(kind)) && node == nullptr) return nullptr;
  oStringA name;
  if (kind == MapModelKind::kStationMiniature) {
    // A station miniature without a node was turned away above, so node is not null here.
    const SystemBody* body = node->Body();
    // The kind is tested before the cast because only a station body has a typeName. With no body
    // or another kind the empty name leads to the common miniature.
    const oStringA model =
        body != nullptr && body->Kind() == kBodyStation ? static_cast<const StationBody*>(body)->typeName : oStringA();
    // The name is settled here, once: a later Load retries this name and does not choose again.
    name = StationMiniatureName(model, [&source](const oStringA& candidate) { return source.Exists(candidate); });
  } else {
    name = oStringA(MapModelName(kind));
  }
  const float radius = node != nullptr ? node->Radius(false) : 0.0f;
  // Computed for every kind but read back only for the scene's own models. The focus is the one at
  // the moment of creation.
  const oMatrix44 fixed = SceneModelTransform(kind, focus);
  return std::unique_ptr<MapModelObject>(
      new MapModelObject(kind, name, MapModelScale(kind, radius), node, fixed, list));
}

MapModelObject::MapModelObject(MapModelKind kind, oStringA name, float scale, const SystemMapNode* node,
                               const oMatrix44& fixed, MapModelList* list)
    : kind_(kind), name_(std::move(name)), scale_(scale), node_(node), fixed_(fixed), list_(list) {
  // A null list is allowed: the object then has to be loaded and rendered directly.
  if (list_ != nullptr) list_->Add(this);
}

MapModelObject::~MapModelObject() {
  if (list_ != nullptr) list_->Remove(this);
}

bool MapModelObject::Load(IMapModelSource& source) {
  // Keeps an instance that already exists, so repeated calls cost nothing and never replace it.
  if (instance_ == nullptr) instance_ = source.MakeInstance(name_, scale_);
  return instance_ != nullptr;
}

oMatrix44 MapModelObject::Transform() const {
  // Reads the node on each call, so the miniature moves with it; the node must therefore outlive
  // the object.
  if (IsMiniature(kind_)) return node_ != nullptr ? node_->Transform() : oMatrix44::Identity();
  // Identity until SetOwnTransform has been called.
  if (IsIcon(kind_)) return own_;
  return fixed_;
}

void MapModelObject::Render(const void* view) {
  if (instance_ == nullptr) return;
  oMatrix44 world = Transform();
  // Only the three axes are scaled, never the position. At scale 0.6 the axis (1, 0, 0) becomes
  // (0.6, 0, 0) and the model stays where it stands.
  for (int row = 0; row < 3; ++row) world.rows[row] = world.rows[row] * oVector4::Splat(scale_);
  world.translation = oVector4(world.translation.x(), world.translation.y(), world.translation.z(), 1.0f);
  instance_->SetWorld(world);
  instance_->Submit(view);
}

// --- MapModelList -----------------------------------------------------------------

void MapModelList::Remove(MapModelObject* object) {
  // Keeps the order of the rest, and does nothing for an object that is not in the list.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
}

void MapModelList::Load(IMapModelSource& source) {
  for (MapModelObject* object : objects_) {
    if (!object->HasInstance()) object->Load(source);
  }
}

void MapModelList::Render(const void* view) {
  for (MapModelObject* object : objects_) object->Render(view);
}

// --- SystemMapScene ---------------------------------------------------------------

const UpdatePass<SystemMapScene, &SystemMapScene::slot_, float, &SystemMapScene::Update> SystemMapScene::kPass;
// Each pass has its own slot, so the drawing can be subscribed and dropped apart from the frame
// update.
const UpdatePass<SystemMapScene, &SystemMapScene::renderSlot_, const void*, &SystemMapScene::Render>
    SystemMapScene::kRenderPass;

SystemMapScene::SystemMapScene(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Covers a scene destroyed while still active. After OnDeactivated the hub pointer is null and the
// hub part is skipped.
SystemMapScene::~SystemMapScene() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
}

void SystemMapScene::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISystemMapScene>(registry, this, clearing);
}

void SystemMapScene::LookUpItem() {
  // Once found, the item is kept; until then each call tries again.
  if (!item_.IsEmpty()) return;
  auto* items = LookupInterface<IItemDatabase>();
  if (items != nullptr) item_ = items->FindItem(SystemMapResources::kItemName);
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

void SystemMapScene::OnActivated() {
  LookUpItem();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  // The hub is remembered so that unsubscribing goes to the same one. Without a hub the scene
  // still loads models but draws none.
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
}

void SystemMapScene::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  viewHub_ = nullptr;
}

std::unique_ptr<IMapModel> SystemMapScene::CreateModel(MapModelKind kind, const SystemMapNode* node) {
  // Needed before Make, which may call Exists for a station's name, and Exists answers false
  // without item data.
  LookUpItem();
  oVector4 focus = oVector4::Zero();
  // Without a camera the focus stays at the origin.
  if (const auto* camera = LookupInterface<ISystemMapCamera>()) focus = camera->CurrentFocus();
  return MapModelObject::Make(kind, node, focus, *this, &models_);
}

bool SystemMapScene::ProjectToScreen(const oVector4& point, float& x, float& y) {
  const auto* graphics = LookupInterface<IGraphicsManager>();
  oVector4 projected = oVector4::Zero();
  // The point's own w is ignored and set to 1. On failure x and y keep the caller's values.
  if (graphics == nullptr ||
      !graphics->ProjectWithView(oVector4(point.x(), point.y(), point.z(), 1.0f), 0, &projected)) {
    return false;
  }
  x = projected.x();
  y = projected.y();
  return true;
}

void SystemMapScene::SetExtent(const float min[2], const float max[2]) {
  extent_[0] = min[0];
  extent_[1] = min[1];
  extent_[2] = max[0];
  extent_[3] = max[1];
}

bool SystemMapScene::Update(float seconds) {
  (void)seconds;
  models_.Load(*this);
  return false;
}

bool SystemMapScene::Render(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  auto* rendering = LookupInterface<IRenderingService>();
  omModel2Renderer* renderer = rendering != nullptr ? rendering->GetModelManager() : nullptr;
  if (views == nullptr || renderer == nullptr) return false;
  // Bounds the loop by the list's capacity as well as by its count.
  const int32_t count = std::min<int32_t>(views->Count(), FrameViewList::kCapacity);
  for (int32_t v = 0; v < count; ++v) {
    // A scene the renderer has no view for is skipped, and the others are still drawn.
    if (Model2ViewContext* view = renderer->View(views->At(v).scene)) models_.Render(view);
  }
  return false;
}

bool SystemMapScene::Exists(const oStringA& name) {
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  // The name is completed with the resource type, as in "Tessaron_Miniature:mdl2".
  return scope != nullptr && ResourceRef(name + oStringA(":mdl2"), scope).HasData();
}

std::unique_ptr<IMapModelInstance> SystemMapScene::MakeInstance(const oStringA& name, float scale) {
  // Stricter than Exists, which does not ask whether the item data is loaded: a name may be
  // accepted first and its instance made in a later frame.
  ResourceObject* scope = itemData_.IsLoaded() && itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  auto* rendering = LookupInterface<IRenderingService>();
  if (scope == nullptr || rendering == nullptr) return nullptr;
  const ResourceRef model(name + oStringA(":mdl2"), scope);
  if (!model.HasData()) return nullptr;
  ModelInstance* instance = ModelInstance::Create(
      LookupInterface<MaterialBindingProvider>(), rendering->GetModelManager(), rendering->GetRenderValue(), scope,
      reinterpret_cast<const omModel2Model*>(model.DataAddress()), nullptr, 0, nullptr, 0);
  if (instance == nullptr) return nullptr;
  instance->SetUniformScale(scale);
  return std::make_unique<RenderedModel>(instance);
}

}  // namespace system_map

#include "game/kinematics/item_model_component.h"

#include <cstring>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/items/item_load_waits.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"

struct ItemModelPasses {
  using Update = UpdatePass<ItemModelComponent, &ItemModelComponent::updateSlot_, const float&,
                            &ItemModelComponent::UpdateEntry>;
  using Render = UpdatePass<ItemModelComponent, &ItemModelComponent::renderSlot_, const void*,
                            &ItemModelComponent::Submit>;
};

namespace {

const ItemModelPasses::Update kUpdatePass;
const ItemModelPasses::Render kRenderPass;

}  // namespace

ItemModelComponent::ItemModelComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, kUpdatePass, kUpdateList);
}

ItemModelComponent::~ItemModelComponent() {
  OnSecondaryOff();
  DestroyInstance();
}

void ItemModelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModelMaterialSources>(registry, this, clearing);
}

void ItemModelComponent::ReadDefinition() {
  if (Data() == nullptr || DataBytes() < sizeof(ItemModelDefinition)) return;
  const auto* definition = static_cast<const ItemModelDefinition*>(Data());
  modelName_ = definition->modelName.Get();
  if (items_ != nullptr && definition->itemName.Get() != nullptr) item_ = items_->FindItem(definition->itemName.Get());
  const Ptr32<const char>* pairs = definition->pairs.Get();
  const uint64_t bytes = uint64_t{definition->pairCount} * 2 * sizeof(Ptr32<const char>);
  if (pairs == nullptr || definition->pairCount == 0) return;
  if (ResourceArena::Get() == nullptr || !ResourceArena::Get()->Contains(pairs, bytes)) return;
  for (uint32_t i = 0; i < definition->pairCount; ++i) {
    overrides_.AddPair({pairs[2 * i].Get(), pairs[2 * i + 1].Get()});
  }
}

void ItemModelComponent::OnAttached() {
  if (attached_) return;
  attached_ = true;
  items_ = LookupInterface<IItemDatabase>();
  rendering_ = LookupInterface<IRenderingService>();
  provider_ = LookupInterface<MaterialBindingProvider>();
  lighting_ = LookupInterface<ILocationLighting>();
  location_ = LookupInterface<ILocation>();
  renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  ReadDefinition();
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

void ItemModelComponent::OnSecondaryOn() {
  if (subscribed_) return;
  SubscriberSlot::Subscribe(updateSlot_, gFrameUpdateHub, kUpdatePass);
  SubscriberSlot::SubscribeLocal(renderSlot_, kRenderPass);
  subscribed_ = true;
}

void ItemModelComponent::OnSecondaryOff() {
  if (!subscribed_) return;
  SubscriberSlot::Unsubscribe(updateSlot_, gFrameUpdateHub, kUpdatePass);
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kRenderPass);
  subscribed_ = false;
}

oStringA ItemModelComponent::ModelName() const {
  if (modelName_ != nullptr) return oStringA(modelName_);
  return item_.GetName();
}

bool ItemModelComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return true;
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  const oStringA name = ModelName();
  if (name.IsEmpty()) return true;
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  // The reference only finds the model: its data stays as long as the
  // item's data unit holds it.
  const ResourceRef model(name + ":mdl2", scope);
  MakeInstance(scope, reinterpret_cast<const omModel2Model*>(model.DataAddress()));
  return true;
}

bool ItemModelComponent::MakeInstance(ResourceObject* modelResource, const omModel2Model* model) {
  if (instance_ != nullptr || model == nullptr) return false;
  omModel2Renderer* manager = rendering_ != nullptr ? rendering_->GetModelManager() : nullptr;
  const uint32_t renderValue = rendering_ != nullptr ? rendering_->GetRenderValue() : 0;
  ModelInstance::SourceList sources;
  if (overrides_.PairCount() != 0) sources.Append(&overrides_);
  instance_ = ModelInstance::Create(provider_, manager, renderValue, modelResource, model, nullptr, 0, &sources, 0);
  if (instance_ == nullptr) return false;
  if (lighting_ != nullptr) lighting_->RegisterModelInstance(instance_);
  return true;
}

bool ItemModelComponent::ReadinessPhase3(ReadinessReporter&) {
  DestroyInstance();
  return true;
}

void ItemModelComponent::DestroyInstance() {
  if (instance_ == nullptr) return;
  if (lighting_ != nullptr) lighting_->UnregisterModelInstance(instance_);
  ModelInstance::Destroy(instance_);
  instance_ = nullptr;
}

void ItemModelComponent::AddParameterSource(MaterialParameterSource* source) {
  if (instance_ != nullptr) instance_->AddParameterSource(source);
}

void ItemModelComponent::RemoveParameterSource(MaterialParameterSource* source) {
  if (instance_ != nullptr) instance_->RemoveParameterSource(source);
}

void ItemModelComponent::Update(float) {
  if (instance_ == nullptr) return;
  oMatrix44 world = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetRenderTransform(&world);
  const float s = instance_->scale;
  float* m = instance_->liveWorld;
  for (int row = 0; row < 3; ++row) {
    const oVector4& r = world.Row(row);
    m[row * 4 + 0] = r.x() * s;
    m[row * 4 + 1] = r.y() * s;
    m[row * 4 + 2] = r.z() * s;
    m[row * 4 + 3] = 0.0f;
  }
  m[12] = world.translation.x();
  m[13] = world.translation.y();
  m[14] = world.translation.z();
  m[15] = 1.0f;
  instance_->SyncAll();
}

bool ItemModelComponent::Submit(const void* view) {
  if (instance_ == nullptr || view == nullptr) return false;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context != nullptr && v.planes != nullptr && instance_->IsVisibleIn(*v.planes)) instance_->Submit(v.context, 0);
  return false;
}

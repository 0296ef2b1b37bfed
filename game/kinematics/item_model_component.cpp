/*
 * Shows an item's model in the world through one ModelInstance, with a shared base and two
 * components on top. Attach looks up the services and reads the definition, readiness phase 1
 * makes the instance once the item's data is loaded, and phase 3 destroys it. While the secondary
 * state is on, the frame update places the instance and the render slot submits it to views. One
 * component follows its object's location; the other takes its transform through SetTransform, is
 * animated from pose buffers and holds a priority record that steers streaming. A null instance_
 * means there is nothing to show, and updates and submits then do nothing.
 */
#include "game/kinematics/item_model_component.h"

#include <cmath>
#include <cstring>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_pose_buffers.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/startup_resources/rendering_service.h"
#include "engine/streaming/stream_request_set.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/anim_manager_provider.h"
#include "game/items/item_load_waits.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_ref.h"

// Ties each subscriber slot to the method run for it. Both components share the render pass type,
// since that slot lives in the base, while each has an update slot of its own.
struct ItemModelPasses {
  using Update =
      UpdatePass<ItemModelComponent, &ItemModelComponent::updateSlot_, const float&, &ItemModelComponent::UpdateEntry>;
  using Render = UpdatePass<ItemModelBase, &ItemModelBase::renderSlot_, const void*, &ItemModelBase::SubmitEntry>;
  using AttachedUpdate = UpdatePass<AttachedItemModelComponent, &AttachedItemModelComponent::updateSlot_, const float&,
                                    &AttachedItemModelComponent::UpdateEntry>;
};

namespace {

const ItemModelPasses::Update kUpdatePass;
const ItemModelPasses::Render kRenderPass;
const ItemModelPasses::AttachedUpdate kAttachedUpdatePass;
const ItemModelPasses::Render kAttachedRenderPass;

// Normalised with an exact root and division.
oVector4 Unit3(const oVector4& v) {
  // The input must not have zero length, as the division would then give NaN. For example (0, 3,
  // 4) has length 5 and becomes (0, 0.6, 0.8).
  const float length = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
  return oVector4(v.x() / length, v.y() / length, v.z() / length, 0.0f);
}

// The order of the operands sets the sign: y cross z gives x, and z cross y gives minus x.
oVector4 CrossOf(const oVector4& a, const oVector4& b) {
  return oVector4(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x(), 0.0f);
}

}  // namespace

// ---- what both classes share ----

ItemModelBase::~ItemModelBase() { DestroyInstance(); }

// Needs items_ to be looked up already, or the item name can't be resolved. Data that is missing
// or shorter than a definition leaves all members as they were.
void ItemModelBase::ReadDefinition() {
  if (Data() == nullptr || DataBytes() < sizeof(ItemModelDefinition)) return;
  const auto* definition = static_cast<const ItemModelDefinition*>(Data());
  modelName_ = definition->modelName.Get();
  updateList_ = definition->updateList;
  viewSet_ = definition->viewSet;
  if (items_ != nullptr && definition->itemName.Get() != nullptr) item_ = items_->FindItem(definition->itemName.Get());
  const Ptr32<const char>* pairs = definition->pairs.Get();
  // Each pair is two 4-byte pointers, so 3 pairs take 24 bytes. The product is 64-bit, which keeps
  // a huge count from wrapping to a small size that would pass the arena check.
  const uint64_t bytes = uint64_t{definition->pairCount} * 2 * sizeof(Ptr32<const char>);
  if (pairs == nullptr || definition->pairCount == 0) return;
  if (ResourceArena::Get() == nullptr || !ResourceArena::Get()->Contains(pairs, bytes)) return;
  for (uint32_t i = 0; i < definition->pairCount; ++i) {
    // Pair i sits in slots 2i and 2i + 1, so pair 2 is read from slots 4 and 5.
    overrides_.AddPair({pairs[2 * i].Get(), pairs[2 * i + 1].Get()});
  }
}

// Runs its body once; later calls return at the flag, so the override pairs are not added twice.
void ItemModelBase::Attach() {
  if (attached_) return;
  attached_ = true;
  items_ = LookupInterface<IItemDatabase>();
  rendering_ = LookupInterface<IRenderingService>();
  provider_ = LookupInterface<MaterialBindingProvider>();
  lighting_ = LookupInterface<ILocationLighting>();
  // SubscribeLocal is given no hub of its own, so the slot has to be bound before the secondary
  // state comes on.
  renderSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  ReadDefinition();
  // Comes after ReadDefinition, which sets item_. CreateModel later waits on this data reference.
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

// A model name in the definition wins over the item's own name.
oStringA ItemModelBase::ModelName() const {
  if (modelName_ != nullptr) return oStringA(modelName_);
  return item_.GetName();
}

// Makes nothing itself: it only tells whether the item's data is there, and otherwise leaves a
// wait with the reporter. Without an item there is nothing to wait for.
bool ItemModelBase::CreateModel(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return true;
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  return true;
}

// Refuses a second instance, so DestroyInstance has to run before a new one can be made. A null
// model, as from a failed lookup, also gives false. The attached component must set
// animationSource_ before the call, because it is passed in at creation.
bool ItemModelBase::MakeInstance(ResourceObject* modelResource, const omModel2Model* model) {
  if (instance_ != nullptr || model == nullptr) return false;
  omModel2Renderer* manager = rendering_ != nullptr ? rendering_->GetModelManager() : nullptr;
  const uint32_t renderValue = rendering_ != nullptr ? rendering_->GetRenderValue() : 0;
  ModelInstance::SourceList sources;
  if (overrides_.PairCount() != 0) sources.Append(&overrides_);
  instance_ =
      ModelInstance::Create(provider_, manager, renderValue, modelResource, model, animationSource_, 0, &sources, 0);
  if (instance_ == nullptr) return false;
  if (lighting_ != nullptr) lighting_->RegisterModelInstance(instance_);
  return true;
}

// Does nothing without an instance, so readiness phase 3 and the destructor can both call it.
void ItemModelBase::DestroyInstance() {
  if (instance_ == nullptr) return;
  // Off the lighting first: it must never hold a destroyed instance.
  if (lighting_ != nullptr) lighting_->UnregisterModelInstance(instance_);
  ModelInstance::Destroy(instance_);
  // Lets a later phase 1 make a new instance, and keeps Update and Submit off the destroyed one.
  instance_ = nullptr;
}

// A source offered while there is no instance is not remembered, so callers have to add it once
// the instance exists.
void ItemModelBase::AddParameterSource(MaterialParameterSource* source) {
  if (instance_ != nullptr) instance_->AddParameterSource(source);
}

void ItemModelBase::RemoveParameterSource(MaterialParameterSource* source) {
  if (instance_ != nullptr) instance_->RemoveParameterSource(source);
}

// The instance must exist; both Update methods test for it first. The scale goes into the three
// axis rows but not the translation: at scale 2 the row (1, 0, 0) becomes (2, 0, 0), while a
// position of (5, 0, 0) stays.
void ItemModelBase::Place(const oMatrix44& world) {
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
  // Must come last, when all sixteen floats of the new matrix are written.
  instance_->SyncAll();
}

// The result is false whether or not the model was drawn, so it says nothing about visibility.
bool ItemModelBase::Submit(const void* view) {
  if (instance_ == nullptr || view == nullptr) return false;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context != nullptr && v.planes != nullptr && instance_->IsVisibleIn(*v.planes)) instance_->Submit(v.context, 0);
  return false;
}

namespace {

// The model of that name in the item data's scope; the reference only
// finds it (the data stays as long as the item's data unit holds it).
const omModel2Model* FindModel(const oStringA& name, ResourceObject* scope) {
  // A data address of 0 comes back as a null model, which MakeInstance turns down.
  const ResourceRef model(name + ":mdl2", scope);
  return reinterpret_cast<const omModel2Model*>(model.DataAddress());
}

ResourceObject* ScopeOf(const ItemDataRef& data) { return data.Unit() != nullptr ? data.Unit()->DataScope() : nullptr; }

}  // namespace

// ---- ItemModelComponent ----

ItemModelComponent::ItemModelComponent(GameObject* owner, const void* data) : ItemModelBase(owner, data) {
  // The list is a constant here, so it can be chosen at construction. The attached component has
  // to wait for its definition.
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, kUpdatePass, kUpdateList);
}

// The slots are left here, before the base destructor destroys the instance that their passes use.
ItemModelComponent::~ItemModelComponent() { OnSecondaryOff(); }

void ItemModelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModelMaterialSources>(registry, this, clearing);
}

void ItemModelComponent::OnAttached() {
  Attach();
  location_ = LookupInterface<ILocation>();
}

// The flag pairs this with OnSecondaryOff, so repeated calls in either direction subscribe or
// unsubscribe once.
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

// Only the wait for item data holds this phase back. An empty name or a model that isn't found
// still counts as ready, and the component then runs without an instance.
bool ItemModelComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return true;
  if (!CreateModel(reporter)) return false;
  const oStringA name = ModelName();
  if (!name.IsEmpty()) MakeInstance(ScopeOf(itemData_), FindModel(name, ScopeOf(itemData_)));
  return true;
}

bool ItemModelComponent::ReadinessPhase3(ReadinessReporter&) {
  DestroyInstance();
  return true;
}

void ItemModelComponent::Update(float) {
  if (instance_ == nullptr) return;
  // Without a location the model is placed at the origin, unrotated.
  oMatrix44 world = oMatrix44::Identity();
  if (location_ != nullptr) location_->GetRenderTransform(&world);
  Place(world);
}

// ---- AttachedItemModelComponent ----

AttachedItemModelComponent::AttachedItemModelComponent(GameObject* owner, const void* data)
    : ItemModelBase(owner, data) {}

AttachedItemModelComponent::~AttachedItemModelComponent() {
  OnSecondaryOff();
  // The record carries a pointer to this component as its callback target, so it must not outlive
  // it. This covers destruction without a phase 4 before it.
  if (record_ != nullptr && priorities_ != nullptr) priorities_->RemoveLocation(&record_);
}

void AttachedItemModelComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IModelMaterialSources>(registry, this, clearing);
  RegisterInterface<IPhysicalTransform>(registry, this, clearing);
  RegisterInterface<IPriorityLocation>(registry, this, clearing);
}

void AttachedItemModelComponent::OnAttached() {
  Attach();
  priorities_ = LookupInterface<IPriorityManager>();
  animation_ = LookupInterface<IAnimManagerProvider>();
  // Must follow Attach, which reads updateList_ from the definition.
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, kAttachedUpdatePass, updateList_);
}

void AttachedItemModelComponent::OnSecondaryOn() {
  if (subscribed_) return;
  SubscriberSlot::Subscribe(updateSlot_, gFrameUpdateHub, kAttachedUpdatePass);
  SubscriberSlot::SubscribeLocal(renderSlot_, kAttachedRenderPass);
  subscribed_ = true;
}

void AttachedItemModelComponent::OnSecondaryOff() {
  if (!subscribed_) return;
  SubscriberSlot::Unsubscribe(updateSlot_, gFrameUpdateHub, kAttachedUpdatePass);
  SubscriberSlot::UnsubscribeLocal(renderSlot_, kAttachedRenderPass);
  subscribed_ = false;
}

bool AttachedItemModelComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (instance_ != nullptr) return true;
  // With a priority manager present, the instance waits until phase 2 has obtained the record,
  // whose radius is filled in below.
  if (priorities_ != nullptr && record_ == nullptr) return false;
  if (!CreateModel(reporter)) return false;
  const GameObject* object = GameObject::FromHandle(GetOwnerHandle());
  const char* objectName = object != nullptr ? object->Name().Text() : "";
  // Unlike the other component, this one does not go on without lighting: it reports the reason
  // and waits until the lighting is ready.
  if (lighting_ == nullptr || !lighting_->IsReady()) {
    return reporter.AddReason(Reason::InterfaceOnObject(kLightingName, objectName));
  }
  omAnimInstance* animation = animation_ != nullptr ? animation_->GetAnimInstance() : nullptr;
  if (animation == nullptr) return reporter.AddReason(Reason::InterfaceOnObject(kAnimationName, objectName));
  animationSource_ = animation->PoseBuffers();
  const oStringA name = ModelName();
  if (!name.IsEmpty()) MakeInstance(ScopeOf(itemData_), FindModel(name, ScopeOf(itemData_)));
  // The fourth value of the model's sphere serves as the radius of the priority location.
  if (instance_ != nullptr && record_ != nullptr) record_->radius = instance_->model->sphere[3];
  return true;
}

// Keeps to one record per component: a second run finds record_ set and adds nothing.
bool AttachedItemModelComponent::ReadinessPhase2(ReadinessReporter&) {
  if (priorities_ == nullptr || record_ != nullptr) return true;
  record_ = priorities_->AddLocation(GetOwnerHandle());
  if (record_ != nullptr) {
    record_->callback = &AttachedItemModelComponent::ApplyPriority;
    record_->target = this;
  }
  return true;
}

bool AttachedItemModelComponent::ReadinessPhase3(ReadinessReporter&) {
  DestroyInstance();
  return true;
}

bool AttachedItemModelComponent::ReadinessPhase4(ReadinessReporter&) {
  if (record_ != nullptr && priorities_ != nullptr) priorities_->RemoveLocation(&record_);
  // Cleared in any case, so the destructor doesn't remove the record again and a later phase 2 can
  // add a new one.
  record_ = nullptr;
  return true;
}

// Static, since the record holds a plain function pointer; the component comes back through
// target. A call that arrives before the item data is loaded is dropped, not queued.
void AttachedItemModelComponent::ApplyPriority(void* target, PriorityLocationRecord* record) {
  auto* self = static_cast<AttachedItemModelComponent*>(target);
  if (self == nullptr || record == nullptr || !self->itemData_.IsLoaded()) return;
  if (StreamRequestSet* requests = self->itemData_.EnsureStreamRequests()) requests->ApplyLODWeights(record->priority);
}

// Rebuilds a clean rotation from rows 1 and 2, ignoring row 0 and dropping scale and skew. Row 2
// keeps its direction and row 1 is bent square to it: rows (0, 1, 1) and (0, 0, 2) give x (1, 0,
// 0), y (0, 1, 0) and z (0, 0, 1). The two rows must be neither zero nor parallel, or Unit3
// divides by zero.
void AttachedItemModelComponent::SetTransform(const oMatrix44& m) {
  const oVector4 x = Unit3(CrossOf(m.rows[1], m.rows[2]));
  const oVector4 z = Unit3(m.rows[2]);
  transform_.rows[0] = x;
  // Needs no normalising, as z and x are already unit length and at right angles.
  transform_.rows[1] = CrossOf(z, x);
  transform_.rows[2] = z;
  transform_.translation = m.translation;
}

// Uses the last transform given, so a SetTransform call shows from the next update on.
void AttachedItemModelComponent::Update(float) {
  if (instance_ != nullptr) Place(transform_);
}

bool AttachedItemModelComponent::SubmitView(const void* view) {
  if (instance_ == nullptr || view == nullptr) return false;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.objects == nullptr || v.objects->active == 0) return false;
  // With viewSet_ 0 the model goes only to views whose object set lacks the owner; with any other
  // value, only to views whose set contains it. A view without an active set was already turned
  // away above.
  if (v.objects->Contains(GetOwnerHandle()) != (viewSet_ != 0)) return false;
  return Submit(view);
}

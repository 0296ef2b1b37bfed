/*
 * Loads a model, places it each frame and submits it to the views that can see it, with two
 * material parameters driven by a fade state. The readiness phases find the services, build the
 * instance and look up the node; Show then puts the component on the frame-update and
 * view-submission lists. Each frame Update steps the fade, copies it into the parameter records
 * the instance was created with, and writes the world matrix that SubmitView's draws rely on. The
 * component stays on both lists until it is hidden, loses its instance or is torn down.
 */
#include "game/lighting/shadow_fade_component.h"

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/items/item_load_waits.h"
#include "src/core/resource/resource_ref.h"

struct ShadowFadeComponent::Passes {
  using Update = UpdatePass<ShadowFadeComponent, &ShadowFadeComponent::updateSlot_, const float&,
                            &ShadowFadeComponent::UpdateEntry>;
  using Submit = UpdatePass<ShadowFadeComponent, &ShadowFadeComponent::submitSlot_, const void*,
                            &ShadowFadeComponent::SubmitEntry>;
};

namespace {

// These two objects are the identities of the subscriptions: joining and leaving must pass the
// same object, and LeaveFrom compares their addresses to tell which list is running.
const ShadowFadeComponent::Passes::Update kShadowFadeUpdatePass;
const ShadowFadeComponent::Passes::Submit kShadowFadeSubmitPass;

}  // namespace

// ---- the parameter source ----

ShadowFadeParameters::ShadowFadeParameters()
    : fade_(ShadowFadeParameters::kFadeName), cutoff_(ShadowFadeParameters::kCutoffName) {
  fade_.header.version = 1;
  cutoff_.header.version = 1;
}

void ShadowFadeParameters::Contribute(MaterialParamBindings& parameters) {
  parameters.AddSourceToAll(&fade_);
  parameters.AddSourceToAll(&cutoff_);
}

// The versions are copied with the values, so a record's version rises exactly when the fade state
// published a new value.
void ShadowFadeParameters::Take(const ShadowFadeState& state) {
  fade_.value = state.Fade().value;
  fade_.header.version = state.Fade().version;
  cutoff_.value = state.Cutoff().value;
  cutoff_.header.version = state.Cutoff().version;
}

// ---- the component ----

ShadowFadeComponent::ShadowFadeComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// The lists are left first, so no pass can reach the component or its instance while they go away.
ShadowFadeComponent::~ShadowFadeComponent() {
  Leave();
  DestroyInstance();
}

void ShadowFadeComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShadowFade>(registry, this, clearing);
}

void ShadowFadeComponent::OnAttached() {
  services_.rendering = LookupInterface<IRenderingService>();
  services_.items = LookupInterface<IItemDatabase>();
  services_.provider = LookupInterface<MaterialBindingProvider>();
  services_.rig = LookupInterface<IKinematicRig>();
  services_.location = LookupInterface<ILocation>();
  // The submission slot needs its hub before Join subscribes it. UseServices does not bind one.
  submitSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  ReadDefinition();
}

void ShadowFadeComponent::UseServices(const Services& services) {
  services_ = services;
  ReadDefinition();
}

// A missing or short block leaves definition_ null and no item is looked up. ReadinessPhase1
// relies on this: it reads definition_ without a check once item_ is not empty.
void ShadowFadeComponent::ReadDefinition() {
  definition_ = nullptr;
  if (Data() == nullptr || DataBytes() < sizeof(ShadowFadeDefinition)) return;
  definition_ = static_cast<const ShadowFadeDefinition*>(Data());
  fade_ = ShadowFadeState(definition_->duration);
  const char* item = definition_->itemName.Get();
  if (services_.items != nullptr && item != nullptr) item_ = services_.items->FindItem(item);
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

bool ShadowFadeComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (services_.rendering == nullptr) return reporter.AddReason(Reason::InterfaceNotBound("IRenderingService"));
  if (!services_.rendering->IsReady()) {
    return ReportText::AppendNamed(reporter, "IRenderingService",
                                   GetOwner() != nullptr ? GetOwner()->Name().Text() : nullptr);
  }
  // An instance that already exists makes a repeated call return here, and an empty item means
  // there is nothing to build.
  if (instance_ != nullptr || item_.IsEmpty()) return true;
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  const char* name = definition_->modelName.Get();
  // The resource name is the model name plus a type suffix, so "wing" is looked up as "wing:mdl2"
  // within the item data's own scope.
  const ResourceRef model(oStringA(name != nullptr ? name : "") + ":mdl2", scope);
  MakeInstance(scope, reinterpret_cast<const omModel2Model*>(model.DataAddress()));
  // The result of MakeInstance is not passed on: the component is ready even without a model, and
  // Show then joins no list.
  return true;
}

bool ShadowFadeComponent::MakeInstance(ResourceObject* modelResource, const omModel2Model* model) {
  if (instance_ != nullptr || model == nullptr || services_.rendering == nullptr) return false;
  ModelInstance::SourceList sources;
  sources.Append(&parameters_);
  instance_ =
      ModelInstance::Create(services_.provider, services_.rendering->GetModelManager(),
                            services_.rendering->GetRenderValue(), modelResource, model, nullptr, 0, &sources, 0);
  // One use is counted per live instance, taken after creation succeeded and given back in
  // DestroyInstance.
  if (instance_ != nullptr) parameters_.AddRef();
  return instance_ != nullptr;
}

bool ShadowFadeComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* rig = services_.rig;
  if (rig != nullptr) {
    if (!rig->IsReady()) {
      return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                     GetOwner() != nullptr ? GetOwner()->Name().Text() : nullptr);
    }
    const char* node = definition_ != nullptr ? definition_->nodeName.Get() : nullptr;
    // The node is searched for once the rig is ready and then kept. If it stays null, Update
    // places the model by the location's transform instead.
    if (node != nullptr && node_ == nullptr) node_ = rig->FindOutput(node);
  }
  if (services_.location == nullptr || !services_.location->IsValid()) {
    return ReportText::AppendNamed(reporter, "ILocation", GetOwner() != nullptr ? GetOwner()->Name().Text() : nullptr);
  }
  return true;
}

bool ShadowFadeComponent::ReadinessPhase3(ReadinessReporter&) {
  Leave();
  DestroyInstance();
  return true;
}

void ShadowFadeComponent::DestroyInstance() {
  if (instance_ == nullptr) return;
  ModelInstance::Destroy(instance_);
  instance_ = nullptr;
  parameters_.Release();
}

// The joined_ flag makes a repeated Show harmless to the lists: each slot is subscribed once.
void ShadowFadeComponent::Join() {
  if (joined_) return;
  joined_ = true;
  SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kShadowFadeUpdatePass);
  SubscriberSlot::SubscribeLocal(submitSlot_, kShadowFadeSubmitPass);
}

void ShadowFadeComponent::Leave() {
  if (!joined_) return;
  joined_ = false;
  SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kShadowFadeUpdatePass);
  SubscriberSlot::UnsubscribeLocal(submitSlot_, kShadowFadeSubmitPass);
}

// Inside a pass: the running list drops the slot when its entry answers
// true, so only the other list is left here.
bool ShadowFadeComponent::LeaveFrom(const UpdatePassInvoker& running) {
  // Answering true even when already off the lists lets the running pass drop the slot in either
  // case.
  if (!joined_) return true;
  joined_ = false;
  if (&running != &kShadowFadeUpdatePass) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kShadowFadeUpdatePass);
  if (&running != &kShadowFadeSubmitPass) SubscriberSlot::UnsubscribeLocal(submitSlot_, kShadowFadeSubmitPass);
  return true;
}

void ShadowFadeComponent::Show(const oMatrix44& transform, bool startFadedIn) {
  local_ = transform;
  fade_.Show(startFadedIn);
  if (instance_ != nullptr) Join();
}

void ShadowFadeComponent::Hide(bool atOnce) {
  fade_.Hide(atOnce);
  // A fading hide stays on the lists, because Update has to run the timer down; Update leaves by
  // itself once the state is hidden.
  if (atOnce) {
    parameters_.Take(fade_);
    Leave();
  }
}

void ShadowFadeComponent::SetTransform(const oMatrix44& transform) { local_ = transform; }

bool ShadowFadeComponent::Update(float dt) {
  // Without an instance there is nothing to fade, so the state is set to hidden and both lists are
  // left.
  if (instance_ == nullptr) {
    fade_.Hide(true);
    parameters_.Take(fade_);
    return LeaveFrom(kShadowFadeUpdatePass);
  }
  const bool moved = fade_.Update(dt);
  parameters_.Take(fade_);
  // The records must hold the new values before this call, since they are the source the
  // instance's materials take their parameters from.
  if (moved) instance_->SyncAll();

  oMatrix44 world = oMatrix44::Identity();
  if (node_ != nullptr) {
    world = KinematicOutputFrame(*node_);
  } else if (services_.location != nullptr) {
    services_.location->GetTransform(&world);
  }
  const oMatrix44 placed = RowProduct(local_, world);
  // The scale multiplies the three axis rows but not the translation, so it sizes the model about
  // its own origin. With a scale of 2, an axis (1, 0, 0) becomes (2, 0, 0) while a translation of
  // 10 stays 10.
  const float s = instance_->scale;
  float* m = instance_->liveWorld;
  for (int row = 0; row < 3; ++row) {
    const oVector4& r = placed.Row(row);
    m[row * 4 + 0] = r.x() * s;
    m[row * 4 + 1] = r.y() * s;
    m[row * 4 + 2] = r.z() * s;
    m[row * 4 + 3] = 0.0f;
  }
  m[12] = placed.translation.x();
  m[13] = placed.translation.y();
  m[14] = placed.translation.z();
  m[15] = 1.0f;

  // The shown state stays on the list too, as the model must keep following its node or location.
  if (fade_.GetState() == ShadowFadeState::kHidden) return LeaveFrom(kShadowFadeUpdatePass);
  return false;
}

bool ShadowFadeComponent::SubmitView(const void* view) {
  if (instance_ == nullptr) return LeaveFrom(kShadowFadeSubmitPass);
  // A null view, or one without a context or planes, is skipped without giving up the
  // subscription.
  if (view == nullptr) return false;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context != nullptr && v.planes != nullptr && instance_->IsVisibleIn(*v.planes)) instance_->Submit(v.context, 0);
  return false;
}

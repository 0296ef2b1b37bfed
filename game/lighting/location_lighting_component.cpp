#include "game/lighting/location_lighting_component.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/root_object_provider.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/effect_state_resource.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/shader_globals.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/node_transforms.h"
#include "game/lighting/lighting_summary.h"
#include "game/lighting/shadow_light_assigner.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_startup.h"

static_assert(sizeof(LocationLightingData) == LocationLightingComponent::kDataBytes, "location lighting data layout");

namespace {

// Takes a reference to the new record (when not null) and lets the old one go.
void SetLocationLightingRecord(LightingRecord*& slot, LightingRecord* record) {
  if (record == slot) return;
  if (record != nullptr) record->AddRef();
  if (slot != nullptr) slot->Release();
  slot = record;
}

void SetLocationEnvironmentRecord(LightingEnvironment* environment, LightingRecord* record) {
  if (environment != nullptr) SetLocationLightingRecord(environment->frame.record, record);
}

}  // namespace

const UpdatePassInvoker& LocationLightingComponent::PassKey() {
  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::updateSlot_, float,
                          &LocationLightingComponent::Update>
      key;
  return key;
}

const UpdatePass<LocationLightingComponent, &LocationLightingComponent::enteredSlot_, const LocationEnteredEvent*,
                 &LocationLightingComponent::OnLocationEntered>
    LocationLightingComponent::kEnteredPass;
const UpdatePass<LocationLightingComponent, &LocationLightingComponent::exitSlot_, const LocationExitEvent*,
                 &LocationLightingComponent::OnLocationExit>
    LocationLightingComponent::kExitPass;

LocationLightingComponent::LocationLightingComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  for (float& word : block_) word = 0.0f;
  // White star light until a scene writes its colour.
  block_[kStarColourWord] = block_[kStarColourWord + 1] = block_[kStarColourWord + 2] = 1.0f;
}

LocationLightingComponent::~LocationLightingComponent() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  ReleaseAll();
  if (map_ != nullptr) map_->Release();
  if (secondaryMap_ != nullptr) secondaryMap_->Release();
}

void LocationLightingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationLighting>(registry, this, clearing);
  RegisterInterface<ISceneLightingBlock>(registry, this, clearing);
}

bool LocationLightingComponent::ReadinessPhase1(ReadinessReporter&) {
  if (initialised_) return true;
  initialised_ = true;
  if (Data() != nullptr && DataBytes() >= kDataBytes) std::memcpy(&data_, Data(), sizeof(data_));
  rendering_ = LookupInterface<IRenderingService>();
  assigner_ = LookupInterface<IShadowLightAssigner>();
  views_ = LookupInterface<INodeTransforms>();
  graphics_ = LookupInterface<IGraphicsManager>();
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  root_ = std::make_unique<LightingNode>();
  root_->SetLightSource(&lights_.Registrar());
  bodyEnvironment_ = new LightingEnvironment(manager);
  objectEnvironment_ = new LightingEnvironment(manager);
  SetObjectEnvmap(nullptr);
  SetBodyEnvmap(nullptr);
  for (int i = 0; i < 3; ++i) ambient_[i] = data_.ambient[i];
  ambient_[3] = 1.0f;
  objectEnvironment_->frame.parameters[LightingFrame::kAmbientColour] = ambient_;
  CopyEffectState();
  Rebind();
  return true;
}

void LocationLightingComponent::CopyEffectState() {
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t offset = data_.effectState.Offset();
  const char* name = arena != nullptr && offset != 0 ? arena->TextAt(offset, kMaxNameBytes) : nullptr;
  if (name == nullptr || name[0] == '\0') return;
  auto* provider = LookupInterface<IRootObjectProvider>();
  ResourceObject* scope = provider != nullptr ? provider->GetCoreResourceNode() : nullptr;
  if (scope == nullptr) scope = GetCoreResourceNode();
  if (scope == nullptr) return;
  const ResourceRef ref(oStringA(name) + oStringA(":") + oStringA(HighDynamicRange::kEffectStateTag), scope);
  const uint8_t* record = HighDynamicRange::LoadedEffectStateRecord(ref);
  if (record == nullptr) return;
  auto copy = std::make_unique<HighDynamicRange::EffectState>();
  if (HighDynamicRange::CopyEffectStateRecord(record, copy.get())) effectState_ = std::move(copy);
}

void LocationLightingComponent::EffectStatePass(bool remove) {
  if (remove) {
    RemoveEffectState();
    return;
  }
  if (effectState_ == nullptr || effectStatePushed_) return;
  HighDynamicRange::EffectBlendingStack* stack = Stack();
  if (stack == nullptr) return;
  stack->Push(kEffectStateLayer, effectState_.get(), kEffectStateViewId);
  pushedOn_ = stack;
  effectStatePushed_ = true;
}

HighDynamicRange::EffectBlendingStack* LocationLightingComponent::Stack() const {
  if (stack_ != nullptr) return stack_;
  return graphics_ != nullptr ? graphics_->GetEffectBlendingStack() : nullptr;
}

void LocationLightingComponent::RemoveEffectState() {
  if (!effectStatePushed_) return;
  // The graphics manager may have let its stack go first (its device
  // closed): a stack that is gone, or another one, does not hold the state.
  HighDynamicRange::EffectBlendingStack* stack = Stack();
  if (stack != nullptr && stack == pushedOn_) stack->Remove(kEffectStateLayer, effectState_.get(), kEffectStateViewId);
  pushedOn_ = nullptr;
  effectStatePushed_ = false;
}

void LocationLightingComponent::ReRegistrationPass(uint8_t value) {
  if (value == 0) reRegister_ = 1;
}

bool LocationLightingComponent::OnLocationEntered(const LocationEnteredEvent*) {
  ReRegistrationPass(0);
  EffectStatePass(false);
  return false;
}

bool LocationLightingComponent::OnLocationExit(const LocationExitEvent*) {
  EffectStatePass(true);
  return false;
}

bool LocationLightingComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!lights_.ShutdownReady(reporter)) return false;
  ReleaseAll();
  return true;
}

void LocationLightingComponent::ReleaseAll() {
  // The stack never keeps a state its owner has freed.
  RemoveEffectState();
  effectState_.reset();
  root_.reset();
  for (LightingEnvironment** environment : {&objectEnvironment_, &bodyEnvironment_}) {
    if (*environment == nullptr) continue;
    (*environment)->frame.parameters[LightingFrame::kAmbientColour] = nullptr;
    (*environment)->Release();
    *environment = nullptr;
  }
  for (LightingRecord** slot : {&objectMap_, &bodyMap_, &overrideMap_, &boundObject_, &boundBody_}) {
    SetLocationLightingRecord(*slot, nullptr);
  }
}

bool LocationLightingComponent::ServedByAssigner() const {
  return assigner_ != nullptr && assigner_->GetServedLocation() == static_cast<const ILocationLighting*>(this);
}

void LocationLightingComponent::SetShadowDistance(float distance) {
  shadowDistance_ = distance;
  if (ServedByAssigner()) assigner_->SetShadowDistance(distance);
}

void LocationLightingComponent::OnActivated() {
  maxStarLights_ = data_.maxStarLights;
  Rebind();
  if (assigner_ != nullptr) assigner_->SetServedLocation(this, shadowDistance_);
  updateSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::SubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::SubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  EffectStatePass(false);
}

void LocationLightingComponent::OnDeactivated() {
  if (ServedByAssigner()) assigner_->SetServedLocation(nullptr, 0.0f);
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  RemoveEffectState();
}

bool LocationLightingComponent::Update(float dt) {
  for (int i = 0; i < 3; ++i) ambient_[i] = data_.ambient[i];
  ambient_[3] = 1.0f;
  if (overrideWanted_ != overrideApplied_) {
    // No fixed override record is made without both override textures, so
    // the slot empties either way until one is.
    SetLocationLightingRecord(overrideMap_, nullptr);
    overrideApplied_ = overrideWanted_;
    Rebind();
  }
  if (reRegister_ != 0) {
    if (assigner_ != nullptr) assigner_->SetServedLocation(this, shadowDistance_);
    Rebind();
    reRegister_ = 0;
  }
  if (root_ != nullptr) std::memcpy(root_->transform, rotation_, sizeof(rotation_));
  lights_.PurgeDirectionalLights(dt);
  lights_.PurgeStarLights(dt);
  UpdateStarLuminance(lights_.RankStarLights(maxStarLights_));
  if (ServedByAssigner()) assigner_->AssignDirectionalSlots(lights_.StarLights(), lights_.DirectionalLights());
  lights_.PurgeSpotPointAndBeamLights();
  oMatrix44 mainView = oMatrix44::Identity();
  if (ServedByAssigner() && views_ != nullptr && views_->FindNode("MainView", &mainView)) {
    assigner_->AssignSpotSlots(lights_.SpotLights(), mainView, dt);
  }
  summaryClock_ += dt;
  if (summaryClock_ >= 1.0f) {
    summaryClock_ = 0.0f;
    if (GetOwner() != nullptr && ObjectLogEnabled(kSummaryLogLevel)) {
      ObjectLogWrite(kSummaryLogLevel, LightingSummaryLine(CountLocationLighting(*GetOwner())));
    }
  }
  return false;
}

void LocationLightingComponent::UpdateStarLuminance(const StarLightEntry* brightest) {
  if (brightest != nullptr) {
    const float* direction = brightest->ObjectLight()->direction;
    for (int i = 0; i < 4; ++i) sunDirection_[i] = -direction[i];
    starLuminance_ = std::min(1.2f * brightest->brightnessScale, 1.2f);
    oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
    o3dxEffect* globals =
        manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
    if (globals != nullptr) {
      if (!starLuminanceLookedUp_) {
        starLuminanceLookedUp_ = true;
        starLuminanceParameter_ = globals->FindParameter("gStarLuminance", true);
      }
      effect_values::WriteFloat(globals, starLuminanceParameter_, starLuminance_);
    }
  }
  background_.Update(1.0f, 1.0f, brightest);
}

void LocationLightingComponent::Rebind() {
  LightingRecord* object = overrideMap_ != nullptr ? overrideMap_ : objectMap_;
  SetLocationLightingRecord(boundObject_, object);
  SetLocationLightingRecord(boundBody_, bodyMap_);
  if (root_ != nullptr) root_->SetLightingRecord(object);
  SetLocationEnvironmentRecord(objectEnvironment_, object);
  SetLocationEnvironmentRecord(bodyEnvironment_, bodyMap_);
}

void LocationLightingComponent::SetObjectEnvmap(LightingRecord* record) {
  SetLocationLightingRecord(objectMap_, record);
  Rebind();
}

void LocationLightingComponent::SetBodyEnvmap(LightingRecord* record) {
  SetLocationLightingRecord(bodyMap_, record);
  Rebind();
}

LightHandle<DirectionalLightEntry> LocationLightingComponent::AddDirectionalLight(bool castsShadow, float) {
  return lights_.AddDirectionalLight(castsShadow);
}

LightHandle<SpotLightEntry> LocationLightingComponent::AddSpotLight() { return lights_.AddSpotLight(); }

LightHandle<PointLightEntry> LocationLightingComponent::AddPointLight(const PointLightDescription* description) {
  return lights_.AddPointLight(description);
}

LightHandle<BeamLightEntry> LocationLightingComponent::AddBeamLight() { return lights_.AddBeamLight(); }

StarLightHandle LocationLightingComponent::AddStarLight(float) { return lights_.AddStarLight(); }

void LocationLightingComponent::BindRenderItem(RenderItem* item) {
  if (item != nullptr) item->SetLightingEnvironment(objectEnvironment_);
}

void LocationLightingComponent::RegisterFieldRenderer(DustMoteFieldRecord* field) { fields_.push_back(field); }

void LocationLightingComponent::SetEnvironmentMap(EnvironmentMap* map) {
  if (map != nullptr) map->AddRef();
  if (map_ != nullptr) map_->Release();
  map_ = map;
}

void LocationLightingComponent::SetSecondaryEnvironmentMap(EnvironmentMap* map) {
  if (map != nullptr) map->AddRef();
  if (secondaryMap_ != nullptr) secondaryMap_->Release();
  secondaryMap_ = map;
}

void LocationLightingComponent::RegisterModelInstance(ModelInstance* instance) {
  if (instance == nullptr || std::find(models_.begin(), models_.end(), instance) != models_.end()) return;
  models_.push_back(instance);
}

void LocationLightingComponent::UnregisterModelInstance(ModelInstance* instance) {
  models_.erase(std::remove(models_.begin(), models_.end(), instance), models_.end());
}

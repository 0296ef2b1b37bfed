#include "game/radar/location_schematic_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/items/item_load_waits.h"
#include "src/core/text/symbol.h"

struct LocationSchematicPasses {
  using Update = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::updateSlot_, const float&,
                            &LocationSchematicDisplay::UpdateEntry>;
  using Submit = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::submitSlot_, const void*,
                            &LocationSchematicDisplay::SubmitEntry>;
};

namespace {

const LocationSchematicPasses::Update kSchematicUpdatePass;
const LocationSchematicPasses::Submit kSchematicSubmitPass;
const LocationSchematicRecord kNoSchematicRecord{};

// The record's colour conversion: c^2.2 (not a number: 0).
float Converted(float c) {
  const float v = std::pow(c, 2.2f);
  return std::isnan(v) ? 0.0f : v;
}

uint32_t LayerCountOf(uint32_t mode) {
  if (mode == 2) return 3;
  return mode <= 3 ? 1 : 0;
}

}  // namespace

LocationSchematicDisplay::LocationSchematicDisplay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

LocationSchematicDisplay::~LocationSchematicDisplay() {
  OnSecondaryOff();
  OnDeactivated();
  for (Layer& layer : layers_) DestroyLayerInstance(layer);
  ReleaseBindings();
  if (owner_ != nullptr) owner_->UnregisterSchematic(this);
}

const LocationSchematicRecord& LocationSchematicDisplay::Record() const {
  const auto* r = static_cast<const LocationSchematicRecord*>(Data());
  if (r == nullptr || DataBytes() < sizeof(LocationSchematicRecord)) return kNoSchematicRecord;
  return *r;
}

const char* LocationSchematicDisplay::RecordText(const Ptr32<const char>& slot) const {
  const char* text = &Record() != &kNoSchematicRecord ? slot.Get() : nullptr;
  return text != nullptr ? text : "";
}

void LocationSchematicDisplay::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationSchematic>(registry, this, clearing);
}

void LocationSchematicDisplay::OnAttached() {
  owner_ = LookupInterface<ISchematicOwnerService>();
  rendering_ = LookupInterface<IRenderingService>();
  provider_ = LookupInterface<MaterialBindingProvider>();
  lighting_ = LookupInterface<ILocationLighting>();
  submitSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  if (owner_ == nullptr) return;
  item_ = owner_->GetLocationItem();
  itemData_ = item_.GetDataRef();
  owner_->RegisterSchematic(this);
  const ItemDataUnit* unit = item_.Entry() != nullptr ? item_.Entry()->dataUnit : nullptr;
  ResourceObject* scope = unit != nullptr ? unit->DataScope() : nullptr;
  const LocationSchematicRecord& r = Record();
  const char* overlay = RecordText(r.overlayResource);
  if (*overlay != '\0') overlayResource_ = ResourceRef(oStringA(overlay), scope);
  const char* second = RecordText(r.secondResource);
  if (r.mode == 1 && *second != '\0') secondResource_ = ResourceRef(oStringA(second), scope);
}

void LocationSchematicDisplay::OnActivated() {
  if (submitting_) return;
  SubscriberSlot::SubscribeLocal(submitSlot_, kSchematicSubmitPass);
  submitting_ = true;
}

void LocationSchematicDisplay::OnDeactivated() {
  if (!submitting_) return;
  SubscriberSlot::UnsubscribeLocal(submitSlot_, kSchematicSubmitPass);
  submitting_ = false;
}

void LocationSchematicDisplay::OnSecondaryOn() {
  if (joined_ || owner_ == nullptr) return;
  display_ = owner_->GetSchematicDisplay();
  counters_ = owner_->GetElementStateCounters();
  const LocationSchematicRecord& r = Record();
  if (display_ != nullptr) {
    display_->AddElementDisplay(r.elementIndex, this);
    display_->SetElementState(r.elementIndex, 0);
  }
  if (counters_ != nullptr && r.mode < kModeCount) ++counters_[r.mode];
  SubscriberSlot::Subscribe(updateSlot_, gFrameUpdateHub, kSchematicUpdatePass);
  updating_ = true;
  joined_ = true;
}

void LocationSchematicDisplay::OnSecondaryOff() {
  if (!joined_) return;
  const uint32_t index = Record().elementIndex;
  if (display_ != nullptr) display_->RemoveElementDisplay(index, this);
  elementInstances_.clear();
  if (display_ != nullptr) display_->SetElementState(index, 0);
  if (updating_) SubscriberSlot::Unsubscribe(updateSlot_, gFrameUpdateHub, kSchematicUpdatePass);
  updating_ = false;
  joined_ = false;
}

void LocationSchematicDisplay::MakeBindings() {
  const LocationSchematicRecord& r = Record();
  std::vector<const char*> names = {RecordText(r.mainOverlay)};
  if (r.mode == 2) {
    for (const Ptr32<const char>& slot : r.overlays) names.push_back(RecordText(slot));
  }
  const ItemDataUnit* unit = item_.Entry() != nullptr ? item_.Entry()->dataUnit : nullptr;
  ResourceObject* context = unit != nullptr ? unit->DataScope() : nullptr;
  for (const char* name : names) {
    MaterialBinding* binding = provider_ != nullptr ? provider_->CreateBinding(false, 0, 0) : nullptr;
    if (binding != nullptr) {
      binding->SetMaterialCount(1, context);
      binding->SetMaterialName(0, name);
      binding->AddSource(&mainNode_);
      binding->Parameters().SyncAll();
    }
    bindings_.push_back(binding);
  }
}

void LocationSchematicDisplay::ReleaseBindings() {
  for (MaterialBinding*& binding : bindings_) {
    if (binding == nullptr) continue;
    binding->RemoveSource(&mainNode_);
    if (provider_ != nullptr) provider_->ReleaseBinding(&binding);
  }
  bindings_.clear();
}

uint32_t LocationSchematicDisplay::BindingCount() const {
  return static_cast<uint32_t>(std::count_if(bindings_.begin(), bindings_.end(), [](auto* b) { return b != nullptr; }));
}

bool LocationSchematicDisplay::ReadinessPhase1(ReadinessReporter& reporter) {
  if (owner_ == nullptr) return ReportText::AppendNamed(reporter, ISchematicOwnerService::kInterfaceName, "");
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  const LocationSchematicRecord& r = Record();
  if (!madeBindings_) {
    madeBindings_ = true;
    MakeBindings();
    layers_.assign(LayerCountOf(r.mode), Layer());
    enableBits_ = (1u << layers_.size()) - 1u;
  }
  if (rig_ == nullptr && GetOwner() != nullptr) {
    rig_ = static_cast<IKinematicRig*>(GetOwner()->LookupInterface(InterfaceIdFor<IKinematicRig>()));
  }
  if (rig_ == nullptr || !rig_->IsReady()) {
    const GameObject* self = GetOwner();
    return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName, self != nullptr ? self->Name().Text() : "");
  }
  if (!anchorResolved_) {
    anchorResolved_ = true;
    anchor_ = rig_->FindOutput(RecordText(r.firstAnchor));
    if (anchor_ == nullptr) anchor_ = rig_->FindOutput(RecordText(r.secondAnchor));
    if (anchor_ == nullptr) anchor_ = rig_->FindOutput("Root");
  }
  // The layer model: mode 1 the second resource (when named), modes 0 and
  // 2 the overlay resource, in the middle layer of mode 2.
  ResourceRef* model = nullptr;
  if (r.mode == 1 && !secondResource_.Name().IsEmpty()) model = &secondResource_;
  if ((r.mode == 0 || r.mode == 2) && !overlayResource_.Name().IsEmpty()) model = &overlayResource_;
  if (model != nullptr && !modelTaken_) {
    if (!model->HasData()) {
      reporter.AppendFormat("Waiting for the schematic model %s", model->Name().Text());
      return false;
    }
    modelTaken_ = true;
    SetPendingLayerModel(r.mode == 2 ? 1 : 0, nullptr, reinterpret_cast<const omModel2Model*>(model->DataAddress()));
  }
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t c = 0; c < 3; ++c) {
      const float value = r.scales[v][c];
      scales_[v][c] = (r.convert != 0 ? Converted(value) : value) * 10.0f;
    }
    mainNode_.scales[v] = oVector4(scales_[v][0], scales_[v][1], scales_[v][2], 0.0f);
  }
  return true;
}

bool LocationSchematicDisplay::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  ReleaseBindings();
  for (Layer& layer : layers_) DestroyLayerInstance(layer);
  itemData_.Reset();
  overlayResource_ = ResourceRef();
  secondResource_ = ResourceRef();
  return true;
}

void LocationSchematicDisplay::SetPendingLayerModel(uint32_t layer, ResourceObject* resource,
                                                    const omModel2Model* model) {
  if (layer >= layers_.size()) return;
  layers_[layer].pending = LayerModel{resource, model, true};
  enableBits_ |= 1u << layer;
}

void LocationSchematicDisplay::MakeLayerInstance(Layer& layer) {
  const omModel2Model* model = layer.current.model;
  for (uint32_t i = 0; i < model->materialSlotCount; ++i) {
    const oSymbol name(model->materialSlots.Get()[i].name);
    overrides_.AddPair({name.Text(), kStencilMaterial});
  }
  ModelInstance::SourceList sources;
  sources.Append(&mainNode_);
  sources.Append(&overrides_);
  omModel2Renderer* manager = rendering_ != nullptr ? rendering_->GetModelManager() : nullptr;
  const uint32_t renderValue = rendering_ != nullptr ? rendering_->GetRenderValue() : 0;
  layer.instance =
      ModelInstance::Create(provider_, manager, renderValue, layer.current.resource, model, nullptr, 0, &sources, 0);
  if (layer.instance != nullptr && lighting_ != nullptr) lighting_->RegisterModelInstance(layer.instance);
}

void LocationSchematicDisplay::DestroyLayerInstance(Layer& layer) {
  if (layer.instance == nullptr) return;
  // Off the lighting first: it must never hold a destroyed instance.
  if (lighting_ != nullptr) lighting_->UnregisterModelInstance(layer.instance);
  ModelInstance::Destroy(layer.instance);
  layer.instance = nullptr;
}

void LocationSchematicDisplay::UpdateLayers() {
  if (enableBits_ == 0) return;
  for (uint32_t i = 0; i < layers_.size(); ++i) {
    if ((enableBits_ & (1u << i)) == 0) continue;
    Layer& layer = layers_[i];
    DestroyLayerInstance(layer);
    if (layer.pending.set) {
      layer.current = layer.pending;
      layer.pending = LayerModel();
    }
    if (!layer.current.set) {
      enableBits_ &= ~(1u << i);  // no model: nothing to wait for
    } else if (layer.current.model != nullptr) {
      MakeLayerInstance(layer);
      enableBits_ &= ~(1u << i);
    }
  }
}

oMatrix44 LocationSchematicDisplay::AnchorWorld() const {
  if (anchor_ == nullptr || anchor_->partWorld == nullptr || rig_ == nullptr) return oMatrix44::Identity();
  // A rig model's outputs are relative to the rig's root.
  oMatrix44 world = RowProduct(anchor_->local, *anchor_->partWorld);
  if (anchor_->model != nullptr) world = RowProduct(world, rig_->GetWorldTransform());
  return world;
}

oMatrix44 LocationSchematicDisplay::ComputeElementTransform() const { return AnchorWorld(); }

float LocationSchematicDisplay::GetLayerScale(uint32_t layer) const {
  return layer < layers_.size() ? layers_[layer].scale : 1.0f;
}

void LocationSchematicDisplay::Update(float dt) {
  const LocationSchematicRecord& r = Record();
  for (uint32_t i = 0; i < 2; ++i) {
    const float phase = mainNode_.phases[i] + dt * r.phaseRates[i];
    mainNode_.phases[i] = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
  }
  ++mainNode_.changes;
  for (MaterialBinding* binding : bindings_) {
    if (binding == nullptr) continue;
    binding->RebuildIfQueued(nullptr);
    binding->Parameters().SyncAll();
  }
  UpdateLayers();
  bool complete = !layers_.empty();
  for (const Layer& layer : layers_) complete = complete && layer.instance != nullptr;
  if (display_ != nullptr) {
    display_->CollectElementInstances(r.elementIndex, &elementInstances_);
    const bool shown = shown_ && complete && !elementInstances_.empty();
    display_->SetElementState(r.elementIndex, shown ? 1 : 0);
  }
  if (std::find(elementInstances_.begin(), elementInstances_.end(), nullptr) != elementInstances_.end()) return;
  const oMatrix44 world = AnchorWorld();
  for (Layer& layer : layers_) {
    ModelInstance* instance = layer.instance;
    if (instance == nullptr) continue;
    elementTransform_ = world;
    if (display_ != nullptr) {
      if (SchematicElement* element = display_->Element(r.elementIndex)) element->displayTransform = world;
    }
    instance->SetUniformScale(layer.scale);
    float* m = instance->liveWorld;
    for (int row = 0; row < 4; ++row) {
      const oVector4& v = world.Row(row);
      const float s = row < 3 ? instance->scale : 1.0f;
      m[row * 4 + 0] = v.x() * s;
      m[row * 4 + 1] = v.y() * s;
      m[row * 4 + 2] = v.z() * s;
      m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
    instance->SyncAll();
  }
}

void LocationSchematicDisplay::SubmitView(const void* view) {
  if (view == nullptr || display_ == nullptr) return;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context == nullptr || v.objects == nullptr || v.objects->active == 0) return;
  if (!v.objects->Contains(GetOwnerHandle())) return;
  // The list as the display holds it now (views may run at once: a list of
  // the call's own).
  std::vector<ModelInstance*> instances;
  display_->CollectElementInstances(Record().elementIndex, &instances);
  for (ModelInstance* instance : instances) {
    if (instance != nullptr) instance->Submit(v.context, 0);
  }
}

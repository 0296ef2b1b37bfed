/*
 * Runs one element of a holographic schematic: it waits for its data, builds model instances in
 * layers, places them at a rig anchor or a tracked object, and draws overlays over them. The
 * record's mode decides the number of layers, the source of the model and the overlays drawn.
 * OnAttached finds the services, ReadinessPhase1 makes the bindings and queues the models, and
 * Update turns queued models into instances and writes their transforms. SubmitView and
 * DrawOverlays then use what the last Update left. Instances are shared through the display, so
 * several displays can serve one element.
 */
#include "game/radar/location_schematic_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/modelparts/model_render_view.h"
#include "engine/models/model2_records.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/items/item_load_waits.h"
#include "game/radar/schematic_impact_view.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/text/symbol.h"

// Each alias ties one slot member to the entry function that its hub calls, with the payload type
// of that hub: a time step, an untyped view or a reset byte.
struct LocationSchematicPasses {
  using Update = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::updateSlot_, const float&,
                            &LocationSchematicDisplay::UpdateEntry>;
  using Submit = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::submitSlot_, const void*,
                            &LocationSchematicDisplay::SubmitEntry>;
  using Overlays = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::overlaySlot_, const void*,
                              &LocationSchematicDisplay::OverlayEntry>;
  using Impacts = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::impactSlot_, const float&,
                             &LocationSchematicDisplay::ImpactEntry>;
  using Reset = UpdatePass<LocationSchematicDisplay, &LocationSchematicDisplay::resetSlot_, const uint8_t&,
                           &LocationSchematicDisplay::ResetEntry>;
};

namespace {

const LocationSchematicPasses::Update kSchematicUpdatePass;
const LocationSchematicPasses::Submit kSchematicSubmitPass;
const LocationSchematicPasses::Overlays kSchematicOverlayPass;
const LocationSchematicPasses::Impacts kSchematicImpactPass;
const LocationSchematicPasses::Reset kSchematicResetPass;
// Stands in when the component's data is absent or too short. RecordText compares against its
// address, so it must stay a single object.
const LocationSchematicRecord kNoSchematicRecord{};
// The frame's hits go before the main update.
constexpr int32_t kImpactList = 0;
constexpr int32_t kMainList = 1;
SubscriberHub gSchematicResetHub;
constexpr float kQuarterTurn = 1.5707964f;
// The marker's colour: PackColourARGB(1, 0, 0).
constexpr uint32_t kMarkerColour = 0xFFFF0000u;
constexpr uint32_t kNoPreparedModelEntry = 2;

DebugVector DebugPoint(const oVector4& v) { return DebugVector{v.x(), v.y(), v.z(), 1.0f}; }

// The record's colour conversion: c^2.2 (not a number: 0).
float Converted(float c) {
  const float v = std::pow(c, 2.2f);
  return std::isnan(v) ? 0.0f : v;
}

// Mode 2 has three layers, modes 0, 1 and 3 have one, and a mode above 3 has none, which leaves
// the display without instances.
uint32_t LayerCountOf(uint32_t mode) {
  if (mode == 2) return 3;
  return mode <= 3 ? 1 : 0;
}

// A record colour (rgb converted when the record asks; w as it is).
oVector4 RecordColour(const float (&c)[4], bool convert) {
  if (!convert) return oVector4(c[0], c[1], c[2], c[3]);
  return oVector4(Converted(c[0]), Converted(c[1]), Converted(c[2]), c[3]);
}

// 0x00RRGGBB of the rgb lanes, each clamped to [0, 1] (not a number: 0).
uint32_t PackedRgb(const oVector4& c) {
  // Red is shifted in first and ends highest: (1, 0.5, 0) gives 255, 128 and 0, packed as
  // 0xFF8000.
  uint32_t packed = 0;
  for (int lane = 0; lane < 3; ++lane) {
    const float v = c.Lane(lane);
    const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    packed = (packed << 8) | static_cast<uint32_t>(std::lround(clamped * 255.0f));
  }
  return packed;
}

MaterialParamVector ParamVector(const oVector4& v) { return MaterialParamVector{{v.x(), v.y(), v.z(), v.w()}}; }

// Rows of the turn about one axis (0 x, 1 y, 2 z) by `angle` radians.
oMatrix44 AxisTurn(int axis, float angle) {
  oMatrix44 m = oMatrix44::Identity();
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The other two axes are taken in cyclic order, which keeps the sense of the turn the same for
  // all three. For axis 2 these are x and y, and a quarter turn takes row 0 to about (0, 1, 0).
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  float ra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float rb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ra[a] = c;
  ra[b] = s;
  rb[a] = -s;
  rb[b] = c;
  m.rows[a] = oVector4(ra[0], ra[1], ra[2], 0.0f);
  m.rows[b] = oVector4(rb[0], rb[1], rb[2], 0.0f);
  return m;
}

}  // namespace

LocationSchematicDisplay::LocationSchematicDisplay(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The lists are chosen here, while the subscription waits for OnSecondaryOn.
  SubscriberSlot::MoveToList(impactSlot_, gFrameUpdateHub, kSchematicImpactPass, kImpactList);
  SubscriberSlot::MoveToList(updateSlot_, gFrameUpdateHub, kSchematicUpdatePass, kMainList);
}

void LocationSchematicDisplay::ResetElementStates(uint8_t reset) { gSchematicResetHub.Run(&reset); }

// Starts at the parent, so an interface that the owner itself provides is not asked for here. Null
// without an owner or a parent.
void* LocationSchematicDisplay::LookupInParents(InterfaceId id) const {
  const GameObject* self = GetOwner();
  const GameObject* parent = self != nullptr ? self->Parent() : nullptr;
  return parent != nullptr ? parent->ProvideInterface(id) : nullptr;
}

LocationSchematicDisplay::~LocationSchematicDisplay() {
  // Leaves the display and the hubs first, so that neither still refers to this object while its
  // instances go. The bindings are released here, before the members are destroyed, because they
  // refer to the parameter blocks.
  OnSecondaryOff();
  OnDeactivated();
  for (Layer& layer : layers_) DestroyLayerInstance(layer);
  ReleaseBindings();
  if (owner_ != nullptr) owner_->UnregisterSchematic(this);
}

const LocationSchematicRecord& LocationSchematicDisplay::Record() const {
  const auto* r = static_cast<const LocationSchematicRecord*>(Data());
  // The size is checked as a whole, so callers can read any field of the result without a test of
  // their own.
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

std::vector<MaterialParameterSource*> LocationSchematicDisplay::Blocks() const {
  std::vector<MaterialParameterSource*> blocks;
  for (MaterialParameterSource* block : std::initializer_list<MaterialParameterSource*>{
           mainBlock_.get(), gridBlock_.get(), stalkBlock_.get(), silhouetteBlock_.get()}) {
    if (block != nullptr) blocks.push_back(block);
  }
  return blocks;
}

void LocationSchematicDisplay::OnAttached() {
  // The blocks are made once and kept if this runs again, since bindings may already refer to
  // them. All four are made together, so a test of one holds for the others.
  if (mainBlock_ == nullptr) {
    const LocationSchematicRecord& r = Record();
    mainBlock_ = std::make_unique<HoloParameterBlock>(RecordText(r.mainOverlay));
    gridBlock_ = std::make_unique<HoloGridParameterBlock>(RecordText(r.overlays[0]));
    stalkBlock_ =
        std::make_unique<HoloColourParameterBlock>(HoloColourParameterBlock::Kind::kStalk, RecordText(r.overlays[1]));
    silhouetteBlock_ = std::make_unique<HoloColourParameterBlock>(HoloColourParameterBlock::Kind::kSilhouette,
                                                                  RecordText(r.overlays[2]));
  }
  owner_ = LookupInterface<ISchematicOwnerService>();
  rendering_ = LookupInterface<IRenderingService>();
  provider_ = LookupInterface<MaterialBindingProvider>();
  lighting_ = LookupInterface<ILocationLighting>();
  submitSlot_.BindHub(LookupInterface(InterfaceIdFor<ModelViewSubmissionHub>()));
  overlaySlot_.BindHub(LookupInterface(InterfaceIdFor<SchematicOverlayHub>()));
  // Without the owner service there is no item to load. ReadinessPhase1 then reports that service
  // as the thing it waits for.
  if (owner_ == nullptr) return;
  item_ = owner_->GetLocationItem();
  itemData_ = item_.GetDataRef();
  owner_->RegisterSchematic(this);
  const ItemDataUnit* unit = item_.Entry() != nullptr ? item_.Entry()->dataUnit : nullptr;
  // Resources are named relative to the item's data scope, which is null when the item has no data
  // unit.
  ResourceObject* scope = unit != nullptr ? unit->DataScope() : nullptr;
  const LocationSchematicRecord& r = Record();
  const char* overlay = RecordText(r.overlayResource);
  if (*overlay != '\0') overlayResource_ = ResourceRef(oStringA(overlay), scope);
  const char* second = RecordText(r.secondResource);
  if (r.mode == 1 && *second != '\0') secondResource_ = ResourceRef(oStringA(second), scope);
}

void LocationSchematicDisplay::OnActivated() {
  // The flag keeps the two subscriptions balanced: a second activation adds nothing, and
  // OnDeactivated takes off only what was added.
  if (submitting_) return;
  SubscriberSlot::SubscribeLocal(submitSlot_, kSchematicSubmitPass);
  SubscriberSlot::SubscribeLocal(overlaySlot_, kSchematicOverlayPass);
  submitting_ = true;
}

void LocationSchematicDisplay::OnDeactivated() {
  if (!submitting_) return;
  SubscriberSlot::UnsubscribeLocal(overlaySlot_, kSchematicOverlayPass);
  SubscriberSlot::UnsubscribeLocal(submitSlot_, kSchematicSubmitPass);
  submitting_ = false;
}

void LocationSchematicDisplay::OnSecondaryOn() {
  // joined_ pairs this call with OnSecondaryOff. Without an owner nothing is joined, so the later
  // call has nothing to undo.
  if (joined_ || owner_ == nullptr) return;
  display_ = owner_->GetSchematicDisplay();
  counters_ = owner_->GetElementStateCounters();
  const LocationSchematicRecord& r = Record();
  if (display_ != nullptr) {
    display_->AddElementDisplay(r.elementIndex, this);
    // The element state starts at 0 and is raised by Update once the instances are there.
    display_->SetElementState(r.elementIndex, 0);
    // The element is in use: its view draws from now on.
    display_->SetState(r.elementIndex, true);
  }
  // The mode comes from data, so it is checked before it indexes the counter array.
  if (counters_ != nullptr && r.mode < kModeCount) ++counters_[r.mode];
  SubscriberSlot::Subscribe(resetSlot_, gSchematicResetHub, kSchematicResetPass);
  SubscriberSlot::Subscribe(impactSlot_, gFrameUpdateHub, kSchematicImpactPass);
  SubscriberSlot::Subscribe(updateSlot_, gFrameUpdateHub, kSchematicUpdatePass);
  updating_ = true;
  joined_ = true;
}

void LocationSchematicDisplay::OnSecondaryOff() {
  if (!joined_) return;
  const uint32_t index = Record().elementIndex;
  if (display_ != nullptr) display_->RemoveElementDisplay(index, this);
  // The list can hold instances of other displays on the element, which may go away once this one
  // no longer updates.
  elementInstances_.clear();
  if (display_ != nullptr) {
    display_->SetElementState(index, 0);
    // The last display gone: the element is no longer used.
    const SchematicElement* element = display_->Element(index);
    // Asked after this display was removed, so an empty list means that no other display uses the
    // element.
    if (element != nullptr && element->displays.empty()) display_->SetState(index, false);
  }
  if (updating_) {
    SubscriberSlot::Unsubscribe(updateSlot_, gFrameUpdateHub, kSchematicUpdatePass);
    SubscriberSlot::Unsubscribe(impactSlot_, gFrameUpdateHub, kSchematicImpactPass);
    SubscriberSlot::Unsubscribe(resetSlot_, gSchematicResetHub, kSchematicResetPass);
  }
  updating_ = false;
  joined_ = false;
}

void LocationSchematicDisplay::MakeBindings() {
  const LocationSchematicRecord& r = Record();
  // The main overlay's binding comes first and, in mode 2, the record's overlays follow in order.
  // DrawOverlays relies on these positions: overlay 0 is binding 1.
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
      // All blocks go to each binding, so an overlay material can read the main values as well as
      // its own. The sync comes after the last source so that the starting values are included.
      for (MaterialParameterSource* block : Blocks()) binding->AddSource(block);
      binding->Parameters().SyncAll();
    }
    // A failed binding is stored as null to keep the positions of those behind it.
    bindings_.push_back(binding);
  }
}

void LocationSchematicDisplay::ReleaseBindings() {
  for (MaterialBinding*& binding : bindings_) {
    if (binding == nullptr) continue;
    // The sources are taken off while the binding still exists; the blocks themselves stay for a
    // later use.
    for (MaterialParameterSource* block : Blocks()) binding->RemoveSource(block);
    if (provider_ != nullptr) provider_->ReleaseBinding(&binding);
  }
  bindings_.clear();
}

uint32_t LocationSchematicDisplay::BindingCount() const {
  return static_cast<uint32_t>(std::count_if(bindings_.begin(), bindings_.end(), [](auto* b) { return b != nullptr; }));
}

// Stops at the first thing that is still missing, so it has to be called again until it gets to
// the end. The flags for bindings, anchor and model keep the finished steps from being repeated.
// The order matters: layers_ must have its size before a model can be queued for a layer.
bool LocationSchematicDisplay::ReadinessPhase1(ReadinessReporter& reporter) {
  if (owner_ == nullptr) return ReportText::AppendNamed(reporter, ISchematicOwnerService::kInterfaceName, "");
  if (!item_.IsEmpty() && !itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  const LocationSchematicRecord& r = Record();
  if (!madeBindings_) {
    madeBindings_ = true;
    MakeBindings();
    layers_.assign(LayerCountOf(r.mode), Layer());
    // Marks each layer for a first look by UpdateLayers: three layers give (1 << 3) - 1 = 7, no
    // layers give 0.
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
    // The search runs once, in the order first name, second name, "Root". If none is found the
    // anchor stays null and AnchorWorld gives the identity.
    anchor_ = rig_->FindOutput(RecordText(r.firstAnchor));
    if (anchor_ == nullptr) anchor_ = rig_->FindOutput(RecordText(r.secondAnchor));
    if (anchor_ == nullptr) anchor_ = rig_->FindOutput("Root");
  }
  // The layer model: mode 1 the second resource (when named), modes 0 and
  // 2 the overlay resource, in the middle layer of mode 2.
  ResourceRef* model = nullptr;
  if (r.mode == 1 && !secondResource_.Name().IsEmpty()) model = &secondResource_;
  if ((r.mode == 0 || r.mode == 2) && !overlayResource_.Name().IsEmpty()) model = &overlayResource_;
  // Taken once only, because queuing the model again would make UpdateLayers destroy and rebuild
  // the instance.
  if (model != nullptr && !modelTaken_) {
    if (!model->HasData()) {
      reporter.AppendFormat("Waiting for the schematic model %s", model->Name().Text());
      return false;
    }
    modelTaken_ = true;
    // The model's materials are found where the model was: in the
    // location item's data scope.
    SetPendingLayerModel(r.mode == 2 ? 1 : 0, model->Scope(),
                         reinterpret_cast<const omModel2Model*>(model->DataAddress()));
  }
  // Mode 2 also depends on a model prepared by the parent's rig. A missing rig counts as a wait,
  // not as a failure.
  if (r.mode == 2 && locationModel_ == nullptr) {
    auto* parentRig = ParentInterface<IKinematicRig>();
    ISchematicLocationModel* prepared = parentRig != nullptr ? parentRig->PrepareSchematicModel() : nullptr;
    if (prepared == nullptr || !prepared->IsReady()) {
      reporter.AppendFormat("Waiting for the location's schematic model");
      return false;
    }
    locationModel_ = prepared;
  }
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t c = 0; c < 3; ++c) {
      const float value = r.scales[v][c];
      // Conversion comes before the factor of 10, since the power is not linear: 0.5 becomes about
      // 0.218 and then 2.18, while without conversion it becomes 5.
      scales_[v][c] = (r.convert != 0 ? Converted(value) : value) * 10.0f;
    }
    impactVectors_[v] = RecordColour(r.impactVectors[v], r.convert != 0);
  }
  return true;
}

bool LocationSchematicDisplay::ReadinessPhase3(ReadinessReporter& reporter) {
  (void)reporter;
  // Bindings and instances go first because they were made from the loaded data; the references to
  // that data are dropped after them.
  ReleaseBindings();
  for (Layer& layer : layers_) DestroyLayerInstance(layer);
  itemData_.Reset();
  locationModel_ = nullptr;
  overlayResource_ = ResourceRef();
  secondResource_ = ResourceRef();
  return true;
}

// Only queues the model: the running instance stays until the next UpdateLayers. A second call
// before then replaces the queued model, and a layer beyond the list is ignored.
void LocationSchematicDisplay::SetPendingLayerModel(uint32_t layer, ResourceObject* resource,
                                                    const omModel2Model* model) {
  if (layer >= layers_.size()) return;
  layers_[layer].pending = LayerModel{resource, model, true};
  enableBits_ |= 1u << layer;
}

// Needs a current model that is not null. Each material slot of the model is paired by name with
// the stencil material, and the pairs are passed as a source after the main block.
void LocationSchematicDisplay::MakeLayerInstance(Layer& layer) {
  const omModel2Model* model = layer.current.model;
  for (uint32_t i = 0; i < model->materialSlotCount; ++i) {
    const oSymbol name(model->materialSlots.Get()[i].name);
    overrides_.AddPair({name.Text(), kStencilMaterial});
  }
  ModelInstance::SourceList sources;
  if (mainBlock_ != nullptr) sources.Append(mainBlock_.get());
  sources.Append(&overrides_);
  omModel2Renderer* manager = rendering_ != nullptr ? rendering_->GetModelManager() : nullptr;
  const uint32_t renderValue = rendering_ != nullptr ? rendering_->GetRenderValue() : 0;
  layer.instance =
      ModelInstance::Create(provider_, manager, renderValue, layer.current.resource, model, nullptr, 0, &sources, 0);
  // Registered only when an instance was made; DestroyLayerInstance is the counterpart.
  if (layer.instance != nullptr && lighting_ != nullptr) lighting_->RegisterModelInstance(layer.instance);
}

void LocationSchematicDisplay::DestroyLayerInstance(Layer& layer) {
  if (layer.instance == nullptr) return;
  // Off the lighting first: it must never hold a destroyed instance.
  if (lighting_ != nullptr) lighting_->UnregisterModelInstance(layer.instance);
  ModelInstance::Destroy(layer.instance);
  layer.instance = nullptr;
}

// A set bit means that the layer has to be rebuilt. The old instance is destroyed before the new
// one is made, and a queued model becomes the current one. With a bit set but nothing queued, the
// current model is built again.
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

const RenderContext* LocationSchematicDisplay::RenderContextOfService() const {
  // A binding rebuilt without the manager's context finds no materials.
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  return manager != nullptr ? manager->GetRenderContext(true) : nullptr;
}

oMatrix44 LocationSchematicDisplay::AnchorWorld() const {
  if (anchor_ == nullptr || anchor_->partWorld == nullptr || rig_ == nullptr) return oMatrix44::Identity();
  // A rig model's outputs are relative to the rig's root.
  oMatrix44 world = RowProduct(anchor_->local, *anchor_->partWorld);
  if (anchor_->model != nullptr) world = RowProduct(world, rig_->GetWorldTransform());
  return world;
}

// Writes the result only on success. On false the caller's matrix is unchanged, so callers fill it
// with the anchor's transform first and use that as the fallback.
bool LocationSchematicDisplay::TrackedWorld(oMatrix44* out) const {
  if (!tracked_.IsShutdownRT()) return false;
  const auto* location = tracked_.GetInterface<ILocation>();
  if (location == nullptr) return false;
  oMatrix44 place = oMatrix44::Identity();
  location->GetTransform(&place);
  const auto* heading = tracked_.GetInterface<ISchematicHeading>();
  // Without a heading interface the angle is just the quarter turn, about 1.57.
  const float angle = (heading != nullptr ? heading->GetHeading() : 0.0f) + kQuarterTurn;
  *out = RowProduct(AxisTurn(2, std::isfinite(angle) ? angle : kQuarterTurn), place);
  out->translation = place.translation;
  return true;
}

oMatrix44 LocationSchematicDisplay::LayerWorld(uint32_t i, const oMatrix44& base) const {
  const uint32_t mode = Record().mode;
  oMatrix44 world = base;
  if (mode == 1) TrackedWorld(&world);
  // The middle layer is left at the base; only the outer two follow the location model.
  if (mode == 2 && i != 1 && locationModel_ != nullptr) {
    // Turned by the location model's frame, its offset (in the base's
    // frame) scaled by the middle layer's scale.
    const oMatrix44 frame = locationModel_->ReferenceFrame();
    const ModelInstance* middle = layers_.size() > 1 ? layers_[1].instance : nullptr;
    const float scale = middle != nullptr ? middle->scale : 1.0f;
    oMatrix44 turn = frame;
    // The offset is removed from the turn because it has to be scaled first, and is added by hand
    // below.
    turn.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    world = RowProduct(turn, base);
    const oVector4 offset = frame.translation * oVector4::Splat(scale);
    // The offset is measured along the base's axes: an offset of (2, 0, 0) at scale 0.5 moves the
    // layer by one length of the base's first row.
    world.translation = base.translation + base.rows[0] * oVector4::Splat(offset.x()) +
                        base.rows[1] * oVector4::Splat(offset.y()) + base.rows[2] * oVector4::Splat(offset.z());
    world.translation = oVector4(world.translation.x(), world.translation.y(), world.translation.z(), 1.0f);
  }
  return world;
}

oMatrix44 LocationSchematicDisplay::ComputeElementTransform() const {
  const uint32_t mode = Record().mode;
  // Uses the smoothed angles as they are. Unlike TurnedBase it does not advance them, so it can be
  // called any number of times in a frame.
  if (mode == 0) return Turned(AnchorWorld());
  oMatrix44 world = AnchorWorld();
  if (mode == 1) TrackedWorld(&world);
  return world;
}

float LocationSchematicDisplay::GetLayerScale(uint32_t layer) const {
  return layer < layers_.size() ? layers_[layer].scale : 1.0f;
}

void LocationSchematicDisplay::UpdateImpacts(float dt) {
  (void)dt;
  const LocationSchematicRecord& r = Record();
  const IDefenceSystem* source = nullptr;
  // Hits come from the parent in mode 0 and from the tracked object in mode 1. The other modes
  // have no source and return below.
  if (r.mode == 0) source = ParentInterface<IDefenceSystem>();
  if (r.mode == 1 && tracked_.IsShutdownRT()) source = tracked_.GetInterface<IDefenceSystem>();
  SchematicImpactView* view = owner_ != nullptr ? owner_->GetImpactView() : nullptr;
  if (source == nullptr || view == nullptr) return;
  for (const Layer& layer : layers_) {
    if (layer.instance == nullptr) continue;
    for (const DefenceHitMarker* hit = source->HitMarkersBegin(); hit != source->HitMarkersEnd(); ++hit) {
      // Written as a negated comparison so that a length that is not a number is skipped along
      // with the short ones.
      if (!(Length3f(hit->a) > kMinImpactDirection)) continue;
      if (hit->kind == 1) {
        // Kind 1 carries only a direction; other kinds also pass a point. The two cases use their
        // own colour, with its w passed on separately.
        view->AddDirectionalImpact(r.mode, hit->a, PackedRgb(impactVectors_[0]), impactVectors_[0].w());
      } else {
        view->AddPointImpact(r.mode, hit->b, hit->a, PackedRgb(impactVectors_[1]), impactVectors_[1].w());
      }
    }
  }
}

void LocationSchematicDisplay::UpdateColours() {
  const LocationSchematicRecord& r = Record();
  const auto* mode = ParentInterface<ISchematicDisplayMode>();
  if (mode == nullptr) return;
  const oVector4 d = mode->GetElementDirection(r.elementIndex);
  // True when x and z are both close to 0 and y is below its own limit. With thresholds of 0.1 and
  // 0.5, (0.05, 0.2, 0) picks colour 0 and (0.3, 0.2, 0) picks colour 1. A component that is not a
  // number fails its test and picks colour 1.
  const bool level =
      std::fabs(d.x()) < r.thresholds[0] && std::fabs(d.z()) < r.thresholds[0] && d.y() < r.thresholds[1];
  const uint32_t pick = level ? 0 : 1;
  if (gridBlock_ == nullptr) return;
  gridBlock_->SetFirstColour(ParamVector(RecordColour(r.colours[0][pick], r.convert != 0)));
  const MaterialParamVector second = ParamVector(RecordColour(r.colours[1][pick], r.convert != 0));
  stalkBlock_->SetFirstColour(second);
  silhouetteBlock_->SetFirstColour(second);
}

oMatrix44 LocationSchematicDisplay::TurnedBase(const oMatrix44& base, float dt) {
  oVector4 target = oVector4::Zero();
  float rate = 0.0f;
  const auto* angles = reinterpret_cast<const float*>(item_.GetDefinition17());
  // Four words are needed: three angles and the rate. Without them the rate stays 0, so the step
  // is 0 and the angles hold.
  if (angles != nullptr && item_.GetDefinitionRecordWords(17) >= 4) {
    const oVector4 factors =
        owner_ != nullptr ? owner_->GetElementAxisFactors(Record().elementIndex) : oVector4::Zero();
    target = oVector4(angles[0] * kDegrees * factors.x(), angles[1] * kDegrees * factors.y(),
                      angles[2] * kDegrees * factors.z(), 0.0f);
    rate = angles[3];
  }
  const oVector4 toward = target - smoothed_;
  const float d = Length3f(toward);
  // The step grows with the square root of the distance, so the motion slows towards the target.
  // With a distance of 0.25, a rate of 2 and a time step of 0.1 it is 0.5 * 2 * 0.1 = 0.1, which
  // covers 0.1 / 0.25 = 40% of the way.
  const float reach = std::sqrt(d) * rate * dt;
  // Record values that are not numbers, or a rate below 0, hold the angles.
  if (d > 0.0f && std::isfinite(reach) && reach > 0.0f) {
    // The smaller of distance and step is used, so a long frame ends at the target and does not
    // pass it.
    smoothed_ = smoothed_ + toward * oVector4::Splat(std::min(d, reach) / d);
  }
  return Turned(base);
}

oMatrix44 LocationSchematicDisplay::Turned(const oMatrix44& base) const {
  oMatrix44 turn =
      RowProduct(RowProduct(AxisTurn(0, smoothed_.x()), AxisTurn(1, smoothed_.y())), AxisTurn(2, smoothed_.z()));
  oMatrix44 turned = RowProduct(turn, base);
  turned.translation = base.translation;
  return turned;
}

void LocationSchematicDisplay::Update(float dt) {
  const LocationSchematicRecord& r = Record();
  for (uint32_t i = 0; i < 2; ++i) {
    const float phase = phases_[i] + dt * r.phaseRates[i];
    // Keeps the fraction only, so the phase does not grow and lose precision. 1.1 becomes 0.1, and
    // -0.2 becomes 0.8 because floor gives -1.
    phases_[i] = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
  }
  if (mainBlock_ != nullptr) {
    mainBlock_->SetScanlineOffset(MaterialParamVector{{phases_[0], phases_[1], 0.0f, 0.0f}});
    if (const auto* location = ParentInterface<ILocation>()) {
      oMatrix44 transform = oMatrix44::Identity();
      location->GetTransform(&transform);
      mainBlock_->SetReferenceRight(ParamVector(transform.rows[0]));
      mainBlock_->SetReferenceUp(ParamVector(transform.rows[1]));
    }
  }
  const RenderContext* context = RenderContextOfService();
  for (MaterialBinding* binding : bindings_) {
    if (binding == nullptr) continue;
    // The rebuild comes before the sync, so that the values are pushed into the binding as it now
    // stands.
    binding->RebuildIfQueued(context);
    binding->Parameters().SyncAll();
  }
  // Has to run before the scales are copied and before the instances are counted, as it can both
  // destroy and make them.
  UpdateLayers();
  // Mode 2: the first and the third layer take the middle one's scale.
  if (r.mode == 2 && layers_.size() == 3 && layers_[1].instance != nullptr) {
    layers_[0].scale = layers_[2].scale = layers_[1].instance->scale;
  }
  // A display without layers is not complete, so its element state stays at 0.
  bool complete = !layers_.empty();
  for (const Layer& layer : layers_) complete = complete && layer.instance != nullptr;
  if (display_ != nullptr) {
    // Collected anew after UpdateLayers, because the previous list may name an instance that was
    // just destroyed.
    display_->CollectElementInstances(r.elementIndex, &elementInstances_);
    const bool shown = shown_ && complete && !elementInstances_.empty();
    display_->SetElementState(r.elementIndex, shown ? 1 : 0);
  }
  // One missing instance anywhere on the element stops the placing for this frame. The transforms
  // then keep their last values.
  if (std::find(elementInstances_.begin(), elementInstances_.end(), nullptr) != elementInstances_.end()) return;
  if (r.mode == 2 || r.mode == 3) UpdateColours();
  // TurnedBase moves the smoothed angles by one time step, so it is called once per update,
  // outside the layer loop.
  const oMatrix44 base = r.mode == 0 ? TurnedBase(AnchorWorld(), dt) : AnchorWorld();
  if (r.mode == 2 && locationModel_ != nullptr) {
    overlayBlocks_[1].frame = overlayBlocks_[2].frame = locationModel_->ReferenceFrame();
  }
  for (uint32_t i = 0; i < layers_.size(); ++i) {
    Layer& layer = layers_[i];
    ModelInstance* instance = layer.instance;
    if (instance == nullptr) continue;
    const oMatrix44 world = LayerWorld(i, base);
    // Overwritten for each layer that has an instance, so the last of them decides the transform
    // that DrawOverlays uses. The element's shared copy follows the same rule.
    elementTransform_ = world;
    if (display_ != nullptr) {
      if (SchematicElement* element = display_->Element(r.elementIndex)) element->displayTransform = world;
    }
    // Set before the matrix is written, because the loop below reads the scale back from the
    // instance.
    instance->SetUniformScale(layer.scale);
    float* m = instance->liveWorld;
    for (int row = 0; row < 4; ++row) {
      const oVector4& v = world.Row(row);
      // Only the three axis rows are scaled. At scale 2 the model doubles in size while its
      // position, the fourth row, stays where it is.
      const float s = row < 3 ? instance->scale : 1.0f;
      m[row * 4 + 0] = v.x() * s;
      m[row * 4 + 1] = v.y() * s;
      m[row * 4 + 2] = v.z() * s;
      m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
    // Comes after the whole matrix has been written, so that the sync sees the new placement.
    instance->SyncAll();
  }
}

void LocationSchematicDisplay::SubmitView(const void* view) {
  if (view == nullptr || display_ == nullptr) return;
  const auto& v = *static_cast<const ModelRenderView*>(view);
  if (v.context == nullptr || v.objects == nullptr || v.objects->active == 0) return;
  // Drawn only in views whose object list holds the owner.
  if (!v.objects->Contains(GetOwnerHandle())) return;
  // With no tracked object set the drawing goes on; a set one must also pass the same test that
  // TrackedWorld makes.
  if (tracked_.IsSet() && !tracked_.IsShutdownRT()) return;
  // The list as the display holds it now (views may run at once: a list of
  // the call's own).
  std::vector<ModelInstance*> instances;
  display_->CollectElementInstances(Record().elementIndex, &instances);
  for (ModelInstance* instance : instances) {
    if (instance != nullptr) instance->Submit(v.context, 0);
  }
}

void LocationSchematicDisplay::DrawOverlays(const SchematicOverlayView& view) {
  if (!shown_ || (view.flags & SchematicOverlayView::kDrawsOverlays) == 0) return;
  if (view.objects == nullptr || view.objects->active == 0 || !view.objects->Contains(GetOwnerHandle())) return;
  const LocationSchematicRecord& r = Record();
  SchematicElementRenderData data;
  if (owner_ == nullptr || !owner_->GetElementRenderData(r.elementIndex, &data)) return;
  const float scale = owner_->GetDisplayScale();
  if (mainBlock_ != nullptr) {
    // The stored scales stay unscaled, and the display's factor is applied on each draw, so a
    // change of that factor shows at once.
    mainBlock_->SetScaleA(ParamVector(ScaleVector(0) * oVector4::Splat(scale)));
    mainBlock_->SetScaleB(ParamVector(ScaleVector(1) * oVector4::Splat(scale)));
  }
  MaterialBinding* main = !bindings_.empty() ? bindings_[0] : nullptr;
  // The flag makes the first draw count as a change even if the id equals the member's starting
  // value. After that the owner is told only when the id differs.
  if (!hasElementId_ || data.id != elementId_) {
    hasElementId_ = true;
    elementId_ = data.id;
    if (mainBlock_ != nullptr) mainBlock_->SetElementId(data.id);
    owner_->OnElementIdChanged(r.elementIndex, data.id);
  }
  // Placed after the scales and the id are set, so the overlay is drawn with this call's values.
  if (main != nullptr) main->Parameters().SyncAll();
  const auto* views = LookupInterface<ISchematicViewService>();
  const bool drawFlag = views != nullptr && views->HasView("Location") && r.mode != 2 && drawParameter_ == 1;
  const oMatrix44 drawTransform = elementTransform_;
  // The element's transform is shared and may have been written last by another display on it,
  // while drawTransform is this display's own. Without an element both are the same.
  const oMatrix44 placed = display_ != nullptr && display_->Element(r.elementIndex) != nullptr
                               ? display_->Element(r.elementIndex)->displayTransform
                               : elementTransform_;
  ISchematicOverlayDraw* draw = view.draw;
  if (r.mode != 2) {
    if (draw != nullptr && main != nullptr) draw->DrawOverlay(main, data, placed, drawFlag, drawTransform, nullptr);
  } else if (locationModel_ != nullptr && bindings_.size() == 4) {
    for (uint32_t i = 1; i < 4; ++i) {
      if (bindings_[i] == nullptr) continue;
      bindings_[i]->RebuildIfQueued(RenderContextOfService());
      bindings_[i]->Parameters().SyncAll();
    }
    const oMatrix44 model = locationModel_->Transform();
    SchematicOverlayBlock& a = overlayBlocks_[0];
    a.vector = locationModel_->OverlayVector();
    a.transform = model;
    // This first overlay is drawn in any display mode. The main overlay, the other two and the
    // prepared model follow only in display mode 2.
    if (draw != nullptr && bindings_[1] != nullptr) {
      draw->DrawOverlay(bindings_[1], data, placed, drawFlag, drawTransform, &a);
    }
    const auto* mode = ParentInterface<ISchematicDisplayMode>();
    if (mode != nullptr && mode->GetDisplayMode() == 2) {
      if (draw != nullptr && main != nullptr) draw->DrawOverlay(main, data, placed, drawFlag, drawTransform, nullptr);
      const float s = locationModel_->Scale();
      for (uint32_t i = 1; i < 3; ++i) {
        overlayBlocks_[i].transform = model;
        // The scale is a divisor here, so zero or a value that is not finite gives 0. A scale of 4
        // gives 0.25. The block's frame is not set here: it comes from the last Update.
        overlayBlocks_[i].inverseScale = s != 0.0f && std::isfinite(s) ? 1.0f / s : 0.0f;
        // Block 1 goes with binding 2 and block 2 with binding 3, since binding 0 is the main
        // overlay.
        if (draw != nullptr && bindings_[i + 1] != nullptr) {
          draw->DrawOverlay(bindings_[i + 1], data, placed, drawFlag, drawTransform, &overlayBlocks_[i]);
        }
      }
      ModelInstance* instance = locationModel_->Instance();
      if (instance != nullptr && view.context != nullptr) instance->Submit(view.context, 0);
    }
  }
  if (marker_) DrawMarkers();
}

void LocationSchematicDisplay::DrawMarkers() const {
  DebugDraw* debug = rendering_ != nullptr ? rendering_->GetDebugDraw() : nullptr;
  // Works on the list from the last Update, so nothing is drawn before the first one or after
  // OnSecondaryOff.
  if (debug == nullptr || elementInstances_.empty()) return;
  const oVector4 anchor = AnchorWorld().translation;
  for (uint32_t i = 0; i < elementInstances_.size(); ++i) {
    const ModelInstance* entry = elementInstances_[i];
    if (entry == nullptr) continue;
    // In mode 2 the third entry is passed over while there is no location model.
    if (Record().mode == 2 && i == kNoPreparedModelEntry && locationModel_ == nullptr) continue;
    const float* m = entry->liveWorld;
    // Elements 12 to 14 are the fourth row of the matrix, where Update writes the position.
    const oVector4 position(m[12], m[13], m[14], 1.0f);
    debug->AddLine(DebugPoint(anchor), DebugPoint(position), kMarkerColour);
    if (entry->model == nullptr) continue;
    const float* sphere = entry->model->sphere;
    const float radius = sphere[3];
    // The model's centre in the world, its axes those of the entry.
    DebugVector matrix[4];
    for (int row = 0; row < 3; ++row) matrix[row] = DebugVector{m[row * 4], m[row * 4 + 1], m[row * 4 + 2], 0.0f};
    matrix[3] = DebugVector{m[12], m[13], m[14], 1.0f};
    // Carries the sphere's centre through the instance's rows, scale included. With a centre of
    // (1, 0, 0) and a first row of (2, 0, 0), the result lies 2 to the side of the position in x.
    const DebugVector centre{m[12] + sphere[0] * m[0] + sphere[1] * m[4] + sphere[2] * m[8],
                             m[13] + sphere[0] * m[1] + sphere[1] * m[5] + sphere[2] * m[9],
                             m[14] + sphere[0] * m[2] + sphere[1] * m[6] + sphere[2] * m[10], 1.0f};
    debug->AddSphereWhite(radius, matrix, centre, kMarkerColour);
    // The model's bounds: the box around its bounding sphere.
    const DebugVector lo{sphere[0] - radius, sphere[1] - radius, sphere[2] - radius, 1.0f};
    // The corners are in the model's own space, and the matrix passed along places them. A centre
    // of (1, 0, 0) with radius 2 gives x from -1 to 3.
    const DebugVector hi{sphere[0] + radius, sphere[1] + radius, sphere[2] + radius, 1.0f};
    debug->AddBox(lo, hi, matrix, kMarkerColour);
  }
}

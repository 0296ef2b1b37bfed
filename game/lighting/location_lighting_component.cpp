/*
 * Gathers the lights, environment maps and effect state of one location and feeds them to the
 * renderer and the shadow light assigner. ReadinessPhase1 looks up the services and builds the
 * environments, OnActivated joins the update lists and claims the renderer and assigner,
 * OnDeactivated gives them back, and ReadinessPhase3 frees the rest once no light is held. In
 * between, Update collects captured maps, ranks and purges lights and assigns shadow slots, while
 * a separate culling pass prepares the per-view lists that the Give methods hand out. Every change
 * of map ends in Rebind, the one place that decides which record is bound.
 */
#include "game/lighting/location_lighting_component.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"
#include "engine/postfx/effect_state.h"
#include "engine/postfx/effect_state_resource.h"
#include "engine/postfx/envmap_capture.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/lighting_record.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/shader_globals.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/node_transforms.h"
#include "game/lighting/lighting_summary.h"
#include "game/lighting/shadow_light_assigner.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/texture_resources/texture_lookup.h"
#include "src/core/texture_resources/texture_resource_header.h"

// ReadinessPhase1 copies the raw component data straight into this struct, so its size must equal
// the size of the data.
static_assert(sizeof(LocationLightingData) == LocationLightingComponent::kDataBytes, "location lighting data layout");

namespace {

// Takes a reference to the new record (when not null) and lets the old one go.
void SetLocationLightingRecord(LightingRecord*& slot, LightingRecord* record) {
  // Setting the same record again must leave the count alone. Otherwise the new record is held
  // before the old one is released, so it cannot vanish in between if the old one was keeping it
  // alive.
  if (record == slot) return;
  if (record != nullptr) record->AddRef();
  if (slot != nullptr) slot->Release();
  slot = record;
}

void SetLocationEnvironmentRecord(LightingEnvironment* environment, LightingRecord* record) {
  if (environment != nullptr) SetLocationLightingRecord(environment->frame.record, record);
}

}  // namespace

// One of the location's two capture requests: it keeps the delivered map
// (counted) and the last status, and captures at the "MainView" position
// in the owner's frame orientation.
class LocationCaptureRequest final : public EnvmapCaptureRequestBase {
 public:
  explicit LocationCaptureRequest(const LocationLightingComponent* owner, const ILocation* frame,
                                  const INodeTransforms* views)
      : owner_(owner), frame_(frame), views_(views) {}
  // Drops the reference to a map that was delivered but not yet collected by TakeDeliveredMaps.
  ~LocationCaptureRequest() override { SetLocationLightingRecord(result_, nullptr); }

  void SetResult(LightingRecord* const& result) override { SetLocationLightingRecord(result_, result); }
  void OnStatus(uint32_t status, const oVector4&, const oVector4&) override { status_ = status; }
  bool HasTransform() override { return true; }
  // Builds the capture pose from two sources: the axes come from the location's frame, narrowed
  // from double to float, and only the position comes from the view. Without a valid frame the
  // axes stay those of the world, and without a "MainView" node the capture sits at the origin.
  oMatrix44 GetTransform() override {
    oMatrix44 transform = oMatrix44::Identity();
    if (frame_ != nullptr && frame_->IsValid()) {
      oMatrix44d orientation;
      frame_->GetFrame(&orientation);
      for (int row = 0; row < 3; ++row) {
        transform.Row(row) =
            (oVector4(static_cast<float>(orientation.rows[row][0]), static_cast<float>(orientation.rows[row][1]),
                      static_cast<float>(orientation.rows[row][2]), 0.0f));
      }
    }
    oMatrix44 view = oMatrix44::Identity();
    if (views_ != nullptr && views_->FindNode("MainView", &view)) transform.translation = view.translation;
    return transform;
  }
  bool WantsFiltering() override { return true; }
  bool UsesViewListener() override { return false; }
  bool WantsHdr() override { return true; }
  bool WantsCompressed() override { return false; }
  const char* GetTextureName() override { return nullptr; }

  uint32_t Status() const { return status_; }
  LightingRecord* Result() const { return result_; }
  void ClearResult() { SetLocationLightingRecord(result_, nullptr); }
  const LocationLightingComponent* Owner() const { return owner_; }

 private:
  const LocationLightingComponent* owner_;
  const ILocation* frame_;
  const INodeTransforms* views_;
  LightingRecord* result_ = nullptr;
  uint32_t status_ = 0;
};

// Each of the three key functions returns one static object, so a slot is unsubscribed with the
// same key it was subscribed with.
const UpdatePassInvoker& LocationLightingComponent::PassKey() {
  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::updateSlot_, float,
                          &LocationLightingComponent::Update>
      key;
  return key;
}

const UpdatePassInvoker& LocationLightingComponent::CullKey() {
  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::cullSlot_, const void*,
                          &LocationLightingComponent::CullViews>
      key;
  return key;
}

const UpdatePassInvoker& LocationLightingComponent::RotationKey() {
  static const UpdatePass<LocationLightingComponent, &LocationLightingComponent::rotationSlot_, float,
                          &LocationLightingComponent::UpdateRotation>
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

// Repeats the unsubscribing of OnDeactivated for a component destroyed while still active.
// ReleaseAll may already have run in ReadinessPhase3; it then finds its pointers empty and its
// flags clear. The two EnvironmentMap references are released only here.
LocationLightingComponent::~LocationLightingComponent() {
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  LeaveLivePasses();
  // The renderer is cleared only if it still points here, since another location may have taken
  // the place.
  if (rendering_ != nullptr && rendering_->GetPerViewLightSource() == this) rendering_->SetPerViewLightSource(nullptr);
  ReleaseAll();
  if (map_ != nullptr) map_->Release();
  if (secondaryMap_ != nullptr) secondaryMap_->Release();
}

void LocationLightingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationLighting>(registry, this, clearing);
  RegisterInterface<ISceneLightingBlock>(registry, this, clearing);
  RegisterInterface<ILocationLightingLink>(registry, this, clearing);
  RegisterInterface<ILocationTransitionListener>(registry, this, clearing);
  RegisterInterface<ILightService>(registry, this, clearing);
}

// Does its work on the first call only; later calls report ready at once. Every looked-up service
// may be null, and the rest of the class tests for that before use.
bool LocationLightingComponent::ReadinessPhase1(ReadinessReporter&) {
  if (initialised_) return true;
  initialised_ = true;
  // Data shorter than the layout is ignored as a whole, leaving data_ as it was constructed.
  if (Data() != nullptr && DataBytes() >= kDataBytes) std::memcpy(&data_, Data(), sizeof(data_));
  rendering_ = LookupInterface<IRenderingService>();
  assigner_ = LookupInterface<IShadowLightAssigner>();
  views_ = LookupInterface<INodeTransforms>();
  graphics_ = LookupInterface<IGraphicsManager>();
  frame_ = LookupInterface<ILocation>();
  notifier_ = graphics_ != nullptr ? graphics_->GetValueNotifier() : nullptr;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
  root_ = std::make_unique<LightingNode>();
  root_->SetLightSource(&lights_.Registrar());
  bodyEnvironment_ = new LightingEnvironment(manager);
  objectEnvironment_ = new LightingEnvironment(manager);
  AddListeners();
  // The requests exist before the environment texture is sent through the
  // object request.
  objectRequest_ = std::make_unique<LocationCaptureRequest>(this, frame_, views_);
  bodyRequest_ = std::make_unique<LocationCaptureRequest>(this, frame_, views_);
  if (o3dTexture* texture = ResolveTexture(data_.environmentTexture)) SubmitCapture(objectRequest_.get(), texture);
  SetObjectEnvmap(nullptr);
  // A body map that came with a link must survive this step, so the slot is emptied only when the
  // linked bit is not set.
  if ((linkFlags_ & kLinkedBit) == 0) SetBodyEnvmap(nullptr);
  o3dTexture* first = ResolveTexture(data_.overrideTextures[0]);
  o3dTexture* second = ResolveTexture(data_.overrideTextures[1]);
  // The override needs both textures; with one missing, overrideRecord_ stays empty and asking for
  // the override later binds no override map.
  if (first != nullptr && second != nullptr) {
    auto* record = new LightingRecord();
    record->SetTextureA(first, 1);
    record->SetTextureB(second, 1);
    SetLocationLightingRecord(overrideRecord_, record);
  }
  for (int i = 0; i < 3; ++i) ambient_[i] = data_.ambient[i];
  ambient_[3] = 1.0f;
  // The environment stores the address of ambient_, not its values. Update can therefore change
  // the colour without binding again, and ReleaseAll must clear the pointer before this object
  // goes.
  objectEnvironment_->frame.parameters[LightingFrame::kAmbientColour] = ambient_;
  CopyEffectState();
  Rebind();
  return true;
}

// A zero offset, a missing arena or an empty text all mean no texture. The name is looked up in
// the scope of the root object when there is one, and otherwise in the component's own scope.
o3dTexture* LocationLightingComponent::ResolveTexture(const Ptr32<const char>& name) const {
  const ResourceArena* arena = ResourceArena::Get();
  const uint32_t offset = name.Offset();
  const char* text = arena != nullptr && offset != 0 ? arena->TextAt(offset, kMaxNameBytes) : nullptr;
  if (text == nullptr || text[0] == '\0') return nullptr;
  auto* provider = LookupInterface<IRootObjectProvider>();
  ResourceObject* scope = provider != nullptr ? provider->GetCoreResourceNode() : nullptr;
  if (scope == nullptr) scope = GetCoreResourceNode();
  return LoadedLightingTexture(text, scope);
}

o3dTexture* LoadedLightingTexture(const char* name, ResourceObject* scope) { return FindLoadedTexture(name, scope); }

EnvmapCaptureRequestBase* LocationLightingComponent::CaptureRequest(uint32_t which) const {
  return which == 0 ? objectRequest_.get() : bodyRequest_.get();
}

// A request has at most one capture pending: if the last one was accepted but has not finished, it
// is cancelled before the new submission.
void LocationLightingComponent::SubmitCapture(LocationCaptureRequest* request, o3dTexture* source) {
  if (rendering_ == nullptr || request == nullptr) return;
  if (request->Status() == EnvmapCaptureRequestBase::kAccepted) rendering_->CancelEnvmapCaptureOf(request);
  EnvmapCaptureRequest submission;
  submission.target = request;
  submission.secondTarget = source;
  float value = 1.0f;
  // Only the object map is scaled by the brightness from the data, and not while the background's
  // brightness test holds; the body map is submitted with 1.0.
  if (request == objectRequest_.get() && !background_.BrightnessTestHolds()) value = data_.captureBrightness;
  // The field carries the bit pattern of the float, not a rounded integer: 1.0 is sent as
  // 0x3F800000.
  submission.value = std::bit_cast<uint32_t>(value);
  submission.size = kCaptureFaceSize;
  // Spreads the low seven flag bits over the switch array, so a flag value of 5 would turn on
  // switches 0 and 2 only.
  for (uint32_t bit = 0; bit < 7; ++bit) submission.switches[bit] = (kCaptureFlags & (1u << bit)) != 0;
  rendering_->SubmitEnvmapCapture(submission);
}

// A map that is already present is not captured again. To force a new capture the slot must be
// emptied first, as RendererNotification does.
void LocationLightingComponent::SubmitWantedCaptures() {
  if ((data_.flags & kCaptureBodyMap) != 0 && bodyMap_ == nullptr) SubmitCapture(bodyRequest_.get(), nullptr);
  if ((data_.flags & kCaptureObjectMap) != 0 && objectMap_ == nullptr) SubmitCapture(objectRequest_.get(), nullptr);
}

void LocationLightingComponent::TakeDeliveredMaps() {
  if (bodyRequest_ != nullptr && bodyRequest_->Result() != nullptr) {
    // The component takes its own reference before the request drops its one; the other way round,
    // the map could be freed in between.
    SetBodyEnvmap(bodyRequest_->Result());
    bodyRequest_->ClearResult();
  }
  if (objectRequest_ != nullptr && objectRequest_->Result() != nullptr) {
    SetObjectEnvmap(objectRequest_->Result());
    objectRequest_->ClearResult();
  }
}

// Drops the captured maps and arranges for new ones. Maps the data does not ask to capture are
// left in place, since nothing would replace them.
void LocationLightingComponent::RendererNotification() {
  bool cleared = false;
  if ((data_.flags & kCaptureBodyMap) != 0) {
    SetBodyEnvmap(nullptr);
    cleared = true;
  }
  if ((data_.flags & kCaptureObjectMap) != 0) {
    SetObjectEnvmap(nullptr);
    cleared = true;
  }
  // Raises the countdown to at least 1 and leaves a longer wait untouched. With 1, the next update
  // counts down to 0 and the one after it submits the captures.
  if (cleared && recaptureCountdown_ < 1) recaptureCountdown_ = 1;
  if (o3dTexture* texture = ResolveTexture(data_.environmentTexture)) SubmitCapture(objectRequest_.get(), texture);
}

// The flag makes repeated calls harmless and lets RemoveListeners run from ReleaseAll more than
// once without removing a listener twice.
void LocationLightingComponent::AddListeners() {
  if (listening_) return;
  listening_ = true;
  if (notifier_ != nullptr) notifier_->AddListener(0, this);
  if (rendering_ != nullptr) rendering_->AddChangeListener(this);
}

void LocationLightingComponent::RemoveListeners() {
  if (!listening_) return;
  listening_ = false;
  if (notifier_ != nullptr) notifier_->RemoveListener(0, this);
  if (rendering_ != nullptr) rendering_->RemoveChangeListener(this);
}

// Joins the rotation and culling lists once, however often it is called. The culling hub is
// optional; without it no view lists are refreshed. LeaveLivePasses must mirror each subscription
// made here.
void LocationLightingComponent::JoinLivePasses() {
  if (livePasses_) return;
  livePasses_ = true;
  rotationSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(rotationSlot_, RotationKey());
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(cullSlot_, *viewHub_, CullKey());
}

void LocationLightingComponent::LeaveLivePasses() {
  if (!livePasses_) return;
  livePasses_ = false;
  SubscriberSlot::UnsubscribeLocal(rotationSlot_, RotationKey());
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(cullSlot_, *viewHub_, CullKey());
}

void LocationLightingComponent::TakeOwnerOrientation() {
  // Without a valid frame the last known rotation is kept rather than reset.
  if (frame_ == nullptr || !frame_->IsValid()) return;
  oMatrix44d orientation;
  frame_->GetFrame(&orientation);
  // Stored transposed: row i holds the i-th components of the three axes,
  // the third repeated as the fourth.
  for (int i = 0; i < 3; ++i) {
    rotation_[i][0] = static_cast<float>(orientation.rows[0][i]);
    rotation_[i][1] = static_cast<float>(orientation.rows[1][i]);
    rotation_[i][2] = static_cast<float>(orientation.rows[2][i]);
    rotation_[i][3] = rotation_[i][2];
  }
}

bool LocationLightingComponent::UpdateRotation(float) {
  TakeOwnerOrientation();
  return false;
}

bool LocationLightingComponent::CullViews(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  // The count is forced into the range of the two fixed arrays below, so a negative count culls
  // nothing and a large one cannot write past their ends.
  const int32_t count = std::clamp(views->Count(), 0, FrameViewList::kCapacity);
  LightCullView cull[FrameViewList::kCapacity];
  float limits[FrameViewList::kCapacity];
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    cull[v].lightingFlags = entry.lightingFlags;
    float position[4];
    entry.positionAndRange.Store(position);
    for (int i = 0; i < 3; ++i) cull[v].cameraPosition[i] = position[i];
    // Limits are passed squared: a light distance of 50 goes in as 2500. Entry v of both arrays
    // describes view v of the list.
    limits[v] = entry.lightDistance * entry.lightDistance;
  }
  lights_.CullViews(cull, limits, static_cast<uint32_t>(count));
  return false;
}

// The consumer is called even when the view is unknown or has no lights, with null and 0, so it
// can drop what it held before. The early return also keeps element 0 of an empty list from being
// touched. The spot and beam versions follow the same pattern.
void LocationLightingComponent::GivePointLights(IViewLightConsumer& consumer, const LightSourceView& view) const {
  const LocationLights::ViewLights* lights = lights_.View(view.index);
  if (lights == nullptr || lights->points.IsEmpty()) return consumer.TakePointLights(nullptr, 0);
  // The pointer leads to the packed words of the first light, while the count is in lights, not
  // words.
  consumer.TakePointLights(lights->points[0].words, lights->points.Count());
}

void LocationLightingComponent::GiveSpotLights(IViewLightConsumer& consumer, const LightSourceView& view) const {
  const LocationLights::ViewLights* lights = lights_.View(view.index);
  if (lights == nullptr || lights->spots.IsEmpty()) return consumer.TakeSpotLights(nullptr, 0);
  consumer.TakeSpotLights(lights->spots[0].words, lights->spots.Count());
}

void LocationLightingComponent::GiveBeamLights(IViewLightConsumer& consumer, const LightSourceView& view) const {
  const LocationLights::ViewLights* lights = lights_.View(view.index);
  if (lights == nullptr || lights->beams.IsEmpty()) return consumer.TakeBeamLights(nullptr, 0);
  consumer.TakeBeamLights(lights->beams[0].words, lights->beams.Count());
}

void LocationLightingComponent::GiveShadowData(IViewLightConsumer& consumer, const LightSourceView&) const {
  // Unlike the other Give methods, this one makes no call at all when the assigner is serving a
  // different location, so that location's shadow objects are not passed on as if they were this
  // one's.
  if (!ServedByAssigner()) return;
  const oArray<SpotLightParamObject*>& objects = assigner_->CollectShadowObjects();
  consumer.TakeShadowObjects(objects.IsEmpty() ? nullptr : &objects[0], objects.Count());
}

void LocationLightingComponent::GiveDirectionalLights(IViewLightConsumer& consumer, const LightSourceView& view) const {
  LightParamObject* const* lights = nullptr;
  // Selected by the view's mask bits rather than its index, because directional lights are not
  // part of the per-view lists.
  const uint32_t count = lights_.ObjectDirectionalLights(view.maskBits, &lights);
  consumer.TakeDirectionalLights(count != 0 ? lights : nullptr, count);
}

void LocationLightingComponent::SetItemSource(const ItemHandle& item, const char* resourceName, const float first[3],
                                              const float second[3]) {
  sourceItem_ = item;
  sourceData_ = item.GetDataRef();
  // A null vector is stored as zeros, so values from an earlier source never linger.
  for (int i = 0; i < 3; ++i) {
    sourceVectors_[0][i] = first != nullptr ? first[i] : 0.0f;
    sourceVectors_[1][i] = second != nullptr ? second[i] : 0.0f;
  }
  ResourceObject* scope = GetCoreResourceNode();
  sourceResource_ = resourceName != nullptr && resourceName[0] != '\0' && scope != nullptr
                        ? ResourceRef(oStringA(resourceName), scope)
                        : ResourceRef();
  // Stays raised until the next Update clears it, which gives readers at most one frame to notice
  // the change.
  itemSourceChanged_ = 1;
}

void LocationLightingComponent::Link(const GameObjectHandle& other) {
  GameObject* object = GameObject::FromHandle(other);
  if (object == nullptr || !other.IsGoingLiveOrLater()) return;
  // Only another location lighting component keeps a linked bit.
  auto* peer = dynamic_cast<LocationLightingComponent*>(object->ProvideInterface<ILocationLighting>());
  if (peer == nullptr || peer == this) return;
  // Marks the other component, not this one, and only when this one has a body map and both can be
  // linked. The bit is what stops the other from emptying its body map in ReadinessPhase1.
  if (peer->IsLinkable() && IsLinkable() && bodyMap_ != nullptr) peer->linkFlags_ |= kLinkedBit;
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
  // The resource is addressed as the name from the data, a colon and the effect state tag, all
  // within one scope.
  const ResourceRef ref(oStringA(name) + oStringA(":") + oStringA(HighDynamicRange::kEffectStateTag), scope);
  const uint8_t* record = HighDynamicRange::LoadedEffectStateRecord(ref);
  if (record == nullptr) return;
  // The record is copied, so the pushed state belongs to this component. It is adopted only if the
  // copy succeeds; a failure leaves effectState_ unchanged.
  auto copy = std::make_unique<HighDynamicRange::EffectState>();
  if (HighDynamicRange::CopyEffectStateRecord(record, copy.get())) effectState_ = std::move(copy);
}

void LocationLightingComponent::EffectStatePass(bool remove) {
  if (remove) {
    RemoveEffectState();
    return;
  }
  // Both activation and the entered event lead here, so the flag keeps the same state from being
  // pushed twice.
  if (effectState_ == nullptr || effectStatePushed_) return;
  HighDynamicRange::EffectBlendingStack* stack = Stack();
  if (stack == nullptr) return;
  stack->Push(kEffectStateLayer, effectState_.get(), kEffectStateViewId);
  // Remembered so that removal can tell whether the stack it finds later is the one that holds the
  // state.
  pushedOn_ = stack;
  effectStatePushed_ = true;
}

// An explicitly set stack wins; otherwise the graphics manager is asked afresh on each call, so
// the answer can change between push and remove.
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

// Only 0 has an effect. It raises a flag, and the actual registration waits for the next Update.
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
  // The mirrored scene lights are the component's own holds.
  sceneLights_.Clear();
  // While any light is still held outside, the phase reports not ready and nothing is freed, so
  // those lights keep their environments until a later call succeeds.
  if (!lights_.ShutdownReady(reporter)) return false;
  ReleaseAll();
  return true;
}

// Frees everything ReadinessPhase1 built and leaves each pointer null, so both ReadinessPhase3 and
// the destructor can call it.
void LocationLightingComponent::ReleaseAll() {
  // Pending captures are cancelled before their request objects go.
  for (LocationCaptureRequest* request : {objectRequest_.get(), bodyRequest_.get()}) {
    if (request != nullptr && rendering_ != nullptr && request->Status() == EnvmapCaptureRequestBase::kAccepted) {
      rendering_->CancelEnvmapCaptureOf(request);
    }
  }
  RemoveListeners();
  objectRequest_.reset();
  bodyRequest_.reset();
  // The stack never keeps a state its owner has freed.
  RemoveEffectState();
  effectState_.reset();
  root_.reset();
  // The ambient pointer is cleared before the release because the environment is counted and may
  // live on in another holder, while ambient_ dies with this component.
  for (LightingEnvironment** environment : {&objectEnvironment_, &bodyEnvironment_}) {
    if (*environment == nullptr) continue;
    (*environment)->frame.parameters[LightingFrame::kAmbientColour] = nullptr;
    (*environment)->Release();
    *environment = nullptr;
  }
  for (LightingRecord** slot : {&objectMap_, &bodyMap_, &overrideMap_, &boundObject_, &boundBody_, &overrideRecord_}) {
    SetLocationLightingRecord(*slot, nullptr);
  }
}

bool LocationLightingComponent::ServedByAssigner() const {
  // The cast selects the interface part of this object; the class has several bases, so the
  // comparison must be made on the same one the assigner was given.
  return assigner_ != nullptr && assigner_->GetServedLocation() == static_cast<const ILocationLighting*>(this);
}

// The distance is always stored. If the assigner serves another location now, the value reaches it
// when this one is next activated or registered again.
void LocationLightingComponent::SetShadowDistance(float distance) {
  shadowDistance_ = distance;
  if (ServedByAssigner()) assigner_->SetShadowDistance(distance);
}

void LocationLightingComponent::OnActivated() {
  // Going live: the culling and rotation passes, the owner's orientation.
  JoinLivePasses();
  TakeOwnerOrientation();
  maxStarLights_ = data_.maxStarLights;
  RequestEnvmapRecapture();
  Rebind();
  // Replaces whichever location held the renderer and the assigner before. The former holder
  // notices through the identity checks in its own OnDeactivated and leaves this one in place.
  if (rendering_ != nullptr) rendering_->SetPerViewLightSource(this);
  if (assigner_ != nullptr) assigner_->SetServedLocation(this, shadowDistance_);
  updateSlot_.BindHub(&gFrameUpdateHub);
  SubscriberSlot::SubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::SubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::SubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  EffectStatePass(false);
}

// Undoes OnActivated but keeps maps, environments and lights, which are freed only in
// ReadinessPhase3 or the destructor. Renderer and assigner are released only if they still belong
// to this location.
void LocationLightingComponent::OnDeactivated() {
  if (rendering_ != nullptr && rendering_->GetPerViewLightSource() == this) rendering_->SetPerViewLightSource(nullptr);
  if (ServedByAssigner()) assigner_->SetServedLocation(nullptr, 0.0f);
  SubscriberSlot::UnsubscribeLocal(updateSlot_, PassKey());
  SubscriberSlot::UnsubscribeHub(enteredSlot_, gLocationEnteredHub, kEnteredPass);
  SubscriberSlot::UnsubscribeHub(exitSlot_, gLocationExitHub, kExitPass);
  RemoveEffectState();
  LeaveLivePasses();
}

bool LocationLightingComponent::Update(float dt) {
  sceneLights_.Update();
  for (int i = 0; i < 3; ++i) ambient_[i] = data_.ambient[i];
  ambient_[3] = 1.0f;
  // A positive countdown waits, 0 submits once, and -1 means idle. Setting -1 before submitting
  // keeps the captures from being sent again every frame.
  if (recaptureCountdown_ > 0) {
    --recaptureCountdown_;
  } else if (recaptureCountdown_ == 0) {
    recaptureCountdown_ = -1;
    SubmitWantedCaptures();
  }
  TakeDeliveredMaps();
  // Acts only when the wish changes, so the record is swapped and bound once rather than every
  // frame.
  if (overrideWanted_ != overrideApplied_) {
    // Without both override textures there is no record: the slot empties.
    SetLocationLightingRecord(overrideMap_, overrideWanted_ != 0 ? overrideRecord_ : nullptr);
    overrideApplied_ = overrideWanted_;
    Rebind();
  }
  // Claims renderer and assigner again after the location was entered, in case another location
  // took them in the meantime.
  if (reRegister_ != 0) {
    if (rendering_ != nullptr) rendering_->SetPerViewLightSource(this);
    if (assigner_ != nullptr) assigner_->SetServedLocation(this, shadowDistance_);
    Rebind();
    reRegister_ = 0;
  }
  itemSourceChanged_ = 0;
  if (root_ != nullptr) std::memcpy(root_->transform, rotation_, sizeof(rotation_));
  if (rendering_ != nullptr) {
    rendering_->SetDefaultEnvironmentRotation(0, rotation_);
    rendering_->SetDefaultEnvironmentRotation(1, rotation_);
  }
  // Released directional and star lights are purged before ranking and slot assignment, so a light
  // nobody holds does not take a shadow slot. Spot lights are purged before their own assignment
  // for the same reason.
  lights_.PurgeDirectionalLights(dt);
  lights_.PurgeStarLights(dt);
  UpdateStarLuminance(lights_.RankStarLights(maxStarLights_));
  if (ServedByAssigner()) assigner_->AssignDirectionalSlots(lights_.StarLights(), lights_.DirectionalLights());
  lights_.PurgeSpotPointAndBeamLights();
  oMatrix44 mainView = oMatrix44::Identity();
  // Spot slots are assigned relative to the main view; without that node the assignment of the
  // previous frame stays.
  if (ServedByAssigner() && views_ != nullptr && views_->FindNode("MainView", &mainView)) {
    assigner_->AssignSpotSlots(lights_.SpotLights(), mainView, dt);
  }
  summaryClock_ += dt;
  // The clock restarts from 0 and drops the excess: with steps of 0.4 s the line comes at 1.2 s,
  // then 1.2 s later. It restarts even when the log level is off, so the counting is skipped but
  // the rhythm is not.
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
    // The light's direction is negated, so the stored vector points towards the star. With no
    // star, the direction and luminance of the last one remain.
    for (int i = 0; i < 4; ++i) sunDirection_[i] = -direction[i];
    // Scales up to a ceiling of 1.2: a brightness scale of 0.5 gives 0.6, while 1 and 2 both give
    // 1.2.
    starLuminance_ = std::min(1.2f * brightest->brightnessScale, 1.2f);
    oFragmentRenderManager* manager = rendering_ != nullptr ? rendering_->GetRenderManager() : nullptr;
    o3dxEffect* globals =
        manager != nullptr && manager->shaderGlobals != nullptr ? manager->shaderGlobals->globalEffect : nullptr;
    if (globals != nullptr) {
      // A flag rather than the handle records the lookup, so a parameter that is not found is not
      // searched for every frame.
      if (!starLuminanceLookedUp_) {
        starLuminanceLookedUp_ = true;
        starLuminanceParameter_ = globals->FindParameter("gStarLuminance", true);
      }
      effect_values::WriteFloat(globals, starLuminanceParameter_, starLuminance_);
    }
  }
  // Runs with a null star too, so the background is updated even when no star light is left.
  background_.Update(1.0f, 1.0f, brightest);
}

// The override beats the captured map for objects. The body map ignores the override and falls
// back to the renderer's default. The result goes to the lighting node, both default slots and the
// two environments, so it must be called after any change to these inputs.
void LocationLightingComponent::Rebind() {
  LightingRecord* object = overrideMap_ != nullptr ? overrideMap_ : objectMap_;
  LightingRecord* body = bodyMap_;
  if (body == nullptr && rendering_ != nullptr) body = rendering_->GetDefaultBodyMap();
  SetLocationLightingRecord(boundObject_, object);
  SetLocationLightingRecord(boundBody_, body);
  if (root_ != nullptr) root_->SetLightingRecord(object);
  if (rendering_ != nullptr) {
    rendering_->SetDefaultEnvironmentMap(0, object);
    rendering_->SetDefaultEnvironmentMap(1, object);
  }
  SetLocationEnvironmentRecord(objectEnvironment_, object);
  SetLocationEnvironmentRecord(bodyEnvironment_, body);
}

// While the override is active a new map is stored but not bound; it appears when the override is
// switched off. SetBodyEnvmap has no such case.
void LocationLightingComponent::SetObjectEnvmap(LightingRecord* record) {
  SetLocationLightingRecord(objectMap_, record);
  Rebind();
}

void LocationLightingComponent::SetBodyEnvmap(LightingRecord* record) {
  SetLocationLightingRecord(bodyMap_, record);
  Rebind();
}

// The second argument of the interface is ignored here, as is the one of AddStarLight.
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
  // After ReleaseAll the item receives null in place of an environment.
  if (item != nullptr) item->SetLightingEnvironment(objectEnvironment_);
}

void LocationLightingComponent::RegisterFieldRenderer(DustMoteFieldRecord* field) { fields_.push_back(field); }

void LocationLightingComponent::SetEnvironmentMap(EnvironmentMap* map) {
  // Taking the new reference first lets the same map be set again without its count reaching zero
  // on the way.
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
  // Null and repeated instances are ignored, so a single UnregisterModelInstance undoes any number
  // of registrations.
  if (instance == nullptr || std::find(models_.begin(), models_.end(), instance) != models_.end()) return;
  models_.push_back(instance);
}

void LocationLightingComponent::UnregisterModelInstance(ModelInstance* instance) {
  // Keeps the order of the remaining instances and does nothing when the instance was not
  // registered.
  models_.erase(std::remove(models_.begin(), models_.end(), instance), models_.end());
}

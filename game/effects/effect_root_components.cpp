/*
 * Connects trail, poly trail and damage decal systems to the frame, view and coordinate shift hubs
 * of their owner and to the current graphics pipeline. Each component registers its system as an
 * interface, subscribes when attached, and forwards hub calls to the system with matrices and
 * camera positions converted to the layout it takes. The two trail components look the pipeline's
 * renderer up again before each use, while the decal component owns its renderer and is told by
 * the pipeline when device objects go. Shutdown runs in phase 3, which keeps the subscriptions
 * until the system reports that it is done; the destructors cover whatever is left.
 */
#include "game/effects/effect_root_components.h"

#include <algorithm>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/models/damage_decal_renderer.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/replication/object_log.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/effects/decal_batch_renderer.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/node_transforms.h"
#include "game/items/item_load_waits.h"

// Each pass object ties a slot member to the method the hub calls. Subscribing and unsubscribing
// must name the same slot, hub and pass, which is why the components remember the hubs they
// joined.
const UpdatePass<TrailRendererComponent, &TrailRendererComponent::slot_, float, &TrailRendererComponent::Frame>
    TrailRendererComponent::kPass;
const UpdatePass<TrailRendererComponent, &TrailRendererComponent::viewSlot_, const void*,
                 &TrailRendererComponent::Views>
    TrailRendererComponent::kViewPass;
const UpdatePass<TrailRendererComponent, &TrailRendererComponent::shiftSlot_, const oMatrix44&,
                 &TrailRendererComponent::Shift>
    TrailRendererComponent::kShiftPass;
const UpdatePass<TrailRendererComponent, &TrailRendererComponent::applySlot_, const oMatrix44&,
                 &TrailRendererComponent::ApplyShift>
    TrailRendererComponent::kApplyPass;
const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::slot_, float,
                 &PolyTrailRendererComponent::Frame>
    PolyTrailRendererComponent::kPass;
const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::viewSlot_, const void*,
                 &PolyTrailRendererComponent::Views>
    PolyTrailRendererComponent::kViewPass;
const UpdatePass<PolyTrailRendererComponent, &PolyTrailRendererComponent::shiftSlot_, const oMatrix44&,
                 &PolyTrailRendererComponent::Shift>
    PolyTrailRendererComponent::kShiftPass;
const UpdatePass<DamageDecalsComponent, &DamageDecalsComponent::slot_, float, &DamageDecalsComponent::Frame>
    DamageDecalsComponent::kPass;
const UpdatePass<DamageDecalsComponent, &DamageDecalsComponent::viewSlot_, const void*, &DamageDecalsComponent::Views>
    DamageDecalsComponent::kViewPass;

namespace effect_root_views {

// Calls visit(entry, scene) once for each scene of the frame's views, at
// its first view: several views can draw one scene.
template <typename Visit>
void ForEachDistinctScene(const FrameViewList& views, Visit&& visit) {
  // The cap keeps the array below within bounds, since at most one scene is noted per view. With
  // views drawing scenes A, B, A and none, visit runs for A with view 0 and for B with view 1; the
  // third view is a repeat and the fourth has no scene.
  const int32_t count = std::min(views.Count(), FrameViewList::kCapacity);
  const FragmentScene* done[FrameViewList::kCapacity];
  int32_t handed = 0;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views.At(v);
    FragmentScene* scene = entry.scene;
    if (scene == nullptr || std::find(done, done + handed, scene) != done + handed) continue;
    done[handed++] = scene;
    visit(entry, scene);
  }
}

}  // namespace effect_root_views

// ---- cloud trails

TrailRendererComponent::TrailRendererComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      trails_(std::make_unique<TrailRenderer>(nullptr, &kit_)),
      starTrails_(std::make_unique<StarTrailSystem>(nullptr, trails_.get())),
      hub_(&gFrameUpdateHub) {}

// Leaving first matters: a hub must not hold a slot inside an object whose members are being
// destroyed.
TrailRendererComponent::~TrailRendererComponent() { Leave(); }

void TrailRendererComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITrailRenderer>(registry, trails_.get(), clearing);
  RegisterInterface<IStarTrails>(registry, starTrails_.get(), clearing);
}

void TrailRendererComponent::OnAttached() {
  if (subscribed_) return;
  // The frame hub is fixed at construction, but the view and shift hubs are found through the
  // owner and may be absent. The component then runs without those passes, and the null pointer
  // tells Leave that there is nothing to undo.
  subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  shiftHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  applyHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<ObjectProcessFORShiftHub>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
  if (shiftHub_ != nullptr) SubscriberSlot::SubscribeHub(shiftSlot_, *shiftHub_, kShiftPass);
  if (applyHub_ != nullptr) SubscriberSlot::SubscribeHub(applySlot_, *applyHub_, kApplyPass);
}

// Can be called repeatedly. The flag and hub pointers are cleared at the end, so the destructor's
// call after a finished phase 3 does nothing.
void TrailRendererComponent::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  if (shiftHub_ != nullptr) SubscriberSlot::UnsubscribeHub(shiftSlot_, *shiftHub_, kShiftPass);
  if (applyHub_ != nullptr) SubscriberSlot::UnsubscribeHub(applySlot_, *applyHub_, kApplyPass);
  subscribed_ = false;
  viewHub_ = shiftHub_ = applyHub_ = nullptr;
}

// Brings the trail system in line with the pipeline's present renderer and settings. An entry of
// another type at the roster position fails the cast and counts as no renderer.
void TrailRendererComponent::Bind() {
  // Looked up every time: the pipeline's renderers and settings go when the
  // device goes or the pipeline is rebuilt, and a new build makes new ones.
  auto* manager = LookupInterface<IGraphicsManager>();
  auto* entry =
      manager != nullptr ? dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(kRosterPosition)) : nullptr;
  RenderFeatureSet* features = manager != nullptr ? manager->GetRenderFeatureSet() : nullptr;
  TrailFragmentRenderer* fragments = entry != nullptr ? &entry->Trails() : nullptr;
  // A change in either pointer undoes the whole binding, because renderer and settings are bound
  // together. If settings turn up after the renderer, for example, bound settings are null and the
  // found ones are not, so the trails are unbound and then bound again with both. The star trails
  // lose the renderer before the trail system does.
  if (fragments != boundFragments_ || features != boundFeatures_) {
    starTrails_->SetFragments(nullptr);
    if (boundFragments_ != nullptr || boundFeatures_ != nullptr) trails_->Unbind();
    boundRoster_ = nullptr;
    boundFragments_ = nullptr;
    boundFeatures_ = nullptr;
  }
  // Three cases end here: no renderer, a binding that is still current, and a renderer the trail
  // system did not accept. In the last case boundFragments_ stays null, so the next Bind tries
  // again.
  if (fragments == nullptr || boundFragments_ != nullptr || !trails_->SetFragments(fragments)) return;
  boundRoster_ = entry;
  boundFragments_ = fragments;
  starTrails_->SetFragments(fragments);
  // The "Trails" setting is made with the same pipeline build.
  boundFeatures_ = features;
  if (features != nullptr) trails_->Initialise(&features->trails);
}

// Startup does not wait for a renderer; if there is none yet, a later frame or view pass binds it.
bool TrailRendererComponent::ReadinessPhase1(ReadinessReporter&) {
  Bind();
  return true;
}

// Binding first lets the shutdown work with the renderer that exists now. While Shutdown returns
// false the subscriptions stay, so the hubs can go on running the passes in the meantime.
bool TrailRendererComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  Bind();
  if (!trails_->Shutdown(reporter)) return false;
  Leave();
  return true;
}

bool TrailRendererComponent::Frame(float dt) {
  Bind();
  const auto* views = LookupInterface<INodeTransforms>();
  oMatrix44 mainView = oMatrix44::Identity();
  if (views != nullptr && views->FindNode("MainView", &mainView)) {
    float camera[4];
    _mm_storeu_ps(camera, mainView.translation);
    // The fourth component is overwritten so that the camera is a point with w of 1. Without a
    // "MainView" node the pass still runs and gets a null camera.
    camera[3] = 1.0f;
    trails_->FramePass(dt, camera);
  } else {
    trails_->FramePass(dt, nullptr);
  }
  return false;
}

bool TrailRendererComponent::Views(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  // The pipeline may have gone since the frame pass: its renderer is not
  // touched then.
  Bind();
  if (boundRoster_ == nullptr) return false;
  effect_root_views::ForEachDistinctScene(*views, [&](const FrameViewList::Entry& entry, FragmentScene* scene) {
    // A scene the roster has no trail data for is skipped. For the others, the camera is that of
    // the first view drawing the scene, even if further views share it.
    TrailScene* trails = boundRoster_->SceneFor(scene);
    if (trails == nullptr) return;
    trails->active = scene->enabled != 0;
    _mm_storeu_ps(trails->camera, entry.positionAndRange);
    trails->camera[3] = 1.0f;
    trails_->ScenePass(trails, TrailsRosterRenderer::AcceptsScene(*scene), nullptr);
  });
  return false;
}

// Flattens the matrix row by row: row r starts at element 4 * r, so the translation row fills
// elements 12 to 15.
bool TrailRendererComponent::Shift(const oMatrix44& shift) {
  float rows[16];
  for (int r = 0; r < 4; ++r) _mm_storeu_ps(rows + 4 * r, shift.Row(r));
  trails_->TransformPass(rows);
  return false;
}

// The matrix given here is ignored. The rows are handed over in Shift, and this second hub call
// marks when to apply them.
bool TrailRendererComponent::ApplyShift(const oMatrix44&) {
  trails_->TransformApplyPass();
  return false;
}

// ---- poly trails

PolyTrailRendererComponent::PolyTrailRendererComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      random_(LookupInterface<RandomService>()),
      trails_(nullptr, this),
      hub_(&gFrameUpdateHub) {}

PolyTrailRendererComponent::~PolyTrailRendererComponent() {
  Leave();
  // The first shut-down phase has dropped the trails with the renderer it
  // found; a renderer kept from earlier may have gone with its pipeline.
  trails_.SetFragments(nullptr);
  trails_.DestroyAll();
}

void PolyTrailRendererComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPolyTrailService>(registry, &trails_, clearing);
}

void PolyTrailRendererComponent::OnAttached() {
  if (subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  shiftHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
  if (shiftHub_ != nullptr) SubscriberSlot::SubscribeHub(shiftSlot_, *shiftHub_, kShiftPass);
}

// Like the cloud trails' Leave, but there is no apply hub: poly trails take a shift in a single
// pass.
void PolyTrailRendererComponent::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  if (shiftHub_ != nullptr) SubscriberSlot::UnsubscribeHub(shiftSlot_, *shiftHub_, kShiftPass);
  subscribed_ = false;
  viewHub_ = shiftHub_ = nullptr;
}

void PolyTrailRendererComponent::Bind() {
  // Looked up every time, as the trail renderer does: the roster goes with
  // the device or a rebuild.
  auto* manager = LookupInterface<IGraphicsManager>();
  auto* entry =
      manager != nullptr
          ? dynamic_cast<TrailsRosterRenderer*>(manager->GetRosterEntry(TrailRendererComponent::kRosterPosition))
          : nullptr;
  PolyTrailFragmentRenderer* fragments = entry != nullptr ? entry->PolyTrails() : nullptr;
  // The trail system's own pointer serves as the record of what is bound, so there is no separate
  // field to keep in step.
  if (fragments == trails_.Fragments()) return;
  // The entry is kept only if it has a poly trail renderer; otherwise Views finds null here and
  // returns early.
  boundRoster_ = fragments != nullptr ? entry : nullptr;
  trails_.SetFragments(fragments);
}

// Same order as for the cloud trails: bind to the current renderer, wait for the trails to finish,
// then leave the hubs.
bool PolyTrailRendererComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  Bind();
  if (!trails_.ShutdownReady(reporter)) return false;
  Leave();
  return true;
}

bool PolyTrailRendererComponent::Views(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  Bind();
  if (boundRoster_ == nullptr) return false;
  effect_root_views::ForEachDistinctScene(*views, [&](const FrameViewList::Entry& entry, FragmentScene* scene) {
    PolyTrailScene* polyScene = boundRoster_->PolySceneFor(scene);
    if (polyScene == nullptr) return;
    // A scene that is not accepted is still visited and marked disabled, so a flag from an earlier
    // frame does not linger.
    polyScene->enabled = TrailsRosterRenderer::AcceptsScene(*scene);
    float camera[4];
    _mm_storeu_ps(camera, entry.positionAndRange);
    polyScene->camera = poly_trail::Vec{camera[0], camera[1], camera[2], 1.0f};
    trails_.RegisterFading(polyScene);
  });
  return false;
}

bool PolyTrailRendererComponent::Shift(const oMatrix44& shift) {
  poly_trail::Rows rows;
  // Rows 0 to 2 become the axes and row 3 the translation, each with its fourth component kept as
  // it is.
  for (int r = 0; r < 4; ++r) {
    float row[4];
    _mm_storeu_ps(row, shift.Row(r));
    (r < 3 ? rows.axis[r] : rows.translation) = poly_trail::Vec{row[0], row[1], row[2], row[3]};
  }
  trails_.ShiftFrame(rows);
  return false;
}

// Draws from the random service found at construction, or from the component's own generator if
// there was none.
float PolyTrailRendererComponent::Uniform(float low, float high) {
  return (random_ != nullptr ? random_ : &ownRandom_)->FloatRange(low, high);
}

bool PolyTrailRendererComponent::Frame(float dt) {
  Bind();
  trails_.UpdateFading(dt);
  return false;
}

// ---- damage decals

DamageDecalsComponent::DamageDecalsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), random_(LookupInterface<RandomService>()), decals_(this), hub_(&gFrameUpdateHub) {}

// The holder is removed while the object is still whole, so the pipeline cannot call
// ReleaseDeviceObjects on a destroyed component.
DamageDecalsComponent::~DamageDecalsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  DropRenderer();
}

void DamageDecalsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDamageDecals>(registry, &decals_, clearing);
}

// Each subscription has its own guard, so attaching again rereads the settings without subscribing
// twice, and a view hub missed the first time is looked up again. Services handed in through
// UseServices are not replaced by a lookup.
void DamageDecalsComponent::OnAttached() {
  decals_.ReadSettings(Data(), DataBytes(), kClassName);
  if (!servicesGiven_) items_ = LookupInterface<IItemDatabase>();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
  if (viewHub_ == nullptr) {
    viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
    if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
  }
}

// Does nothing if a renderer exists or there is no device. The new renderer stays in a local until
// Initialise succeeds, so a non-null renderer_ is one that was initialised, and a failed one is
// destroyed on return. The failure is logged once, however often this is tried.
void DamageDecalsComponent::MakeRenderer() {
  if (renderer_ != nullptr || manager_ == nullptr || manager_->Device() == nullptr) return;
  auto renderer = std::make_unique<DamageDecalRenderer>(manager_->Device(), manager_);
  if (renderer->slot < 0 || !renderer->Initialise()) {
    if (!rendererSaid_) ObjectLogFormat(1, "Decals '%s': no decal renderer; the marks are not drawn", kClassName);
    rendererSaid_ = true;
    return;
  }
  renderer_ = std::move(renderer);
  batches_ = std::make_unique<DecalBatchRenderer>(renderer_.get());
}

void DamageDecalsComponent::DropRenderer() {
  // The batches' box sets and material entries go before the renderer.
  batches_.reset();
  renderer_.reset();
}

// There is no lookup here, unlike in the trail components: ReleaseDeviceObjects clears renderer_
// when the device objects go, and the null test then stops drawing.
bool DamageDecalsComponent::Views(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr || renderer_ == nullptr) return false;
  effect_root_views::ForEachDistinctScene(*views, [&](const FrameViewList::Entry&, FragmentScene* scene) {
    if (!TrailsRosterRenderer::AcceptsScene(*scene)) return;
    if (DecalSet* set = renderer_->SetOf(scene)) decals_.Draw(*batches_, set, kLayer);
  });
  return false;
}

// Has to come before materials are resolved to have an effect there. The flag then stops both
// OnAttached and ResolveMaterials from looking up services of their own, even if a pointer given
// here is null.
void DamageDecalsComponent::UseServices(IItemDatabase* items, oFragmentRenderManager* manager,
                                        IRenderPipelineService* pipeline) {
  servicesGiven_ = true;
  items_ = items;
  manager_ = manager;
  pipeline_ = pipeline;
}

// Called by the pipeline, so the holder is not removed again here. The renderer and batches go
// first, then the materials, and last the pointers through which they were made. With pipeline_
// null and the flag clear, phase 3 and the destructor skip the removal too.
void DamageDecalsComponent::ReleaseDeviceObjects() {
  holderAdded_ = false;  // the pipeline forgets its holders as it tells them
  DropRenderer();
  decals_.ReleaseMaterials();
  manager_ = nullptr;
  pipeline_ = nullptr;
}

// Moves through item, item data, services and materials, and can be called until it is done. The
// paths that wait leave resolved_ unset, and the next call resumes with the item already found. A
// missing item or renderer is a final outcome, not a wait: it sets resolved_ and returns true, so
// startup goes on without materials.
bool DamageDecalsComponent::ResolveMaterials(ReadinessReporter& reporter) {
  if (resolved_) return true;
  if (items_ != nullptr && item_.IsEmpty()) {
    if (!items_->IsReady()) return reporter.AppendItemDataWait(kItemName, "item database not ready");
    item_ = items_->FindItem(kItemName);
    if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
  }
  if (items_ == nullptr || item_.IsEmpty()) {
    // Nothing will ever load: the marks go without materials.
    ObjectLogFormat(1, "Decals '%s': no item \"%s\"; the marks have no materials", kClassName, kItemName);
    resolved_ = true;
    return true;
  }
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  if (!servicesGiven_) {
    // The renderer is up by now when there is one.
    const auto* rendering = LookupInterface<IRenderingService>();
    manager_ = rendering != nullptr ? rendering->GetRenderManager() : nullptr;
    pipeline_ = LookupInterface<IRenderPipelineService>();
  }
  if (manager_ == nullptr) {
    ObjectLogFormat(1, "Decals '%s': no renderer; the marks have no materials", kClassName);
    resolved_ = true;
    return true;
  }
  // Material names are looked up in the data scope of the unit that holds the item's data, or with
  // a null scope if there is no unit.
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  // Gives null for a slot with no name or no usable material. The kind is still set with its other
  // slots, so one missing material does not hold up the rest.
  const auto instance = [&](uint32_t kind, uint32_t slot) -> MaterialInstance* {
    const char* name = decals_.MaterialName(kind, slot);
    if (name == nullptr || name[0] == '\0') return nullptr;
    const FragmentMaterialHandle handle = FragmentMaterialHandle::FromName(name, scope, true);
    if (handle.Data() == nullptr) return nullptr;  // not loaded, or not in a usable state
    return manager_->GetMaterialInstance(handle, nullptr, nullptr, 1, 0);
  };
  for (uint32_t k = 0; k < DamageDecalsService::kKinds; ++k) {
    decals_.SetMaterials(k, DecalKindMaterials{instance(k, 0), instance(k, 1), instance(k, 2), instance(k, 3)});
  }
  MakeRenderer();
  // The holder is registered once the materials and renderer have been made, and the flag keeps it
  // from being added twice.
  if (pipeline_ != nullptr && !holderAdded_) {
    pipeline_->AddDeviceObjectHolder(this);
    holderAdded_ = true;
  }
  resolved_ = true;
  return true;
}

// Copies the current quality level into the decal system. It runs at startup and again each frame,
// so a changed setting takes effect on the next frame. With no level available, the values set
// before stay in force.
void DamageDecalsComponent::ApplyQuality() {
  auto* manager = LookupInterface<IGraphicsManager>();
  RenderFeatureSet* features = manager != nullptr ? manager->GetRenderFeatureSet() : nullptr;
  if (const DamageDecalsLevel* level = features != nullptr ? features->damageDecals.Current() : nullptr) {
    decals_.SetQuality(level->singleDecalReceiversCount, level->enabled);
    decals_.SetTrailPool(level->trailDecalReceiversCount);
  }
}

bool DamageDecalsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!ResolveMaterials(reporter)) return false;
  ApplyQuality();
  return true;
}

// Nothing is torn down until the decals report that they are finished. The flags, hub pointer and
// handles are then cleared, which leaves the destructor nothing to undo a second time.
bool DamageDecalsComponent::ReadinessPhase3(ReadinessReporter& reporter) {
  if (!decals_.ShutdownReady(reporter)) return false;
  DropRenderer();
  if (holderAdded_ && pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  holderAdded_ = false;
  itemData_.Reset();
  item_ = ItemHandle();
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  subscribed_ = false;
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  viewHub_ = nullptr;
  return true;
}

float DamageDecalsComponent::Uniform(float low, float high) {
  return (random_ != nullptr ? random_ : &ownRandom_)->FloatRange(low, high);
}

// Returns a value from 0 to bound - 1. A draw of 10 with bound 4 gives 10 % 4 = 2. Zero is
// answered first because the remainder by zero is undefined.
uint32_t DamageDecalsComponent::Below(uint32_t bound) {
  if (bound == 0) return 0;
  return (random_ != nullptr ? random_ : &ownRandom_)->NextUInt32() % bound;
}

// Quality and camera position are set before the update so that it works with this frame's values.
// If "MainView" is not found, the decals keep the last camera position they were given.
bool DamageDecalsComponent::Frame(float dt) {
  ApplyQuality();
  oMatrix44 mainView = oMatrix44::Identity();
  if (const auto* views = LookupInterface<INodeTransforms>();
      views != nullptr && views->FindNode("MainView", &mainView)) {
    decals_.SetCameraPosition(mainView.translation);
  }
  decals_.FrameUpdate(dt);
  return false;
}

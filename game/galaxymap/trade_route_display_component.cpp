/*
 * Turns the cached routes into animated ribbons on the map. Attaching reads the configuration and
 * sets up the filters, activation joins two passes, and the readiness checks make the timers and
 * the two drawing items. Animate moves the timers, while RenderViews hands the frame's views to
 * Render, which goes from flows to particles to instance records to uploads, each step reading the
 * result of the one before. A filter change only marks the flows, so its effect shows at a later
 * render pass.
 */
#include "game/galaxymap/trade_route_display_component.h"

#include <cmath>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_shader_parameters.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/galaxymap/route_ribbon_items.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/trade_route_cache.h"
#include "game/items/item_load_waits.h"

const UpdatePass<TradeRouteDisplayComponent, &TradeRouteDisplayComponent::animationSlot_, float,
                 &TradeRouteDisplayComponent::Animate>
    TradeRouteDisplayComponent::kAnimationPass;
const UpdatePass<TradeRouteDisplayComponent, &TradeRouteDisplayComponent::renderSlot_, const void*,
                 &TradeRouteDisplayComponent::RenderViews>
    TradeRouteDisplayComponent::kRenderPass;

namespace {

constexpr const char* kRenderingServiceName = "IRenderingService";

float DistanceSquared(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Every star of the octree's point entries within `radius` of `centre`,
// its request resolved first when still pending.
template <class Visit>
void WalkStarsNear(const GalaxyOctree& octree, const float centre[3], float radius, Visit&& visit) {
  // Distances are compared squared, so no root is taken: radius 10 gives a limit of 100, and a
  // star at offset (6, 8, 0) lies exactly on it and is still visited.
  const float limit = radius * radius;
  for (OctreePointIterator it(octree); !it.Done(); it.Advance()) {
    OctreePointEntry& entry = it.Current();
    if (!entry.request) continue;
    if (entry.request->State() == SystemRequest::kUnresolved) entry.request.Resolve();
    const float position[3] = {entry.x, entry.y, entry.z};
    if (DistanceSquared(position, centre) > limit) continue;
    // A visitor that returns true ends the walk, as the destination search does on a match; the
    // star collector returns false and so sees every star in range.
    if (visit(entry.request.GetAddress().Value(), position)) return;
  }
}

}  // namespace

TradeRouteDisplayComponent::TradeRouteDisplayComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

TradeRouteDisplayComponent::~TradeRouteDisplayComponent() {
  // Both passes are left first, so neither can run once the timers and items are gone.
  OnDeactivated();
  Release();
}

// Fills only the pointers that are still null, so services handed in through UseServices are kept
// and one registered late is found by a later call. The cache, star walk and destination lookup
// are not touched here; they have fallbacks where they are used.
void TradeRouteDisplayComponent::LookUp() {
  Services& s = services_;
  if (s.options == nullptr) s.options = LookupInterface<IPlayerOptions>();
  if (s.ui == nullptr) s.ui = LookupInterface<IGalaxyMapUI>();
  if (s.view == nullptr) s.view = LookupInterface<GalaxyMapView>();
  if (s.camera == nullptr) s.camera = LookupInterface<IGalaxyMapCamera>();
  if (s.renderer == nullptr) s.renderer = LookupInterface<IGalaxyMapRenderer>();
  if (s.graphics == nullptr) s.graphics = LookupInterface<IGraphicsManager>();
  if (s.items == nullptr) s.items = LookupInterface<IItemDatabase>();
  if (s.viewHub == nullptr) s.viewHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
}

void TradeRouteDisplayComponent::OnAttached() {
  if (configRead_) return;
  // Set before the read, so a record that failed is not read again at a later attach and its error
  // stays the readiness reason.
  configRead_ = true;
  if (!trade_route_display_config::Read(Data(), Data() != nullptr ? DataBytes() : 0, config_, &configError_)) {
    ObjectLogFormat(1, "TradeRouteDisplayComponent: %s", configError_.c_str());
  }
  LookUp();
  filters_.Configure(config_.categories.data(), static_cast<uint32_t>(config_.categories.size()),
                     config_.commodities.data(), static_cast<uint32_t>(config_.commodities.size()), services_.options);
  // Makes the first render pass build the flows, though no filter has changed yet.
  flows_.MarkChanged();
}

void TradeRouteDisplayComponent::OnActivated() {
  LookUp();
  // The direct system view neither animates nor draws routes.
  if (services_.view != nullptr && services_.view->IsDirectSystemMode()) return;
  // A repeated activation must not subscribe a slot twice. For the render slot viewHub_ is the
  // guard, and it also remembers which hub to leave; with no hub found, the render pass is joined
  // by a later activation.
  if (!InAnimationPass()) SubscriberSlot::SubscribeFrameUpdate(animationSlot_, kAnimationPass);
  if (viewHub_ == nullptr && services_.viewHub != nullptr) {
    viewHub_ = services_.viewHub;
    SubscriberSlot::SubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  }
}

void TradeRouteDisplayComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(animationSlot_, kAnimationPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(renderSlot_, *viewHub_, kRenderPass);
  viewHub_ = nullptr;
}

bool TradeRouteDisplayComponent::InAnimationPass() const {
  const uint32_t state = animationSlot_.GetState();
  return state != SubscriberSlot::kNone && state != SubscriberSlot::kRemoved;
}

bool TradeRouteDisplayComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  // The timers are made together with both items and released with them, so this one pointer
  // stands for the whole set.
  if (timers_ != nullptr) return true;
  if (!configError_.empty()) return reporter.AddReasonText(configError_.c_str());
  LookUp();
  IGraphicsManager* graphics = services_.graphics;
  // The same reason text covers a missing graphics manager and one whose pipeline is not ready
  // yet.
  if (graphics == nullptr || !graphics->IsPipelineReady()) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", kRenderingServiceName);
  }
  // The item is taken here when start check 2 has not run yet, or the wait
  // would never end.
  if (!itemData_.IsSet()) ReadinessPhase2(reporter);
  if (!itemData_.IsLoaded()) return AppendItemDataWait(&reporter, item_, itemData_);
  ResourceObject* scope = itemData_.Unit() != nullptr ? itemData_.Unit()->DataScope() : nullptr;
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(graphics->GetGenericRenderer());
  o3dDevice* device = graphics->GetRenderDevice();
  const auto material = [scope](const std::string& name) {
    return FragmentMaterialHandle::FromName(name.c_str(), scope, true);
  };
  // The timers come first because both items take the timers' parameters when they are
  // constructed.
  timers_ = std::make_unique<RouteTimers>();
  arcs_ = std::make_unique<RouteArcItem>(renderer, material(config_.ribbonModel), device, config_.ribbonValues[0],
                                         config_.ribbonValues[1], timers_->Parameters());
  segments_ =
      std::make_unique<RouteSegmentItem>(renderer, material(config_.markerModel), device, config_.markerValues[0],
                                         config_.markerValues[1], timers_->Parameters());
  // The ribbons are unlit, but the renderer leaves out an item without a
  // lighting environment: they take the manager's first, as the system
  // map's connectors do.
  arcs_->SetLightingEnvironment(graphics->GetLightingEnvironment(0));
  segments_->SetLightingEnvironment(graphics->GetLightingEnvironment(0));
  return true;
}

// Returns true even when the item database is missing or the configuration failed; itemData_ then
// stays unset and the waiting is left to ReadinessPhase1.
bool TradeRouteDisplayComponent::ReadinessPhase2(ReadinessReporter&) {
  if (itemData_.IsSet()) return true;
  LookUp();
  if (services_.items != nullptr && configError_.empty()) {
    item_ = services_.items->FindItem(config_.resourceItem.c_str());
    itemData_ = item_.GetDataRef();
  }
  return true;
}

bool TradeRouteDisplayComponent::ReadinessPhase3(ReadinessReporter&) {
  Release();
  return true;
}

// Reverse of the order of creation: the items were built on the timers' parameters, so they go
// before the timers do.
void TradeRouteDisplayComponent::Release() {
  segments_.reset();
  arcs_.reset();
  timers_.reset();
}

void TradeRouteDisplayComponent::GetEnabledFraction(float out[4]) const {
  for (uint32_t i = 0; i < 4; ++i) out[i] = enabledFraction_[i];
}

// Without an options service routes count as hidden, and SetRoutesShown changes nothing.
bool TradeRouteDisplayComponent::IsRoutesShown() const {
  const IPlayerOptions* options = services_.options;
  return options != nullptr && options->GetMapOption(kRoutesShownOption) != 0;
}

void TradeRouteDisplayComponent::SetRoutesShown(bool shown) {
  if (services_.options != nullptr) services_.options->SetMapOption(kRoutesShownOption, shown ? 1 : 0);
}

void TradeRouteDisplayComponent::SetCategoryEnabled(uint32_t index, bool enabled) {
  // The flows are marked only when the filters return true, so a refused change costs no rebuild.
  if (filters_.SetCategoryEnabled(index, enabled, services_.options)) flows_.MarkChanged();
}

void TradeRouteDisplayComponent::SetCommodityEnabled(uint32_t index, bool enabled) {
  if (filters_.SetCommodityEnabled(index, enabled, services_.options)) flows_.MarkChanged();
}

bool TradeRouteDisplayComponent::Animate(float frameTime) {
  // The speed scales the step: at an animation speed of 0.5 a frame of 0.02 advances the timers by
  // 0.01. Before the timers exist the frame is skipped.
  if (timers_ != nullptr) timers_->Advance(frameTime * config_.animationSpeed);
  return false;
}

std::vector<TradeRouteDisplayComponent::View> TradeRouteDisplayComponent::ViewsOf(const FrameViewList& list,
                                                                                  bool stereo) {
  std::vector<View> views;
  // Clamped so that the loop never indexes past the list's capacity, whatever count it reports.
  const int32_t count = list.Count() < FrameViewList::kCapacity ? list.Count() : FrameViewList::kCapacity;
  for (int32_t i = 0; i < count; ++i) {
    const FrameViewList::Entry& entry = list.At(i);
    View view;
    view.scene = entry.scene;
    view.enabled = entry.scene != nullptr && (entry.scene->flags & 1u) != 0;
    view.accepted = entry.sharedCamera != nullptr;
    // MainEntry counts from one: with 3, the view at index 2 gets mode 0, or 2 in stereo, and 0
    // matches no view. Every other view gets mode 1, which Render never asks ParticleView for.
    view.cameraMode = i + 1 == list.MainEntry() ? (stereo ? kStereoCameraMode : kMonoCameraMode) : 1u;
    views.push_back(view);
  }
  return views;
}

// A view must pass all three tests. With two enabled, accepted views of modes 1 and 0, asking for
// mode 0 gives index 1 and asking for mode 2 gives -1.
int32_t TradeRouteDisplayComponent::ParticleView(const std::vector<View>& views, uint32_t mode) {
  for (size_t i = 0; i < views.size(); ++i) {
    if (views[i].enabled && views[i].accepted && views[i].cameraMode == mode) return static_cast<int32_t>(i);
  }
  return -1;
}

bool TradeRouteDisplayComponent::RenderViews(const void* viewList) {
  const auto* list = static_cast<const FrameViewList*>(viewList);
  if (list == nullptr) return false;
  LookUp();
  Render(ViewsOf(*list, services_.graphics != nullptr && services_.graphics->IsStereoEnabled()));
  return false;
}

void TradeRouteDisplayComponent::Render(const std::vector<View>& views) {
  LookUp();
  // A missing UI service counts as the schematic view, so only the options can then hide the
  // routes.
  const bool schematic = services_.ui == nullptr || services_.ui->IsSchematicView();
  if (!schematic || !IsRoutesShown()) return;
  RebuildFlows();
  const bool stereo = services_.graphics != nullptr && services_.graphics->IsStereoEnabled();
  // One update serves all the views submitted below, so its cost does not grow with their number.
  // When no main view qualifies, the items are still submitted with the records uploaded last.
  if (ParticleView(views, stereo ? kStereoCameraMode : kMonoCameraMode) >= 0) UpdateParticles();
  // Checked only now, so flows and particles are kept current even while the items do not exist.
  if (arcs_ == nullptr || segments_ == nullptr) return;
  for (const View& view : views) {
    if (!view.enabled || !view.accepted) continue;
    arcs_->Submit(view.scene);
    segments_->Submit(view.scene);
  }
}

// A cache handed in wins. Otherwise the local character is asked again on each call and the result
// is not stored, so a change of character is picked up by the next rebuild.
ITradeRouteCache* TradeRouteDisplayComponent::Cache() const {
  if (services_.cache != nullptr) return services_.cache;
  const auto* players = LookupInterface<IPlayerService>();
  if (players == nullptr) return nullptr;
  const GameObjectHandle character = players->GetLocalCharacter();
  return character.IsLive() ? character.GetInterface<ITradeRouteCache>() : nullptr;
}

void TradeRouteDisplayComponent::RebuildFlows() {
  const ITradeRouteCache* cache = Cache();
  if (cache == nullptr) return;
  // The fraction is refreshed only after a rebuild, so GetEnabledFraction still gives the earlier
  // value between a filter change and the next pass that rebuilds. Without a cache both the flows
  // and the fraction stay as they were.
  if (!flows_.Rebuild(*cache, filters_)) return;
  enabledFraction_[0] = filters_.EnabledFraction();
}

void TradeRouteDisplayComponent::UpdateParticles() {
  // The origin stands in for the focus when there is no camera.
  float focus[3] = {0.0f, 0.0f, 0.0f};
  if (services_.camera != nullptr) {
    const oVector4 f = services_.camera->CurrentFocus();
    focus[0] = f.x(), focus[1] = f.y(), focus[2] = f.z();
  }
  const float radius = config_.visibleRadius;
  std::vector<TradeRouteParticles::Star> stars;
  // With no flows the octree is not walked, but the particle update below still runs, with an
  // empty star list.
  if (!flows_.IsEmpty()) {
    if (services_.stars) {
      // The search reaches kFadeDistance past the visible radius, while the particle update gets
      // the plain radius, so stars just beyond the edge are in its list too.
      services_.stars(focus, radius + TradeRouteParticles::kFadeDistance, stars);
    } else if (GalaxyOctree* octree = services_.renderer != nullptr ? services_.renderer->Octree() : nullptr) {
      WalkStarsNear(*octree, focus, radius + TradeRouteParticles::kFadeDistance,
                    [&stars](uint64_t id, const float position[3]) {
                      stars.push_back({id, {position[0], position[1], position[2]}});
                      return false;
                    });
    }
  }
  TradeRouteParticles::DestinationLookup destinations = services_.destinations;
  if (!destinations) {
    // The octree is fetched anew for each update. The lookup finds a star by walking the
    // neighbourhood of the flow's origin, so one farther away than kDestinationRange, or with no
    // octree at all, is reported as not found.
    GalaxyOctree* octree = services_.renderer != nullptr ? services_.renderer->Octree() : nullptr;
    destinations = [octree](uint64_t star, const float origin[3], float out[3]) {
      bool found = false;
      if (octree == nullptr) return false;
      WalkStarsNear(*octree, origin, TradeRouteParticles::kDestinationRange, [&](uint64_t id, const float position[3]) {
        if (id != star) return false;
        out[0] = position[0], out[1] = position[1], out[2] = position[2];
        // Sets found and, by returning true, ends the walk.
        return found = true;
      });
      return found;
    };
  }
  particles_.Update(flows_, filters_, stars, focus, radius, destinations);
  FillTradeRouteInstances(particles_, {config_.segmentLength, config_.baseSegments, config_.atlasColumns}, instances_);
  // The ribbons decide for both items. Returning without the empty upload would leave the previous
  // records in place, and Render would go on submitting them.
  if (instances_.ribbons.empty()) {
    ClearItems();
    return;
  }
  if (arcs_ != nullptr)
    arcs_->UploadInstances(instances_.ribbons.data(), static_cast<uint32_t>(instances_.ribbons.size()));
  if (segments_ != nullptr) {
    segments_->UploadInstances(instances_.markers.data(), static_cast<uint32_t>(instances_.markers.size()));
  }
}

void TradeRouteDisplayComponent::ClearItems() {
  if (arcs_ != nullptr) arcs_->UploadInstances(nullptr, 0);
  if (segments_ != nullptr) segments_->UploadInstances(nullptr, 0);
}

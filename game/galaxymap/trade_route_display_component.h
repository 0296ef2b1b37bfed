// TradeRouteDisplayComponent: the galaxy map's trade view. It draws the
// trade routes the player bought (the player character's ITradeRouteCache)
// as animated ribbons between the stars near the map camera's focus, one
// flow per {origin, destination, category}, and owns the view's filters
// (ITradeRouteDisplay): which categories and commodities are shown, kept
// in the player's options, and whether routes are shown at all (player map
// option 2).
//
// The description is the display's configuration record
// (trade_route_display_config.h); one that does not read keeps the display
// not ready with the reader's message as the reason. Enabling joins the animation pass (the frame
// update hub: the route timers advance by the frame time x the animation
// speed) and the render pass (the view-list hub, once a frame with the
// frame's views); in the map view's direct system mode it joins neither.
// Start check 1 waits for the graphics manager's pipeline and the resource
// item's data, then makes the timers, the arc item from the ribbon model
// (its two values: steps and width steps) and the segment item from the
// marker model; start check 2 takes the resource item's data reference;
// stop check 1 lets the timers and items go.
//
// The render pass, while the map is in its schematic view and routes are
// shown: rebuilds the flows (when the cache's generation or a filter
// changed), updates the particles around the camera's focus once (for the
// first enabled view the graphics manager draws with its main camera) and
// uploads their ribbon and marker records; the items then go to every
// enabled view of that kind.
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/galaxymap/trade_route_display.h"
#include "game/galaxymap/trade_route_display_config.h"
#include "game/galaxymap/trade_route_instances.h"
#include "game/interfaces/item_database.h"
#include "game/maps/galaxy/trade_route_flows.h"
#include "src/core/app/subscriber_hub.h"

class FrameViewList;
class FragmentScene;
class GalaxyMapView;
class GalaxyOctree;
class IGalaxyMapCamera;
class IGalaxyMapRenderer;
class IGalaxyMapUI;
class IGraphicsManager;
class IPlayerOptions;
class ITradeRouteCache;
class RouteArcItem;
class RouteSegmentItem;
class RouteTimers;

class TradeRouteDisplayComponent final : public ComponentBase, public ITradeRouteDisplay {
 public:
  static constexpr const char* kClassName = "TradeRouteDisplayComponent";
  // The camera records the graphics manager's main view draws with: mono,
  // or the first eye of a stereo pair.
  static constexpr uint32_t kMonoCameraMode = 0;
  static constexpr uint32_t kStereoCameraMode = 2;

  using StarWalk = std::function<void(const float focus[3], float radius, std::vector<TradeRouteParticles::Star>& out)>;

  // The services it uses; those left null are looked up on the owner.
  struct Services {
    IPlayerOptions* options = nullptr;
    ITradeRouteCache* cache = nullptr;
    IGalaxyMapUI* ui = nullptr;
    GalaxyMapView* view = nullptr;
    IGalaxyMapCamera* camera = nullptr;
    IGalaxyMapRenderer* renderer = nullptr;
    IGraphicsManager* graphics = nullptr;
    IItemDatabase* items = nullptr;
    SubscriberHub* viewHub = nullptr;
    // The stars near a point and a flow's destination star; over the map
    // renderer's octree unless given.
    StarWalk stars;
    TradeRouteParticles::DestinationLookup destinations;
  };

  // One view of the frame as the render pass reads it.
  struct View {
    FragmentScene* scene = nullptr;
    bool enabled = false;   // the scene's flag bit 0
    bool accepted = false;  // one of the graphics manager's own map views
    uint32_t cameraMode = 1;
  };

  TradeRouteDisplayComponent(GameObject* owner, const void* data);
  ~TradeRouteDisplayComponent() override;

  void UseServices(Services services) { services_ = std::move(services); }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITradeRouteDisplay>(registry, this, clearing);
  }
  // Reads the configuration record and the filters (from the player's
  // options).
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;

  // ITradeRouteDisplay.
  const std::vector<TradeCategory>* GetCategories() const override { return &filters_.Categories(); }
  const std::vector<TradeCommodity>* GetCommodities() const override { return &filters_.Commodities(); }
  void GetEnabledFraction(float out[4]) const override;
  bool IsRoutesShown() const override;
  void SetRoutesShown(bool shown) override;
  void SetCategoryEnabled(uint32_t index, bool enabled) override;
  void SetCommodityEnabled(uint32_t index, bool enabled) override;

  // The animation pass (never leaves).
  bool Animate(float frameTime);
  // The render pass over the frame's view list (never leaves).
  bool RenderViews(const void* viewList);
  // The same over views already read.
  void Render(const std::vector<View>& views);
  // The views of a frame's list: enabled by the scene's flag bit 0,
  // accepted when seen through the graphics manager's shared camera
  // record, the main entry with the main camera's mode.
  static std::vector<View> ViewsOf(const FrameViewList& list, bool stereo);
  // The index of the view whose particles are updated, -1 for none.
  static int32_t ParticleView(const std::vector<View>& views, uint32_t mode);

  bool InAnimationPass() const;
  bool InRenderPass() const { return viewHub_ != nullptr; }
  const TradeRouteFlows& Flows() const { return flows_; }
  const TradeRouteParticles& Particles() const { return particles_; }
  const TradeRouteInstances& Instances() const { return instances_; }
  RouteTimers* Timers() const { return timers_.get(); }
  RouteArcItem* Arcs() const { return arcs_.get(); }
  RouteSegmentItem* Segments() const { return segments_.get(); }
  const TradeRouteDisplayConfig& Config() const { return config_; }
  const std::string& ConfigError() const { return configError_; }

 private:
  void LookUp();
  ITradeRouteCache* Cache() const;
  void RebuildFlows();
  void UpdateParticles();
  void ClearItems();
  void Release();

  TradeRouteDisplayConfig config_;
  std::string configError_;
  bool configRead_ = false;
  Services services_;
  TradeRouteFilters filters_;
  TradeRouteFlows flows_;
  TradeRouteParticles particles_;
  TradeRouteInstances instances_;
  float enabledFraction_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ItemHandle item_;
  ItemDataRef itemData_;
  std::unique_ptr<RouteTimers> timers_;
  std::unique_ptr<RouteArcItem> arcs_;
  std::unique_ptr<RouteSegmentItem> segments_;
  SubscriberHub* viewHub_ = nullptr;

  SubscriberSlot animationSlot_;
  SubscriberSlot renderSlot_;

 public:
  static const UpdatePass<TradeRouteDisplayComponent, &TradeRouteDisplayComponent::animationSlot_, float,
                          &TradeRouteDisplayComponent::Animate>
      kAnimationPass;
  static const UpdatePass<TradeRouteDisplayComponent, &TradeRouteDisplayComponent::renderSlot_, const void*,
                          &TradeRouteDisplayComponent::RenderViews>
      kRenderPass;
};

// GalaxyMapRoutePlotter: the galaxy map's route plotter. Each frame it
// rebuilds the route segments the map draws: the player's plotted route
// (kind 2 while the fuel for the route so far suffices, else 3) and the
// tree of shortest routes a MapRouteSearch has settled around the player's
// system (kind 0 within the fuel, else 1), leaving out the links that are
// legs of the plotted route. It gives the search its criteria (the jump
// range, which stars may be used, what a jump costs) and answers the view's
// route queries through IGalaxyMapRoute.
//
// The route mode is the player's map option 6: 0 no search, 1 a search by
// fuel cost (penalty 0), any other a search by jumps (penalty 1000 a jump).
// The search restarts only when the origin, the jump range, the fuel or
// the penalty change; its radius is min(150, 1.7543 x the launcher's zoom
// distance at the origin's cell).
//
// Game thread (the component's frame pass); the search's octree runs its
// sector jobs on the job threads.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/galaxymap/map_route_search.h"
#include "game/interfaces/galaxy_map_route.h"
#include "src/core/app/subscriber_hub.h"

class IFrameShiftDrive;
class IPlayerCharacter;
class SystemAccess;

namespace route_plotter {

// The legs of a plotted route, each as (from, to) and (to, from) addresses.
using Legs = std::set<std::pair<uint64_t, uint64_t>>;

// The plotted route's lines: for each consecutive pair of systems whose
// requests are ready, kind 2 while the drive's fuel for the route so far
// (nothing without a drive) is at most `fuel`, else kind 3. Each leg goes
// into `legs` both ways.
void AppendRouteSegments(const std::list<SystemAddress>& route, SystemAccess& access, const IFrameShiftDrive* drive,
                         float fuel, std::vector<RouteSegment>* out, Legs* legs);
// The search's settled tree (records cheaper than every open star, with a
// predecessor), each link from the star to its predecessor, kind 0 when its
// second cost is at most `fuel`, else 1; links that are route legs are left
// out.
void AppendTreeSegments(const MapRouteSearch& search, SystemAccess& access, float fuel, const Legs& legs,
                        std::vector<RouteSegment>* out);
// The route from the search's origin to the destination, origin first,
// walking the predecessors (at most as many steps as the search has
// records, plus one).
void WalkRoute(const MapRouteSearch& search, SystemAddress destination, std::list<SystemAddress>* out);

}  // namespace route_plotter

// What the plotter's search may use and what a jump costs.
class PlotterCriteria final : public MapRouteCriteria {
 public:
  // The map interface's jump range while the ship has a drive, else 0.
  float JumpRange() override;
  // With the player character, the access test with its permits; else the
  // plain access test.
  bool Accept(const SystemRequestRef& star) override;
  // c = the drive's fuel for the distance (the distance without a drive);
  // cost = penalty + c, second cost = c.
  void StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost, float* secondCost) override;

  SystemAccess* access = nullptr;
  const IPlayerCharacter* character = nullptr;
  GameObjectHandle ship;
  float jumpRange = 0.0f;
  float fuel = 0.0f;
  float penalty = 0.0f;

 private:
  const IFrameShiftDrive* Drive() const;
};

class GalaxyMapRoutePlotter final : public ComponentBase, public IGalaxyMapRoute {
 public:
  static constexpr const char* kClassName = "GalaxyMapRoutePlotter";
  static constexpr uint32_t kClassKey = 0xB1024F59u;
  static constexpr float kMaxSearchRadius = 150.0f;
  static constexpr float kZoomRadiusScale = 1.7543f;
  static constexpr float kJumpPenalty = 1000.0f;
  static constexpr uint32_t kRouteModeOption = 6;

  GalaxyMapRoutePlotter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~GalaxyMapRoutePlotter() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapRoute>(registry, this, clearing);
  }
  // Makes the search over the galaxy's cells and joins the frame pass.
  void OnAttached() override;

  // The frame pass (never leaves it).
  bool Update(float dt);

  // IGalaxyMapRoute.
  bool IsReached(SystemAddress destination) const override;
  void RouteTo(SystemAddress destination, std::list<SystemAddress>* out) const override;
  float CostOf(SystemAddress destination) const override;
  const std::vector<RouteSegment>* DrawnSegments() const override { return &segments_; }

  const std::vector<RouteSegment>& Segments() const { return segments_; }
  MapRouteSearch* Search() { return search_.get(); }
  // Starts of the search so far.
  uint32_t Starts() const { return starts_; }
  const PlotterCriteria& Criteria() const { return criteria_; }

 private:
  SubscriberSlot slot_;
  static const UpdatePass<GalaxyMapRoutePlotter, &GalaxyMapRoutePlotter::slot_, float, &GalaxyMapRoutePlotter::Update>
      kPass;

  std::unique_ptr<MapRouteSearch> search_;
  bool bound_ = false;
  PlotterCriteria criteria_;
  std::vector<RouteSegment> segments_;
  // The last start's origin, jump range, fuel and penalty.
  SystemAddress lastOrigin_;
  float lastRange_ = 0.0f;
  float lastFuel_ = 0.0f;
  float lastPenalty_ = 0.0f;
  bool started_ = false;
  uint32_t starts_ = 0;
};

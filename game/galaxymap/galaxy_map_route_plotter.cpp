/*
 * Builds, frame by frame, the line segments the map draws and answers route queries from the same
 * search. OnAttached makes the search and joins the frame pass; Update then clears segments_, adds
 * the plotted route while noting its legs, restarts the search if its inputs changed, advances it
 * and adds the settled links that are not legs. The search works through a pointer to criteria_,
 * so these are filled before a start and have to outlive the search. Queries read what the last
 * pass left.
 */
#include "game/galaxymap/galaxy_map_route_plotter.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/plotted_route.h"
#include "game/interfaces/root_maps.h"
#include "src/core/jobs/job_queue_provider.h"

const UpdatePass<GalaxyMapRoutePlotter, &GalaxyMapRoutePlotter::slot_, float, &GalaxyMapRoutePlotter::Update>
    GalaxyMapRoutePlotter::kPass;

namespace route_plotter {

float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsReady(const SystemRequestRef& request) { return request && request.Resolve(); }

namespace {

void AddSegment(const oVector4& from, const oVector4& to, int32_t kind, std::vector<RouteSegment>* out) {
  out->push_back({{from.x(), from.y(), from.z()}, {to.x(), to.y(), to.z()}, kind});
}

}  // namespace

// The fuel is a running total over the route: with 5 of fuel, legs of 2, 3 and 4 total 2, 5 and 9,
// so the third is beyond. A system that is not ready loses both legs that touch it.
void AppendRouteSegments(const std::list<SystemAddress>& route, SystemAccess& access, const IFrameShiftDrive* drive,
                         float fuel, std::vector<RouteSegment>* out, Legs* legs) {
  SystemRequestRef previous;
  float used = 0.0f;
  for (SystemAddress address : route) {
    SystemRequestRef current = access.GetSystem(address);
    if (IsReady(previous) && IsReady(current)) {
      const float d = Distance(previous.GetPosition(), current.GetPosition());
      used += drive != nullptr ? drive->FuelForDistance(d) : 0.0f;
      AddSegment(previous.GetPosition(), current.GetPosition(),
                 used <= fuel ? RouteSegment::kRouteWithinFuel : RouteSegment::kRouteBeyondFuel, out);
      // Tree links run from a star to its predecessor, which may be against the route's direction,
      // so both orders are stored.
      legs->insert({previous.GetAddress().Value(), current.GetAddress().Value()});
      legs->insert({current.GetAddress().Value(), previous.GetAddress().Value()});
    }
    previous = std::move(current);
  }
}

void AppendTreeSegments(const MapRouteSearch& search, SystemAccess& access, float fuel, const Legs& legs,
                        std::vector<RouteSegment>* out) {
  // A path still open costs at least this much, so a cheaper record can no longer improve. A
  // record exactly at the limit is not drawn yet.
  const float lowest = search.LowestOpenCost();
  search.ForEachRecord([&](const SystemRequestRef& star, SystemAddress predecessor, float cost, float second) {
    if (!(cost < lowest) || predecessor.IsNull()) return;
    const SystemAddress at = star.GetAddress();
    if (legs.count({at.Value(), predecessor.Value()}) != 0) return;
    SystemRequestRef from = access.GetSystem(predecessor);
    if (!IsReady(from) || !IsReady(star)) return;
    // The second cost is compared because the first also holds the jump penalty: three jumps
    // burning 6 cost 3006 but need 6 of fuel.
    AddSegment(star.GetPosition(), from.GetPosition(),
               second <= fuel ? RouteSegment::kSearchWithinFuel : RouteSegment::kSearchBeyondFuel, out);
  });
}

// Pushing to the front turns the backward walk round: destination C with predecessors B and then A
// gives A, B, C. A null destination gives an empty list.
void WalkRoute(const MapRouteSearch& search, SystemAddress destination, std::list<SystemAddress>* out) {
  out->clear();
  // Predecessors never form a cycle; the walk is bounded all the same.
  const size_t limit = search.RecordCount() + 1;
  for (SystemAddress at = destination; !at.IsNull() && out->size() < limit; at = search.PredecessorOf(at)) {
    out->push_front(at);
  }
}

}  // namespace route_plotter

// Looked up at each use, so a ship that has gone counts as having no drive.
const IFrameShiftDrive* PlotterCriteria::Drive() const {
  return ship.IsLive() ? ship.GetInterface<IFrameShiftDrive>() : nullptr;
}

float PlotterCriteria::JumpRange() { return Drive() != nullptr ? jumpRange : 0.0f; }

// Refuses every star until access is set. A null permit list is read as an empty one, so the
// character holds no permits of that sort.
bool PlotterCriteria::Accept(const SystemRequestRef& star) {
  if (access == nullptr) return false;
  if (character == nullptr) return access->IsAccessible(star);
  static const std::vector<uint16_t> kNone;
  const std::vector<uint16_t>* permits = character->GetSystemPermits();
  const std::vector<uint16_t>* regions = character->GetRegionPermits();
  return access->IsAccessibleWithPermits(star, permits != nullptr ? *permits : kNone,
                                         regions != nullptr ? *regions : kNone);
}

// With the penalty at 1000, two jumps burning 9 cost 2009 and beat three burning 3 in all at 3003;
// with 0 the three win, 3 against 9.
void PlotterCriteria::StepCost(const SystemRequestRef& from, const SystemRequestRef& to, float* cost,
                               float* secondCost) {
  const float h = route_plotter::Distance(from.GetPosition(), to.GetPosition());
  const IFrameShiftDrive* drive = Drive();
  const float c = drive != nullptr ? drive->FuelForDistance(h) : h;
  *secondCost = c;
  *cost = penalty + c;
}

GalaxyMapRoutePlotter::~GalaxyMapRoutePlotter() {
  // The frame pass is left first. The search is then dropped by hand, because criteria_ is
  // declared after search_ and would otherwise be destroyed while the search still pointed at it.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  search_.reset();
}

void GalaxyMapRoutePlotter::OnAttached() {
  auto* sectors = LookupInterface<IGalaxySectors>();
  auto* access = LookupInterface<SystemAccess>();
  auto* queues = static_cast<IJobQueueProvider*>(LookupInterface(InterfaceIdOf<IJobQueueProvider>()));
  // A missing service leaves search_ null; the pass is joined all the same, since the plotted
  // route does not need the search.
  if (search_ == nullptr && sectors != nullptr && access != nullptr) {
    search_ = std::make_unique<MapRouteSearch>(GalaxyOctreeServices{sectors->SectorCells(), access, queues, nullptr});
  }
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

bool GalaxyMapRoutePlotter::Update(float dt) {
  segments_.clear();
  auto* access = LookupInterface<SystemAccess>();
  if (access == nullptr) return false;

  // The player's ship, its fuel for the plotted route and its drive.
  const auto* players = LookupInterface<IPlayerService>();
  const GameObjectHandle character = players != nullptr ? players->GetLocalCharacter() : GameObjectHandle();
  const IPlayerCharacter* player = character.IsLive() ? character.GetInterface<IPlayerCharacter>() : nullptr;
  const GameObjectHandle ship = player != nullptr ? player->GetCurrentShip() : GameObjectHandle();
  const IFuelManager* fuel = ship.IsLive() ? ship.GetInterface<IFuelManager>() : nullptr;
  const IFrameShiftDrive* drive = ship.IsLive() ? ship.GetInterface<IFrameShiftDrive>() : nullptr;
  const float f = fuel != nullptr ? fuel->GetMainTankFraction() * fuel->ActiveTankCapacity() : 0.0f;

  // The plotted route, its legs remembered both ways.
  route_plotter::Legs legs;
  const auto* view = LookupInterface<GalaxyMapView>();
  if (const IPlottedRoute* route = view != nullptr ? view->GetPlayerRouteInterface() : nullptr) {
    route_plotter::AppendRouteSegments(route->GetRoute(), *access, drive, f, &segments_, &legs);
  }

  // The search tree around the player's system.
  const auto* options = LookupInterface<IPlayerOptions>();
  const int32_t mode = options != nullptr ? options->GetMapOption(kRouteModeOption) : 0;
  const SystemRequestRef* origin = view != nullptr ? view->GetLocationSystem() : nullptr;
  // Stopping here leaves the plotted route's segments in place without a tree.
  if (search_ == nullptr || mode == 0 || origin == nullptr || !route_plotter::IsReady(*origin) ||
      !access->IsAccessible(*origin)) {
    return false;
  }
  if (!bound_) bound_ = search_->Bind();
  const float penalty = mode == 1 ? 0.0f : kJumpPenalty;
  const auto* ui = LookupInterface<IGalaxyMapUI>();
  const float r = ui != nullptr ? ui->GetJumpRange() : 0.0f;
  const float t = fuel != nullptr ? fuel->FuelAmount() : 0.0f;
  const SystemAddress o = origin->GetAddress();
  // The comparison is exact: the smallest change in fuel or range restarts the search, else it
  // carries on from the frame before.
  if (!started_ || o != lastOrigin_ || r != lastRange_ || t != lastFuel_ || penalty != lastPenalty_) {
    criteria_.access = access;
    criteria_.character = players != nullptr ? players->GetLocalCharacter().GetInterface<IPlayerCharacter>() : nullptr;
    criteria_.ship = ship;
    criteria_.jumpRange = r;
    criteria_.fuel = t;
    criteria_.penalty = penalty;
    const auto* launcher = LookupInterface<IRootGalaxyMap>();
    const float zoom = launcher != nullptr ? launcher->GetZoomDistance(o.CellPart()) : 0.0f;
    // A zoom distance of 40 gives a radius of 70.172; 100 gives 175.43, cut to 150. The zoom is
    // read at a start only, so zooming alone changes nothing until the next one.
    search_->Start(*origin, &criteria_, std::min(kMaxSearchRadius, kZoomRadiusScale * zoom));
    lastOrigin_ = o;
    lastRange_ = r;
    lastFuel_ = t;
    lastPenalty_ = penalty;
    started_ = true;
    ++starts_;
  }
  search_->Octree().UpdatePass(dt);
  search_->Tick();

  route_plotter::AppendTreeSegments(*search_, *access, f, legs, &segments_);
  return false;
}

bool GalaxyMapRoutePlotter::IsReached(SystemAddress destination) const {
  return search_ != nullptr && search_->Reached(destination);
}

void GalaxyMapRoutePlotter::RouteTo(SystemAddress destination, std::list<SystemAddress>* out) const {
  if (search_ == nullptr) {
    out->clear();
    if (!destination.IsNull()) out->push_back(destination);
    return;
  }
  route_plotter::WalkRoute(*search_, destination, out);
}

// Gives the cost without the jump penalty; -1 stands for not reached or no search.
float GalaxyMapRoutePlotter::CostOf(SystemAddress destination) const {
  float second = 0.0f;
  return search_ != nullptr && search_->Reached(destination, nullptr, &second) ? second : -1.0f;
}

/*
 * Update works as a small state machine over systems_ and fullyDrawn_: while systems_ is empty it
 * waits for the finder's query and copies the result, and from then on it walks the copied legs
 * every frame until none passes the revealed length. Reset and BeginSearch empty systems_ and
 * clear fullyDrawn_, which is what makes Update read the query again. recordPending_ carries a
 * reached survey result from the frame that copies it to the first completed walk. PlotRouteTo and
 * GetJumpOrigin touch none of this state.
 */
#include "game/galaxymap/map_route_state.h"

#include <algorithm>
#include <list>

#include "galaxy/sectors/system_access.h"
#include "game/galaxymap/map_surveys.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/plotted_route.h"

// Unlike BeginSearch, this also resets the finder, and it leaves searchRunning_ and progressTime_
// as they are.
void GalaxyMapRouteState::Reset(const SystemRequestRef& selected, const Links& links) {
  destination_ = selected;
  finder_.Reset();
  if (links.ui != nullptr) links.ui->ClearStatus();
  systems_.clear();
  if (links.renderer != nullptr) links.renderer->ClearMarkedCells();
  fullyDrawn_ = false;
  revealTime_ = 0.0f;
  recordPending_ = false;
}

void GalaxyMapRouteState::BeginSearch() {
  systems_.clear();
  searchRunning_ = true;
  progressTime_ = 0.0f;
  revealTime_ = 0.0f;
  fullyDrawn_ = false;
  recordPending_ = false;
}

void GalaxyMapRouteState::Update(float dt, const Links& links, const SurveyHooks& survey) {
  if (fullyDrawn_) return;
  RouteQuery& query = finder_.Query();
  if (searchRunning_ || survey.trigger) {
    progressTime_ += dt;
    // The value is only displayed, so a relaxed load is enough; the route itself is read only
    // after Done().
    if (links.ui != nullptr) links.ui->SetStatusProgress(query.progress.load(std::memory_order_relaxed));
  }
  if (systems_.empty()) {
    if (!query.Done()) return;
    systems_ = query.route;
    SystemRequestRef origin = query.waypoints.empty() ? SystemRequestRef() : query.waypoints.front();
    SystemRequestRef target = query.waypoints.empty() ? SystemRequestRef() : query.waypoints.back();
    const oStringA from = origin.GetName();
    const oStringA to = target.GetName();
    // A route can hold systems and still end short of the target; it is then reported as not found
    // but revealed all the same.
    const bool reached = !systems_.empty() && systems_.back().GetAddress() == target.GetAddress();
    if (reached) {
      // A route of 5 systems is 4 jumps.
      if (links.ui != nullptr) links.ui->SetStatusTexts(from.Text(), to.Text(), int32_t(systems_.size()) - 1);
      recordPending_ = survey.trigger;
    } else {
      if (links.ui != nullptr) links.ui->SetStatusTextsNotFound(from.Text(), to.Text());
      if (survey.trigger) {
        if (survey.results != nullptr) {
          PathSurveyRecord record;
          record.startName = from;
          record.endName = to;
          record.found = false;
          survey.results->push_back(std::move(record));
        }
        if (survey.nextPair != nullptr) *survey.nextPair = true;
      }
    }
    searchRunning_ = false;
  }
  // Each leg needs both positions, so the reveal clock stands still until every system resolves;
  // the copied route is kept and tried again next frame.
  for (const SystemRequestRef& system : systems_) {
    if (!system || !system.Resolve()) return;
  }
  revealTime_ += dt;
  // A 50 LY route is fully revealed after 2.5 s.
  const float reveal = std::min(query.routeLength, kRevealSpeed * revealTime_);
  float walked = 0.0f;
  bool left = false;
  std::vector<PathSurveyRecord::Segment> segments;
  for (size_t i = 1; i < systems_.size(); ++i) {
    const SystemRequestRef& a = systems_[i - 1];
    const SystemRequestRef& b = systems_[i];
    if (!b.Resolve()) return;
    const float leg = RouteDistance(a.GetPosition(), b.GetPosition());
    if (links.renderer != nullptr) links.renderer->MarkRouteSegment(a.GetPosition(), b.GetPosition());
    if (recordPending_) {
      oVector4 end = b.GetPosition();
      // With legs of 10 LY and 15 LY revealed, the second leg's share is (15 - 10) / 10 = 0.5, so
      // its record ends halfway, while the renderer has marked the whole leg.
      if (walked + leg > reveal && leg > 0.0f) {
        const float share = (reveal - walked) / leg;
        end = a.GetPosition() + (b.GetPosition() - a.GetPosition()) * oVector4::Splat(share);
      }
      segments.push_back({a.GetPosition(), end, a.GetName(), b.GetName()});
    }
    if (walked + leg > reveal) {
      left = true;
      break;
    }
    walked += leg;
  }
  if (recordPending_) {
    recordPending_ = false;
    PathSurveyRecord record;
    record.startName = systems_.front().GetName();
    record.endName = systems_.back().GetName();
    const float length = query.routeLength;
    if (length < survey.maxPathLength) {
      const float straight = RouteDistance(systems_.front().GetPosition(), systems_.back().GetPosition());
      record.found = true;
      record.pathLength = length;
      record.waypoints = static_cast<uint32_t>(segments.size());
      // A 30 LY route between stars 24 LY apart gives 6 here and a percentage of 25.
      record.beyond = length - straight;
      record.percentage = (length / straight - 1.0f) * 100.0f;
      record.segments = std::move(segments);
    }
    if (survey.results != nullptr) survey.results->push_back(std::move(record));
    if (survey.nextPair != nullptr) *survey.nextPair = true;
  }
  // An empty route has no leg that could pass the reveal, so a search that found nothing also ends
  // here and is reported once.
  if (!left) fullyDrawn_ = true;
}

SystemRequestRef GalaxyMapRouteState::PlotRouteTo(SystemAddress destination, const IGalaxyMapRoute& plotter,
                                                  IPlottedRoute* playerRoute,
                                                  const std::function<void(const SystemRequestRef&)>& makeDestination) {
  if (!plotter.IsReached(destination)) return SystemRequestRef();
  std::list<SystemAddress> route;
  plotter.RouteTo(destination, &route);
  // The list starts with the origin, so the first jump is its second entry and a lone origin has
  // none.
  if (route.size() < 2) return SystemRequestRef();
  SystemRequestRef first = access_.GetSystem(*std::next(route.begin()));
  if (makeDestination) makeDestination(first);
  if (playerRoute != nullptr) playerRoute->Assign(route);
  return first;
}

bool GalaxyMapRouteState::GetJumpOrigin(const SystemRequestRef& location, const float* shipRange, oVector4* position,
                                        float* range) {
  if (shipRange == nullptr) return false;
  *position = location && location.Resolve() ? location.GetPosition() : oVector4::Zero();
  *range = *shipRange;
  // Both outputs are already written when a range below the minimum answers false.
  return *range >= kMinJumpRange;
}

// GalaxyMapRouteState: the galaxy map view's searched route. The path
// finder's result is copied once the search is done and reported to the
// map's interface component (found with its jump count, or not found), then
// revealed at 20 LY a second: each frame the renderer marks the route's legs
// up to the revealed length, until the whole route has been marked. It also
// plots the route plotter's route into the player's route and answers the
// jump origin the map's panels show.
//
// Game thread (the view's frame update).
#pragma once

#include <functional>
#include <vector>

#include "galaxy/sectors/route_search.h"
#include "galaxy/sectors/system_request.h"

class IGalaxyMapRenderer;
class IGalaxyMapRoute;
class IGalaxyMapUI;
class IPlottedRoute;
struct PathSurveyRecord;

class GalaxyMapRouteState {
 public:
  static constexpr float kRevealSpeed = 20.0f;  // light years a second
  static constexpr float kMinJumpRange = 0.1f;

  // The links a step uses; any may be null (its part is skipped).
  struct Links {
    IGalaxyMapUI* ui = nullptr;
    IGalaxyMapRenderer* renderer = nullptr;
  };
  // The search utility's side of the update: while `trigger` is set a search
  // that ends elsewhere appends a not-found record and sets `nextPair`; one
  // that reaches its destination appends, after that frame's reveal walk, a
  // found record of the walk's legs (the last cut at the revealed length)
  // when its length is below `maxPathLength`, else a not-found record, and
  // sets `nextPair`.
  struct SurveyHooks {
    bool trigger = false;
    std::vector<PathSurveyRecord>* results = nullptr;
    bool* nextPair = nullptr;
    float maxPathLength = 3.4028235e38f;
  };

  // `queue` null: searches run on the calling thread.
  GalaxyMapRouteState(SystemAccess& access, JobQueue* queue) : access_(access), finder_(access, queue) {}

  // The route destination becomes `selected`; the path finder, the route
  // systems, the interface's route data and the renderer's marked cells are
  // all cleared and the reveal starts again.
  void Reset(const SystemRequestRef& selected, const Links& links);

  // One frame of the route update.
  void Update(float dt, const Links& links, const SurveyHooks& survey);

  // Plots the route plotter's route to `destination`: the first system to
  // jump to is answered (empty when the plotter has not reached it or the
  // route has fewer than two systems); `makeDestination` (when set) makes it
  // the ship's current destination, and `playerRoute` (when set) stores the
  // whole route, origin first.
  SystemRequestRef PlotRouteTo(SystemAddress destination, const IGalaxyMapRoute& plotter, IPlottedRoute* playerRoute,
                               const std::function<void(const SystemRequestRef&)>& makeDestination);

  // The jump origin: the location's star position (zero without one) and
  // the ship's range (`shipRange` null: no ship or no jump range, false with
  // nothing written). True when the range is at least 0.1 LY.
  static bool GetJumpOrigin(const SystemRequestRef& location, const float* shipRange, oVector4* position, float* range);

  // A new search on the path finder has started (the search utility's next
  // pair): the route systems emptied, the search running, its progress time
  // from 0, and the route drawn anew (a route drawn whole in one frame would
  // otherwise leave the next search unread).
  void BeginSearch();

  RouteSearch& PathFinder() { return finder_; }
  const SystemRequestRef& Destination() const { return destination_; }
  const std::vector<SystemRequestRef>& Systems() const { return systems_; }
  bool FullyDrawn() const { return fullyDrawn_; }
  float RevealTime() const { return revealTime_; }
  float ProgressTime() const { return progressTime_; }
  bool SearchRunning() const { return searchRunning_; }
  void SetSearchRunning(bool running) { searchRunning_ = running; }
  // Cleared by a focus change: the whole route is marked again.
  void ClearFullyDrawn() { fullyDrawn_ = false; }

 private:
  SystemAccess& access_;
  RouteSearch finder_;
  SystemRequestRef destination_;
  std::vector<SystemRequestRef> systems_;
  bool searchRunning_ = false;
  bool fullyDrawn_ = false;
  // A reached route whose survey record waits for its first reveal walk.
  bool recordPending_ = false;
  float revealTime_ = 0.0f;
  float progressTime_ = 0.0f;
};

// The view's searched route and its selection on the stand-in galaxy: the
// route's reset, the one report of a finished search (found with its jumps,
// or not found with a search utility record), the reveal at 20 LY a second
// up to the fully drawn route, plotting the plotter's route into the
// player's route, and the jump origin; the hover step, clicks, and committed
// and uncommitted selections.
#include "game/galaxymap/map_route_state.h"
#include "game/galaxymap/map_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/galaxymap/map_picking.h"
#include "game/galaxymap/map_surveys.h"
#include "game/interfaces/galaxy_map_camera.h"
#include "game/interfaces/galaxy_map_input.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/plotted_route.h"
#include "src/core/memory/resource_arena.h"
#include "standin_galaxy_services.h"

namespace map_route_selection_test {

// Straight-line distance from x, y and z, leaving out the fourth component. The record test uses
// it both for the expected detour and for the length of a recorded segment.
float Distance(const oVector4& a, const oVector4& b) {
  const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Turns each status call into one string, kept in call order, so a test can compare a whole
// sequence at once. The "progress" prefix also lets a test filter those calls out and look at the
// reports alone.
struct StatusLog final : IGalaxyMapUI {
  void ClearStatus() override { calls.push_back("clear"); }
  void SetStatusProgress(float progress) override { calls.push_back("progress " + std::to_string(progress)); }
  void SetStatusTexts(const char* from, const char* to, int32_t jumps) override {
    calls.push_back(std::string("found ") + from + " " + to + " " + std::to_string(jumps));
  }
  void SetStatusTextsNotFound(const char* from, const char* to) override {
    calls.push_back(std::string("not found ") + from + " " + to);
  }
  std::vector<std::string> calls;
};

// Records the marked legs, the clears, the base radius and the focus; the
// rest answers defaults.
struct LegMarks final : IGalaxyMapRenderer {
  GalaxyOctree* Octree() override { return nullptr; }
  void SetBaseRadius(float r0) override { baseRadius = r0; }
  // The getters answer constants and not what the setters recorded, so tests read the public
  // fields instead. Code that reads a value back through this interface sees no effect of its own
  // writes.
  float BaseRadius() const override { return 0.0f; }
  void SetFocusCell(SystemAddress) override {}
  SystemAddress FocusCell() const override { return SystemAddress(); }
  void SetFocusPosition(const oVector4& p) override { focus = p; }
  void SetFocusCellAndPosition(SystemAddress, const oVector4&) override {}
  oVector4 FocusPosition() const override { return oVector4::Zero(); }
  oVector4 SystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 DarkSystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 BaseRadiusVector() const override { return oVector4::Zero(); }
  // Legs are kept in the order they are marked, so legs.back().q is the point the drawing has
  // reached.
  void MarkRouteSegment(const oVector4& p, const oVector4& q) override { legs.push_back({p, q}); }
  void MarkSystemCell(const oVector4&) override {}
  void ClearMarkedCells() override { ++clears; }
  const std::unordered_set<uint64_t>& MarkedCells() const override { return cells; }
  void SetSwitch(Switch, bool) override {}
  bool GetSwitch(Switch) const override { return false; }
  uint32_t SettingsWord(uint32_t) const override { return 0; }
  void SetMassiveStarPercentage(uint16_t) override {}
  uint16_t MassiveStarPercentage() const override { return 0; }
  void SetSubmissionMode(uint8_t) override {}
  uint8_t SubmissionMode() const override { return 0; }
  float BodyColourMix() const override { return 0.11f; }
  void BeginBackgroundMode(uint8_t) override {}
  bool IsBackgroundMode() const override { return false; }
  o3dTexture* EnvironmentCube() const override { return nullptr; }
  void StoreZoom(float, bool) override {}
  bool IsDirty() const override { return false; }

  struct Leg {
    oVector4 p, q;
  };
  std::vector<Leg> legs;
  int clears = 0;
  // Minus one marks "never set". A test can then tell that no base radius was passed on, which a
  // start value of zero would not show as clearly.
  float baseRadius = -1.0f;
  oVector4 focus = oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
  std::unordered_set<uint64_t> cells;
};

// A plotter with one prepared route. RouteTo hands out that route whatever destination is asked
// for, so IsReached alone tells whether the destination is really the route's end.
struct FixedPlotter final : IGalaxyMapRoute {
  // The empty test must come first, because back() on an empty list is undefined.
  bool IsReached(SystemAddress destination) const override { return !route.empty() && route.back() == destination; }
  void RouteTo(SystemAddress, std::list<SystemAddress>* out) const override { *out = route; }
  std::list<SystemAddress> route;
};

// Stands for the player's route. Clear, Assign and the two route getters work on the list; the
// other methods do nothing or answer defaults, so no test can rely on dropping or looking up
// systems here.
struct StoredRoute final : IPlottedRoute {
  void Clear() override { route.clear(); }
  void DropUntil(SystemAddress) override {}
  void Assign(const std::list<SystemAddress>& r) override { route = r; }
  const std::list<SystemAddress>& GetRoute() const override { return route; }
  SystemAddress GetDestination() const override { return route.empty() ? SystemAddress() : route.back(); }
  SystemAddress GetNextAfter(SystemAddress) const override { return SystemAddress(); }
  bool Contains(SystemAddress) const override { return false; }
  std::list<SystemAddress> route;
};

// Builds a fresh arena, galaxy and route state for each test. The route state gets its status and
// renderer sinks through routeLinks_ on each call, so a test can empty the logs between two
// updates and see what the second one did.
class MapRouteStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena is started before the galaxy is built and stopped after it is released. The route
    // state comes last because it is constructed on the galaxy's access object.
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    state_ = std::make_unique<GalaxyMapRouteState>(*galaxy_.access, nullptr);
    routeLinks_.ui = &ui_;
    routeLinks_.renderer = &renderer_;
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the route state goes while the galaxy it was built
    // on still exists.
    state_.reset();
    galaxy_.Release();
    ResourceArena::Stop();
  }
  // Looks a system up by name and returns a request for it. It uses EXPECT because the ASSERT
  // macros return without a value and cannot be used in a function that returns one; an unknown
  // name fails the test but the function still goes on.
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return galaxy_.requests->GetSystem(address);
  }
  // A finished search from `from` to `to` that found `route`.
  void Finish(const char* from, const char* to, std::vector<SystemRequestRef> route, float length) {
    // Fills the query by hand, so no search runs and the length can be any number a test wants,
    // even one that doesn't match the positions. The done flag is stored last, after the fields it
    // announces.
    RouteQuery& query = state_->PathFinder().Query();
    query.waypoints = {Named(from), Named(to)};
    query.route = std::move(route);
    query.routeLength = length;
    query.done.store(true);
  }

  map_test::StandInGalaxyServices galaxy_;
  std::unique_ptr<GalaxyMapRouteState> state_;
  StatusLog ui_;
  LegMarks renderer_;
  GalaxyMapRouteState::Links routeLinks_;
};

// A route is reported first and checked to be there, since otherwise the later test for an empty
// list would hold even if the reset cleared nothing.
TEST_F(MapRouteStateTest, AResetTakesTheSelectionAsDestinationAndClearsEverything) {
  Finish("Sol", "Sirius", {Named("Sol"), Named("Sirius")}, 8.6f);
  state_->Update(0.1f, routeLinks_, {});
  ASSERT_FALSE(state_->Systems().empty());

  state_->Reset(Named("Procyon"), routeLinks_);
  EXPECT_EQ(state_->Destination().GetAddress(), Named("Procyon").GetAddress());
  EXPECT_TRUE(state_->Systems().empty());
  EXPECT_FALSE(state_->FullyDrawn());
  EXPECT_EQ(state_->RevealTime(), 0.0f);
  EXPECT_FALSE(state_->PathFinder().Query().Done());
  EXPECT_EQ(ui_.calls.back(), "clear");
  // Exactly one clear: the reset did it, and the update before the reset did not.
  EXPECT_EQ(renderer_.clears, 1);

  // The new empty search reports nothing until it is done.
  ui_.calls.clear();
  // Empty hooks mean no survey trigger and no record list, so this update has only the unfinished
  // query to look at.
  state_->Update(0.1f, routeLinks_, {});
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_FALSE(state_->FullyDrawn());
}

// A route counts as found only if its last system is the wanted end. Sol, Procyon, Sirius has
// three systems and reports 2 jumps, while Sol, Procyon is not found for Sirius. The case with no
// route still reports both names, so they come from the search's waypoints and not from the route.
TEST_F(MapRouteStateTest, AFinishedSearchIsReportedOnceAsFoundOrNotFound) {
  struct Case {
    const char* to;
    std::vector<const char*> route;
    bool trigger;
    const char* report;
    bool record;
  } const cases[] = {
      {"Sirius", {"Sol", "Sirius"}, false, "found Sol Sirius 1", false},
      // With the survey's trigger a reached route gives a found record.
      {"Sirius", {"Sol", "Procyon", "Sirius"}, true, "found Sol Sirius 2", true},
      {"Sirius", {"Sol", "Procyon"}, false, "not found Sol Sirius", false},
      {"Sirius", {"Sol", "Procyon"}, true, "not found Sol Sirius", true},
      {"Sirius", {}, true, "not found Sol Sirius", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // One route state serves all cases, so each starts with a reset. The reset itself logs
    // "clear", which is why the log is emptied after it.
    state_->Reset(SystemRequestRef(), routeLinks_);
    ui_.calls.clear();
    std::vector<SystemRequestRef> route;
    for (const char* name : c.route) route.push_back(Named(name));
    Finish("Sol", c.to, route, 100.0f);
    std::vector<PathSurveyRecord> records;
    bool nextPair = false;
    GalaxyMapRouteState::SurveyHooks survey{c.trigger, &records, &nextPair};

    state_->Update(0.0f, routeLinks_, survey);
    // The second update sees the same finished query and must add neither a report nor a record.
    // Zero time also shows that the record doesn't wait for any length to be revealed.
    state_->Update(0.0f, routeLinks_, survey);
    std::vector<std::string> reports;
    for (const std::string& call : ui_.calls) {
      // A triggered survey passes progress on as well, so those calls are left out here. rfind
      // with position 0 matches only at the start of the string, which makes it a prefix test.
      if (call.rfind("progress", 0) != 0) reports.push_back(call);
    }
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    // The systems are taken over even when the end was not reached: the route Sol, Procyon leaves
    // two of them.
    EXPECT_EQ(state_->Systems().size(), c.route.size());
    // Fatal on a mismatch, because records[0] is read below.
    ASSERT_EQ(records.size(), c.record ? 1u : 0u);
    EXPECT_EQ(nextPair, c.record);
    if (c.record) {
      EXPECT_STREQ(records[0].startName.Text(), "Sol");
      EXPECT_STREQ(records[0].endName.Text(), "Sirius");
      // The expected flag comes from the report text: "found Sol Sirius 2" starts with "found" and
      // gives true, "not found Sol Sirius" does not and gives false.
      EXPECT_EQ(records[0].found, std::string(c.report).rfind("found", 0) == 0);
    }
  }
}

// The record holds what the first walk revealed. At 20 LY a second, 0.1 s gives 2 LY and so one
// cut leg, while 10 s gives 200 LY and covers the whole 100 LY. The limit is strict: a length of
// 100 under a maximum of 100 is recorded as not found, with no waypoints.
TEST_F(MapRouteStateTest, AReachedRouteIsRecordedFromTheFirstRevealWalkBelowTheMaximumLength) {
  struct Case {
    float dt;
    float maxLength;
    bool found;
    uint32_t waypoints;
  } const cases[] = {
      {0.1f, 100.1f, true, 1},   // 2 LY revealed: the first leg, cut
      {10.0f, 100.1f, true, 2},  // the whole route in the frame
      {0.1f, 100.0f, false, 0},  // not below the maximum
  };
  const oVector4 sol = Named("Sol").GetPosition(), procyon = Named("Procyon").GetPosition();
  const oVector4 sirius = Named("Sirius").GetPosition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    state_->Reset(SystemRequestRef(), routeLinks_);
    Finish("Sol", "Sirius", {Named("Sol"), Named("Procyon"), Named("Sirius")}, 100.0f);
    std::vector<PathSurveyRecord> records;
    bool nextPair = false;
    GalaxyMapRouteState::SurveyHooks survey{true, &records, &nextPair, c.maxLength};
    state_->Update(c.dt, routeLinks_, survey);
    // By now more of the route is revealed, 4 LY in the first case, yet the record must neither
    // grow nor be written a second time.
    state_->Update(c.dt, routeLinks_, survey);
    ASSERT_EQ(records.size(), 1u) << "one record, from the first walk";
    EXPECT_TRUE(nextPair);
    const PathSurveyRecord& r = records[0];
    EXPECT_STREQ(r.startName.Text(), "Sol");
    EXPECT_STREQ(r.endName.Text(), "Sirius");
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.waypoints, c.waypoints);
    ASSERT_EQ(r.segments.size(), c.waypoints);
    if (!c.found) continue;
    // The detour is measured against the straight line between the ends. If that were 80 LY, a
    // route of 100 LY would be 20 LY beyond it, and (100 / 80 - 1) * 100 gives 25 percent.
    const float straight = Distance(sol, sirius);
    EXPECT_FLOAT_EQ(r.pathLength, 100.0f);
    EXPECT_FLOAT_EQ(r.beyond, 100.0f - straight);
    EXPECT_FLOAT_EQ(r.percentage, (100.0f / straight - 1.0f) * 100.0f);
    EXPECT_STREQ(r.segments[0].fromName.Text(), "Sol");
    EXPECT_STREQ(r.segments[0].toName.Text(), "Procyon");
    // With one waypoint the segment ends where the reveal stopped, 2 LY from Sol, though it still
    // carries Procyon's name as its end.
    const float firstLeg = c.waypoints == 1 ? 2.0f : Distance(sol, procyon);
    // Floats of this size lie about 0.002 apart, so the difference of two positions can be off by
    // a few thousandths and an exact comparison would fail.
    EXPECT_NEAR(Distance(r.segments[0].from, r.segments[0].to), firstLeg, 5e-3f);  // positions near 25000 LY
  }
}

TEST_F(MapRouteStateTest, ProgressIsPassedOnOnlyWhileASearchRunsOrTheSurveyIsTriggered) {
  // Progress is set without finishing the search, so whatever the updates do in the loop below
  // depends on the running flag and the trigger alone.
  state_->PathFinder().Query().progress.store(0.25f);
  struct Case {
    bool running, trigger;
    size_t progressCalls;
  } const cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
  for (const Case& c : cases) {
    ui_.calls.clear();
    state_->SetSearchRunning(c.running);
    // Progress time carries over from case to case, so only its growth is compared. Steps of 0.5
    // are exact in binary, which allows the equality test.
    const float before = state_->ProgressTime();
    state_->Update(0.5f, routeLinks_, {c.trigger, nullptr, nullptr});
    EXPECT_EQ(ui_.calls.size(), c.progressCalls);
    if (c.progressCalls != 0) {
      // Formatted with the same function as the log, so both sides have the same number of
      // decimals.
      EXPECT_EQ(ui_.calls[0], "progress " + std::to_string(0.25f));
    }
    EXPECT_EQ(state_->ProgressTime() - before, c.progressCalls != 0 ? 0.5f : 0.0f);
  }
  // Done: the running flag is cleared with the report.
  state_->SetSearchRunning(true);
  Finish("Sol", "Sirius", {Named("Sol"), Named("Sirius")}, 8.6f);
  state_->Update(0.0f, routeLinks_, {});
  EXPECT_FALSE(state_->SearchRunning());
}

TEST_F(MapRouteStateTest, TheRouteIsRevealedAtTwentyLightYearsASecondThenStops) {
  // A real search from Sol to a star about 40 LY away at 15 LY jumps.
  SystemRequestRef sol = Named("Sol");
  SystemRequestRef goal;
  // Far larger than any distance in the sphere, so the first resolved star wins. After that the
  // star closest to 40 LY is kept: 38 LY misses by 2 and gives way to 41.5 LY, which misses by
  // 1.5.
  float best = 1e9f;
  // Raw memory with the filter's size and alignment. The filter is made inside it, so it is never
  // deleted and its destructor has to be called by hand.
  alignas(SphereSystemFilter) unsigned char storage[sizeof(SphereSystemFilter)];
  SphereSystemFilter* filter = galaxy_.access->MakeSphereFilter(storage, sol.GetPosition(), 45.0f, ~0u, ~0u);
  GalaxySystemIterator walk = GalaxySystemIterator::Start(filter);
  while (walk.Advance() && walk.State() != GalaxySystemIterator::kEnded) {
    SystemRequestRef s = walk.Current();
    // The walk moves on before the system is looked at. Otherwise the continue below would skip
    // the step and meet the same system again.
    walk.Next();
    if (!s.Resolve()) continue;
    const float d = RouteDistance(sol.GetPosition(), s.GetPosition());
    if (std::fabs(d - 40.0f) < std::fabs(best - 40.0f)) {
      best = d;
      goal = s;
    }
  }
  // Only after the walk is over, since the iterator was started on this filter.
  filter->~SphereSystemFilter();
  ASSERT_TRUE(goal);
  state_->PathFinder().Start({sol, goal}, ~0u, 0x4FFF, {}, 15.0f, 200.0f, false);
  const RouteQuery& query = state_->PathFinder().Query();
  // The query must be done as soon as Start returns; nothing here waits for it.
  ASSERT_TRUE(query.Done());
  // Two jumps of 15 LY cover at most 30 LY, so a goal near 40 LY needs at least three jumps, which
  // is four systems. Fewer would leave too few legs to show a gradual reveal.
  ASSERT_GE(query.route.size(), 4u);
  const float total = query.routeLength;
  std::vector<float> legs;
  for (size_t i = 1; i < query.route.size(); ++i) {
    legs.push_back(RouteDistance(query.route[i - 1].GetPosition(), query.route[i].GetPosition()));
  }

  // Frames of a tenth of the whole reveal time: each marks the legs up to
  // and including the one the revealed length ends in.
  const float frame = total / GalaxyMapRouteState::kRevealSpeed / 10.0f;
  // Nine frames reveal nine tenths of the route, so it must not count as fully drawn at any point
  // in this loop.
  for (int n = 1; n <= 9; ++n) {
    renderer_.legs.clear();
    state_->Update(frame, routeLinks_, {});
    ASSERT_FALSE(state_->FullyDrawn()) << n;
    const float reveal = GalaxyMapRouteState::kRevealSpeed * state_->RevealTime();
    size_t expected = 0;
    float walked = 0.0f;
    // Works out the expected count on its own. The leg is counted before the comparison, so the
    // one that is cut is included. With legs of 14, 13 and 15 LY and 16.8 LY revealed, the first
    // fits, the second would end at 27, and the count stops at 2.
    while (expected < legs.size()) {
      ++expected;
      if (walked + legs[expected - 1] > reveal) break;
      walked += legs[expected - 1];
    }
    EXPECT_EQ(renderer_.legs.size(), expected) << n;
  }
  renderer_.legs.clear();
  // One percent more than a tenth, so that rounding in the summed frame times cannot leave the
  // reveal just short of the end.
  state_->Update(frame * 1.01f, routeLinks_, {});
  EXPECT_TRUE(state_->FullyDrawn());
  EXPECT_EQ(renderer_.legs.size(), legs.size());
  // The last leg ends at the goal's own position and not at a cut point.
  EXPECT_EQ(renderer_.legs.back().q.x(), goal.GetPosition().x());

  // Fully drawn: nothing more until a focus change clears the flag.
  renderer_.legs.clear();
  state_->Update(1.0f, routeLinks_, {});
  EXPECT_TRUE(renderer_.legs.empty());
  state_->ClearFullyDrawn();
  // No time passes, yet all legs are marked again in this one update: clearing the flag keeps the
  // reveal time, so the route is redrawn whole and doesn't grow from the start again.
  state_->Update(0.0f, routeLinks_, {});
  EXPECT_EQ(renderer_.legs.size(), legs.size());
}

TEST_F(MapRouteStateTest, ARouteWithAnEmptySystemIsNotRevealed) {
  Finish("Sol", "Sirius", {Named("Sol"), SystemRequestRef(), Named("Sirius")}, 8.6f);
  // One second would reveal 20 LY, more than the whole 8.6 LY, so only the empty system in the
  // middle can keep the legs away. The reveal clock must not start either.
  state_->Update(1.0f, routeLinks_, {});
  EXPECT_EQ(state_->RevealTime(), 0.0f);
  EXPECT_TRUE(renderer_.legs.empty());
  EXPECT_FALSE(state_->FullyDrawn());
}

// The first jump is the second system of the route, because the route starts with the origin. A
// route holding only the origin is reached but has no jump to select.
TEST_F(MapRouteStateTest, PlottingSelectsTheFirstJumpAndStoresTheWholeRoute) {
  const SystemAddress sol = Named("Sol").GetAddress(), sirius = Named("Sirius").GetAddress(),
                      procyon = Named("Procyon").GetAddress(), goal = Named("Rigil Kentaurus").GetAddress();
  struct Case {
    std::list<SystemAddress> route;
    SystemAddress destination;
    SystemAddress selected;
  } const cases[] = {
      {{sol, sirius, procyon, goal}, goal, sirius},              // three jumps: four systems
      {{sol, sirius, procyon, goal}, procyon, SystemAddress()},  // not reached
      {{sol}, sol, SystemAddress()},                             // the origin itself
  };
  for (const Case& c : cases) {
    FixedPlotter plotter;
    plotter.route = c.route;
    StoredRoute player;
    // Stays a default address unless the callback passes a real one, so the same comparison covers
    // both plotted and refused routes.
    SystemAddress made;
    SystemRequestRef first =
        state_->PlotRouteTo(c.destination, plotter, &player, [&](const SystemRequestRef& s) { made = s.GetAddress(); });
    EXPECT_EQ(first.GetAddress(), c.selected);
    EXPECT_EQ(made, c.selected);
    // A refused route leaves the player's route empty, even though the plotter had one to give.
    EXPECT_EQ(player.route, c.selected == SystemAddress() ? std::list<SystemAddress>{} : c.route);
  }
  // Without a player character or a live ship the first jump is still chosen.
  FixedPlotter plotter;
  plotter.route = {sol, sirius};
  // Null for both the player's route and the callback: neither is needed for choosing the jump.
  EXPECT_EQ(state_->PlotRouteTo(sirius, plotter, nullptr, nullptr).GetAddress(), sirius);
}

// The limit is inclusive, so 0.09 is refused and 0.1 accepted. A missing location is no reason to
// refuse; the origin then falls back to zero.
TEST_F(MapRouteStateTest, TheJumpOriginNeedsAShipRangeOfAtLeastATenthOfALightYear) {
  const oVector4 sol = Named("Sol").GetPosition();
  struct Case {
    bool ship;
    float range;
    bool location;
    bool answer;
  } const cases[] = {
      {false, 15.0f, true, false}, {true, 0.09f, true, false}, {true, 0.1f, true, true},
      {true, 15.0f, true, true},   {true, 15.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // Values that no case expects as a result, so an output that was left alone can be told from
    // one that was written.
    oVector4 position(-1.0f, -1.0f, -1.0f, -1.0f);
    float range = -1.0f;
    const bool answer = GalaxyMapRouteState::GetJumpOrigin(c.location ? Named("Sol") : SystemRequestRef(),
                                                           c.ship ? &c.range : nullptr, &position, &range);
    EXPECT_EQ(answer, c.answer);
    if (!c.ship) {
      EXPECT_EQ(range, -1.0f);  // nothing written
      continue;
    }
    // With a ship the outputs are written even if the answer is false: the 0.09 case still gets
    // its range and position back.
    EXPECT_EQ(range, c.range);
    const oVector4 expected = c.location ? sol : oVector4::Zero();
    EXPECT_EQ(position.x(), expected.x());
    EXPECT_EQ(position.z(), expected.z());
  }
}

// Records flights without carrying them out. FlyTo changes none of the flags, so a test sets by
// hand whether the camera is moving or in a transition.
struct CameraProbe final : IGalaxyMapCamera {
  void FlyTo(const oVector4& point) override { flights.push_back(point); }
  oVector4 CurrentFocus() const override { return oVector4::Zero(); }
  bool IsMoving() const override { return moving; }
  bool IsFocusMoving() const override { return focusMoving; }
  bool IsTransitionRunning() const override { return transition; }
  float SnapRadius() const override { return 20.0f; }
  bool moving = false, focusMoving = false, transition = false;
  std::vector<oVector4> flights;
};

struct InputProbe final : IGalaxyMapInput {
  bool IsPadMode() const override { return pad; }
  bool IsNear() const override { return nearTest; }
  bool IsFar() const override { return farTest; }
  float Blend() const override { return 0.0f; }
  bool pad = false, nearTest = false, farTest = false;
};

// Adds the selection on top of the same route state, so a test can follow a selection through to
// the route, the status texts and the renderer. The links join it to probes that only record or
// return fixed values.
class MapSelectionTest : public MapRouteStateTest {
 protected:
  void SetUp() override {
    // Must run first, because the selection is constructed on the route state it creates.
    MapRouteStateTest::SetUp();
    selection_ = std::make_unique<GalaxyMapSelection>(*state_);
    links_.camera = &camera_;
    links_.input = &input_;
    links_.renderer = &renderer_;
    links_.ui = &ui_;
    links_.playerRoute = &player_;
    links_.loadStarSystem = [this](SystemAddress address) {
      // Counts every request, including those answered from the map, so an unchanged count proves
      // that the selection did not ask at all. The map owns the star systems and the returned
      // reference points into it, which is why it has to outlive the selection.
      ++loads_;
      auto& made = systems_[address.Value()];
      if (!made) made = std::make_unique<StarSystem>(nullptr, galaxy_.requests->GetSystem(address), 0);
      return StarSystemRef(made.get());
    };
    links_.zoomDistance = [this](SystemAddress cell) {
      zoomCell_ = cell;
      return 42.0f;
    };
    links_.makeShipDestination = [this](const SystemRequestRef& s) { destinations_.push_back(s.GetAddress()); };
    sol_ = Named("Sol");
    sirius_ = Named("Sirius");
    procyon_ = Named("Procyon");
    // The picks below hand out these systems, so they must be ones a real pick could return.
    ASSERT_TRUE(map_picking::IsPickable(sol_) && map_picking::IsPickable(sirius_));
  }
  void TearDown() override {
    // The selection goes first, as it uses the route state and holds star systems owned by the
    // map. The system requests and the map follow, and the base class then releases the galaxy
    // under them.
    selection_.reset();
    sol_.Release();
    sirius_.Release();
    procyon_.Release();
    systems_.clear();
    MapRouteStateTest::TearDown();
  }
  // A pick that runs and answers `system`, counting its runs.
  GalaxyMapSelection::Pick Answer(SystemRequestRef system, int* runs) {
    // The system is captured by value, but the counter by pointer, so it must live as long as the
    // pick. True means the pick ran; an empty system with true is "nothing there", which differs
    // from a pick that did not run.
    return [system, runs](SystemRequestRef* out) {
      ++*runs;
      *out = system;
      return true;
    };
  }

  std::unique_ptr<GalaxyMapSelection> selection_;
  GalaxyMapSelection::Links links_;
  CameraProbe camera_;
  InputProbe input_;
  StoredRoute player_;
  std::map<uint64_t, std::unique_ptr<StarSystem>> systems_;
  int loads_ = 0;
  SystemAddress zoomCell_;
  std::vector<SystemAddress> destinations_;
  SystemRequestRef sol_, sirius_, procyon_;
};

// A location alone is hovered and remembered but not selected. A ship's destination takes its
// place in both roles and is also selected at once, while the location itself stays known.
TEST_F(MapSelectionTest, TheMapOpensOnTheLocationOrTheShipsDestination) {
  selection_->Start(sol_, SystemRequestRef(), links_);
  EXPECT_EQ(selection_->Hovered(), sol_);
  EXPECT_EQ(selection_->Remembered(), sol_);
  EXPECT_FALSE(selection_->Selected());
  ASSERT_TRUE(selection_->HoveredStarSystem());
  EXPECT_EQ(selection_->HoveredStarSystem()->Address(), sol_.GetAddress());
  EXPECT_FALSE(selection_->SelectedStarSystem());

  selection_->ReleaseAll();
  EXPECT_FALSE(selection_->Location() || selection_->Hovered() || selection_->HoveredStarSystem());
  selection_->Start(sol_, sirius_, links_);
  EXPECT_EQ(selection_->Location(), sol_);
  EXPECT_EQ(selection_->Hovered(), sirius_);
  EXPECT_EQ(selection_->Remembered(), sirius_);
  EXPECT_EQ(selection_->Selected(), sirius_);
  ASSERT_TRUE(selection_->SelectedStarSystem());
  EXPECT_EQ(selection_->SelectedStarSystem()->Address(), sirius_.GetAddress());
}

// The limit applies to the straight distance, not to each axis: (6, 8) gives 36 + 64 = 100,
// exactly ten pixels, and is no click, while (-7, 7) gives 98 and still is one.
TEST_F(MapSelectionTest, AClickUnderTenPixelsFliesToThePressedStarWithoutCommitting) {
  struct Case {
    int32_t dx, dy;
    bool picked;
    bool flies;
  } const cases[] = {
      {0, 0, true, true},  {9, 0, true, true},  {10, 0, true, false},
      {6, 8, true, false}, {-7, 7, true, true}, {0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << (c.picked ? "" : " nothing picked"));
    selection_->ReleaseAll();
    camera_.flights.clear();
    int runs = 0;
    selection_->SetPointerPosition(200, 150);
    // The hover step has to come before the press, because the press takes the star that was
    // picked under the pointer.
    selection_->HoverStep(0.0f, Answer(c.picked ? sirius_ : SystemRequestRef(), &runs), nullptr, links_);
    selection_->PointerPressed();
    EXPECT_TRUE(selection_->IsPointerHeld());
    EXPECT_EQ(selection_->Pressed(), c.picked ? sirius_ : SystemRequestRef());
    // While the button is held the pointer pick does not run.
    selection_->HoverStep(0.0f, Answer(procyon_, &runs), nullptr, links_);
    EXPECT_EQ(runs, 1);
    selection_->SetPointerPosition(200 + c.dx, 150 + c.dy);
    // The release compares the pointer's present position with the one at the press, so the move
    // has to be set before it.
    selection_->PointerReleased(links_);
    EXPECT_FALSE(selection_->IsPointerHeld());
    ASSERT_EQ(camera_.flights.size(), c.flies ? 1u : 0u);
    if (c.flies) {
      EXPECT_EQ(camera_.flights[0].x(), sirius_.GetPosition().x());
      EXPECT_EQ(selection_->Remembered(), sirius_);
    }
    // A click only flies to the star and remembers it. Selection and ship destination stay
    // untouched.
    EXPECT_FALSE(selection_->Selected());
    EXPECT_TRUE(destinations_.empty());
  }
}

TEST_F(MapSelectionTest, OnlyACommittedSelectionSetsTheDestinationRefocusesAndResetsTheRoute) {
  selection_->Start(sol_, SystemRequestRef(), links_);
  // The player's route and a reported search are set up first, so that there is something an
  // uncommitted selection must keep and a committed one must clear.
  player_.route = {sol_.GetAddress(), sirius_.GetAddress()};
  Finish("Sol", "Sirius", {sol_, sirius_}, 8.6f);
  state_->Update(0.0f, routeLinks_, {});
  ui_.calls.clear();

  selection_->SelectSystem(procyon_, false, links_);
  EXPECT_EQ(selection_->Remembered(), procyon_);
  ASSERT_EQ(camera_.flights.size(), 1u);
  EXPECT_EQ(camera_.flights[0].z(), procyon_.GetPosition().z());
  EXPECT_FALSE(selection_->Selected());
  EXPECT_TRUE(destinations_.empty());
  EXPECT_EQ(state_->Systems().size(), 2u);
  EXPECT_EQ(player_.route.size(), 2u);
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_EQ(renderer_.baseRadius, -1.0f);

  // Lets 1.5 s pass so that the selection age of zero checked below comes from the commit.
  selection_->HoverStep(1.5f, nullptr, nullptr, links_);
  selection_->SelectSystem(procyon_, true, links_);
  EXPECT_EQ(selection_->Selected(), procyon_);
  EXPECT_TRUE(selection_->SelectionChanged());
  EXPECT_EQ(destinations_, std::vector<SystemAddress>{procyon_.GetAddress()});
  // The zoom distance is asked for the cell that holds the system's position, and its answer of 42
  // must reach the renderer as the base radius.
  EXPECT_EQ(zoomCell_, SystemAddress::CellFromPosition(procyon_.GetPosition(), 0));
  EXPECT_EQ(renderer_.baseRadius, 42.0f);
  EXPECT_EQ(renderer_.focus.x(), procyon_.GetPosition().x());
  EXPECT_EQ(state_->Destination(), procyon_);
  EXPECT_TRUE(state_->Systems().empty());
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"clear"});
  EXPECT_TRUE(player_.route.empty());
  ASSERT_TRUE(selection_->SelectedStarSystem());
  EXPECT_EQ(selection_->SelectedStarSystem()->Address(), procyon_.GetAddress());
  EXPECT_EQ(selection_->SelectionAge(), 0.0f);
  selection_->HoverStep(0.25f, nullptr, nullptr, links_);
  EXPECT_EQ(selection_->SelectionAge(), 0.25f);

  // The kept systems are not loaded again for the same address.
  const int loads = loads_;
  // Selecting the same system again must leave the load count as it was.
  selection_->SelectSystem(procyon_, true, links_);
  EXPECT_EQ(loads_, loads);

  // No system: the camera flies home to the origin and the destination is
  // cleared with it.
  selection_->SelectSystem(SystemRequestRef(), true, links_);
  EXPECT_EQ(camera_.flights.back().x(), 0.0f);
  EXPECT_EQ(destinations_.back(), SystemAddress());
  EXPECT_FALSE(selection_->Selected());

  // Selects a system again, since clearing an empty selection would prove nothing.
  selection_->SelectSystem(sirius_, true, links_);
  ui_.calls.clear();
  selection_->ClearSelection(links_);
  EXPECT_FALSE(selection_->Selected());
  EXPECT_FALSE(selection_->SelectedStarSystem());
  EXPECT_FALSE(state_->Destination());
  // The single "clear" shows that dropping the selection resets the route too, with no destination
  // this time.
  EXPECT_EQ(ui_.calls, std::vector<std::string>{"clear"});
}

TEST_F(MapSelectionTest, TheHoverStepFollowsThePickTheLingerAndTheFallback) {
  // pointerPicks and centrePicks say what a pick would find, the run counts whether it is called
  // at all. The pointer pick runs only while the camera is still, the centre pick only while it
  // moves and the view is near.
  struct Case {
    const char* name;
    bool moving, focusMoving, transition, pad, nearTest, farTest;
    float linger;
    bool pointerPicks, centrePicks;
    // Expected.
    int pointerRuns, centreRuns;
    const char* hovered;  // "sirius", "procyon", "sol" (remembered) or "-"
    // A hovered new pick makes the step forget the remembered system, except during a transition,
    // where it is kept.
    bool rememberedKept;
    float lingerAfter;
  } const cases[] = {
      {"pointer pick", false, false, false, false, false, false, 0.0f, true, true, 1, 0, "sirius", false, 0.0f},
      {"pointer pick in a flight", false, false, true, false, false, false, 0.5f, true, true, 1, 0, "sirius", true,
       0.0f},
      {"moving, near: centre pick", true, true, false, true, true, false, 0.0f, true, true, 0, 1, "procyon", false,
       0.0f},
      // A moving camera does not pick under the pointer: its last pick stays.
      {"moving, not near: no centre pick", true, false, false, true, false, false, 0.0f, true, true, 0, 0, "sirius",
       false, 0.0f},
      {"centre pick in mouse mode is not hovered", true, false, true, false, true, false, 0.0f, true, true, 0, 1,
       "sirius", true, 0.0f},
      {"nothing picked: the linger runs down", false, false, false, false, false, false, 0.5f, false, false, 1, 0,
       "sirius", true, 0.25f},
      {"nothing picked, far: remembered", false, false, false, false, false, true, 0.0f, false, false, 1, 0, "sol",
       true, 0.0f},
      {"nothing picked, pad near: remembered", false, false, false, true, true, false, 0.0f, false, false, 1, 0, "sol",
       true, 0.0f},
      {"nothing picked, pad, only far", false, false, false, true, false, true, 0.0f, false, false, 1, 0, "-", true,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    selection_->ReleaseAll();
    camera_ = CameraProbe();
    input_ = InputProbe();
    selection_->Start(sol_, SystemRequestRef(), links_);
    // Sirius pointer-picked and hovered, Sol remembered.
    int ignored = 0;
    // Sirius becomes the last pointer pick and the hovered system; the uncommitted selection then
    // makes Sol the remembered one. Neither pick ever answers Sol, so a hovered Sol can only come
    // from the fallback.
    selection_->HoverStep(0.0f, Answer(sirius_, &ignored), nullptr, links_);
    selection_->SelectSystem(sol_, false, links_);
    camera_.moving = c.moving;
    camera_.focusMoving = c.focusMoving;
    camera_.transition = c.transition;
    input_.pad = c.pad;
    input_.nearTest = c.nearTest;
    input_.farTest = c.farTest;
    // The linger keeps a hovered system after the pick loses it. From 0.5, a step of 0.25 s leaves
    // 0.25 and Sirius stays; with a successful pick it drops to zero at once. When it has run out,
    // mouse mode falls back to the remembered system if far, pad mode if near.
    selection_->SetHoverLinger(c.linger);
    int pointerRuns = 0, centreRuns = 0;
    selection_->HoverStep(0.25f, Answer(c.pointerPicks ? sirius_ : SystemRequestRef(), &pointerRuns),
                          Answer(c.centrePicks ? procyon_ : SystemRequestRef(), &centreRuns), links_);
    EXPECT_EQ(pointerRuns, c.pointerRuns);
    EXPECT_EQ(centreRuns, c.centreRuns);
    const std::string hovered = selection_->Hovered() == sirius_    ? "sirius"
                                : selection_->Hovered() == procyon_ ? "procyon"
                                : selection_->Hovered() == sol_     ? "sol"
                                : selection_->Hovered()             ? "?"
                                                                    : "-";
    EXPECT_EQ(hovered, c.hovered);
    EXPECT_EQ(bool(selection_->Remembered()), c.rememberedKept);
    EXPECT_FLOAT_EQ(selection_->HoverLinger(), c.lingerAfter);
    // The loaded star system must go together with the hovered one.
    if (!selection_->Hovered()) {
      EXPECT_FALSE(selection_->HoveredStarSystem());
    }
  }
}

TEST_F(MapSelectionTest, APickThatDoesNotRunKeepsItsRecord) {
  int runs = 0;
  selection_->HoverStep(0.0f, Answer(sirius_, &runs), nullptr, links_);
  // Returning false means the pick did not run, so the earlier answer stands. An empty answer with
  // true would have replaced it.
  selection_->HoverStep(
      0.0f, [](SystemRequestRef*) { return false; }, nullptr, links_);
  EXPECT_EQ(selection_->PointerPicked(), sirius_);
  EXPECT_EQ(selection_->Hovered(), sirius_);
  // The centre select uses the centre pick of a moving camera.
  camera_.moving = true;
  input_.nearTest = true;
  // No pointer pick is passed, as a moving camera uses the centre one.
  selection_->HoverStep(0.0f, nullptr, Answer(procyon_, &runs), links_);
  selection_->SelectCentredSystem(links_);
  ASSERT_FALSE(camera_.flights.empty());
  EXPECT_EQ(camera_.flights.back().x(), procyon_.GetPosition().x());
  EXPECT_EQ(selection_->Remembered(), procyon_);
}

TEST_F(MapSelectionTest, APlottedRouteSelectsItsFirstJump) {
  selection_->Start(sol_, SystemRequestRef(), links_);
  FixedPlotter plotter;
  plotter.route = {sol_.GetAddress(), sirius_.GetAddress(), procyon_.GetAddress()};
  // Sirius lies on the route but is not its end, so the plotter does not count it as reached and
  // nothing is selected.
  selection_->PlotRouteTo(sirius_.GetAddress(), plotter, links_);  // not the plotter's goal
  EXPECT_FALSE(selection_->Selected());
  selection_->PlotRouteTo(procyon_.GetAddress(), plotter, links_);
  EXPECT_EQ(selection_->Selected(), sirius_);
  EXPECT_EQ(destinations_, std::vector<SystemAddress>{sirius_.GetAddress()});
  // A committed selection empties the player's route, so this also checks that selecting the first
  // jump does not wipe the route just plotted.
  EXPECT_EQ(player_.route, plotter.route);
}

}  // namespace map_route_selection_test

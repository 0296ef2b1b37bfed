// The view's searched route on the stand-in galaxy: the reset, the one
// report of a finished search (found with its jumps, or not found with a
// search utility record), the reveal at 20 LY a second up to the fully drawn
// route, plotting the plotter's route into the player's route, and the jump
// origin.
#include "game/galaxymap/map_route_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/galaxymap/map_surveys.h"
#include "game/interfaces/galaxy_map_renderer.h"
#include "game/interfaces/galaxy_map_route.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/plotted_route.h"
#include "src/core/memory/resource_arena.h"
#include "standin_galaxy_services.h"

namespace map_route_state_test {

// Keeps each status call as one line of text, in call order, so that a test can compare a whole
// exchange as strings. Numbers go through std::to_string, which writes a float with six decimals:
// 0.25 becomes "progress 0.250000", and an expected string has to be built the same way.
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

// Records the marked legs and the clears; the rest answers defaults.
struct LegMarks final : IGalaxyMapRenderer {
  GalaxyOctree* Octree() override { return nullptr; }
  void SetBaseRadius(float) override {}
  float BaseRadius() const override { return 0.0f; }
  void SetFocusCell(SystemAddress) override {}
  SystemAddress FocusCell() const override { return SystemAddress(); }
  void SetFocusPosition(const oVector4&) override {}
  void SetFocusCellAndPosition(SystemAddress, const oVector4&) override {}
  oVector4 FocusPosition() const override { return oVector4::Zero(); }
  oVector4 SystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 DarkSystemRenderRadius() const override { return oVector4::Zero(); }
  oVector4 BaseRadiusVector() const override { return oVector4::Zero(); }
  // Legs pile up in call order until a test empties the vector, so legs.back() is the leg marked
  // last. ClearMarkedCells counts its calls and leaves this vector alone.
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
  std::unordered_set<uint64_t> cells;
};

// Hands out the same route whatever destination is asked for. IsReached compares the destination
// with the last system, so a test gets a failed plot by asking for a system that is not at the
// route's end.
struct FixedPlotter final : IGalaxyMapRoute {
  bool IsReached(SystemAddress destination) const override { return !route.empty() && route.back() == destination; }
  void RouteTo(SystemAddress, std::list<SystemAddress>* out) const override { *out = route; }
  std::list<SystemAddress> route;
};

struct StoredRoute final : IPlottedRoute {
  void Clear() override { route.clear(); }
  void DropUntil(SystemAddress) override {}
  void Assign(const std::list<SystemAddress>& r) override { route = r; }
  const std::list<SystemAddress>& GetRoute() const override { return route; }
  // The empty check comes first because back() on an empty list is undefined; a default address
  // stands for "no destination".
  SystemAddress GetDestination() const override { return route.empty() ? SystemAddress() : route.back(); }
  SystemAddress GetNextAfter(SystemAddress) const override { return SystemAddress(); }
  bool Contains(SystemAddress) const override { return false; }
  std::list<SystemAddress> route;
};

class MapRouteStateTest : public ::testing::Test {
 protected:
  // The arena is started before the galaxy is built, and the route state comes last because it is
  // constructed on the galaxy's access object; TearDown undoes this in reverse. A failed ASSERT
  // here skips the test body, but GoogleTest still runs TearDown, where resetting an empty state_
  // does nothing.
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    state_ = std::make_unique<GalaxyMapRouteState>(*galaxy_.access, nullptr);
    // The links point at members of this fixture. GoogleTest makes a new fixture for each test, so
    // the logs and the count of clears start from nothing each time.
    links_.ui = &ui_;
    links_.renderer = &renderer_;
  }
  void TearDown() override {
    state_.reset();
    galaxy_.Release();
    ResourceArena::Stop();
  }
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function with a result. An unknown name is reported as a failure and the lookup goes on with
    // whatever the address holds.
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return galaxy_.requests->GetSystem(address);
  }
  // A finished search from `from` to `to` that found `route`.
  void Finish(const char* from, const char* to, std::vector<SystemRequestRef> route, float length) {
    // Writes the result straight into the query instead of running a search, which lets a test
    // choose routes no real search would give. The done flag is stored last, so the other fields
    // are complete before the query reads as finished.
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
  GalaxyMapRouteState::Links links_;
};

TEST_F(MapRouteStateTest, AResetTakesTheSelectionAsDestinationAndClearsEverything) {
  Finish("Sol", "Sirius", {Named("Sol"), Named("Sirius")}, 8.6f);
  // This first update takes over the finished route, which gives the reset below something to
  // clear.
  state_->Update(0.1f, links_, {});
  ASSERT_FALSE(state_->Systems().empty());

  state_->Reset(Named("Procyon"), links_);
  EXPECT_EQ(state_->Destination().GetAddress(), Named("Procyon").GetAddress());
  EXPECT_TRUE(state_->Systems().empty());
  EXPECT_FALSE(state_->FullyDrawn());
  EXPECT_EQ(state_->RevealTime(), 0.0f);
  // Were the old query still done after the reset, the next update would report the previous route
  // again.
  EXPECT_FALSE(state_->PathFinder().Query().Done());
  EXPECT_EQ(ui_.calls.back(), "clear");
  // The count runs from the start of the test, so exactly one also shows that the update before
  // the reset cleared no marks.
  EXPECT_EQ(renderer_.clears, 1);

  // The new empty search reports nothing until it is done.
  ui_.calls.clear();
  state_->Update(0.1f, links_, {});
  EXPECT_TRUE(ui_.calls.empty());
  EXPECT_FALSE(state_->FullyDrawn());
}

TEST_F(MapRouteStateTest, AFinishedSearchIsReportedOnceAsFoundOrNotFound) {
  // A search counts as found when its route ends in the last waypoint, so a route that stops at
  // Procyon and an empty one are both "not found". The number in a found report is jumps, one less
  // than the systems: Sol, Procyon, Sirius gives 2. A survey record is due just where the search
  // failed and the trigger is set.
  struct Case {
    const char* to;
    std::vector<const char*> route;
    bool trigger;
    const char* report;
    bool record;
  } const cases[] = {
      {"Sirius", {"Sol", "Sirius"}, false, "found Sol Sirius 1", false},
      {"Sirius", {"Sol", "Procyon", "Sirius"}, true, "found Sol Sirius 2", false},
      {"Sirius", {"Sol", "Procyon"}, false, "not found Sol Sirius", false},
      {"Sirius", {"Sol", "Procyon"}, true, "not found Sol Sirius", true},
      {"Sirius", {}, true, "not found Sol Sirius", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // One state serves all the cases, so it is reset to let the next search be reported. The reset
    // itself logs "clear", which is why the log is emptied after it and not before.
    state_->Reset(SystemRequestRef(), links_);
    ui_.calls.clear();
    std::vector<SystemRequestRef> route;
    for (const char* name : c.route) route.push_back(Named(name));
    Finish("Sol", c.to, route, 100.0f);
    std::vector<PathSurveyRecord> records;
    bool nextPair = false;
    GalaxyMapRouteState::SurveyHooks survey{c.trigger, &records, &nextPair};

    state_->Update(0.0f, links_, survey);
    // The second update sees the same finished query and must add neither a report nor a record.
    state_->Update(0.0f, links_, survey);
    std::vector<std::string> reports;
    for (const std::string& call : ui_.calls) {
      // A triggered survey may pass progress on as well; rfind with position 0 tests for the
      // prefix, and those calls are left out of the comparison.
      if (call.rfind("progress", 0) != 0) reports.push_back(call);
    }
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    // The systems are taken over even when the destination was not reached, so a partial route of
    // two systems still counts two.
    EXPECT_EQ(state_->Systems().size(), c.route.size());
    // Fatal on a mismatch, because records[0] is read below.
    ASSERT_EQ(records.size(), c.record ? 1u : 0u);
    EXPECT_EQ(nextPair, c.record);
    if (c.record) {
      EXPECT_STREQ(records[0].startName.Text(), "Sol");
      EXPECT_STREQ(records[0].endName.Text(), "Sirius");
      EXPECT_FALSE(records[0].found);
    }
  }
}

TEST_F(MapRouteStateTest, ProgressIsPassedOnOnlyWhileASearchRunsOrTheSurveyIsTriggered) {
  state_->PathFinder().Query().progress.store(0.25f);
  struct Case {
    bool running, trigger;
    size_t progressCalls;
  } const cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}};
  for (const Case& c : cases) {
    ui_.calls.clear();
    state_->SetSearchRunning(c.running);
    const float before = state_->ProgressTime();
    // The query is not done, so no record is due and both output pointers can be null even with
    // the trigger set.
    state_->Update(0.5f, links_, {c.trigger, nullptr, nullptr});
    EXPECT_EQ(ui_.calls.size(), c.progressCalls);
    if (c.progressCalls != 0) {
      EXPECT_EQ(ui_.calls[0], "progress " + std::to_string(0.25f));
    }
    // The progress time adds up over the cases, hence the difference. The sums 0.5 and 1.0 are
    // exact in a float, so plain equality holds.
    EXPECT_EQ(state_->ProgressTime() - before, c.progressCalls != 0 ? 0.5f : 0.0f);
  }
  // Done: the running flag is cleared with the report.
  state_->SetSearchRunning(true);
  Finish("Sol", "Sirius", {Named("Sol"), Named("Sirius")}, 8.6f);
  state_->Update(0.0f, links_, {});
  EXPECT_FALSE(state_->SearchRunning());
}

TEST_F(MapRouteStateTest, TheRouteIsRevealedAtTwentyLightYearsASecondThenStops) {
  // A real search from Sol to a star about 40 LY away at 15 LY jumps.
  SystemRequestRef sol = Named("Sol");
  SystemRequestRef goal;
  // Far from 40 on purpose, so the first system that resolves replaces it and later ones must come
  // closer to 40 LY.
  float best = 1e9f;
  // The filter is built inside this buffer, not on the heap. The buffer must therefore outlive the
  // walk, and the destructor is called by hand once the walk is over.
  alignas(SphereSystemFilter) unsigned char storage[sizeof(SphereSystemFilter)];
  SphereSystemFilter* filter = galaxy_.access->MakeSphereFilter(storage, sol.GetPosition(), 45.0f, ~0u, ~0u);
  GalaxySystemIterator walk = GalaxySystemIterator::Start(filter);
  while (walk.Advance() && walk.State() != GalaxySystemIterator::kEnded) {
    SystemRequestRef s = walk.Current();
    // Stepping on before the Resolve check keeps a system that fails to resolve from holding the
    // loop in place.
    walk.Next();
    if (!s.Resolve()) continue;
    const float d = RouteDistance(sol.GetPosition(), s.GetPosition());
    if (std::fabs(d - 40.0f) < std::fabs(best - 40.0f)) {
      best = d;
      goal = s;
    }
  }
  filter->~SphereSystemFilter();
  ASSERT_TRUE(goal);
  state_->PathFinder().Start({sol, goal}, ~0u, 0x4FFF, {}, 15.0f, 200.0f, false);
  const RouteQuery& query = state_->PathFinder().Query();
  ASSERT_TRUE(query.Done());
  // Two jumps of 15 LY cover at most 30, so a star about 40 LY away takes at least three jumps,
  // which is four systems.
  ASSERT_GE(query.route.size(), 4u);
  const float total = query.routeLength;
  std::vector<float> legs;
  for (size_t i = 1; i < query.route.size(); ++i) {
    legs.push_back(RouteDistance(query.route[i - 1].GetPosition(), query.route[i].GetPosition()));
  }

  // Frames of a tenth of the whole reveal time: each marks the legs up to
  // and including the one the revealed length ends in.
  const float frame = total / GalaxyMapRouteState::kRevealSpeed / 10.0f;
  for (int n = 1; n <= 9; ++n) {
    renderer_.legs.clear();
    state_->Update(frame, links_, {});
    ASSERT_FALSE(state_->FullyDrawn()) << n;
    // Read back from the state instead of computed as n times the frame, so both sides carry the
    // same rounding from repeated addition.
    const float reveal = GalaxyMapRouteState::kRevealSpeed * state_->RevealTime();
    size_t expected = 0;
    float walked = 0.0f;
    while (expected < legs.size()) {
      // The leg is counted before the length test, so the one the reveal ends in is included. With
      // legs of 14 and 13 LY and 20 LY revealed, the first fits, the second would reach 27, and
      // two are expected.
      ++expected;
      if (walked + legs[expected - 1] > reveal) break;
      walked += legs[expected - 1];
    }
    EXPECT_EQ(renderer_.legs.size(), expected) << n;
  }
  renderer_.legs.clear();
  // Slightly more than a tenth, so that rounding in the ten added frames cannot leave the reveal
  // just short of the total.
  state_->Update(frame * 1.01f, links_, {});
  EXPECT_TRUE(state_->FullyDrawn());
  EXPECT_EQ(renderer_.legs.size(), legs.size());
  EXPECT_EQ(renderer_.legs.back().q.x(), goal.GetPosition().x());

  // Fully drawn: nothing more until a focus change clears the flag.
  renderer_.legs.clear();
  state_->Update(1.0f, links_, {});
  EXPECT_TRUE(renderer_.legs.empty());
  state_->ClearFullyDrawn();
  // No time passes here, yet all legs are marked again: clearing the flag keeps the reveal time,
  // so the route does not grow from its start a second time.
  state_->Update(0.0f, links_, {});
  EXPECT_EQ(renderer_.legs.size(), legs.size());
}

TEST_F(MapRouteStateTest, ARouteWithAnEmptySystemIsNotRevealed) {
  // The gap sits in the middle, so both ends are valid and a check of the first and last system
  // alone would not notice it.
  Finish("Sol", "Sirius", {Named("Sol"), SystemRequestRef(), Named("Sirius")}, 8.6f);
  state_->Update(1.0f, links_, {});
  // The clock itself stands still, although a whole second was passed in.
  EXPECT_EQ(state_->RevealTime(), 0.0f);
  EXPECT_TRUE(renderer_.legs.empty());
  EXPECT_FALSE(state_->FullyDrawn());
}

TEST_F(MapRouteStateTest, PlottingSelectsTheFirstJumpAndStoresTheWholeRoute) {
  const SystemAddress sol = Named("Sol").GetAddress(), sirius = Named("Sirius").GetAddress(),
                      procyon = Named("Procyon").GetAddress(), goal = Named("Rigil Kentaurus").GetAddress();
  // A default address in `selected` means that no jump is chosen. The route begins with the
  // origin, so the first jump is its second system. The route {sol} does reach its destination but
  // has no second system, and so selects nothing.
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
    // A new player route for each case: if it is still empty afterwards, nothing was assigned.
    StoredRoute player;
    SystemAddress made;
    SystemRequestRef first =
        state_->PlotRouteTo(c.destination, plotter, &player, [&](const SystemRequestRef& s) { made = s.GetAddress(); });
    EXPECT_EQ(first.GetAddress(), c.selected);
    // The callback must receive the same system that is returned; when it is not called, `made`
    // keeps its default address.
    EXPECT_EQ(made, c.selected);
    EXPECT_EQ(player.route, c.selected == SystemAddress() ? std::list<SystemAddress>{} : c.route);
  }
  // Without a player character or a live ship the first jump is still chosen.
  FixedPlotter plotter;
  plotter.route = {sol, sirius};
  EXPECT_EQ(state_->PlotRouteTo(sirius, plotter, nullptr, nullptr).GetAddress(), sirius);
}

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
    // Minus one can be told apart from the zero written for a missing location, so an untouched
    // output shows.
    oVector4 position(-1.0f, -1.0f, -1.0f, -1.0f);
    float range = -1.0f;
    // A null range pointer stands for "no ship".
    const bool answer = GalaxyMapRouteState::GetJumpOrigin(c.location ? Named("Sol") : SystemRequestRef(),
                                                           c.ship ? &c.range : nullptr, &position, &range);
    EXPECT_EQ(answer, c.answer);
    if (!c.ship) {
      EXPECT_EQ(range, -1.0f);  // nothing written
      continue;
    }
    // The outputs are written whenever there is a ship, even for the range of 0.09 that is
    // refused, so the answer and not the outputs tells whether a jump is possible.
    EXPECT_EQ(range, c.range);
    // Without a location the position is zero and the answer can still be true.
    const oVector4 expected = c.location ? sol : oVector4::Zero();
    EXPECT_EQ(position.x(), expected.x());
    EXPECT_EQ(position.z(), expected.z());
  }
}

}  // namespace map_route_state_test

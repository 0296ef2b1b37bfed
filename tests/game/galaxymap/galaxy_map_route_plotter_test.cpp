// The route plotter on the stand-in galaxy: the plotted route's segments by
// fuel, the route mode's penalty and when the search restarts, the search
// tree without the plotted legs, and the route queries.
#include "game/galaxymap/galaxy_map_route_plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/galaxy_sectors.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxymap/octree_iterators.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "game/interfaces/galaxy_map_view.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/plotted_route.h"
#include "game/interfaces/root_maps.h"
#include "standin_galaxy_services.h"
#include "tests/engine/objects/object_fixture.h"

namespace galaxy_map_route_plotter_test {

// A drive whose jumps cost their length in fuel, and a fuel manager whose
// main tank holds fraction x capacity.
class TestShip final : public ComponentBase, public IFrameShiftDrive, public IFuelManager {
 public:
  static constexpr const char* kClassName = "PlotterTestShip";
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Both interfaces go through the same calls for registering and for clearing, so an interface
  // added to this class needs one line here to cover both.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFrameShiftDrive>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  void SetSetupFlag(uint32_t) override {}
  // Fuel equals distance, so tank sizes in these tests can be compared directly with light years:
  // a leg of 8 costs 8.
  float FuelForDistance(float lightYears) const override { return lightYears; }
  float FuelAmount() const override { return amount; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return capacity; }
  float FixedFuelAmount() const override { return 0.0f; }
  float GetMainTankFraction() const override { return fraction; }

  // These are static, so they are shared by each TestShip and keep their values from one test to
  // the next; a test that changes one must put it back. The main tank holds 20 * 0.5 = 10, which
  // limits the part of the route drawn as within fuel. The amount of 32 is separate and is what
  // the search criteria report as fuel.
  static inline float amount = 32.0f;
  static inline float capacity = 20.0f;
  static inline float fraction = 0.5f;
};

class TestPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "PlotterTestPilot";
  TestPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  // Static, so it outlives the fixture that set it. Board fills it, and BeforeArenaStops clears it
  // so that no handle is left over for the next test.
  static inline GameObjectHandle ship;
};

struct Players final : IPlayerService {
  GameObjectHandle GetLocalCharacter() const override { return character; }
  // Stays null even after Board. The test ship is reached through the local character and its
  // GetCurrentShip instead.
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

struct Route final : IPlottedRoute {
  void Clear() override { route.clear(); }
  void DropUntil(SystemAddress) override {}
  void Assign(const std::list<SystemAddress>& r) override { route = r; }
  const std::list<SystemAddress>& GetRoute() const override { return route; }
  // An empty route has no last element to read, so the destination is then the null address.
  SystemAddress GetDestination() const override { return route.empty() ? SystemAddress() : route.back(); }
  SystemAddress GetNextAfter(SystemAddress) const override { return SystemAddress(); }
  bool Contains(SystemAddress) const override { return false; }
  std::list<SystemAddress> route;
};

struct View final : GalaxyMapView {
  void GetMapCamera(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  const SystemRequestRef* GetLocationSystem() const override { return &location; }
  // The interface hands out a mutable route from a const method, hence the cast. The plotter gets
  // this very object, so assigning to view_.route.route in a test is what it sees at its next
  // Update.
  IPlottedRoute* GetPlayerRouteInterface() const override { return const_cast<Route*>(&route); }
  SystemRequestRef location;
  Route route;
};

struct Interface final : IGalaxyMapUI {
  void ClearStatus() override {}
  void SetStatusProgress(float) override {}
  void SetStatusTexts(const char*, const char*, int32_t) override {}
  void SetStatusTextsNotFound(const char*, const char*) override {}
  // The search criteria take their jump range from here; a changed value makes the next Update
  // start a new search.
  float GetJumpRange() const override { return jumpRange; }
  float jumpRange = 15.0f;
};

struct Launcher final : IRootGalaxyMap {
  bool IsReady() const override { return true; }
  void Prepare() override {}
  void Open() override {}
  void BeginClose() override {}
  void Close() override {}
  // The search radius follows from this distance: a zoom of 12 gives the 21.05 LY used in the last
  // test.
  float GetZoomDistance(SystemAddress) const override { return zoom; }
  float zoom = 60.0f;
};

struct Sectors final : IGalaxySectors {
  float VolumeDensity(SystemAddress) const override { return 0.0f; }
  float SecondVolumeValue(SystemAddress) const override { return 0.0f; }
  uint32_t SectorDensity(SystemAddress) const override { return 0; }
  float StarProbability(SystemAddress) const override { return 0.0f; }
  SectorCellCache* SectorCells() override { return cells; }
  SectorCellCache* cells = nullptr;
};

// Only the route mode is read.
struct Options final : IPlayerOptions {
  bool SaveOptions() override { return true; }
  const oStringA& GetGunsightMode() const override { return empty; }
  float GetDashboardBrightness() const override { return 1.0f; }
  bool GetReportCrimesAgainstMe() const override { return false; }
  uint32_t GetSensorScaleType() const override { return 0; }
  const oStringA& GetLanguage() const override { return empty; }
  bool GetPilotIsFemale() const override { return false; }
  bool GetPreFlightChecksActive() const override { return false; }
  bool GetDisableUiCameraLockOn() const override { return false; }
  // Index 6 is the route mode, and a request for another index gets 0. The tests drive the
  // plotter's mode by writing routeMode between updates.
  int32_t GetMapOption(uint32_t index) const override { return index == 6 ? routeMode : 0; }
  bool GetVisibilityFlag(const oStringA&, const oStringA&, bool fallback) const override { return fallback; }
  float GetVisibilityValue(const oStringA&, const oStringA&, float fallback) const override { return fallback; }
  bool IsCounterActive() const override { return false; }
  void SetGunsightMode(const oStringA&) override {}
  void SetDashboardBrightness(float) override {}
  void SetReportCrimesAgainstMe(bool) override {}
  void SetSensorScaleType(uint32_t) override {}
  void SetLanguage(const oStringA&) override {}
  void SetPilotIsFemale(bool) override {}
  void SetPreFlightChecksActive(bool) override {}
  void SetDisableUiCameraLockOn(bool) override {}
  void SetMapOption(uint32_t, int32_t) override {}
  void SetVisibilityFlag(const oStringA&, const oStringA&, bool, bool) override {}
  void SetVisibilityValue(const oStringA&, const oStringA&, float, bool) override {}
  void RaiseCounter() override {}
  void LowerCounter() override {}
  int32_t routeMode = 0;
  oStringA empty;
};

class RoutePlotterTest : public object_test::ObjectWorld {
 protected:
  // The order matters. The arena size is set before the base SetUp runs, the galaxy is built
  // before its cell cache is taken, and Sol is looked up last because Named needs the galaxy's
  // world and requests. If the build fails, the assertion leaves SetUp before any service is
  // registered.
  void SetUp() override {
    arenaMegabytes_ = 256;
    ObjectWorld::SetUp();
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    galaxy_.Register(global_);
    sectors_.cells = galaxy_.cells.get();
    global_.Register(InterfaceIdFor<IGalaxySectors>(), static_cast<IGalaxySectors*>(&sectors_));
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
    global_.Register(InterfaceIdFor<GalaxyMapView>(), static_cast<GalaxyMapView*>(&view_));
    global_.Register(InterfaceIdFor<IGalaxyMapUI>(), static_cast<IGalaxyMapUI*>(&ui_));
    global_.Register(InterfaceIdFor<IRootGalaxyMap>(), static_cast<IRootGalaxyMap*>(&launcher_));
    global_.Register(InterfaceIdFor<IPlayerOptions>(), static_cast<IPlayerOptions*>(&options_));
    view_.location = Named("Sol");
  }
  // Drops what refers to the galaxy and its objects before the galaxy itself: first the view's
  // reference to Sol, then the pilot's static ship handle. Anything new in the fixture that keeps
  // a system request should be cleared here, ahead of Release.
  void BeforeArenaStops() override {
    view_.location = SystemRequestRef();
    TestPilot::ship = GameObjectHandle();
    galaxy_.Release();
  }
  GameObjectHandle Live(const char* name, const char* component) {
    // The fixture keeps the prototype, so it is still there after this function returns, for as
    // long as the object made from it is in use.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    // GoLive alone does not guarantee that the handle is live on return, so the world is run until
    // it is. Callers can use the object's interfaces at once.
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // The pilot flying the test ship.
  void Board() {
    // This sets up the whole chain to the fuel figures: player service to pilot, pilot to ship,
    // ship to its drive and fuel manager. Without Board the first link is a null handle, which is
    // the case without a ship.
    TestPilot::ship = Live("Ship", TestShip::kClassName);
    players_.character = Live("Pilot", TestPilot::kClassName);
  }
  GalaxyMapRoutePlotter* Make() {
    const GameObjectHandle handle = Live("Plotter", GalaxyMapRoutePlotter::kClassName);
    // The query's result is cast to the interface it was asked for and only then down to the
    // plotter. Casting straight to the plotter would skip any offset between the object and its
    // interface part. A null result stays null through both casts, which is why the tests check
    // the returned pointer.
    return static_cast<GalaxyMapRoutePlotter*>(static_cast<IGalaxyMapRoute*>(
        GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<IGalaxyMapRoute>())));
  }
  // Resolves the request before returning it, so that callers can read the star's position
  // straight away. An unknown name is reported but does not stop the test, and the lookup then
  // goes on with a default address.
  SystemRequestRef Named(const char* name) {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    SystemRequestRef request = galaxy_.requests->GetSystem(address);
    request.Resolve();
    return request;
  }
  // Generates the search octree's nodes in place, as its sector jobs would,
  // then ticks until the search has ended (hang guards both).
  void Settle(GalaxyMapRoutePlotter& plotter) {
    GalaxyOctree& octree = plotter.Search()->Octree();
    for (int pass = 0; pass < 16 && !octree.AllNodesGenerated(); ++pass) {
      for (GalaxyOctreeNode* node : octree.Nodes()) {
        GalaxyOctree::GenerateNode(node, galaxy_.cells.get(), galaxy_.access.get());
      }
    }
    ASSERT_TRUE(octree.AllNodesGenerated());
    for (int frame = 0; frame < 100000; ++frame) {
      plotter.Update(0.016f);
      // The search advances a part at a time with each Update. kNoCost as the lowest open cost
      // means that no star is left waiting to be expanded, so the tree is final.
      if (plotter.Search()->LowestOpenCost() == MapRouteSearch::kNoCost) return;
    }
    FAIL() << "the search did not end";
  }
  // Splits the segments by number: kinds from kRouteWithinFuel upwards belong to the plotted
  // route, and lower ones are links of the search tree. A new kind has to be numbered on the right
  // side of that value. The drawing order is kept, so the result can be compared leg by leg.
  static std::vector<int32_t> Kinds(const GalaxyMapRoutePlotter& plotter, bool route) {
    std::vector<int32_t> kinds;
    for (const RouteSegment& segment : plotter.Segments()) {
      if ((segment.kind >= RouteSegment::kRouteWithinFuel) == route) kinds.push_back(segment.kind);
    }
    return kinds;
  }

  map_test::StandInGalaxyServices galaxy_;
  // Live passes these same class names to AddComponent, so a component class created through it
  // needs its type here.
  ComponentType<GalaxyMapRoutePlotter> plotterType_{GalaxyMapRoutePlotter::kClassName, 4};
  ComponentType<TestShip> shipType_{TestShip::kClassName, 4};
  ComponentType<TestPilot> pilotType_{TestPilot::kClassName, 4};
  Sectors sectors_;
  Players players_;
  View view_;
  Interface ui_;
  Launcher launcher_;
  Options options_;
};

TEST_F(RoutePlotterTest, ThePlottedRouteIsDrawnWithinTheFuelThenBeyondIt) {
  const float solSirius = std::sqrt(std::pow(Named("Sol").GetPosition().x() - Named("Sirius").GetPosition().x(), 2.0f) +
                                    std::pow(Named("Sol").GetPosition().y() - Named("Sirius").GetPosition().y(), 2.0f) +
                                    std::pow(Named("Sol").GetPosition().z() - Named("Sirius").GetPosition().z(), 2.0f));
  // The limit is the ship's capacity times fraction, 20 * 0.5. If either value changes, this 10
  // and the expected kinds below must change with it.
  ASSERT_LT(solSirius, 10.0f) << "the first leg fits the main tank's 10";
  struct Case {
    const char* what;
    bool board;
    std::vector<int32_t> kinds;
  } const cases[] = {
      // Without a drive a jump costs nothing.
      {"without a ship", false, {RouteSegment::kRouteWithinFuel, RouteSegment::kRouteWithinFuel}},
      // Sol, Sirius, Procyon: the first leg within the tank's 10, the second
      // beyond it.
      {"with the ship", true, {RouteSegment::kRouteWithinFuel, RouteSegment::kRouteBeyondFuel}},
  };
  // Boarding lasts for the rest of the test, so the case without a ship has to come first. Each
  // case makes its own plotter, so no segments carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.board) Board();
    GalaxyMapRoutePlotter* plotter = Make();
    ASSERT_NE(plotter, nullptr);
    // Three stars make two legs, hence two kinds in each expected list.
    view_.route.route = {Named("Sol").GetAddress(), Named("Sirius").GetAddress(), Named("Procyon").GetAddress()};
    plotter->Update(0.016f);
    EXPECT_EQ(Kinds(*plotter, true), c.kinds);
    EXPECT_TRUE(Kinds(*plotter, false).empty()) << "route mode 0 searches nothing";
    EXPECT_EQ(plotter->Starts(), 0u);
    ASSERT_FALSE(plotter->Segments().empty());
    // The indices 0 to 2 of a segment's ends are x, y and z. Checking the start's x and the end's
    // z shows that the first leg runs from Sol to Sirius and not the other way.
    EXPECT_FLOAT_EQ(plotter->Segments()[0].from[0], Named("Sol").GetPosition().x());
    EXPECT_FLOAT_EQ(plotter->Segments()[0].to[2], Named("Sirius").GetPosition().z());
  }
}

TEST_F(RoutePlotterTest, TheRouteModeSetsThePenaltyAndOnlyAChangeRestartsTheSearch) {
  Board();
  GalaxyMapRoutePlotter* plotter = Make();
  ASSERT_NE(plotter, nullptr);
  // The steps share one plotter, so starts is a running total and their order matters. It goes 0,
  // 1, 1, 2, 2, 3: going from mode 2 to mode 5 leaves the penalty at 1000 and starts nothing,
  // while cutting the range from 15 to 12 does.
  struct Step {
    const char* what;
    int32_t mode;
    float jumpRange;
    uint32_t starts;
    float penalty;
  } const steps[] = {
      {"mode 0: no search", 0, 15.0f, 0, 0.0f},
      {"mode 1: by fuel", 1, 15.0f, 1, 0.0f},
      {"the same again", 1, 15.0f, 1, 0.0f},
      {"mode 2: by jumps", 2, 15.0f, 2, 1000.0f},
      {"mode 5 counts as by jumps", 5, 15.0f, 2, 1000.0f},
      {"a new jump range", 5, 12.0f, 3, 1000.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    options_.routeMode = s.mode;
    ui_.jumpRange = s.jumpRange;
    plotter->Update(0.016f);
    EXPECT_EQ(plotter->Starts(), s.starts);
    // Before the first start no search has set the criteria, so there is nothing to compare in
    // mode 0.
    if (s.starts > 0) {
      EXPECT_EQ(plotter->Criteria().penalty, s.penalty);
      EXPECT_EQ(plotter->Criteria().jumpRange, s.jumpRange);
      // The search works with the whole fuel amount of 32, not with the main tank's 10 that
      // colours the plotted route.
      EXPECT_EQ(plotter->Criteria().fuel, TestShip::amount);
    }
  }
}

TEST_F(RoutePlotterTest, TheSettledTreeLeavesOutThePlottedLegsAndAnswersRoutes) {
  Board();
  options_.routeMode = 1;
  // Set before the first Update, because that call starts the one search this test uses.
  launcher_.zoom = 12.0f;  // a search radius of 21.05 LY
  GalaxyMapRoutePlotter* plotter = Make();
  ASSERT_NE(plotter, nullptr);
  plotter->Update(0.016f);
  ASSERT_NO_FATAL_FAILURE(Settle(*plotter));

  // A star the tree reached through another star: its route starts at Sol.
  SystemAddress far;
  plotter->Search()->ForEachRecord([&](const SystemRequestRef& star, SystemAddress predecessor, float, float) {
    // The origin has no predecessor, and stars one jump out have Sol as theirs, so both are passed
    // over. The first star left is kept, and its route must hold at least Sol, one star between
    // and itself, which gives the minimum of 3 below.
    if (far.IsNull() && !predecessor.IsNull() && predecessor != Named("Sol").GetAddress()) far = star.GetAddress();
  });
  ASSERT_FALSE(far.IsNull()) << "the stand-in galaxy has stars two jumps from Sol";
  std::list<SystemAddress> route;
  plotter->RouteTo(far, &route);
  ASSERT_GE(route.size(), 3u);
  EXPECT_EQ(route.front(), Named("Sol").GetAddress());
  EXPECT_EQ(route.back(), far);
  EXPECT_TRUE(plotter->IsReached(far));
  EXPECT_GT(plotter->CostOf(far), 0.0f);

  // The search's links, every one a settled star to its predecessor.
  const size_t links = Kinds(*plotter, false).size();
  // The origin has a record but no predecessor, so it gives no link: 5 records would make 4 links.
  EXPECT_EQ(links + 1, plotter->Search()->RecordCount()) << "every star but the origin";
  // Plotting the first leg of that route takes its link out of the tree.
  auto second = std::next(route.begin());
  // Only the first two stars are plotted, which makes one route leg. The tree holds the same link
  // from the second star back to Sol, and it must be left out or the leg would be drawn twice. The
  // other links stay, so exactly one goes missing.
  view_.route.route = {route.front(), *second};
  plotter->Update(0.016f);
  EXPECT_EQ(Kinds(*plotter, true).size(), 1u);
  EXPECT_EQ(Kinds(*plotter, false).size(), links - 1);
  EXPECT_EQ(plotter->Starts(), 1u) << "nothing changed that restarts the search";

  // A star the search never reached.
  const SystemAddress nowhere = SystemAddress::PackSystem(1, 1, 1, 0, 0);
  EXPECT_FALSE(plotter->IsReached(nowhere));
  // A negative cost marks a star that was not reached, and so cannot be confused with the positive
  // cost of the star found above.
  EXPECT_EQ(plotter->CostOf(nowhere), -1.0f);
  // The list still holds the earlier route of three or more stars, so this also shows that RouteTo
  // replaces what it is given. For an unreached star the result is the star alone, not an empty
  // list, so callers should ask IsReached rather than test for emptiness.
  plotter->RouteTo(nowhere, &route);
  EXPECT_EQ(route, std::list<SystemAddress>{nowhere});
}

}  // namespace galaxy_map_route_plotter_test

/*
 * Drives the location panel with stub game services and checks what it sends to the movies and to
 * the marker service. A test fills the stubs, runs Update for lists and panel data or Tick for
 * marker positions and elapsed time, then reads the entries, the recorded marker calls or the
 * movie texts. The stubs are shared fixture members that the panel reads through pointers, so a
 * change made between two updates is seen by the next one. Entries keep state from update to
 * update, and several checks depend on that order.
 */
#include "game/hud/hud_location_panel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "galaxy/model/system_address.h"
#include "galaxy/systems/location_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/shipcomponents/system_locations.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/hud/hud_fixture.h"

namespace hud_location_panel_test {

// Body builds its addresses in this system, so the ship's own place, Body(9), lies in it too. It
// is the system the binding is expected to fetch.
constexpr uint64_t kHome = 0x1234;
constexpr double kLy = HudLocationPanel::kLightYear;

uint64_t Body(uint32_t id) { return BodyAddress::Make(SystemAddress(kHome), id).Value(); }

// The destination map: records by id, with the bearing of each as the
// ship sees it.
class Destinations final : public ISystemLocations {
 public:
  // Puts the place straight ahead on +z at the given distance and raises the revision, as a change
  // to the real map would. The returned reference stays valid while other places are added, since
  // a std::map does not move its nodes.
  LocationRecord& Add(uint32_t id, int32_t kind, int32_t systemFlag, uint64_t bodyKey, const char* name,
                      double distance) {
    LocationRecord& r = records[id];
    r.id = id;
    r.kind = kind;
    r.systemFlag = systemFlag;
    r.bodyKey = bodyKey;
    r.name = oStringA(name);
    bearings[id] = {oVector3d{0.0, 0.0, 1.0}, distance};
    ++revision;
    return r;
  }
  bool IsKnownLocation(uint32_t id) const override { return records.count(id) != 0; }
  const LocationRecord* GetLocation(uint32_t id) const override {
    auto it = records.find(id);
    return it != records.end() ? &it->second : nullptr;
  }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return true; }
  void SelectLocation(uint32_t id) override { selected = static_cast<int32_t>(id); }
  void ClearSelection() override { selected = -1; }
  // A selected id whose record has been removed counts as no selection, although GetSelectedId
  // still returns the number.
  bool HasSelection() const override { return selected >= 0 && IsKnownLocation(static_cast<uint32_t>(selected)); }
  const LocationRecord* GetSelectedLocation() const override {
    return HasSelection() ? GetLocation(static_cast<uint32_t>(selected)) : nullptr;
  }
  int32_t GetSelectedId() const override { return selected; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  // Only the record goes; its bearing stays in the other map, which is why GetBearing also asks
  // whether the place is known.
  void RemoveLocation(uint32_t id) override {
    records.erase(id);
    ++revision;
  }
  const std::vector<uint32_t>& GetInView() const override { return inView; }
  uint32_t GetRevision() const override { return revision; }
  // The pointers lead into the map, in rising id order, and each holds until its record is
  // removed.
  void GetRecords(std::vector<const LocationRecord*>* out) const override {
    out->clear();
    for (const auto& [id, r] : records) out->push_back(&r);
  }
  // On failure the outputs are left untouched, so a caller must check the result before using
  // them.
  bool GetBearing(uint32_t id, oVector3d* direction, double* distance) const override {
    auto it = bearings.find(id);
    if (it == bearings.end() || !IsKnownLocation(id)) return false;
    *direction = it->second.first;
    *distance = it->second.second;
    return true;
  }
  int32_t GetPointedAtId() const override { return pointedAt; }

  std::map<uint32_t, LocationRecord> records;
  std::map<uint32_t, std::pair<oVector3d, double>> bearings;
  std::vector<uint32_t> inView;
  // -1 stands for no place, both here and in pointedAt.
  int32_t selected = -1;
  int32_t pointedAt = -1;
  uint32_t revision = 1;
};

// The defaults set the bounds the system list is tested against: 10 light years of current range
// and 20 at most. FuelForDistance asks one unit per light year, so the 100 units of fuel do not
// limit any system within that maximum.
class Drive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  int32_t GetState() const override { return state; }
  int32_t GetJumpKind() const override { return kind; }
  float GetChargeFraction() const override { return charge; }
  float GetChargeDuration() const override { return 4.0f; }
  float GetCurrentRange() const override { return range; }
  float GetMaxRange() const override { return maxRange; }
  float GetFuelLevel() const override { return fuel; }
  float FuelForDistance(float lightYears) const override { return lightYears; }
  bool IsLocalDestinationJump() const override { return localJump; }
  // Fills in only the body address; the rest of the location keeps what the caller had put there.
  bool GetLocalDestination(BodyFrameLocation* out) const override {
    if (!hasLocal) return false;
    out->bodyAddress = Body(1);
    return true;
  }
  int32_t state = 0;
  int32_t kind = 0;
  float charge = 0.0f;
  float range = 10.0f;
  float maxRange = 20.0f;
  float fuel = 100.0f;
  bool localJump = false;
  bool hasLocal = false;
};

// Records what the panel asks of the marker service, with values turned into text so that a test
// can search them.
class Markers final : public IIndicatorPanel {
 public:
  // Writes the new ids back into the caller's array. They count up from 100 and are not reused
  // after a release, so a rebinding gets different ids.
  void AddIndicators(int32_t kind, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      ids[i] = next++;
      kinds[ids[i]] = kind;
    }
  }
  // Only z is kept, which is enough because the positions the tests compare lie on the z axis.
  void PlaceIndicator(int32_t id, const oVector3d& position, bool visible) override {
    places.push_back({id, position.z, visible});
  }
  void UpdateIndicator(const UIValueRef& marker) override { singles.push_back(frontend_test::DescribeValue(marker)); }
  void RemoveIndicator(int32_t) override {}
  // Counts the calls as well as the ids, so a test can tell one release per marker from a single
  // release of them all.
  void ReleaseIndicators(const int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) released.push_back(ids[i]);
    ++releaseCalls;
  }
  std::vector<int32_t> released;
  int releaseCalls = 0;
  void UpdateIndicatorsList(const UIValueRef& markers) override {
    lists.push_back(frontend_test::DescribeValue(markers));
  }
  struct Place {
    int32_t id;
    double z;
    bool visible;
  };
  int32_t next = 100;
  std::map<int32_t, int32_t> kinds;
  std::vector<Place> places;
  std::vector<std::string> singles;
  std::vector<std::string> lists;
};

// Sits at the origin with no rotation and moves along +z, towards the places that Add puts
// straight ahead. A positive forwardSpeed therefore closes in on them.
class Ship final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, forwardSpeed); }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation l;
    l.bodyAddress = Body(9);
    l.position[0] = l.position[1] = l.position[2] = 0.0;
    return l;
  }
  float forwardSpeed = 0.0f;
};

// A speed separate from the ship's velocity vector, so a test can set the two apart.
class Speed final : public DrivePropertiesStub {
 public:
  float GetSpeed() const override { return speed; }
  float speed = 0.0f;
};

// The tests that expect an entry to be shown turn this on before their updates.
class Cruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return on; }
  bool on = false;
};

class Mass final : public IShipMass {
 public:
  float GetMass(int32_t) const override { return mass; }
  MassTicketRef AddMassEntry(float, int32_t) override { return MassTicketRef(); }
  bool RemoveMassEntry(int32_t) override { return false; }
  float mass = 100.0f;
};

// A body without a record is reported as not found. In a record, the first flag means known and
// the second scanned.
class Exploration final : public IExplorationData {
 public:
  bool TracksBodyKind(uint32_t) const override { return true; }
  bool FindBody(uint64_t body, ExplorationBodyRecord* out) const override {
    auto it = records.find(body);
    if (it == records.end()) return false;
    *out = it->second;
    return true;
  }
  std::map<uint64_t, ExplorationBodyRecord> records;
};

// Answers the same for every address: it is always ready, has one star class, and places every
// location at z = 42, a number a test can recognise in the marker calls. The ship is at the
// origin, as in the Ship stub.
class System final : public IHudSystemView {
 public:
  void FetchSystem(uint64_t address) override { fetched.push_back(address); }
  bool IsReady() const override { return true; }
  const std::vector<OcclusionBody>& Bodies() const override { return bodies; }
  void ShipPosition(double out[3]) const override { out[0] = out[1] = out[2] = 0.0; }
  bool StarClass(uint64_t, StarClassBytes* out) const override {
    *out = star;
    return true;
  }
  bool WorldPosition(const BodyFrameLocation&, oVector3d* out) const override {
    *out = oVector3d{0.0, 0.0, 42.0};
    return true;
  }
  std::vector<uint64_t> fetched;
  std::vector<OcclusionBody> bodies;
  StarClassBytes star;
};

class HudLocationPanelTest : public hud_test::HudTest {
 protected:
  // The three movies are opened before the proxies are taken, and the panel is bound last, so each
  // test starts just after a binding with nothing updated yet.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    Open("InfoPanel");
    Open("GaugePanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    ASSERT_NE(proxies.gauge, nullptr);
    panel = std::make_unique<HudLocationPanel>(Sources(&destinations));
    panel->Bind(proxies.external, proxies.info, proxies.gauge);
  }
  // Takes the record store as a parameter so that a test can swap in another one while keeping the
  // remaining stubs. The pointers lead to fixture members declared before the panel, so those
  // members are destroyed after it.
  HudLocationSources Sources(ISystemLocations* records) {
    HudLocationSources sources;
    sources.destinations = records;
    sources.drive = &drive;
    sources.markers = &markers;
    sources.location = &ship;
    sources.supercruise = &cruise;
    sources.driveProperties = &speed;
    sources.mass = &mass;
    sources.exploration = &exploration;
    sources.system = &system;
    // Reads lockedSystem when it is called, so a test may lock a system after the panel has been
    // built. With the default of 0, none of the systems used here is locked.
    sources.permitted = [this](uint64_t address) { return address != lockedSystem; };
    return sources;
  }
  // The panel lets go of its proxies first, because the base TearDown closes and releases the
  // movies behind them.
  void TearDown() override {
    panel->Unbind();
    HudTest::TearDown();
  }
  // A scanned station of the home system.
  LocationRecord& Station(uint32_t id, const char* name, double distance) {
    // Without this record the place would not count as scanned, and its name would not be sure to
    // reach the list.
    exploration.records[Body(id)] = {true, true};
    return destinations.Add(id, 5, 1, Body(id), name, distance);
  }
  // The calls of one update whose method is the one named.
  std::vector<std::string> Step(const char* method) {
    // The name is searched in the whole text of a call, arguments included, so it should be one
    // that does not turn up in any value.
    panel->Update();
    std::vector<std::string> out;
    for (std::string& call : Calls(0)) {
      if (call.find(method) != std::string::npos) out.push_back(call);
    }
    return out;
  }
  // Gives an empty text before the first list, which differs from "[]", a list that was sent with
  // nothing in it.
  std::string LastList() { return markers.lists.empty() ? "" : markers.lists.back(); }

  Destinations destinations;
  Drive drive;
  Markers markers;
  Ship ship;
  Cruise cruise;
  Speed speed;
  Mass mass;
  Exploration exploration;
  System system;
  uint64_t lockedSystem = 0;
  HudPanelProxies proxies;
  std::unique_ptr<HudLocationPanel> panel;
};

TEST_F(HudLocationPanelTest, BindingRegistersTheMarkersAndRebindingKeepsEighteenRows) {
  const HudLocationPanel::Entry* entries = panel->Entries();
  for (uint32_t i = 0; i < HudLocationPanel::kEntries; ++i) {
    EXPECT_EQ(markers.kinds[entries[i].markerId], HudLocationPanel::kDestinationMarkerKind);
  }
  EXPECT_EQ(markers.kinds[panel->DestinationMarkerId()], HudLocationPanel::kLocalDestinationMarkerKind);
  EXPECT_EQ(system.fetched, std::vector<uint64_t>{kHome});
  EXPECT_EQ(panel->KindTable().Rows().size(), LocationKindTable::kBindingRows);
  // A copy, because Unbind empties the table and the rows are compared again after the second
  // binding.
  const std::vector<LocationKindTable::Row> first = panel->KindTable().Rows();
  // The ids are gathered before Unbind, so the check does not rely on what the entries hold
  // afterwards. Their order is also the expected order of release.
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < HudLocationPanel::kEntries; ++i) ids.push_back(entries[i].markerId);
  ids.push_back(panel->DestinationMarkerId());
  panel->Unbind();
  EXPECT_TRUE(panel->KindTable().Rows().empty());
  // One release per entry, then the destination marker.
  EXPECT_EQ(markers.released, ids);
  // Five entries and one destination marker make 5 + 1 = 6 calls.
  EXPECT_EQ(markers.releaseCalls, 6);
  panel->Bind(proxies.external, proxies.info, proxies.gauge);
  // A binding that added to old rows instead of starting afresh would show up here as a larger
  // count.
  ASSERT_EQ(panel->KindTable().Rows().size(), LocationKindTable::kBindingRows);
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(panel->KindTable().Rows()[i].typeKey, first[i].typeKey);
    EXPECT_EQ(panel->KindTable().Rows()[i].value, first[i].value);
  }
}

TEST_F(HudLocationPanelTest, FiveEntriesTakeTheFirstFivePlacesAndAFreedOneTakesTheNext) {
  for (uint32_t id = 1; id <= 7; ++id) {
    Station(id, ("S" + std::to_string(id)).c_str(), 1000.0 * id);
    destinations.inView.push_back(id);
  }
  // Seven places compete for five entries, which are filled in the order of inView; 6 and 7 have
  // to wait.
  panel->Update();
  std::vector<uint32_t> shown;
  for (uint32_t i = 0; i < HudLocationPanel::kEntries; ++i) shown.push_back(panel->Entries()[i].destinationId);
  EXPECT_EQ(shown, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_NE(LastList().find("\"S5\""), std::string::npos);
  EXPECT_EQ(LastList().find("\"S6\""), std::string::npos);

  // Nothing changed: the list still goes, empty.
  panel->Update();
  EXPECT_EQ(LastList(), "[]");

  // Place 3 leaves the view: its entry goes to 6; 7 still waits.
  destinations.inView = {1, 2, 4, 5, 6, 7};
  // The freed entry is the third, index 2, and the places in the others do not shift. Place 6 gets
  // it because it comes before 7 in the view.
  panel->Update();
  EXPECT_EQ(panel->Entries()[2].destinationId, 6u);
  EXPECT_NE(LastList().find("\"S6\""), std::string::npos);
  EXPECT_EQ(LastList().find("\"S7\""), std::string::npos);

  // Two leave and nothing takes their entries: they are hidden.
  destinations.inView = {1, 2, 6};
  cruise.on = true;
  // Places 1, 2 and 6 keep entries 0 to 2, while entries 3 and 4 lose places 4 and 5. The second
  // update is there because an entry may become shown only on the update after it was hidden.
  panel->Update();
  panel->Update();
  EXPECT_TRUE(panel->Entries()[0].shown);
  EXPECT_FALSE(panel->Entries()[3].shown);
  EXPECT_FALSE(panel->Entries()[4].shown);

  // An empty view sends nothing and keeps the flags.
  const size_t lists = markers.lists.size();
  destinations.inView.clear();
  panel->Update();
  EXPECT_EQ(markers.lists.size(), lists);
  EXPECT_TRUE(panel->Entries()[0].shown);
}

// The 10 seconds are the distance over speed.speed, 1000 / 100. The ship's forward speed of 1
// would give 1000 seconds, so in these cases it decides whether the ship is closing and not how
// long the trip takes.
TEST_F(HudLocationPanelTest, TheArrivalTimeNeedsAClosingSpeedAndIsSmoothed) {
  Station(1, "Port", 1000.0);
  destinations.inView = {1};
  destinations.selected = 1;
  speed.speed = 100.0f;
  struct Case {
    const char* name;
    float forward;
    float arrival;
    const char* eta;
  };
  // The rows run in order on the same entry, each starting from the arrival time the last one
  // left. The third changes nothing, 10 + (10 - 10) x 0.1 = 10, and its null eta leaves the list
  // text unchecked.
  const Case cases[] = {
      {"0.04 m/s is not closing", 0.04f, HudLocationPanel::kNotClosing, "eta: \"\""},
      {"the first closing update is d / v", 1.0f, 10.0f, "eta: \"$"},
      {"then a tenth of the way to the new time", 1.0f, 10.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ship.forwardSpeed = c.forward;
    panel->Update();
    EXPECT_EQ(panel->Entries()[0].arrivalTime, c.arrival);
    if (c.eta != nullptr) {
      EXPECT_NE(LastList().find(c.eta), std::string::npos) << LastList();
    }
  }
  // The distance halves: 10 + (5 - 10) x 0.1.
  destinations.bearings[1].second = 500.0;
  panel->Update();
  EXPECT_FLOAT_EQ(panel->Entries()[0].arrivalTime, 9.5f);
}

TEST_F(HudLocationPanelTest, StatesFollowTheSelectionAndThePointedAtPlace) {
  Station(1, "Chosen", 1000.0);
  Station(2, "Ahead", 2000.0);
  destinations.inView = {1, 2};
  destinations.selected = 1;
  destinations.pointedAt = 2;
  cruise.on = true;
  // A new entry is hidden on its first update, shown from the next.
  panel->Update();
  panel->Update();
  // State 2 marks the selected place, 1 the one pointed at, and 0 a plain marker. Both bearings
  // are the same here, yet the second place still gets 1: no Tick has run, so the entries do not
  // have their directions yet.
  EXPECT_EQ(panel->Entries()[0].state, 2);
  EXPECT_EQ(panel->Entries()[1].state, 1);
  struct Case {
    const char* name;
    oVector3d ahead;
    int32_t state;
  };
  // cos 2.5 degrees is above 0.999, cos 2.7 degrees below it.
  const double near = 2.5 * 3.14159265358979 / 180.0;
  const double far = 2.7 * 3.14159265358979 / 180.0;
  // The cosines are about 0.99905 and 0.99889, one on each side of the 0.999 limit. Within the
  // limit the selected marker wins, and the place pointed at is drawn as plain.
  const Case cases[] = {
      {"2.5 degrees from the selected marker is drawn plain", {std::sin(near), 0.0, std::cos(near)}, 0},
      {"2.7 degrees away stays pointed at", {std::sin(far), 0.0, std::cos(far)}, 1},
      {"the same direction is plain", {0.0, 0.0, 1.0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    destinations.bearings[2].first = c.ahead;
    // Must come before Update, which compares the kept directions. A time step of 0 refreshes them
    // without letting any time pass.
    panel->Tick(0.0f);  // the directions the entries keep
    panel->Update();
    EXPECT_EQ(panel->Entries()[1].state, c.state);
  }
}

// All four places lie on the +z axis at 1.0e9, so a single body on that axis is enough to test all
// of them for being hidden.
TEST_F(HudLocationPanelTest, MarkerTypesLabelsAndOcclusionReachTheList) {
  // Places of type 2 take their icon from their system's star class: the
  // first binding row (any class of byte 0 5) gives 5.
  system.star = StarClassBytes{5, 3, 3, 3, 0};
  destinations.Add(1, 2, 1, Body(1), "Giant", 1.0e9);
  exploration.records[Body(1)] = {true, true};
  destinations.Add(2, 2, 1, Body(2), "Dim", 1.0e9);  // known, not scanned
  exploration.records[Body(2)] = {true, false};
  Station(3, "Hidden", 1.0e9);
  destinations.Add(4, 1, 1, Body(4), "Primary", 1.0e9);  // a star: never hidden
  exploration.records[Body(4)] = {true, true};
  // A planet on the sight line between the ship and the places, and a
  // star behind the ship.
  OcclusionBody planet;
  planet.bodyAddress = Body(7);
  planet.kind = 2;
  // Halfway to the places and centred on their line of sight, so it covers every one of them.
  planet.position[2] = 5.0e8;
  planet.radius = 1.0e7;
  OcclusionBody behind;
  behind.bodyAddress = Body(8);
  behind.kind = 1;
  behind.position[2] = -5.0e8;
  // The radius is larger than the distance of 5.0e8, so the ship is inside this sphere and the
  // line of sight touches it. It must still hide nothing, because its centre is behind the ship.
  behind.radius = 1.0e9;
  system.bodies = {planet, behind};
  destinations.inView = {1, 2, 3, 4};
  panel->Update();
  const std::string list = LastList();
  // Matching several fields as one text also fixes their order. Type 5 comes from the star class,
  // and mode 1 shows that the planet hides the place.
  EXPECT_NE(list.find("label: \"Giant\", distance: \"$DISTANCE:#value=1000000000.000000;\", type: 5, state: 0, eta: "
                      "\"\", mode: 1"),
            std::string::npos)
      << list;
  // An unscanned place shows neither its name nor its star class: the label is replaced and the
  // type is 18 instead of 5.
  EXPECT_NE(list.find("label: \"$EXT_PANEL_location_not_scanned;\", distance: \"$DISTANCE:#value=1000000000.000000;\", "
                      "type: 18"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("label: \"Hidden\", distance: \"$DISTANCE:#value=1000000000.000000;\", type: 16, state: 0, eta: "
                      "\"\", mode: 1"),
            std::string::npos)
      << list;
  // The same line of sight as the others, but mode stays 0 because a star is not hidden by the
  // planet.
  EXPECT_NE(list.find("label: \"Primary\", distance: \"$DISTANCE:#value=1000000000.000000;\", type: 1, state: 0, eta: "
                      "\"\", mode: 0"),
            std::string::npos)
      << list;
  // Only the planet ahead hides: moved aside, nothing is hidden.
  system.bodies[0].position[0] = 1.0e8;
  panel->Update();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(panel->Entries()[i].occluded, 0) << i;
}

TEST_F(HudLocationPanelTest, DestinationDataIsRebuiltOnChangesAndOnceASecond) {
  Station(1, "Port", 2000.0).parent = nullptr;
  // Against a range of 10 and a maximum of 20 light years, 5 can be reached, 15 is listed with a
  // reason and 25 is left out. The locked system at 3 would be in reach, so only the permit can
  // hold it back.
  destinations.Add(20, 0, 2, 0x9999, "Near", 5.0 * kLy);
  destinations.Add(21, 0, 2, 0x8888, "Far", 15.0 * kLy);
  destinations.Add(22, 0, 2, 0x7777, "Beyond", 25.0 * kLy);
  destinations.Add(23, 0, 2, 0x6666, "Locked", 3.0 * kLy);
  lockedSystem = 0x6666;
  destinations.selected = 1;
  // Off the navigation tab nothing goes.
  EXPECT_TRUE(Step("SetDestinationData").empty());
  // Tab 1 is the navigation tab, and the data goes on the first update after it is opened.
  panel->PageRecords().tab = 1;
  const std::vector<std::string> first = Step("SetDestinationData");
  ASSERT_EQ(first.size(), 1u);
  const std::string& data = first[0];
  EXPECT_NE(data.find("destination: \"Port\", distance: \"$DISTANCE:#value=2000.000000;\""), std::string::npos) << data;
  // Systems: within the maximum range only, nearest first; each with its
  // reason.
  const size_t locked = data.find("label: \"Locked\"");
  const size_t near = data.find("label: \"Near\"");
  const size_t far = data.find("label: \"Far\"");
  ASSERT_NE(locked, std::string::npos);
  ASSERT_NE(near, std::string::npos);
  ASSERT_NE(far, std::string::npos);
  EXPECT_LT(locked, near);
  EXPECT_LT(near, far);
  EXPECT_EQ(data.find("\"Beyond\""), std::string::npos);
  // Each reason is searched from its own label and must come before the next label, which ties it
  // to the right row. Finding it anywhere in the text would not show which system it belongs to.
  EXPECT_NE(data.find("$EXT_PANEL_location_require_permit;", locked), std::string::npos);
  EXPECT_LT(data.find("$EXT_PANEL_location_require_permit;", locked), near);
  EXPECT_NE(data.find("disabledReason: \"\"", near), std::string::npos);
  EXPECT_LT(data.find("disabledReason: \"\"", near), far);
  EXPECT_NE(data.find("$EXT_PANEL_location_too_much_mass;", far), std::string::npos);

  struct Case {
    const char* name;
    std::function<void()> change;
    size_t sends;
  };
  // The rows build on each other, so their order matters: the mass goes from 100 to 100.1 without
  // a send and then to 100.6 with one, and the last row expects silence only because the charge
  // stays at the 0.6 set before it.
  const Case cases[] = {
      {"nothing changed", [] {}, 0},
      {"mass by 0.1 is no change", [this] { mass.mass += 0.1f; }, 0},
      {"mass by more", [this] { mass.mass += 0.5f; }, 1},
      {"the map's revision", [this] { ++destinations.revision; }, 1},
      {"the selection", [this] { destinations.selected = 20; }, 1},
      {"a second passes", [this] { panel->Tick(1.0f); }, 1},
      {"the charge moves",
       [this] {
         drive.state = 3;
         drive.kind = 1;
         drive.charge = 0.5f;
       },
       1},
      {"while it moves, every update", [this] { drive.charge = 0.6f; }, 1},
      {"the charge holds", [] {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each change is followed by exactly one update, so sends is the number of calls that one
    // update makes.
    c.change();
    EXPECT_EQ(Step("SetDestinationData").size(), c.sends);
  }
}

// The navigation list over the ship's own store: the systems nearby it was
// handed, by their names, at the distances the frame's bearings give them;
// one with no bearing (the galaxy could not measure it) is not listed.
TEST_F(HudLocationPanelTest, TheShipsOwnRecordsListTheSystemsNearbyByName) {
  SystemLocations store;
  // The unmeasured system is the nearest, at 1 light year. It would head the list if the distance
  // given here were used, so its absence shows that the bearing decides.
  store.AddNearbySystems({NearbySystem{0x9999, 5.0, -1, true, oStringA("Near"), SystemRequestRef()},
                          NearbySystem{0x8888, 15.0, -1, true, oStringA("Far"), SystemRequestRef()},
                          NearbySystem{0x7777, 25.0, -1, true, oStringA("Beyond"), SystemRequestRef()},
                          NearbySystem{0x5555, 1.0, -1, true, oStringA("Unmeasured"), SystemRequestRef()}});
  store.SetSystemFlags();
  std::map<uint32_t, SystemLocations::Bearing> bearings;
  // The first element names its type so that the braced pairs after it can take the same one.
  // Address 0x5555 is left out on purpose, to have a system without a bearing.
  for (const auto& [address, lightYears] : {std::pair{0x9999ull, 5.0}, {0x8888ull, 15.0}, {0x7777ull, 25.0}}) {
    // The store gives out its own ids, so each one is looked up by address. The distance is turned
    // from light years into the unit the panel compares.
    bearings[store.FindSystemLocation(address)->id] = SystemLocations::Bearing{{1.0, 0.0, 0.0}, lightYears * kLy};
  }
  store.SetBearings(std::move(bearings));
  // The old panel is unbound before it is replaced, so that its markers are released and only the
  // new one is bound to the movies.
  panel->Unbind();
  panel = std::make_unique<HudLocationPanel>(Sources(&store));
  panel->Bind(proxies.external, proxies.info, proxies.gauge);
  // Takes away what the rebinding and earlier frames have sent, so that the texts read below come
  // from the update under test.
  Calls(0);
  panel->PageRecords().tab = 1;
  const std::vector<std::string> sent = Step("SetDestinationData");
  ASSERT_EQ(sent.size(), 1u);
  const std::string& data = sent[0];
  const size_t near = data.find("label: \"Near\"");
  const size_t far = data.find("label: \"Far\"");
  ASSERT_NE(near, std::string::npos) << data;
  ASSERT_NE(far, std::string::npos) << data;
  // Nearest first, as with the stub records: 5 light years comes before 15.
  EXPECT_LT(near, far);
  EXPECT_NE(data.find("$EXT_PANEL_location_too_much_mass;", far), std::string::npos) << "15 ly against a 10 ly range";
  EXPECT_EQ(data.find("\"Beyond\""), std::string::npos) << "past the 20 ly maximum";
  EXPECT_EQ(data.find("\"Unmeasured\""), std::string::npos);
}

TEST_F(HudLocationPanelTest, TheLocalDestinationMarkerIsAskedForOnceAndHiddenOnceCleared) {
  panel->Update();
  EXPECT_TRUE(markers.singles.empty());
  drive.localJump = true;
  drive.hasLocal = true;
  panel->Update();
  panel->Update();
  // Two updates with the same destination ask for the marker only once; the first update, without
  // a local jump, asked for nothing.
  ASSERT_EQ(markers.singles.size(), 1u);
  EXPECT_EQ(markers.singles[0], "{uid: " + std::to_string(panel->DestinationMarkerId()) + "u}");
  const int32_t id = panel->DestinationMarkerId();
  // Returns the placements of the destination marker alone and empties the whole log, so each
  // check sees only the ticks since the one before.
  auto placesOf = [&] {
    std::vector<std::pair<double, bool>> out;
    for (const Markers::Place& p : markers.places) {
      if (p.id == id) out.emplace_back(p.z, p.visible);
    }
    markers.places.clear();
    return out;
  };
  panel->Tick(0.016f);
  // The 42 comes from the System stub's WorldPosition, which shows that the marker is placed
  // through the system view.
  EXPECT_EQ(placesOf(), (std::vector<std::pair<double, bool>>{{42.0, true}}));
  drive.hasLocal = false;
  panel->Tick(0.016f);
  panel->Tick(0.016f);
  // Two ticks pass but only one hiding call is made: once hidden, the marker is left alone until
  // there is a destination again.
  EXPECT_EQ(placesOf(), (std::vector<std::pair<double, bool>>{{0.0, false}}));
  EXPECT_FALSE(panel->DestinationMarkerShown());
}

TEST_F(HudLocationPanelTest, AMarkerWhosePlaceIsForgottenIsHiddenEveryFrame) {
  Station(1, "Port", 1000.0);
  destinations.inView = {1};
  cruise.on = true;
  panel->Update();
  panel->Update();
  ASSERT_TRUE(panel->Entries()[0].shown);
  const int32_t id = panel->Entries()[0].markerId;
  // Drops the placements made so far, so that index 0 below is the first one made by the Tick.
  markers.places.clear();
  panel->Tick(0.0f);
  ASSERT_FALSE(markers.places.empty());
  // The z of 1000 is the unit direction times the distance, 1.0 x 1000. Entry 0 is placed first,
  // so its marker is at index 0.
  EXPECT_TRUE(markers.places[0].id == id && markers.places[0].visible && markers.places[0].z == 1000.0);
  destinations.RemoveLocation(1);
  // Unlike the local destination marker, which is hidden once, this one gets a hiding call in each
  // frame. The log is cleared every time, so a single call in the first frame would not be enough.
  for (int frame = 0; frame < 3; ++frame) {
    markers.places.clear();
    panel->Tick(0.0f);
    EXPECT_TRUE(markers.places[0].id == id && !markers.places[0].visible);
  }
  // Only Tick has run since the removal, and it hides the marker without freeing the entry.
  EXPECT_EQ(panel->Entries()[0].destinationId, 1u);  // the entry is kept
}

// The second update sends nothing because the place has not changed. A new binding forgets what
// was sent, so the same place goes again, even without an Unbind in between.
TEST_F(HudLocationPanelTest, TheShipsPlaceGoesOnceAfterBinding) {
  EXPECT_EQ(Step("SetLocationInfo").size(), 1u);
  EXPECT_TRUE(Step("SetLocationInfo").empty());
  panel->Bind(proxies.external, proxies.info, proxies.gauge);
  EXPECT_EQ(Step("SetLocationInfo").size(), 1u);
}

}  // namespace hud_location_panel_test

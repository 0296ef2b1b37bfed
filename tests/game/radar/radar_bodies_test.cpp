// The supercruise bodies the radar display is handed: offsets in the
// ship's frame (also for a turned ship), the exploration data's and the
// pilot's body records' filters, radii, zone radii, the planet ancestry, a ship
// whose body is not in the system, and the destination.
#include "game/radar/radar_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/system_locations.h"

namespace {

constexpr double kOrbit = 1.0e9;

class PilotExploration final : public IExplorationData {
 public:
  bool TracksBodyKind(uint32_t kind) const override { return tracked.count(kind) != 0; }
  bool FindBody(uint64_t body, ExplorationBodyRecord* out) const override {
    const auto found = records.find(body);
    if (found == records.end()) return false;
    *out = found->second;
    return true;
  }
  std::set<uint32_t> tracked{kBodyStar, kBodyPlanet, kBodyStation};
  std::map<uint64_t, ExplorationBodyRecord> records;
};

// The pilot's body records: the bodies it knows.
class PilotRecords final : public IPilotBodyRecords {
 public:
  bool KnowsBody(uint64_t body) const override { return known.count(body) != 0; }
  std::set<uint64_t> known;
};

// The location list: its selection.
class SelectedLocations final : public ISystemLocations {
 public:
  bool IsKnownLocation(uint32_t) const override { return false; }
  const LocationRecord* GetLocation(uint32_t) const override { return nullptr; }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return true; }
  void SelectLocation(uint32_t) override {}
  void ClearSelection() override {}
  bool HasSelection() const override { return selected != nullptr; }
  const LocationRecord* GetSelectedLocation() const override { return selected; }
  int32_t GetSelectedId() const override { return -1; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}

  const LocationRecord* selected = nullptr;
};

class RadarBodiesTest : public testing::Test {
 protected:
  void SetUp() override {
    star_ = body_factory::MakeStar(nullptr, nullptr, &system_);
    star_->radius = 7.0e8;
    planet_ = body_factory::MakePlanet(nullptr, star_, &system_);
    planet_->radius = 6.4e6;
    planet_->SetOrbit(Orbit(0.0, 0.0, 0.0, kOrbit, 3.0e7, 0.0, 0.0, 0.0, 0.0));
    station_ = body_factory::MakeStation(nullptr, planet_, &system_);
    system_.Link();
    for (const SystemBody* body : {static_cast<const SystemBody*>(star_), static_cast<const SystemBody*>(planet_),
                                   static_cast<const SystemBody*>(station_)}) {
      exploration_.records[Id(body)] = ExplorationBodyRecord{true, false};
    }
    // 1000 m from the station along its z axis, with the station's axes
    // (the star, body 0 of a system at address 0, has address 0: no place).
    ship_.bodyAddress = Id(station_);
    ship_.position[0] = ship_.position[1] = 0.0;
    ship_.position[2] = 1000.0;
    ship_.position[3] = 1.0;
  }
  static uint64_t Id(const SystemBody* body) { return body->Address().Value(); }
  std::vector<RadarDisplayBody> Gather(const IExplorationData* exploration, const IPilotBodyRecords* records,
                                       bool* ok = nullptr) const {
    std::vector<RadarDisplayBody> out;
    const bool gathered = GatherRadarBodies(
        system_, ship_, exploration, records, [](const SystemBody& body) { return 2.0 * body.GetRadius(); }, &out);
    if (ok != nullptr) *ok = gathered;
    return out;
  }
  static const RadarDisplayBody* Find(const std::vector<RadarDisplayBody>& bodies, const SystemBody* body) {
    for (const RadarDisplayBody& b : bodies) {
      if (b.id == Id(body)) return &b;
    }
    return nullptr;
  }
  static float Length(const oVector4& v) { return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z()); }

  StarSystem system_{nullptr, SystemRequestRef(), 0};
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  PilotExploration exploration_;
  BodyFrameLocation ship_;
};

TEST_F(RadarBodiesTest, EachKnownBodyComesWithItsOffsetInTheShipsFrameItsRadiiAndItsAncestry) {
  bool ok = false;
  std::vector<RadarDisplayBody> bodies = Gather(&exploration_, nullptr, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(bodies.size(), 3u);
  const RadarDisplayBody* star = Find(bodies, star_);
  const RadarDisplayBody* planet = Find(bodies, planet_);
  const RadarDisplayBody* station = Find(bodies, station_);
  ASSERT_TRUE(star != nullptr && planet != nullptr && station != nullptr);
  EXPECT_EQ(station->kind, kBodyStation);
  EXPECT_NEAR(station->offset.x(), 0.0f, 1e-3f);
  EXPECT_NEAR(station->offset.y(), 0.0f, 1e-3f);
  EXPECT_NEAR(station->offset.z(), -1000.0f, 1e-3f);
  EXPECT_TRUE(station->underKind2);
  // The planet: the station's centre; the star a circular orbit away.
  EXPECT_EQ(planet->kind, kBodyPlanet);
  EXPECT_NEAR(Length(planet->offset), 1000.0f, 1e-3f);
  EXPECT_FLOAT_EQ(planet->radius, 6.4e6f);
  EXPECT_FLOAT_EQ(planet->zoneRadius, 1.28e7f);
  EXPECT_FALSE(planet->underKind2);
  EXPECT_EQ(star->kind, kBodyStar);
  EXPECT_NEAR(Length(star->offset), kOrbit, 1100.0);
  EXPECT_FLOAT_EQ(star->radius, 7.0e8f);
  EXPECT_FLOAT_EQ(star->zoneRadius, 1.4e9f);
  EXPECT_FALSE(star->underKind2);

  // A ship whose nose is the station's x axis and whose top is its z
  // axis: the station, behind it along its z, lies below it.
  const double axes[3][3] = {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) ship_.orientation[row][i] = axes[row][i];
  }
  bodies = Gather(&exploration_, nullptr);
  station = Find(bodies, station_);
  ASSERT_NE(station, nullptr);
  EXPECT_NEAR(station->offset.x(), 0.0f, 1e-3f);
  EXPECT_NEAR(station->offset.y(), -1000.0f, 1e-3f);
  EXPECT_NEAR(station->offset.z(), 0.0f, 1e-3f);
  EXPECT_NEAR(Length(Find(bodies, star_)->offset), kOrbit, 1100.0);

  // A ship whose body the system does not hold: nothing, and false.
  ship_.bodyAddress = Id(station_) + (uint64_t{77} << BodyAddress::kBodyIdShift);
  EXPECT_TRUE(Gather(&exploration_, nullptr, &ok).empty());
  EXPECT_FALSE(ok);
}

TEST_F(RadarBodiesTest, OnlyBodiesTheExplorationDataAndThePilotsRecordsKnowAreShown) {
  // The pilot's records know the star and the station, and the planet
  // unless a case takes it out.
  const struct {
    const char* what;
    void (*change)(PilotExploration&, PilotRecords&, uint64_t planet);
    bool withRecords;
    bool planetShown;
  } cases[] = {
      {"known, the pilot keeps no records", [](PilotExploration&, PilotRecords&, uint64_t) {}, false, true},
      {"known and in the pilot's records", [](PilotExploration&, PilotRecords&, uint64_t) {}, true, true},
      {"not in the pilot's records", [](PilotExploration&, PilotRecords& r, uint64_t p) { r.known.erase(p); }, true,
       false},
      {"its kind is not tracked", [](PilotExploration& e, PilotRecords&, uint64_t) { e.tracked.erase(kBodyPlanet); },
       false, false},
      {"no exploration record", [](PilotExploration& e, PilotRecords&, uint64_t p) { e.records.erase(p); }, false,
       false},
      {"a record that is not known", [](PilotExploration& e, PilotRecords&, uint64_t p) { e.records[p].known = false; },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PilotExploration exploration = exploration_;
    PilotRecords records;
    records.known = {Id(star_), Id(planet_), Id(station_)};
    c.change(exploration, records, Id(planet_));
    const std::vector<RadarDisplayBody> bodies = Gather(&exploration, c.withRecords ? &records : nullptr);
    EXPECT_EQ(Find(bodies, planet_) != nullptr, c.planetShown);
    EXPECT_NE(Find(bodies, star_), nullptr);
    EXPECT_EQ(bodies.size(), c.planetShown ? 3u : 2u);
  }
  // Without exploration data no body is shown.
  bool ok = false;
  EXPECT_TRUE(Gather(nullptr, nullptr, &ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(RadarBodiesTest, TheDestinationIsTheSelectedRecordsBody) {
  SelectedLocations locations;
  uint64_t body = 5;
  EXPECT_FALSE(RadarDestination(nullptr, &body));
  EXPECT_FALSE(RadarDestination(&locations, &body));
  EXPECT_EQ(body, 5u);
  LocationRecord selected;
  selected.bodyKey = Id(planet_);
  locations.selected = &selected;
  ASSERT_TRUE(RadarDestination(&locations, &body));
  EXPECT_EQ(body, Id(planet_));
}

}  // namespace

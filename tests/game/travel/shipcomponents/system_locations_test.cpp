// The ship's location records: the tree made from a generated system with
// its kinds, ids and depth limit, the nearest systems, the merge of
// locations handed in, selection (pending and locked), flags, removal,
// positions from the ship's source and the place pointed at.
#include "game/travel/shipcomponents/system_locations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

// Builds one system of seven bodies: the star carries the planet, the belt and a kind 5 body, the
// planet carries the station and the ring, and the belt carries the cluster. The tests count on
// this number, since ids run from 12000 to 12006 after a build and the next free one is 12007.
class SystemLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default request gives the system address 0. That is why a nearby system with address 0
    // stands for the current one in the tests below.
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    station_ = body_factory::MakeStation(nullptr, planet_, system_.get());
    // The build takes this over as the capture radius of the station's record, which decides what
    // FindLocationAt returns.
    station_->influenceRadius = 5000.0;
    ring_ = body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1e7, 2e7, 1e3, Orbit());
    belt_ = body_factory::MakeRing(kBodyBelt, nullptr, star_, system_.get(), 1e11, 2e11, 1e6, Orbit());
    kind5_ = body_factory::MakeKind5(nullptr, star_, system_.get());
    cluster_ = body_factory::MakeCluster(nullptr, belt_, system_.get());
  }
  // The distance the merge asks: between the frames' origins (same body).
  static double Distance(uint64_t, const oMatrix44d& a, uint64_t, const oMatrix44d& b) {
    // Row 3 of a frame holds its translation. The two keys are ignored, so this measure has a
    // meaning only for frames given relative to one body.
    const double dx = a.rows[3][0] - b.rows[3][0], dy = a.rows[3][1] - b.rows[3][1], dz = a.rows[3][2] - b.rows[3][2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // Shifts the identity along x only, so its distance from a body's own identity frame is x
  // itself.
  static oMatrix44d At(double x) {
    oMatrix44d frame = oMatrix44d::Identity();
    frame.rows[3][0] = x;
    return frame;
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  RingBody* ring_ = nullptr;
  RingBody* belt_ = nullptr;
  Kind5Body* kind5_ = nullptr;
  ClusterBody* cluster_ = nullptr;
  // Declared after system_ and so destroyed before it: the records, which point at bodies, go
  // first.
  SystemLocations locations_;
};

TEST_F(SystemLocationsTest, EveryBodyGetsARecordOfItsKindDepthFirstFromTwelveThousand) {
  locations_.BuildFromSystem(*system_);
  ASSERT_EQ(locations_.Count(), 7u);
  ASSERT_NE(locations_.Root(), nullptr);
  EXPECT_EQ(locations_.Root()->id, 12000u);
  EXPECT_EQ(locations_.Root()->body, star_);
  const struct {
    const SystemBody* body;
    int32_t kind;
    const SystemBody* parent;
  } cases[] = {{star_, 1, nullptr}, {planet_, 2, star_}, {station_, 5, planet_}, {ring_, 4, planet_},
               {belt_, 4, star_},   {kind5_, 3, star_},  {cluster_, 9, belt_}};
  std::vector<uint32_t> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const LocationRecord* record = locations_.FindByBody(c.body);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, c.kind);
    // The key is the body's packed address, the same value by which the other tests hand in places
    // on that body.
    EXPECT_EQ(record->bodyKey, c.body->Address().Value());
    EXPECT_EQ(record->parent != nullptr ? record->parent->body : nullptr, c.parent);
    // A record with key 0 is let through here, because such a key need not count as a known
    // location.
    EXPECT_TRUE(locations_.IsKnownLocation(record->id) || record->bodyKey == 0);
    ids.push_back(record->id);
  }
  // The table above lists the bodies in another order than the build numbers them, so the ids are
  // sorted and checked as a gapless run from 12000.
  std::sort(ids.begin(), ids.end());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 12000u + i);
  EXPECT_EQ(locations_.FindByBody(station_)->captureRadius, 5000.0);
}

// Type 1 has classification 5, type 2 classification 6.
class StationTypes final : public IStationTypes {
 public:
  const StationTypeRecord* FindStationType(uint32_t index) const override {
    // An index other than 1 or 2 finds no type. The value 0xFFFF below relies on this to leave the
    // decision to the name.
    return index == 1 ? &small_ : (index == 2 ? &large_ : nullptr);
  }

 private:
  StationTypeRecord small_{5};
  StationTypeRecord large_{6};
};

TEST_F(SystemLocationsTest, StationKindsFollowTheirTypeAndOtherKindsMapAsTheyAre) {
  const StationTypes types;
  // Type 1 has classification 5 and gives kind 6; type 2 has 6 and gives kind 5. The name outpost,
  // in capitals or not, gives kind 6 even when the type says otherwise. With neither the name nor
  // a type table to go by, the kind is 5, as in the last case, where index 1 cannot be looked up.
  const struct {
    uint16_t typeIndex;
    const char* name;
    bool withTypes;
    int32_t kind;
  } cases[] = {{1, "Coriolis", true, 6},     {2, "Coriolis", true, 5}, {2, "OUTPOST", true, 6},
               {0xFFFF, "outpost", true, 6}, {0xFFFF, "", true, 5},    {1, "Coriolis", false, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    station_->typeIndex = c.typeIndex;
    station_->typeName = c.name;
    // The kind is settled while the records are built, so each case changes the station first and
    // then builds a store of its own.
    SystemLocations locations;
    locations.BuildFromSystem(*system_, c.withTypes ? &types : nullptr);
    ASSERT_NE(locations.FindByBody(station_), nullptr);
    EXPECT_EQ(locations.FindByBody(station_)->kind, c.kind);
  }
  // Made after the loop, so that it adds no record to the builds above. Its category is 0 although
  // a type table is given.
  PairCentreBody* pair = body_factory::MakePairCentre(40, star_, system_.get());
  EXPECT_EQ(BodyCategory(&types, *pair), 0);
}

TEST_F(SystemLocationsTest, BodiesBelowTenLevelsGetNoRecord) {
  // The star is depth 0, so its child is depth 1 and the first planet of the chain is depth 2.
  SystemBody* parent = kind5_;  // depth 1
  std::vector<SystemBody*> chain;
  for (int depth = 2; depth <= 12; ++depth) {
    parent = body_factory::MakePlanet(nullptr, parent, system_.get());
    chain.push_back(parent);
  }
  locations_.BuildFromSystem(*system_);
  for (size_t i = 0; i < chain.size(); ++i) {
    const uint32_t depth = static_cast<uint32_t>(i) + 2;
    SCOPED_TRACE(depth);
    // Index 8 is depth 10 and the last to get a record; index 9, at depth 11, gets none, nor does
    // anything below it.
    EXPECT_EQ(locations_.FindByBody(chain[i]) != nullptr, depth <= 10);
  }
}

TEST_F(SystemLocationsTest, OnlyTheFiftyNearestAcceptedSystemsGetRecords) {
  locations_.BuildFromSystem(*system_);
  std::vector<NearbySystem> found;
  for (uint64_t i = 0; i < 60; ++i) {
    const std::string name = "System " + std::to_string(i);
    found.push_back(
        NearbySystem{1000 + i, 100.0 - static_cast<double>(i), -1, true, oStringA(name.c_str()), SystemRequestRef()});
  }
  // These three lie nearer than the sixty, at 0.0, 0.5 and 0.6. They must be sorted out before the
  // nearest fifty are taken, or they would push out three that belong there.
  found.push_back(NearbySystem{0, 0.0, -1, true, oStringA(), SystemRequestRef()});  // the current system (address 0)
  found.push_back(NearbySystem{5000, 0.5, -1, false, oStringA(), SystemRequestRef()});  // refused by the filter
  found.push_back(NearbySystem{5001, 0.6, 3, true, oStringA(), SystemRequestRef()});    // a star with an index
  locations_.AddNearbySystems(found);
  // Sixty-three were offered; fifty are added to the seven records of the system's own bodies.
  EXPECT_EQ(locations_.Count(), 7u + 50u);
  for (uint64_t i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const LocationRecord* record = locations_.FindSystemLocation(1000 + i);
    // The distance is 100 - i, so it falls from 100 for the first to 41 for the last. The fifty
    // nearest are those with i from 10 to 59, at distances 90 to 41.
    EXPECT_EQ(record != nullptr, i >= 10) << "the nearest are the last ten added";
    if (record != nullptr) {
      EXPECT_EQ(record->kind, 0);
      EXPECT_EQ(std::string(record->name.Text()), "System " + std::to_string(i));
    }
  }
  EXPECT_EQ(locations_.FindSystemLocation(5000), nullptr);
  EXPECT_EQ(locations_.FindSystemLocation(5001), nullptr);
}

TEST_F(SystemLocationsTest, HandedInLocationsMergeWithinEighteenKilometres) {
  locations_.BuildFromSystem(*system_);
  const uint64_t key = planet_->Address().Value();
  const struct {
    double x;
    bool merges;
  } cases[] = {{17999.0, true}, {18000.0, false}};
  // The limit is exclusive: 17999 merges and 18000 does not. The planet's frame is at the origin
  // of its body, so x is the whole distance. Each case builds its own store, because a merge
  // changes the planet's record for good.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    SystemLocations locations;
    locations.BuildFromSystem(*system_);
    locations.SetExternalLocations({ExternalLocation{key, At(c.x)}});
    locations.MergeExternal(&Distance);
    const LocationRecord* planet = locations.FindByBody(planet_);
    if (c.merges) {
      EXPECT_EQ(locations.Count(), 7u);
      EXPECT_EQ(planet->kind, 7);
      // A merge adds no record. The planet's keeps its body and takes over the kind and frame of
      // the place handed in.
      EXPECT_EQ(planet->frame.rows[3][0], c.x);
    } else {
      ASSERT_EQ(locations.Count(), 8u);
      // The build used 12000 to 12006, so a record of its own gets the next id.
      const LocationRecord* added = locations.GetLocation(12007);
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(added->kind, 7);
      // A place handed in brings no radius with it, so the record is given this fixed one.
      EXPECT_EQ(added->captureRadius, 2000.0);
      EXPECT_EQ(added->parent, planet) << "below the topmost record of its body";
      // The planet's record must stay as it was when the place is too far off to merge.
      EXPECT_EQ(planet->kind, 2);
    }
  }
}

TEST_F(SystemLocationsTest, ASelectionBeforeTheRecordsWaitsAndALockHoldsIt) {
  // No record exists yet, so the id cannot be selected. It is kept as pending and the selected id
  // stays -1.
  locations_.SelectLocation(12002);
  EXPECT_EQ(locations_.GetSelectedId(), -1);
  EXPECT_EQ(locations_.PendingId(), 12002);
  locations_.BuildFromSystem(*system_);
  // The waiting id can be looked up only now that the records are there. 12002 is the station: the
  // star is 12000 and the planet, visited before its own children, 12001.
  locations_.ApplyPendingSelection();
  EXPECT_EQ(locations_.GetSelectedId(), 12002);
  ASSERT_TRUE(locations_.HasSelection());
  EXPECT_EQ(locations_.GetSelectedLocation()->body, station_);

  bool locked = true;
  // The lock is a function that reads the local variable by reference, so changing the variable is
  // enough to open it for the next selection.
  locations_.SetSelectionLock([&] { return locked; });
  locations_.SelectLocation(12001);
  EXPECT_EQ(locations_.GetSelectedId(), 12002) << "locked";
  locked = false;
  locations_.SelectLocation(12001);
  EXPECT_EQ(locations_.GetSelectedId(), 12001);
  locations_.ClearSelection();
  EXPECT_FALSE(locations_.HasSelection());

  SystemLocations other;
  other.SelectLocation(99999);
  other.BuildFromSystem(*system_);
  other.ApplyPendingSelection();
  EXPECT_EQ(other.GetSelectedId(), -1) << "an unknown pending id is dropped";
  // The pending id is cleared as well, so it cannot be picked up by a later record that happens to
  // get this id.
  EXPECT_EQ(other.PendingId(), -1);
}

TEST_F(SystemLocationsTest, AddedLocationsFlagsAndRemovalNeverReuseIds) {
  locations_.BuildFromSystem(*system_);
  const uint64_t elsewhere = 0x0000000000ABCDEFull;
  // A place on a body of the root's system becomes kind 7 below that body's record. The one after
  // it lies in another system, so it gets kind 0 and can be found by its system's key.
  const uint32_t here = locations_.AddLocation(planet_->Address().Value(), At(100.0));
  const uint32_t there = locations_.AddLocation(elsewhere, oMatrix44d::Identity());
  EXPECT_EQ(here, 12007u);
  EXPECT_EQ(there, 12008u);
  EXPECT_EQ(locations_.GetLocation(here)->kind, 7);
  EXPECT_EQ(locations_.GetLocation(here)->parent, locations_.FindByBody(planet_));
  EXPECT_EQ(locations_.GetLocation(there)->kind, 0);
  EXPECT_EQ(locations_.FindSystemLocation(elsewhere)->id, there);
  // Gives the records of the root's system flag 1 and the others flag 2.
  locations_.SetSystemFlags();
  EXPECT_EQ(locations_.GetLocation(here)->systemFlag, 1);
  EXPECT_EQ(locations_.GetLocation(there)->systemFlag, 2);
  EXPECT_TRUE(locations_.IsInCurrentSystem(here));
  EXPECT_FALSE(locations_.IsInCurrentSystem(there));

  locations_.RemoveLocation(there);
  EXPECT_EQ(locations_.FindSystemLocation(elsewhere), nullptr);
  locations_.RemoveLocation(here);
  const auto& children = locations_.FindByBody(planet_)->children;
  // Removal must close the gap in the parent's child list. A null left behind would be met by any
  // code that walks the children.
  EXPECT_EQ(std::count(children.begin(), children.end(), nullptr), 0);
  EXPECT_EQ(children.size(), 2u) << "the station and the ring";
  // 12007 and 12008 are free again by now but are passed over, so an id that someone still holds
  // cannot come to mean another place.
  EXPECT_EQ(locations_.AddLocation(elsewhere, oMatrix44d::Identity()), 12009u) << "ids are never reused";
  oMatrix44d broken = oMatrix44d::Identity();
  // One value that is not a number in the frame is enough: the record is still made and gets an
  // id, but it does not count as a known location.
  broken.rows[3][1] = NAN;
  EXPECT_FALSE(locations_.IsKnownLocation(locations_.AddLocation(elsewhere, broken)));
}

// Positions come from the source the ship sets: a place or record of the
// root's system through its body and frame, one of any other system at
// that system's star; nothing is placed without a source, for key 0, for
// an unknown id, nor when the source cannot say or answers a value that
// is not finite.
TEST_F(SystemLocationsTest, PositionsComeThroughTheBodyInTheRootsSystemAndTheStarElsewhere) {
  locations_.BuildFromSystem(*system_);
  const uint64_t planet = planet_->Address().Value();
  const uint64_t elsewhere = 0x0000000000ABCDEFull;
  // Sets bits 55 and 56 above the system's part of the key, which makes it a body of that system.
  // The table expects the source to be asked for the plain system key, so these bits must be
  // dropped on the way.
  const uint64_t elsewhereBody = elsewhere | (uint64_t{3} << 55);
  const uint32_t planetRecord = locations_.FindByBody(planet_)->id;
  const uint32_t onPlanet = locations_.AddLocation(planet, At(40.0));
  const uint32_t otherRecord = locations_.AddLocation(elsewhereBody, At(50.0));
  const uint32_t removed = locations_.AddLocation(planet, At(60.0));
  // Made and removed again to have an id that was once valid. It must behave like one that never
  // existed.
  locations_.RemoveLocation(removed);

  const double inf = HUGE_VAL;
  // Each case gives what the source answers and whether it can say, how the store is asked, and
  // then which of the two functions must be called with which key and x. In the record handed in,
  // for example, the id leads to the planet's key and the stored x of 40.
  const struct {
    const char* name;
    bool source;
    double answer;  // the source's x (y and z are the asked key's place)
    bool says;      // the source can say
    int64_t id;     // -1: asked by key and frame
    uint64_t key;
    double frameX;
    int asked;  // 0 nothing, 1 the place, 2 the system
    uint64_t askedKey;
    double askedX;
  } cases[] = {
      {"a place of the root's system", true, 1.0, true, -1, planet, 7.0, 1, planet, 7.0},
      {"a body's record", true, 1.0, true, planetRecord, 0, 0.0, 1, planet, 0.0},
      {"a record handed in", true, 1.0, true, onPlanet, 0, 0.0, 1, planet, 40.0},
      {"another system's place: its star", true, 1.0, true, -1, elsewhereBody, 7.0, 2, elsewhere, 0.0},
      {"another system's record", true, 1.0, true, otherRecord, 0, 0.0, 2, elsewhere, 0.0},
      {"key 0", true, 1.0, true, -1, 0, 7.0, 0, 0, 0.0},
      {"an unknown id", true, 1.0, true, 99999, 0, 0.0, 0, 0, 0.0},
      {"a removed record", true, 1.0, true, removed, 0, 0.0, 0, 0, 0.0},
      {"the source cannot say", true, 1.0, false, planetRecord, 0, 0.0, 1, planet, 0.0},
      {"a place not a number", true, NAN, true, -1, planet, 7.0, 1, planet, 7.0},
      {"a star at infinity", true, inf, true, otherRecord, 0, 0.0, 2, elsewhere, 0.0},
      {"no source yet", false, 1.0, true, planetRecord, 0, 0.0, 0, 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for every case, so the trace of an earlier call cannot pass for a call made in this
    // one. A case that must ask nothing expects all three to stay zero.
    int asked = 0;
    uint64_t askedKey = 0;
    double askedX = 0.0;
    // Stays empty in the case without a source, so the store has to notice that there is no
    // function to call.
    SystemLocations::PositionSource source;
    if (c.source) {
      // The position is written even when the source cannot say. The store must therefore go by
      // the returned value and not by what it finds in the output.
      source.place = [&](uint64_t key, const oMatrix44d& frame, oVector3d* position) {
        asked = 1;
        askedKey = key;
        askedX = frame.rows[3][0];
        *position = oVector3d{c.answer, 2.0, 3.0};
        return c.says;
      };
      // Answers with negative y and z, so the final checks can tell a star's position from that of
      // a place.
      source.system = [&](uint64_t system, oVector3d* position) {
        asked = 2;
        askedKey = system;
        *position = oVector3d{c.answer, -2.0, -3.0};
        return c.says;
      };
    }
    locations_.SetPositionSource(std::move(source));
    oVector3d position{0.0, 0.0, 0.0};
    // An id of -1 asks with key and frame; any other id goes through the record and takes both
    // from there.
    const bool placed = c.id >= 0 ? locations_.GetLocationPosition(static_cast<uint32_t>(c.id), &position)
                                  : locations_.GetRelativePosition(c.key, At(c.frameX), &position);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(askedKey, c.askedKey);
    EXPECT_EQ(askedX, c.askedX);
    // A position counts only if the source was asked, could say, and gave finite values. The cases
    // with a bad x still expect the question to be asked, so they fail on the answer alone.
    const bool expected = c.asked != 0 && c.says && std::isfinite(c.answer);
    ASSERT_EQ(placed, expected);
    if (expected) {
      EXPECT_EQ(position.x, c.answer);
      EXPECT_EQ(position.y, c.asked == 1 ? 2.0 : -2.0);
      EXPECT_EQ(position.z, c.asked == 1 ? 3.0 : -3.0);
    }
  }
}

TEST_F(SystemLocationsTest, ARecordIsInTheCurrentSystemWhenItsSystemIsTheRoots) {
  // Never built, so it has no root to compare a system with.
  const SystemLocations empty;
  locations_.BuildFromSystem(*system_);
  const LocationRecord* planet = locations_.FindByBody(planet_);
  // Carries a body's bits in its key too, so it differs from the planet's record by its system and
  // not by lacking a body.
  const LocationRecord* other =
      locations_.GetLocation(locations_.AddLocation(0x0000000000ABCDEFull | (uint64_t{3} << 55), At(1.0)));
  const struct {
    const char* name;
    const SystemLocations* store;
    const LocationRecord* record;
    bool inSystem;
  } cases[] = {
      {"a body of the root's system", &locations_, planet, true},
      {"another system's", &locations_, other, false},
      {"no record", &locations_, nullptr, false},
      {"a store without a root yet", &empty, planet, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case hands the planet's record to the store without a root. The answer depends on
    // the store that is asked, so it is false there although the same record gives true in the
    // first case.
    EXPECT_EQ(c.store->IsInCurrentSystemRecord(c.record), c.inSystem);
  }
}

// A body that comes after the build gets a record of its own once its
// system is ready, under its parent's record; only one per body, and the
// one remembered goes again without its id coming back.
TEST_F(SystemLocationsTest, ABodyAddedLaterGetsOneRecordOnceItsSystemIsReady) {
  locations_.BuildFromSystem(*system_);
  // Made after the build, so the store holds no record for it, and the system has not been linked
  // since.
  PlanetBody* moon = body_factory::MakePlanet(nullptr, planet_, system_.get());
  EXPECT_EQ(locations_.AddLocationFromBody(nullptr), -1);
  EXPECT_EQ(locations_.AddLocationFromBody(moon), -1) << "its system is not ready yet";
  // Linking brings the system to the ready state, after which the same call for the moon succeeds.
  system_->Link();
  ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  EXPECT_EQ(locations_.AddLocationFromBody(planet_), -1) << "the planet has its record";
  const int32_t id = locations_.AddLocationFromBody(moon);
  ASSERT_EQ(id, 12007);
  // The store remembers the id of the record made this way, and RemoveBodyLocation later works
  // from that alone.
  EXPECT_EQ(locations_.BodyLocationId(), id);
  const LocationRecord* record = locations_.FindByBody(moon);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->id, 12007u);
  EXPECT_EQ(record->kind, 2);
  // Set although this test never calls SetSystemFlags: a record added this way gets its flag as it
  // is made.
  EXPECT_EQ(record->systemFlag, 1);
  EXPECT_EQ(record->bodyKey, moon->Address().Value());
  EXPECT_EQ(record->parent, locations_.FindByBody(planet_));
  // Exactly once: a parent that listed it twice would keep one entry after the removal.
  EXPECT_EQ(std::count(record->parent->children.begin(), record->parent->children.end(), record), 1);
  EXPECT_EQ(locations_.AddLocationFromBody(moon), -1) << "one record per body";

  locations_.RemoveBodyLocation();
  EXPECT_EQ(locations_.FindByBody(moon), nullptr);
  EXPECT_EQ(locations_.GetLocation(12007u), nullptr);
  EXPECT_EQ(locations_.BodyLocationId(), -1);
  const auto& children = locations_.FindByBody(planet_)->children;
  // The pointer is only compared with the children here and not read, since its record has been
  // removed.
  EXPECT_EQ(std::count(children.begin(), children.end(), record), 0);
  locations_.RemoveBodyLocation();
  // With -1 remembered there is nothing left to remove, so the seven records of the build stay.
  EXPECT_EQ(locations_.Count(), 7u) << "a second removal takes nothing else";
  EXPECT_EQ(locations_.AddLocationFromBody(moon), 12008) << "ids are never reused";
  system_->Reset();
}

// Only a station's or outpost's record of the same body answers, while the
// place lies strictly inside its capture sphere.
TEST_F(SystemLocationsTest, FindLocationAtTakesTheStationWhoseCaptureSphereHoldsThePlace) {
  locations_.BuildFromSystem(*system_);
  const LocationRecord* station = locations_.FindByBody(station_);
  ASSERT_NE(station, nullptr);
  ASSERT_EQ(station->kind, 5);
  const uint64_t stationKey = station_->Address().Value();
  // The sphere is the station's radius of 5000 around its origin: 4999 is inside, and 5000 exactly
  // is already outside. The planet and the ring are asked at their very centre, so it is their
  // kind that rules them out and not the distance.
  const struct {
    uint64_t key;
    double x;
    bool found;
  } cases[] = {
      {stationKey, 0.0, true},
      {stationKey, 4999.0, true},
      {stationKey, 5000.0, false},
      {planet_->Address().Value(), 0.0, false},  // the planet's own record is no station
      {ring_->Address().Value(), 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    // The distance is laid along y, which is enough because only the length of the offset from the
    // body's origin counts.
    const LocationRecord* found = locations_.FindLocationAt(c.key, oVector3d{0.0, c.x, 0.0});
    EXPECT_EQ(found, c.found ? station : nullptr);
  }
}

}  // namespace

namespace {

// The cockpit's navigation list rebuilds when the revision word moves:
// every added, merged or removed record moves it; selecting does not. The
// records come in id order, named after their bodies; handed-in places
// count as told of.
TEST_F(SystemLocationsTest, TheRevisionMovesWithTheRecordsAndTheListKeepsIdOrder) {
  // Named before the build, because the record takes its name from the body when it is made.
  planet_->name = oStringA("Anvil");
  uint32_t revision = locations_.GetRevision();
  // Compares with the last value seen and then takes the new one over, so each call answers only
  // for what happened since the call before. It must be called once after every step, or two
  // changes would count as one.
  auto moved = [&] {
    const bool changed = locations_.GetRevision() != revision;
    revision = locations_.GetRevision();
    return changed;
  };
  locations_.BuildFromSystem(*system_);
  EXPECT_TRUE(moved()) << "built";
  locations_.SelectLocation(12001);
  EXPECT_FALSE(moved()) << "selected";
  const uint32_t added = locations_.AddLocation(planet_->Address().Value(), At(100.0));
  EXPECT_TRUE(moved()) << "added";
  // At x 200 the place is 100 from the record just added and 200 from the planet's. Both are
  // within the merge limit, and the planet's record takes it over all the same, so the nearest one
  // does not decide.
  locations_.SetExternalLocations({ExternalLocation{planet_->Address().Value(), At(200.0)}});
  locations_.MergeExternal(&Distance);
  EXPECT_TRUE(moved()) << "merged";
  locations_.RemoveLocation(added);
  EXPECT_TRUE(moved()) << "removed";
  // The id is gone already. A revision that moved here would make the list rebuild for nothing.
  locations_.RemoveLocation(added);
  EXPECT_FALSE(moved()) << "removing an unknown id";

  std::vector<const LocationRecord*> records;
  locations_.GetRecords(&records);
  ASSERT_EQ(records.size(), locations_.Count());
  // Strictly rising ids also show that no record is listed twice.
  for (size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1]->id, records[i]->id);
  const LocationRecord* planet = locations_.FindByBody(planet_);
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(std::string(planet->name.Text()), "Anvil");
  EXPECT_EQ(planet->kind, 7) << "the handed-in place took the planet's record over";
  EXPECT_EQ(locations_.FindByBody(star_)->knownFlag, 0);
  // The flag goes with kind 7: the place added by hand is gone again, so the planet's record,
  // taken over by the merge, is the one that carries it.
  for (const LocationRecord* record : records) EXPECT_EQ(record->knownFlag != 0, record->kind == 7) << record->id;
}

}  // namespace

// What a frame keeps from the records is made again when the stamp moves:
// it must move with every write of a record but the view flags, and never
// repeat between stores.
TEST(SystemLocationsChangesTest, TheStampMovesWithEveryWriteOfARecordAndNotWithTheViewFlags) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  const uint64_t planetKey = planet->Address().Value();
  oMatrix44d at = oMatrix44d::Identity();
  at.rows[3][0] = 100.0;
  SystemLocations store;
  SystemLocations other;
  // Neither store has been written yet. Their stamps must differ from the start, or something kept
  // for one empty store would seem valid for another.
  EXPECT_NE(store.Changes(), other.Changes());
  uint32_t added = 0;
  uint64_t stamp = store.Changes();
  // The steps run in this order on one store and build on each other: the record removed later is
  // the one whose id an earlier step put into added, and the last step removes that same id again
  // to find it unknown.
  const struct {
    const char* name;
    std::function<void(SystemLocations&)> write;
    bool moves;
  } steps[] = {
      {"built from the system", [&](SystemLocations& s) { s.BuildFromSystem(system); }, true},
      {"nearby systems added",
       [](SystemLocations& s) {
         s.AddNearbySystems({NearbySystem{uint64_t{1} << 40, 3.0, -1, true, oStringA(), SystemRequestRef()}});
       },
       true},
      {"system flags set", [](SystemLocations& s) { s.SetSystemFlags(); }, true},
      {"a location added in the system", [&](SystemLocations& s) { added = s.AddLocation(planetKey, at); }, true},
      {"a location of another system added",
       [](SystemLocations& s) { s.AddLocation(uint64_t{7} << 40, oMatrix44d::Identity()); }, true},
      {"a handed-in location taking a record over",
       [&](SystemLocations& s) {
         s.SetExternalLocations({ExternalLocation{planetKey, oMatrix44d::Identity()}});
         // A distance of 0 for every pair makes the merge certain, wherever the records lie.
         s.MergeExternal([](uint64_t, const oMatrix44d&, uint64_t, const oMatrix44d&) { return 0.0; });
       },
       true},
      {"a handed-in location made a record of its own",
       [&](SystemLocations& s) {
         s.SetExternalLocations({ExternalLocation{planetKey, at}});
         // An infinite distance is never within the limit, so the place has to become a record of
         // its own.
         s.MergeExternal([](uint64_t, const oMatrix44d&, uint64_t, const oMatrix44d&) { return HUGE_VAL; });
       },
       true},
      {"a record removed", [&](SystemLocations& s) { s.RemoveLocation(added); }, true},
      {"the view flags cleared and set",
       [](SystemLocations& s) {
         // Writes both flags of the records it visits. Their owner can do this every frame without
         // making the stamp move.
         s.ForEachWithViewFlags([](const LocationRecord&, bool& visible, bool& pinned) { visible = pinned = true; });
         s.SetVisible(LocationRecord::kFirstId);
       },
       false},
      {"a selection made", [](SystemLocations& s) { s.SelectLocation(LocationRecord::kFirstId); }, false},
      {"an unknown id removed", [&](SystemLocations& s) { s.RemoveLocation(added); }, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.write(store);
    EXPECT_EQ(store.Changes() != stamp, step.moves);
    // Checked after every step, because a stamp counted separately in each store could reach the
    // other's value after some number of writes.
    EXPECT_NE(store.Changes(), other.Changes());
    // Taken over after each step, so the next one is measured against the state it started from
    // and not against the beginning.
    stamp = store.Changes();
  }
}

// The place pointed at is the kind-7 record whose bearing lies nearest the
// ship's forward axis: places of other kinds never count, a place behind
// the ship still does when nothing lies nearer, and of equal bearings the
// lower id wins.
namespace {

// Uses the seven-body system of the base fixture and adds directions in the plane of y and z,
// where a single angle describes how far a place lies off the forward axis.
class PointedAtTest : public SystemLocationsTest {
 protected:
  struct Place {
    bool handedIn;   // kind 7 (else the bearing goes to the planet's record)
    double degrees;  // off +z towards +y (a negative angle towards -y)
  };
  static SystemLocations::Bearing Towards(double degrees) {
    // Turns degrees into radians. 0 gives (0, 0, 1), straight ahead, and 90 gives (0, 1, 0). The
    // distance is the same for all, so only the angle can decide.
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return SystemLocations::Bearing{oVector3d{0.0, std::sin(r), std::cos(r)}, 1.0e6};
  }
};

TEST_F(PointedAtTest, TheHandedInPlaceNearestTheForwardAxisIsPointedAt) {
  // In the case turned towards +y, the places at 5 and 80 degrees from +z are 85 and 10 degrees
  // from the new axis, so the second wins. For equal bearings, 10 and -10 degrees have the same
  // cosine.
  const struct {
    const char* name;
    std::vector<Place> places;
    oVector3d forward;
    int expected;  // index into places; -1 none
  } cases[] = {
      {"the nearest of three ahead", {{true, 30.0}, {true, 5.0}, {true, 60.0}}, {0.0, 0.0, 1.0}, 1},
      {"a planet straight ahead does not count", {{false, 0.0}, {true, 40.0}}, {0.0, 0.0, 1.0}, 1},
      {"only places behind: the least far round", {{true, 170.0}, {true, 120.0}}, {0.0, 0.0, 1.0}, 1},
      {"ahead beats behind", {{true, 175.0}, {true, 89.0}}, {0.0, 0.0, 1.0}, 1},
      {"equal bearings: the lower id", {{true, 10.0}, {true, -10.0}}, {0.0, 0.0, 1.0}, 0},
      {"the ship turned towards +y", {{true, 5.0}, {true, 80.0}}, {0.0, 1.0, 0.0}, 1},
      {"no handed-in place", {{false, 0.0}}, {0.0, 0.0, 1.0}, -1},
      {"nothing at all", {}, {0.0, 0.0, 1.0}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemLocations locations;
    locations.BuildFromSystem(*system_);
    std::map<uint32_t, SystemLocations::Bearing> bearings;
    std::vector<uint32_t> ids;
    for (const Place& place : c.places) {
      // Places are added in table order and ids rise with each, so the first entry of a case has
      // the lower id. A place that is not handed in makes no record and borrows the planet's.
      const uint32_t id = place.handedIn ? locations.AddLocation(planet_->Address().Value(), At(1.0))
                                         : locations.FindByBody(planet_)->id;
      bearings[id] = Towards(place.degrees);
      ids.push_back(id);
    }
    locations.SetBearings(std::move(bearings), c.forward);
    // The expected value is an index into the case's places and is turned into the id that this
    // place received; -1 stands for no place at all.
    EXPECT_EQ(locations.GetPointedAtId(), c.expected < 0 ? -1 : static_cast<int32_t>(ids[c.expected]));
  }
}

// The answer follows the records between two frames' bearings: a place
// removed is no longer pointed at, and one a merge turns into a handed-in
// place can be.
TEST_F(PointedAtTest, TheAnswerFollowsRecordsChangedSinceTheBearings) {
  locations_.BuildFromSystem(*system_);
  const uint32_t near = locations_.AddLocation(planet_->Address().Value(), At(1.0));
  const uint32_t far = locations_.AddLocation(planet_->Address().Value(), At(2.0));
  const uint32_t station = locations_.FindByBody(station_)->id;
  // The station has the best bearing, straight ahead, but its record is kind 5 and does not count
  // yet. The near place at 2 degrees is the answer for now.
  locations_.SetBearings({{near, Towards(2.0)}, {far, Towards(50.0)}, {station, Towards(0.0)}});
  EXPECT_EQ(locations_.GetPointedAtId(), static_cast<int32_t>(near));

  locations_.RemoveLocation(near);
  // No new bearings were set. The answer is worked out from the records as they are now, so the
  // bearing left over for the removed id is passed over.
  EXPECT_EQ(locations_.GetPointedAtId(), static_cast<int32_t>(far));

  // A place handed in at the station's own frame takes its record over.
  locations_.SetExternalLocations({ExternalLocation{station_->Address().Value(), oMatrix44d::Identity()}});
  locations_.MergeExternal(&SystemLocationsTest::Distance);
  ASSERT_EQ(locations_.GetLocation(station)->kind, 7);
  // The bearing of 0 degrees given for the station before the merge now counts, and it beats the
  // far place at 50.
  EXPECT_EQ(locations_.GetPointedAtId(), static_cast<int32_t>(station));

  // An empty set replaces the old bearings instead of adding to them, so nothing is pointed at
  // although both kind 7 records still exist.
  locations_.SetBearings({});
  EXPECT_EQ(locations_.GetPointedAtId(), -1) << "no bearings this frame";
}

}  // namespace

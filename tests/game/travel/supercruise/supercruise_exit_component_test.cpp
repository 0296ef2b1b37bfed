// Leaving supercruise on a live ship: the emergency exit's shake, spin and
// damage by the ship's speed, the exit frame kept clear of the body it lies
// at, what the pilot's character and the ship's services are told, the
// cloud and wake a computer-controlled ship leaves behind, and the drop at
// the station whose capture sphere holds the ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/travel/supercruise/supercruise_ship_fixture.h"

namespace {

using namespace supercruise_test;

// The speed of light in m/s, which turns the light seconds per second of the table into the speed
// the service reports.
constexpr double kC = 299792458.0;

class SupercruiseLeaveTest : public SupercruiseComponentTest {
 protected:
  // Push 10 and spin 2 at full shake; shake from 0.25 at rest to 1 at 2 ls/s;
  // the exit shake over 1..3 ls/s; damage f from f0 at rest to f1 at 1 ls/s;
  // heat 40.
  static supercruise::SupercruiseData Values(float f0, float f1) {
    supercruise::SupercruiseData data;
    const float values[14] = {0, 0, 3, 10, 2, 2, 0.25f, 1, 3, 0, 1, f0, f1, 40};
    std::copy(values, values + 14, data.values);
    return data;
  }
  SupercruiseExit At(const BodyFrameLocation& location, bool emergency = false) {
    SupercruiseExit exit;
    exit.location = location;
    exit.emergency = emergency;
    exit.id = 4321;
    return exit;
  }
  static double Length(const oVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
};

TEST_F(SupercruiseLeaveTest, AnEmergencyExitShakesAndDamagesByTheShipsSpeed) {
  // Rest gives a quarter of the shake, so the push is 10 x 0.25 = 2.5. At 2 ls/s the push is the
  // full 10, while the exit shake is (2 - 1) / (3 - 1) = 0.5. At 4 ls/s the spans are past their
  // ends and the values hold at their last figure, with f at 0.5.
  const struct {
    const char* name;
    double lightSeconds;  // the ship's speed
    float f0, f1;
    double push, exitShake;
    bool damaged;
  } cases[] = {
      {"at rest: the least shake, no damage span", 0.0, 0.0f, 0.0f, 2.5, 0.0, false},
      {"at the full-shake speed", 2.0, 0.0f, 0.0f, 10.0, 0.5, false},
      {"beyond every span, half damage", 4.0, 0.0f, 0.5f, 10.0, 1.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const supercruise::SupercruiseData values = Values(c.f0, c.f1);
    MakeShip({0.0, 0.0, 0.0}, true, &values);
    // Sits in the ship's first module slot, yet must keep full health even in the row with damage.
    const GameObjectHandle exempt = Make("Shield", "ExemptModule");
    ship()->modules[0] = exempt;
    services()->speed = static_cast<float>(c.lightSeconds * kC);
    services()->integrity = 0.8f;
    ASSERT_TRUE(cruise_->HandleExit(At(ship()->place, true)));

    EXPECT_NEAR(Length(character()->velocity), c.push, 1e-4);
    // Each lane of the spin lies between 0 and the spin of 2 scaled by the same shake as the push:
    // a push of 2.5 allows less than 0.5.
    for (const double lane : {character()->spin.x, character()->spin.y, character()->spin.z}) {
      EXPECT_GE(lane, 0.0);
      EXPECT_LT(lane, 2.0 * c.push / 10.0);
    }
    EXPECT_FLOAT_EQ(character()->shake, static_cast<float>(c.exitShake));
    const float fsdHealth = static_cast<Module*>(Get<IModuleHealth>(fsd_))->health;
    if (c.damaged) {
      // r in [0.5, 1): the hull keeps r x 0.8, the drive r of its health.
      EXPECT_GT(services()->hullDamage, 0.2f);
      // The damage told is 1 - 0.8 r: an r of 0.5 gives 0.6, and one just under 1 gives just over
      // 0.2. The drive starts at a health of 1, so its health afterwards is r itself.
      EXPECT_LE(services()->hullDamage, 0.6f);
      EXPECT_GE(fsdHealth, 0.5f);
      EXPECT_LT(fsdHealth, 1.0f);
    } else {
      EXPECT_FLOAT_EQ(services()->hullDamage, 0.2f) << "r is 1: the hull keeps its integrity";
      EXPECT_EQ(fsdHealth, 1.0f);
    }
    EXPECT_EQ(static_cast<Module*>(Get<IModuleHealth>(exempt))->health, 1.0f) << "an exempt module";
    EXPECT_TRUE(character()->emergencyExit);
    EXPECT_EQ(character()->exitDistance, -1.0) << "no clearance in an emergency";
    // The whole list is compared in order, so an extra call fails as much as a missing one. What
    // was pending is cancelled before the new transition is prepared, and the exit is started
    // last.
    EXPECT_EQ(services()->calls,
              (std::vector<std::string>{"cancel transition", "cancel pending", "damage 100.000000 EmergencyDrop",
                                        "heat 40.000000 2", "emergency stop", "transition 0", "cruise exit 1",
                                        "prepare 1 CruiseOutroLocation", "start 1", "start exit"}));
    // The event is told first, then the save is made, and only then does the character enter the
    // exit frame.
    EXPECT_EQ(character()->calls,
              (std::vector<std::string>{"event On ExitCruiseMode", "save 1", "enter 0.000000 1 0"}));
  }
}

TEST_F(SupercruiseLeaveTest, TheExitFrameKeepsClearOfTheBodyItLiesAt) {
  enum Body { kStation, kRing, kPlanet };
  // The ship comes from -z, so keeping clear of the body means stopping further down -z. With an
  // offset of 5000 m the point is first set at -5000, then 12000 m of clearance make -17000. A
  // point at 10000 already lies beyond the offset, is kept, and ends at 10000 - 12000 = -2000.
  const struct {
    const char* name;
    Body body;
    double locationZ, offset;
    bool useOffset, emergency, interdicted;
    double exitZ, distance;
  } cases[] = {
      {"a station: 12 km before it", kStation, 0.0, 0.0, false, false, false, -12000.0, 12000.0},
      {"a ring: 8 km", kRing, 0.0, 0.0, false, false, false, -8000.0, 8000.0},
      {"a planet keeps the point", kPlanet, 0.0, 0.0, false, false, false, 0.0, 0.0},
      {"an emergency keeps it", kStation, 0.0, 0.0, false, true, false, 0.0, 0.0},
      {"an interdiction keeps it", kStation, 0.0, 0.0, false, false, true, 0.0, 0.0},
      {"the offset out along the approach first", kStation, 0.0, 5000.0, true, false, false, -17000.0, 12000.0},
      {"inside the offset: moved out to it", kStation, 0.0, 5000.0, false, false, false, -17000.0, 12000.0},
      {"beyond the offset: kept", kStation, 10000.0, 5000.0, false, false, false, -2000.0, 12000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    const SystemBody* body = c.body == kStation ? static_cast<const SystemBody*>(station_)
                             : c.body == kRing  ? static_cast<const SystemBody*>(ring_)
                                                : static_cast<const SystemBody*>(planet_);
    // The ship 20 km along the approach, facing the location.
    ship()->place = On(body, {0.0, 0.0, -20000.0});
    // engine_ serves here just as a handle that is set; being interdicted is what takes the
    // clearance away.
    if (c.interdicted) cruise_->SetInterdictor(engine_);
    SupercruiseExit exit = At(On(body, {0.0, 0.0, c.locationZ}), c.emergency);
    exit.offset = c.offset;
    exit.useOffset = c.useOffset;
    exit.droppedAt = engine_;
    ASSERT_TRUE(cruise_->HandleExit(exit));

    const BodyFrameLocation& entered = character()->entered;
    EXPECT_EQ(entered.bodyAddress, body->Address().Value());
    EXPECT_NEAR(entered.position[0], 0.0, 1e-9);
    EXPECT_NEAR(entered.position[2], c.exitZ, 1e-6);
    EXPECT_EQ(entered.orientation[2][2], 1.0) << "the ship keeps its orientation";
    EXPECT_EQ(character()->enteredId, 4321u);
    EXPECT_EQ(character()->exitDistance, c.distance > 0.0 ? c.distance : -1.0);
    EXPECT_EQ(character()->dropTarget, engine_);
    // With a clearance the distance is the last thing told; without one the entering is the last
    // call, and its final figure says whether the ship was interdicted.
    EXPECT_EQ(character()->calls.back(),
              c.distance > 0.0 ? "distance 1" : "enter 0.000000 1 " + std::to_string(c.interdicted));
    EXPECT_TRUE(static_cast<Placement*>(Get<ILocationPlacement>(transitObject_))->placed.Equals(entered))
        << "the transition object waits at the exit frame";
    // The cloud at the ship's own frame, linked to the transition object.
    ASSERT_TRUE(cruise_->ExitCloud().IsSet());
    auto* cloud = static_cast<Cloud*>(Get<IHyperspaceCloud>(cruise_->ExitCloud()));
    EXPECT_TRUE(cloud->place.Equals(ship()->place));
    EXPECT_EQ(cloud->linked, transitObject_);
    EXPECT_FALSE(cruise_->SpawnExitCloud(ship()->place, false, false, GameObjectHandle())) << "once per component";
    EXPECT_EQ(services()->calls.back(), "start exit");
    // A normal exit sounds on the sound service's global object.
    const std::vector<std::string>& calls = services()->calls;
    // An interdicted exit counts as a normal one here and still sounds once; the emergency exit
    // does not play this sound.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound supercruise_manual_exit"), c.emergency ? 0 : 1);
    EXPECT_FALSE(cruise_->HandleExit(exit)) << "a second exit does nothing";
  }
}

// The player's current location gives up a marker it holds, in either
// kind of exit; one without a marker, or no location, is left alone.
TEST_F(SupercruiseLeaveTest, LeavingClearsTheMarkerOfThePlayersLocation) {
  // The cleared column lists the value of each clearing call, so {true} means one call with 1 and
  // an empty list means none.
  const struct {
    const char* name;
    bool location, marker, emergency;
    std::vector<bool> cleared;
  } cases[] = {
      {"a marked location is cleared with 1", true, true, false, {true}},
      {"in an emergency too", true, true, true, {true}},
      {"an unmarked location is left alone", true, false, false, {}},
      {"no location: nothing to clear", false, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    Marker* marker = nullptr;
    if (c.location) {
      const GameObjectHandle location = Make("Here", "Marker");
      marker = static_cast<Marker*>(Get<ILocationMarker>(location));
      marker->marker = c.marker;
      character()->location = location;
    }
    ASSERT_TRUE(cruise_->HandleExit(At(ship()->place, c.emergency)));
    if (marker != nullptr) {
      EXPECT_EQ(marker->cleared, c.cleared);
      EXPECT_FALSE(marker->marker);
    }
  }
}

TEST_F(SupercruiseLeaveTest, AComputerControlledShipLeavesItsCloudAndWakeAndIsRemoved) {
  // The role comes from the text, with case counting: "pirate" gives none. Bounty Hunter wins over
  // a leading Pirate, and "Police Pirate" shows that the word Pirate somewhere in the text is not
  // enough. The two flags say which of the ship's two interdictors is set.
  const struct {
    const char* roleText;
    bool first, second;
    const char* role;
  } cases[] = {
      {"Pirate Wing", false, false, "Pirate"},
      {"pirate", true, false, ""},
      {"Pirate Bounty Hunter", true, false, "Bounty Hunter Patrol"},
      {"Police Pirate", false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roleText);
    // The list of wakes is shared by all rows, so without clearing it the count of 1 below would
    // fail from the second row on.
    Wake::Made().clear();
    MakeShip({0.0, 0.0, 0.0}, false);
    ship()->roleText = c.roleText;
    ship()->shipValue = 1234;
    // The interdicting player's ship.
    const GameObjectHandle interdictor = Make("Interdictor", "Ship");
    const GameObjectHandle hunter = Make("Hunter", "Character");
    // The link from ship to pilot is how the offer to drop at the wake reaches the hunter's
    // character.
    static_cast<Ship*>(Get<ISpaceShip>(interdictor))->pilot = hunter;
    if (c.first) cruise_->SetInterdictor(interdictor);
    if (c.second) cruise_->SetSecondInterdictor(interdictor);
    // The exit lies at 500 while the ship stands at 0, so the checks can tell the wake, left at
    // the exit point, from the cloud, left at the ship.
    ASSERT_TRUE(cruise_->HandleExit(At(Place({0.0, 0.0, 500.0}))));

    ASSERT_EQ(Wake::Made().size(), 1u);
    const Wake* wake = Wake::Made()[0];
    EXPECT_EQ(wake->role, c.role);
    EXPECT_EQ(wake->shipItem, "StandInShipCruise");
    EXPECT_EQ(wake->value, 1234u);
    EXPECT_EQ(wake->location.position[2], 500.0) << "where the ship left for";
    EXPECT_EQ(wake->first, c.first);
    EXPECT_EQ(wake->second, c.second);
    const GameObjectHandle offered = static_cast<Character*>(Get<IPlayerCharacter>(hunter))->offered;
    EXPECT_EQ(offered.IsSet(), c.first || c.second) << "the interdictor's pilot may drop at the wake";
    const GameObjectHandle cloud = cruise_->ExitCloud();
    ASSERT_TRUE(cloud.IsSet());
    EXPECT_TRUE(static_cast<Cloud*>(Get<IHyperspaceCloud>(cloud))->place.Equals(ship()->place));
    EXPECT_TRUE(services()->calls.empty()) << "no transition for a computer-controlled ship";
    // The removal and the cloud's arrival may take some passes to complete, so the test waits for
    // both.
    PassUntil([&] { return !cruiseObject_.IsLive() && cloud.IsLive(); });
    EXPECT_FALSE(cruiseObject_.IsLive()) << "the ship is removed";
    EXPECT_TRUE(cloud.IsLive()) << "its cloud stays";
  }
}

TEST_F(SupercruiseLeaveTest, ADropExitsAtTheStationWhoseCaptureSphereHoldsTheShip) {
  // The ship at 700 is 2300 m from the station at 3000, within its sphere of 5000 m. The exit then
  // takes the station's place, with the capture radius as its offset; otherwise it is the ship's
  // own place with no offset.
  const struct {
    const char* name;
    bool station;
    double z, offset;
  } cases[] = {{"inside a station's sphere", true, 3000.0, 5000.0}, {"nowhere near one", false, 700.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip({0.0, 0.0, 700.0});
    LocationRecord station;
    station.id = 12001;
    station.kind = 5;
    station.bodyKey = planet_->Address().Value();
    station.frame.rows[3][2] = 3000.0;
    station.captureRadius = 5000.0;
    // The ship is given a pointer to this local record, so the record must outlive the drop.
    if (c.station) ship()->stationAt = &station;
    cruise_->DropFromSupercruise(true);
    ASSERT_TRUE(cruise_->IsExiting());
    EXPECT_EQ(ship()->lookedAt.z, 700.0) << "asked at the ship's place";
    EXPECT_EQ(cruise_->Exit().location.position[2], c.z);
    EXPECT_EQ(cruise_->Exit().offset, c.offset);
    // With this false, the exit point moves out only when it lies inside the offset, as the
    // clearance test shows.
    EXPECT_FALSE(cruise_->Exit().useOffset);
    EXPECT_TRUE(cruise_->Exit().emergency);
    // The station's own id, 12001, is not passed on to the exit.
    EXPECT_EQ(cruise_->Exit().id, 0u);
  }
}

}  // namespace

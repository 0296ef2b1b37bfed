// The orbit display's kept body table: its entries against what the bodies
// give afresh, made again after every change of the bodies and kept
// through their motion.
#include "game/travel/supercruise/orbit_body_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/orbit_display_rules.h"

namespace {

using supercruise::OrbitBodyTable;
using supercruise::OrbitTableEntry;

constexpr double kTableAU = 149598000000.0;

class OrbitBodyTableTest : public ::testing::Test {
 protected:
  // One system with a star, a planet, a moon, a station and a ring, so that the entries cover
  // several kinds as well as bodies with and without an orbit of their own. Link comes last, since
  // the body table is read from the linked system.
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->SetOrbit(Orbit(0.3, 0.1, 0.2, kTableAU, 3.0e7, 0.2, 0, 0, 0));
    moon_ = body_factory::MakePlanet(nullptr, planet_, system_.get());
    moon_->SetOrbit(Orbit(0.5, 0.0, 0.4, 4.0e8, 2.0e6, 0.05, 0, 0, 0));
    body_factory::MakeStation(nullptr, planet_, system_.get());
    body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1e7, 2e7, 1e3, Orbit());
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  }
  void TearDown() override { system_->Reset(); }

  // Every entry as the bodies give it now: the kind's rules, the parent's
  // slot and the ellipse to the bit.
  void ExpectFresh(const OrbitBodyTable& table) const {
    const oArray<StarSystem::TableEntry>& bodies = system_->BodyTable();
    ASSERT_EQ(table.Count(), bodies.Count());
    for (uint32_t i = 0; i < bodies.Count(); ++i) {
      SCOPED_TRACE(i);
      const SystemBody* body = bodies[i].body;
      const Orbit& orbit = body->GetOrbit();
      oMatrix44d ellipse;
      // The ellipse is worked out afresh from the orbit at each check, so an entry kept from
      // before a change can't agree by chance.
      const bool isEllipse =
          supercruise::OrientedOrbitEllipse(orbit.semiMajorAxis, orbit.eccentricity, orbit.orientation, &ellipse);
      uint8_t rules = OrbitBodyTable::KindRules(body->Kind());
      // The axis and the ellipse are separate flags: the moon with a = 4e8 m and e = 1.0 keeps
      // kAxis but loses kEllipse, and an axis of 0 takes kAxis away.
      if (orbit.semiMajorAxis > 0.0) rules |= OrbitTableEntry::kAxis;
      if (isEllipse) rules |= OrbitTableEntry::kEllipse;
      EXPECT_EQ(table[i].rules, rules);
      // A body without a parent, such as the star, has -1 here.
      EXPECT_EQ(table[i].parent, body->Parent() != nullptr ? body->Parent()->TableIndex() : -1);
      // Without an ellipse the matrix has no meaning, so it is compared only when there is one.
      if (isEllipse) {
        EXPECT_EQ(std::memcmp(&table[i].ellipse, &ellipse, sizeof ellipse), 0);
      }
    }
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  PlanetBody* moon_ = nullptr;
};

TEST_F(OrbitBodyTableTest, TheTableIsMadeAgainAfterEveryChangeOfTheBodiesAndKeptThroughTheirMotion) {
  OrbitBodyTable table;
  ASSERT_TRUE(table.Refresh(*system_));
  ExpectFresh(table);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool remade;
  };
  // Changes the axis and the eccentricity and keeps the rest of the orbit, going through SetOrbit
  // as the other orbit changes here do.
  const auto withOrbit = [](PlanetBody* body, double a, double e) {
    Orbit orbit = body->GetOrbit();
    orbit.semiMajorAxis = a;
    orbit.eccentricity = e;
    body->SetOrbit(orbit);
  };
  // The cases run on one system and build on each other; the turned orbit, for one, also gives the
  // planet back the axis that the case before it took away.
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"a day of motion", [&] { system_->Advance(86400.0); }, false},
      {"a wider orbit", [&] { withOrbit(planet_, 2.0 * kTableAU, 0.2); }, true},
      {"a moon's eccentricity", [&] { withOrbit(moon_, 4.0e8, 0.6); }, true},
      {"an orbit that is no ellipse", [&] { withOrbit(moon_, 4.0e8, 1.0); }, true},
      {"an orbit without an axis", [&] { withOrbit(planet_, 0.0, 0.2); }, true},
      {"a turned orbit", [&] { planet_->SetOrbit(Orbit(1.3, 0.4, 0.2, kTableAU, 3.0e7, 0.2, 0, 0, 0)); }, true},
      {"a cluster added and linked",
       [&] {
         // The new cluster counts only once it is linked, so both calls make up the one change.
         body_factory::MakeCluster(nullptr, star_, system_.get());
         system_->Link();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(table.Refresh(*system_), c.remade);
    // Checked also where nothing was remade, which shows that the kept entries are still right
    // after the bodies have moved.
    ExpectFresh(table);
    EXPECT_FALSE(table.Refresh(*system_)) << "kept until the next change";
  }
}

TEST_F(OrbitBodyTableTest, AnotherSystemIsTabledAfresh) {
  OrbitBodyTable table;
  ASSERT_TRUE(table.Refresh(*system_));
  StarSystem other(nullptr, SystemRequestRef(), 0);
  body_factory::MakeStar(nullptr, nullptr, &other);
  other.Link();
  EXPECT_TRUE(table.Refresh(other));
  EXPECT_EQ(table.Count(), 1u);
  // A lone star has a marker and neither an axis nor an ellipse.
  EXPECT_EQ(table[0].rules, OrbitTableEntry::kMarker);
  // The table holds one system at a time, so coming back to the first one is a change again,
  // though that system itself was not touched.
  EXPECT_TRUE(table.Refresh(*system_));
  ExpectFresh(table);
  other.Reset();
}

}  // namespace

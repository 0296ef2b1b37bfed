// The cruise passes' body snapshot: its slots against what the bodies give
// afresh, made again after every write of a stamped field and every change
// of the bodies, and kept while nothing is written.
#include "game/travel/supercruise/body_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"

namespace {

using supercruise::BodySnapshot;

class BodySnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    planet_ = body_factory::MakePlanet(nullptr, star_, system_.get());
    planet_->radius = 6.0e6;
    station_ = body_factory::MakeStation(nullptr, planet_, system_.get());
    station_->radius = 1500.0;
    cluster_ = body_factory::MakeCluster(nullptr, star_, system_.get());
    cluster_->size = 4.0e6;
    body_factory::MakeRing(kBodyRing, nullptr, planet_, system_.get(), 1e7, 2e7, 1e3, Orbit());
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  }
  void TearDown() override { system_->Reset(); }

  // Every slot as its body gives it now.
  void ExpectFresh(const BodySnapshot& snapshot) const {
    const oArray<StarSystem::TableEntry>& bodies = system_->BodyTable();
    ASSERT_EQ(snapshot.Count(), bodies.Count());
    for (uint32_t i = 0; i < bodies.Count(); ++i) {
      SCOPED_TRACE(i);
      const SystemBody* body = bodies[i].body;
      EXPECT_EQ(snapshot[i].kind, body->Kind());
      EXPECT_EQ(snapshot[i].radius, body->GetRadius());
      EXPECT_EQ(snapshot[i].inCluster,
                body->Kind() == kBodyStation ? static_cast<const StationBody*>(body)->inCluster.Get() : 0);
    }
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planet_ = nullptr;
  StationBody* station_ = nullptr;
  ClusterBody* cluster_ = nullptr;
};

TEST_F(BodySnapshotTest, EveryStampedFieldWrittenBetweenFramesIsSeenOnTheNextFrame) {
  BodySnapshot snapshot;
  ASSERT_TRUE(snapshot.Refresh(*system_));
  ExpectFresh(snapshot);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool remade;
  };
  const Case cases[] = {
      {"nothing written", [] {}, false},
      {"a day of motion", [&] { system_->Advance(86400.0); }, false},
      {"a star's radius", [&] { star_->radius = 9.0e8f; }, true},
      {"a planet's radius", [&] { planet_->radius = 2.5e7; }, true},
      {"a planet's radius grown in place", [&] { planet_->radius *= 2.0; }, true},
      {"a station's radius", [&] { station_->radius = 4000.0; }, true},
      {"a station moved into a belt cluster", [&] { station_->inCluster = 1; }, true},
      {"a cluster's size", [&] { cluster_->size = 9.0e6; }, true},
      {"a radius copied from another body", [&] { station_->radius = planet_->radius; }, true},
      {"a body added and linked",
       [&] {
         body_factory::MakePlanet(nullptr, star_, system_.get())->radius = 1.0e6;
         system_->Link();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(snapshot.Refresh(*system_), c.remade);
    ExpectFresh(snapshot);
    EXPECT_FALSE(snapshot.Refresh(*system_)) << "kept until the next write";
  }
}

TEST_F(BodySnapshotTest, AnotherSystemIsTakenAfresh) {
  const BodySnapshot& mine = supercruise::ThreadBodySnapshot(*system_);
  ExpectFresh(mine);
  StarSystem other(nullptr, SystemRequestRef(), 0);
  body_factory::MakeStar(nullptr, nullptr, &other)->radius = 1.0e8f;
  other.Link();
  const BodySnapshot& theirs = supercruise::ThreadBodySnapshot(other);
  ASSERT_EQ(theirs.Count(), 1u);
  EXPECT_EQ(theirs[0].kind, static_cast<uint32_t>(kBodyStar));
  EXPECT_EQ(theirs[0].radius, 1.0e8f);
  ExpectFresh(supercruise::ThreadBodySnapshot(*system_));
  other.Reset();
}

}  // namespace

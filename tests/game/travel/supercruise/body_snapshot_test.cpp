// The cruise passes' body snapshot: its slots against what the bodies give
// afresh, made again after every write of a stamped field and every change
// of the bodies, and kept while nothing is written. The frame's body
// offsets: bit for bit what the frames give, made again after every move of
// the bodies or of the point.
#include "game/travel/supercruise/body_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/travel/supercruise/body_ray_test.h"
#include "game/travel/supercruise/nearby_bodies.h"
#include "game/travel/supercruise/supercruise_slowdown.h"

namespace {

using supercruise::BodySnapshot;

// One small linked system with a body of each kind the tests write to. The tests change the bodies
// through the raw pointers below, so those must stay good from SetUp until TearDown resets the
// system.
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
    // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so no test
    // runs on a system that failed to link.
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
  }
  void TearDown() override { system_->Reset(); }

  // Every slot as its body gives it now.
  void ExpectFresh(const BodySnapshot& snapshot) const {
    const oArray<StarSystem::TableEntry>& bodies = system_->BodyTable();
    // ASSERT leaves this helper only, not the test that called it. It stops the loop from indexing
    // a snapshot that has fewer slots than the table has bodies.
    ASSERT_EQ(snapshot.Count(), bodies.Count());
    for (uint32_t i = 0; i < bodies.Count(); ++i) {
      SCOPED_TRACE(i);
      const SystemBody* body = bodies[i].body;
      EXPECT_EQ(snapshot[i].kind, body->Kind());
      EXPECT_EQ(snapshot[i].radius, body->GetRadius());
      // The cast holds only for a station, so the kind is checked first. Every other kind must
      // have 0 in its slot, not a value left from an earlier body.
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

// The cases run in order on one snapshot and one system, and their changes add up. The planet's
// radius goes to 2.5e7, then doubles to 5.0e7, and that is what the station later takes in place
// of its 4000. Reordering the cases could turn a write into one that changes nothing.
TEST_F(BodySnapshotTest, EveryStampedFieldWrittenBetweenFramesIsSeenOnTheNextFrame) {
  BodySnapshot snapshot;
  // A snapshot that has never been filled must report that it was made, even though nothing has
  // been written since the system was linked.
  ASSERT_TRUE(snapshot.Refresh(*system_));
  ExpectFresh(snapshot);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool remade;
  };
  // Each case says whether its change must make the snapshot again. Motion must not: the slots
  // hold kind, radius and cluster, none of which Advance is expected to write.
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
         // The new body's radius is written before Link, so the snapshot has to take in a longer
         // table and a new radius in one Refresh.
         body_factory::MakePlanet(nullptr, star_, system_.get())->radius = 1.0e6;
         system_->Link();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(snapshot.Refresh(*system_), c.remade);
    // The slots are compared in the cases that expect no remake too, so a Refresh that wrongly
    // returns false is caught by its stale values.
    ExpectFresh(snapshot);
    // With no write in between, a second call must return false. This shows that the first call
    // noted the state it copied and does not remake on every call.
    EXPECT_FALSE(snapshot.Refresh(*system_)) << "kept until the next write";
  }
}

TEST_F(BodySnapshotTest, AnotherSystemIsTakenAfresh) {
  // This reference is checked before the other system is asked for, and the last check asks again
  // instead of using it. The test therefore holds even if both calls hand back the same object.
  const BodySnapshot& mine = supercruise::ThreadBodySnapshot(*system_);
  ExpectFresh(mine);
  StarSystem other(nullptr, SystemRequestRef(), 0);
  body_factory::MakeStar(nullptr, nullptr, &other)->radius = 1.0e8f;
  other.Link();
  const BodySnapshot& theirs = supercruise::ThreadBodySnapshot(other);
  // ExpectFresh compares with the fixture's system only, so the other system is checked by hand.
  // The count comes first because slot 0 is read next.
  ASSERT_EQ(theirs.Count(), 1u);
  EXPECT_EQ(theirs[0].kind, static_cast<uint32_t>(kBodyStar));
  EXPECT_EQ(theirs[0].radius, 1.0e8f);
  ExpectFresh(supercruise::ThreadBodySnapshot(*system_));
  other.Reset();
}

}  // namespace

namespace {

using supercruise::BodyOffsets;

// Comparing bits tells -0.0 from 0.0, which == takes as equal, and lets a NaN match the same NaN,
// which == never does. The tests with centres that are not finite need the second.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

// A star with four planets on their orbits and two moons: every Advance
// moves them. In table order the star is slot 0, the planets 1 to 4, the
// moons 5 and 6 (seven rows: three pairs and a last one alone).
class BodyOffsetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
    star_ = body_factory::MakeStar(nullptr, nullptr, system_.get());
    star_->radius = 7.0e8f;
    for (int k = 0; k < 4; ++k) {
      planets_[k] = body_factory::MakePlanet(nullptr, star_, system_.get());
      planets_[k]->radius = 6.0e6;
      planets_[k]->SetOrbit(PlanetOrbit(k));
    }
    for (int k = 0; k < 2; ++k) {
      // The index 3 * k hangs the moons on planets 0 and 3. Planets 1 and 2 have none, so a test
      // can spoil the centre of either without spoiling a moon's with it.
      moons_[k] = body_factory::MakePlanet(nullptr, planets_[3 * k], system_.get());
      moons_[k]->radius = 1.7e6;
      moons_[k]->SetOrbit(Orbit(0.1 * k, 0.2, 0.3, 4.0e8, 2.4e6, 0.05, 0, 0, 0));
    }
    system_->Link();
    ASSERT_EQ(system_->GetState(), StarSystem::kReady);
    ASSERT_EQ(system_->BodyTable().Count(), 7u);
    // The test of centres that are not finite takes this moon as the row left alone after the
    // pairs, so its place at the end of the table is checked here.
    ASSERT_EQ(moons_[1]->TableIndex(), 6);
  }
  void TearDown() override { system_->Reset(); }

  // Each k gives an orbit of another size: k = 0 has 1.0e11 as its fourth value, k = 7 has 8.0e11.
  // Tests pass a k not used in SetUp to put a body somewhere new.
  static Orbit PlanetOrbit(int k) {
    return Orbit(0.3 * k, 0.1, 0.2 * k, 1.0e11 * (k + 1), 3.0e7 * (k + 1), 0.05, 0, 0, 0);
  }

  // Every row, bit for bit, as a pass works it out from the frames now.
  void ExpectFresh(const BodyOffsets& offsets, const double point[3]) const {
    const oArray<BodyFrameRecord>& frames = system_->FrameRecords();
    ASSERT_EQ(offsets.Count(), frames.Count());
    bool finite = true;
    for (uint32_t i = 0; i < frames.Count(); ++i) {
      SCOPED_TRACE(i);
      const double* c = frames[i].frames[BodyFrameRecord::kComposed].rows[3];
      // The offset runs from the centre to the point, so swapping the operands would flip the
      // signs. The squares must also be added in this order, since floating-point sums can differ
      // in the last bit when regrouped.
      const double x = point[0] - c[0], y = point[1] - c[1], z = point[2] - c[2];
      const double squared = x * x + y * y + z * z;
      EXPECT_EQ(Bits(offsets.X()[i]), Bits(x));
      EXPECT_EQ(Bits(offsets.Y()[i]), Bits(y));
      EXPECT_EQ(Bits(offsets.Z()[i]), Bits(z));
      EXPECT_EQ(Bits(offsets.SquaredDistance()[i]), Bits(squared));
      EXPECT_EQ(Bits(offsets.Distance()[i]), Bits(std::sqrt(squared)));
      // The flag is worked out from the centres and not from the offsets, so it says nothing about
      // the point or about squares that overflow.
      finite = finite && std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
    }
    EXPECT_EQ(offsets.CentresFinite(), finite);
  }

  std::unique_ptr<StarSystem> system_;
  StarBody* star_ = nullptr;
  PlanetBody* planets_[4] = {};
  PlanetBody* moons_[2] = {};
};

TEST_F(BodyOffsetsTest, EveryMoveOfTheBodiesOrOfThePointIsSeenOnTheNextFrame) {
  // Not const, because two of the cases below write to it. The changes reach Refresh through this
  // same array.
  double point[3] = {1.2e11, -3.0e10, 4.5e9};
  BodyOffsets offsets;
  ASSERT_TRUE(offsets.Refresh(*system_, point));
  ExpectFresh(offsets, point);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool remade;
  };
  // These changes add up too. At 1.2e11 neighbouring doubles are about 1.5e-5 apart, so the least
  // step is lost on any comparison with a tolerance. Negating the third coordinate keeps the
  // point's length, so a check on length alone would miss it.
  const Case cases[] = {
      {"nothing moved", [] {}, false},
      {"a minute of motion", [&] { system_->Advance(60.0); }, true},
      {"a day of motion", [&] { system_->Advance(86400.0); }, true},
      {"the point moved by the least step", [&] { point[0] = std::nextafter(point[0], HUGE_VAL); }, true},
      {"the point moved along another axis", [&] { point[2] = -point[2]; }, true},
      {"a reference set", [&] { system_->SetReference(BodyReference(planets_[1]->Address(), oMatrix44d::Identity())); },
       true},
      {"an orbit set and the bodies moved on",
       [&] {
         planets_[2]->SetOrbit(PlanetOrbit(7));
         system_->Advance(1.0);
       },
       true},
      {"a body added and linked (an even count)",
       [&] {
         // This takes the table from seven rows to eight, which is four full pairs with no last
         // row alone.
         body_factory::MakePlanet(nullptr, star_, system_.get())->SetOrbit(PlanetOrbit(9));
         system_->Link();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(offsets.Refresh(*system_, point), c.remade);
    ExpectFresh(offsets, point);
    EXPECT_FALSE(offsets.Refresh(*system_, point)) << "kept until the next move";
  }
}

// The other system also has seven bodies, a star and six planets, so the row count cannot tell the
// two apart. Its planets start from k = 3, which puts its first one on an orbit of 4.0e11 where
// this system's has 1.0e11.
TEST_F(BodyOffsetsTest, AnotherSystemWithTheSameCountIsTakenAfresh) {
  const double point[3] = {1.0e9, 2.0e9, 3.0e9};
  StarSystem other(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &other);
  for (int k = 0; k < 6; ++k) body_factory::MakePlanet(nullptr, star, &other)->SetOrbit(PlanetOrbit(k + 3));
  other.Link();
  // If the counts ever differ, the test no longer shows what its name says, so it stops here.
  ASSERT_EQ(other.BodyTable().Count(), system_->BodyTable().Count());
  ExpectFresh(supercruise::ThreadBodyOffsets(*system_, point), point);
  const BodyOffsets& theirs = supercruise::ThreadBodyOffsets(other, point);
  const double* c = other.FrameRecords()[1].frames[BodyFrameRecord::kComposed].rows[3];
  // Row 1 is the first planet in both systems. Offsets kept from the system asked for just before
  // would show up here.
  EXPECT_EQ(Bits(theirs.X()[1]), Bits(point[0] - c[0]));
  ExpectFresh(supercruise::ThreadBodyOffsets(*system_, point), point);
  other.Reset();
}

// A body whose centre is not a number or infinite is flagged wherever its
// row lies (either lane of a pair, or the last row alone), and the swept
// tests pass it by while they still meet the others.
TEST_F(BodyOffsetsTest, ACentreThatIsNotFiniteIsFlaggedWhereverItsRowLies) {
  const double point[3] = {-2.0e11, 1.0e10, 0.0};
  // Rows pair up as 0 with 1, 2 with 3, 4 with 5, and 6 alone. Planet 1 is slot 2, a first lane;
  // planet 2 is slot 3, a second lane; the second moon is slot 6. Changing the bodies in SetUp
  // would move these places.
  const struct {
    const char* name;
    PlanetBody* body;
    double axis;
  } cases[] = {
      {"first lane, not a number", planets_[1], std::nan("")},
      {"second lane, infinite", planets_[2], HUGE_VAL},
      {"the last row, not a number", moons_[1], std::nan("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The orbit is copied and put back at the end of the round, so each case has just one bad
    // centre.
    const Orbit kept = c.body->GetOrbit();
    c.body->SetOrbit(Orbit(0.1, 0.2, 0.3, c.axis, 3.0e7, 0.05, 0, 0, 0));
    system_->Advance(1.0);
    const double* centre = system_->FrameRecords()[c.body->TableIndex()].frames[BodyFrameRecord::kComposed].rows[3];
    // Makes sure the bad orbit value really reached the composed frame; one coordinate that is not
    // finite is enough.
    ASSERT_FALSE(std::isfinite(centre[0]) && std::isfinite(centre[1]) && std::isfinite(centre[2]));
    const BodyOffsets& offsets = supercruise::ThreadBodyOffsets(*system_, point);
    EXPECT_FALSE(offsets.CentresFinite());
    ExpectFresh(offsets, point);
    // A segment from the point through the star meets the star, at a
    // fraction that is a number.
    BodyRayHit hit;
    // The third argument is the segment's end, not its direction. It is the point mirrored through
    // the origin, so the segment crosses the origin half way along.
    ASSERT_TRUE(supercruise::RayTestBodies(*system_, oVector3d{point[0], point[1], point[2]},
                                           oVector3d{-point[0], -point[1], -point[2]}, 0.0, false, &hit));
    EXPECT_EQ(hit.body, star_);
    // Comparisons with NaN are false, so a bad body can slip through a nearest-hit test and leave
    // NaN as the fraction. Checking the body alone would not show that.
    EXPECT_TRUE(std::isfinite(hit.fraction));
    c.body->SetOrbit(kept);
    system_->Advance(1.0);
    // The flag must clear once the centre is finite again, and not stay set from the earlier
    // frame.
    EXPECT_TRUE(supercruise::ThreadBodyOffsets(*system_, point).CentresFinite());
  }
}

// The slowdown, the nearby list and the swept tests read one frame's
// offsets: after the bodies move they measure them where they are now.
TEST_F(BodyOffsetsTest, ThePassesMeasureTheBodiesWhereTheyAreNow) {
  const double* at = system_->FrameRecords()[1].frames[BodyFrameRecord::kComposed].rows[3];
  // The ship's position is copied from the frame, so it stays put when the planet moves on. It
  // starts 1.0e8 from the centre of a planet of radius 6.0e6, and the segment of 2.0e8 runs
  // through that centre, entering the planet at a fraction of about 0.47.
  const oVector3d ship{at[0] + 1.0e8, at[1], at[2]};
  const double shipPoint[3] = {ship.x, ship.y, ship.z};
  const oVector3d ahead{ship.x - 2.0e8, ship.y, ship.z};
  // Reads the frames at each call, so it gives the distance at the time of asking. The result is
  // narrowed to float to match the distances it is compared with.
  const auto distanceTo = [&](const SystemBody* body) {
    const double* c = system_->FrameRecords()[body->TableIndex()].frames[BodyFrameRecord::kComposed].rows[3];
    const double x = c[0] - ship.x, y = c[1] - ship.y, z = c[2] - ship.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
  };
  // Only the chosen body and its distance are checked below, so these figures just have to let the
  // slowdown pick a body.
  SupercruiseSpeedLimits drive;
  drive.starLogOffset = 1.0f;
  drive.starLogScale = 0.5f;
  drive.massiveMinimum = 3.0e7f;
  drive.starMinimum = 1.0e7f;
  drive.maxSpeed = 6.0e8f;
  SupercruiseSlowdown slowdown;
  std::vector<NearbyBody> nearby;
  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "a frame after the bodies moved" : "the first frame");
    if (moved) system_->Advance(1.0e6);
    BodyRayHit hit;
    const bool met = supercruise::RayTestBodies(*system_, ship, ahead, 0.0, false, &hit);
    // After the move, either no hit or a hit on another body will do; only the first planet must
    // no longer be met.
    EXPECT_EQ(met && hit.body == planets_[0], !moved) << "the planet ahead, gone once it moved on";
    supercruise::ComputeSlowdown(*system_, shipPoint, -1.0, -1.0, drive, &slowdown);
    ASSERT_NE(slowdown.body, nullptr);
    EXPECT_EQ(static_cast<float>(slowdown.distance), distanceTo(slowdown.body));
    supercruise::CollectNearbyBodies(*system_, ship, &nearby);
    std::vector<float> fresh;
    for (const StarSystem::TableEntry& entry : system_->BodyTable()) fresh.push_back(distanceTo(entry.body));
    std::sort(fresh.begin(), fresh.end());
    // The same vector is passed in both rounds, so the collector must replace its contents: seven
    // entries again, not fourteen. The list is compared unsorted with the sorted distances, so it
    // must come nearest first.
    ASSERT_EQ(nearby.size(), fresh.size());
    for (size_t k = 0; k < fresh.size(); ++k) EXPECT_EQ(nearby[k].distance, fresh[k]) << k;
  }
}

// The offset rows two bodies a step and four (on CPUs with AVX): the same
// bits as the scalar sums (p - c, x x + y y + z z in that order, its root)
// and the same finite flag, for runs of every length, with each centre
// that is not finite alone in each place of the run (each lane and each
// body left over), among centres of every size.
TEST(BodyOffsetFormsTest, TheRowsAreTheScalarSumsBitForBitTwoAndFourLanesAStep) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values cover signed zeros, subnormals and a centre at 1.0e200, whose square overflows to
  // infinity. That last centre is still finite, so a flag drawn from the squared distance would be
  // wrong.
  const double finiteCentres[][3] = {
      {1.5e11, -2.0e10, 3.0e7}, {-0.0, 0.0, -0.0},         {4.0e-310, -4.0e-310, 1.0e-320},
      {1.0e200, -1.0e200, 0.0}, {6.0e6, 6.0e6 + 1.0, 0.5}, {-7.0e11, 1.0e-3, 9.0e15},
  };
  const double otherCentres[][3] = {{inf, 0.0, 0.0}, {0.0, -inf, 1.0}, {0.0, 0.0, nan}};
  // The NaN point makes offsets NaN while the centres stay finite, and the flag must still be true
  // then.
  const double points[][3] = {{0.0, 0.0, 0.0}, {-0.0, -0.0, -0.0}, {2.0e11, -3.0e9, 1.0}, {nan, 1.0, 2.0}};
  using Form = bool (*)(const BodyFrameRecord*, uint32_t, const double*, double*, double*, double*, double*, double*);
  std::vector<std::pair<const char*, Form>> forms = {
      {"two lanes", &supercruise::body_offsets_detail::OffsetRowsTwoLanes},
      {"the picked form", &supercruise::OffsetRows}};
  // The four-lane form is called only where the CPU has the instructions, as running it elsewhere
  // would fault.
  if (supercruise::body_offsets_detail::HasFourLanes()) {
    forms.emplace_back("four lanes", &supercruise::body_offsets_detail::OffsetRowsFourLanes);
  }
  // Any NaN matches any other, because the sign and payload that come out can depend on operand
  // order. All other values must match bit for bit, signed zeros included.
  const auto same = [](double got, double want) {
    return std::isnan(want) ? std::isnan(got) : std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want);
  };
  for (const auto& point : points) {
    // Lengths up to 13 leave every remainder after steps of two and of four. Length 0 must write
    // nothing and return true.
    for (uint32_t count = 0; count <= 13; ++count) {
      // Place count: every centre finite; else the other centre at place.
      for (uint32_t place = 0; place <= count; ++place) {
        for (size_t other = 0; other < std::size(otherCentres); ++other) {
          // With no bad centre inside the run the choice of centre makes no difference, so it is
          // tried once. A length of 13 gives 13 * 3 + 1 = 40 runs.
          if (place == count && other > 0) continue;
          SCOPED_TRACE(testing::Message() << "point " << point[0] << ", " << count << " bodies, other centre " << other
                                          << " at " << place);
          // One record more than the run. When place equals count, the centre that is not finite
          // lands in this extra record, so a form that reads past the last body would return false
          // where true is expected.
          std::vector<BodyFrameRecord> records(count + 1);
          for (uint32_t k = 0; k <= count; ++k) {
            for (oMatrix44d& frame : records[k].frames) frame = oMatrix44d::Identity();
            records[k].frames[BodyFrameRecord::kComposed].rows[0][1] = nan;  // only the origins are read
            double* origin = records[k].frames[BodyFrameRecord::kComposed].rows[3];
            const double* centre = k == place ? otherCentres[other] : finiteCentres[k % std::size(finiteCentres)];
            std::copy(centre, centre + 3, origin);
          }
          std::vector<double> want[5];
          for (uint32_t k = 0; k < count; ++k) {
            const double* c = records[k].frames[BodyFrameRecord::kComposed].rows[3];
            const double x = point[0] - c[0], y = point[1] - c[1], z = point[2] - c[2];
            const double squared = x * x + y * y + z * z;
            for (const auto& [row, value] : {std::pair{0, x}, {1, y}, {2, z}, {3, squared}, {4, std::sqrt(squared)}}) {
              want[row].push_back(value);
            }
          }
          for (const auto& [name, form] : forms) {
            SCOPED_TRACE(name);
            std::vector<double> got[5];
            // Each row has one more element, filled with -1.0, which must still be there
            // afterwards; a form that writes whole lanes past the end would overwrite it.
            for (std::vector<double>& row : got) row.assign(count + 1, -1.0);
            EXPECT_EQ(form(records.data(), count, point, got[0].data(), got[1].data(), got[2].data(), got[3].data(),
                           got[4].data()),
                      place == count);
            for (int row = 0; row < 5; ++row) {
              for (uint32_t k = 0; k < count; ++k) {
                EXPECT_TRUE(same(got[row][k], want[row][k]))
                    << "row " << row << ", body " << k << ": " << got[row][k] << " " << want[row][k];
              }
              EXPECT_EQ(got[row][count], -1.0) << "row " << row << " past the last body";
            }
          }
        }
      }
    }
  }
}

}  // namespace

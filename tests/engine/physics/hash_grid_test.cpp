/*
 * Drives the hash grid, mostly through its broad phase, and compares the pairs it reports with
 * those the box positions call for. Boxes are placed by their world bounds, queued by Add or
 * NotifyChanged, and taken up by UpdatePairs, which reports starts and ends to a recording cache.
 * Two rules underlie the expected values: bounds are floored to sixteenths of a unit and compared
 * inclusively, and the default cells are 40 units wide with borders at 20, 60 and so on. The last
 * tests insert into a grid directly and check random motion against a brute-force search.
 */
#include "engine/physics/hash_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/primitive_shapes.h"

using namespace oPhysics;

namespace {

// Keeps the pair set the grid reports, as the real cache would (a start
// of a present pair and an end of an absent one change nothing).
class RecordingCache : public PairCache {
 public:
  RecordingCache() : PairCache(nullptr) {}
  // Counts the call even when the pair is already present, so starts can exceed the number of
  // pairs; the return value says whether the pair was new.
  bool AddPair(Body* a, Body* b) override {
    ++starts;
    return pairs.insert(Key(a, b)).second;
  }
  bool RemovePair(Body* a, Body* b) override {
    ++ends;
    return pairs.erase(Key(a, b)) != 0;
  }
  bool Has(const Body* a, const Body* b) const { return pairs.count(Key(a, b)) != 0; }
  // Orders the two bodies by id, so (a, b) and (b, a) name the same entry.
  static std::pair<const Body*, const Body*> Key(const Body* a, const Body* b) {
    return a->Id() < b->Id() ? std::make_pair(a, b) : std::make_pair(b, a);
  }
  std::set<std::pair<const Body*, const Body*>> pairs;
  int starts = 0;
  int ends = 0;
};

// A broad phase over its own grid with a recording cache and boxed
// kinematic bodies placed by their world bounds.
class GridFixture : public ::testing::Test {
 protected:
  explicit GridFixture(oVector4 cell = GridBroadPhase::WorldCellSize()) : phase_(cell) { phase_.SetPairCache(&cache_); }
  // The bodies are destroyed before the phase, as the members go in reverse order, so the phase
  // must let go of them here while they still exist.
  ~GridFixture() override {
    phase_.RemoveAll();
    for (auto& body : bodies_) body->RemoveShape();
  }

  Body* MakeBox(oVector4 lo, oVector4 hi) {
    // Each body gets a shape of its own because Place writes the size into the shape; a shared one
    // would resize the other boxes too.
    auto* shape = new BoxShape(oVector4(1, 1, 1));
    bodies_.push_back(std::make_unique<BodyKind1>(oMatrix44::Identity()));
    Body* body = bodies_.back().get();
    body->SetShape(shape, oMatrix44::Identity());
    // Drops the creator's reference; the body's own keeps the shape alive for later calls to
    // Place.
    shape->Release();
    Place(body, lo, hi);
    phase_.Add(body);
    return body;
  }
  // Gives the body's box exactly these bounds.
  void Place(Body* body, oVector4 lo, oVector4 hi) {
    // The body must carry a BoxShape, as the cast is unchecked. The size is the full edge length:
    // bounds from (1, 0, 0) to (2, 1, 1) give size (1, 1, 1) and centre (1.5, 0.5, 0.5). Both
    // fields are written directly, so the stale flag has to be raised by hand or the old world
    // bounds would remain in use.
    auto* box = static_cast<BoxShape*>(body->GetShape());
    box->size = ClearW(hi - lo);
    body->transform.translation = SetW((lo + hi) * 0.5f, 1.0f);
    body->objectFlags |= kObjectBoundsStale;
  }
  // Only queues the change as a plain move (false); the recorded pairs are brought up to date by
  // the next UpdatePairs.
  void Move(Body* body, oVector4 lo, oVector4 hi) {
    Place(body, lo, hi);
    phase_.NotifyChanged(body, false);
  }
  HashGrid& Grid() { return *phase_.Grid(); }

  // The phase holds a pointer to the cache, so the cache is declared first and outlives it.
  RecordingCache cache_;
  GridBroadPhase phase_;
  std::vector<std::unique_ptr<Body>> bodies_;
};

class SmallCells : public GridFixture {
 protected:
  SmallCells() : GridFixture(oVector4(10, 10, 10, 0)) {}
};

TEST_F(GridFixture, TouchingBoxesPairAndPartAfterOneSixteenth) {
  Body* a = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  Body* b = MakeBox(oVector4(1, 0, 0), oVector4(2, 1, 1));
  phase_.UpdatePairs();
  EXPECT_TRUE(cache_.Has(a, b));
  // In sixteenths, b's lower edge goes from 16 to 17 while a's upper edge stays at 16. Equal
  // values still count as overlap, so one step is the smallest gap that parts them.
  Move(b, oVector4(1.0625f, 0, 0), oVector4(2.0625f, 1, 1));
  phase_.UpdatePairs();
  EXPECT_FALSE(cache_.Has(a, b));
  // Back again from the other side, and the same on y and z.
  Move(b, oVector4(1, 0, 0), oVector4(2, 1, 1));
  phase_.UpdatePairs();
  EXPECT_TRUE(cache_.Has(a, b));
  Move(b, oVector4(0, 1.0625f, 0), oVector4(1, 2, 1));
  phase_.UpdatePairs();
  EXPECT_FALSE(cache_.Has(a, b));
  // Now b's upper z edge meets a's lower one at 0, which checks the inclusive comparison from the
  // opposite side.
  Move(b, oVector4(0, 0, -1), oVector4(1, 1, 0));
  phase_.UpdatePairs();
  EXPECT_TRUE(cache_.Has(a, b));
  EXPECT_TRUE(Grid().CheckInvariants());
}

TEST_F(GridFixture, ObjectInFourCellsGivesOnePair) {
  // Cells on x and z start at -20, 20, ...: a box across x = 20 and z = 20
  // covers 2 x 2 x 1 cells.
  Body* a = MakeBox(oVector4(15, 0, 15), oVector4(25, 10, 25));
  Body* b = MakeBox(oVector4(16, 1, 16), oVector4(24, 9, 24));
  phase_.UpdatePairs();
  EXPECT_EQ(Grid().EntryCount(a), 4u);
  EXPECT_EQ(Grid().EntryCount(b), 4u);
  EXPECT_EQ(Grid().CellCount(), 4u);
  // The boxes meet in all four cells, yet the pair must be held once. The number of start calls is
  // left open, since repeated starts change nothing.
  EXPECT_EQ(cache_.pairs.size(), 1u);
  EXPECT_GE(cache_.starts, 1);
}

TEST_F(GridFixture, MovingIntoNewCellsDeletesOldCellsAndEndsOnlyLostPairs) {
  Body* mover = MakeBox(oVector4(0, 0, 0), oVector4(4, 4, 4));
  Body* stay = MakeBox(oVector4(2, 2, 2), oVector4(3, 3, 3));
  Body* far = MakeBox(oVector4(200, 0, 0), oVector4(204, 4, 4));
  Body* far2 = MakeBox(oVector4(199, 0, 0), oVector4(201, 1, 1));
  phase_.UpdatePairs();
  EXPECT_TRUE(cache_.Has(mover, stay));
  EXPECT_TRUE(cache_.Has(far, far2));
  EXPECT_EQ(Grid().CellCount(), 2u);
  // On x the cell index is floor((x - 20) / 40): the mover leaves cell -1 for cell 4, where both
  // far boxes lie. It overlaps the one spanning 200 to 204 but not the one ending at 201.
  Move(mover, oVector4(202, 2, 2), oVector4(203, 3, 3));
  phase_.UpdatePairs();
  EXPECT_FALSE(cache_.Has(mover, stay));
  EXPECT_TRUE(cache_.Has(mover, far));
  EXPECT_FALSE(cache_.Has(mover, far2));
  EXPECT_TRUE(cache_.Has(far, far2));
  EXPECT_EQ(Grid().CellCount(), 2u);  // the mover shares both cells it touched
  // This was the last box in cell -1, so that cell must go while cell 2 appears: (100 - 20) / 40 =
  // 2. The count stays at 2, which is why the cells are also looked up by index.
  Move(stay, oVector4(100, 0, 0), oVector4(101, 1, 1));
  phase_.UpdatePairs();
  EXPECT_EQ(Grid().CellCount(), 2u);
  EXPECT_EQ(Grid().FindCell(-1, -1, -1), nullptr);
  EXPECT_NE(Grid().FindCell(2, -1, -1), nullptr);
  EXPECT_TRUE(Grid().CheckInvariants());
}

TEST_F(GridFixture, UpdateListFlags) {
  struct Case {
    uint32_t flag;
    bool inGridAfter;
    int extraEnds;
    int extraStarts;
  };
  // The first flag takes the body out of the grid, so its pair ends for good. The second leaves it
  // in but ends and restarts the pair, as a re-insertion does.
  const Case cases[] = {{kObjectNoPairs, false, 1, 0}, {0x10, true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Body* a = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
    Body* b = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
    phase_.UpdatePairs();
    ASSERT_TRUE(cache_.Has(a, b));
    // The counters run on across the cases, so only the differences are compared.
    const int starts = cache_.starts;
    const int ends = cache_.ends;
    phase_.NotifyChanged(a, false);
    // Raised after the notification, so UpdatePairs must read the flag at update time.
    a->objectFlags |= c.flag;
    phase_.UpdatePairs();
    EXPECT_EQ(cache_.ends - ends, c.extraEnds);
    EXPECT_EQ(cache_.starts - starts, c.extraStarts);
    EXPECT_EQ(cache_.Has(a, b), c.inGridAfter);
    // Bit 0x40 and a non-negative handle must agree: both mark a body that is in the grid.
    EXPECT_EQ((a->objectFlags & 0x40) != 0, c.inGridAfter);
    EXPECT_EQ(a->gridHandle >= 0, c.inGridAfter);
    EXPECT_EQ(a->objectFlags & 0x18u, 0u);
    phase_.Remove(a);
    phase_.Remove(b);
    cache_.pairs.clear();
  }
  EXPECT_EQ(Grid().CellCount(), 0u);
}

TEST_F(GridFixture, FiltersThatDoNotMeetNeverPairUntilReinserted) {
  Body* a = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  Body* b = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  // The boxes are already added, but the filters still count because the pair test runs in the
  // first UpdatePairs.
  a->SetCollisionFilter({1, 1});
  b->SetCollisionFilter({2, 2});
  phase_.UpdatePairs();
  EXPECT_FALSE(cache_.Has(a, b));
  // A move alone does not test the filters again...
  b->SetCollisionFilter({2, 1});
  // The boxes overlap before and after this move, so it starts no new overlap.
  Move(b, oVector4(0, 0, 0), oVector4(1, 1, 1.5f));
  phase_.UpdatePairs();
  EXPECT_FALSE(cache_.Has(a, b));
  // ...a re-insertion does.
  phase_.NotifyChanged(b, true);
  phase_.UpdatePairs();
  EXPECT_TRUE(cache_.Has(a, b));
}

TEST_F(GridFixture, FifthCellGrowsTheTable) {
  std::vector<Body*> boxes;
  for (int i = 0; i < 5; ++i) {
    const float x = 100.0f * static_cast<float>(i);
    boxes.push_back(MakeBox(oVector4(x, 0, 0), oVector4(x + 1, 1, 1)));
    phase_.UpdatePairs();
    // Four cells fill the table of four without growth; the fifth doubles it. The modulus is one
    // less than the capacity, 3 and then 7.
    EXPECT_EQ(Grid().CellCapacity(), i < 4 ? 4u : 8u);
    EXPECT_EQ(Grid().Modulus(), i < 4 ? 3u : 7u);
  }
  // A new modulus changes where cells belong, so each one made before the growth must still be
  // found. The x values 0, 100, 200, 300 and 400 give the distinct indices -1, 2, 4, 7 and 9.
  for (Body* box : boxes) {
    const int32_t cx = static_cast<int32_t>(std::floor((box->GetWorldBounds().min.x() - 20.0f) / 40.0f));
    EXPECT_NE(Grid().FindCell(cx, -1, -1), nullptr) << cx;
  }
  EXPECT_TRUE(Grid().CheckInvariants());
}

TEST_F(GridFixture, CellRanges) {
  struct Case {
    float lo, hi;
    int32_t first, last;
  };
  // Cells are half open: 20 starts cell 0 and 59.9 is still in it. Rounding must go down, not
  // toward zero: 19 gives -0.025 and so cell -1, and -21 gives -1.025 and so cell -2.
  const Case cases[] = {{19, 21, -1, 0}, {20, 59.9f, 0, 0}, {-21, -19, -2, -1}, {0, 0, -1, -1}};
  for (const Case& c : cases) {
    GridBox q, cells;
    EXPECT_TRUE(Grid().ComputeRanges({oVector4(c.lo, 0, 0), oVector4(c.hi, 1, 1)}, &q, &cells));
    EXPECT_EQ(cells.min[0], c.first) << c.lo;
    EXPECT_EQ(cells.max[0], c.last) << c.hi;
    EXPECT_EQ(q.min[0], static_cast<int32_t>(std::floor(c.lo * 16)));
    EXPECT_EQ(q.max[0], static_cast<int32_t>(std::floor(c.hi * 16)));
  }
  EXPECT_EQ(HashGrid::CellHash(1, 2, 3), (73856093u) ^ (2u * 19349663u) ^ (3u * 83492791u));
}

TEST_F(GridFixture, UnusableBoundsStayOutOfTheGridUntilUsable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Besides infinity and NaN, finite bounds can be unusable: 2e8 * 16 = 3.2e9 does not fit a
  // signed 32-bit coordinate. One bad edge on one axis is enough to keep the whole box out.
  const oVector4 bad[][2] = {{oVector4(0, 0, 0), oVector4(inf, 1, 1)},
                             {oVector4(nan, 0, 0), oVector4(1, 1, 1)},
                             {oVector4(-2e8f, 0, 0), oVector4(1, 1, 1)},
                             {oVector4(0, 0, 0), oVector4(1, 1, 2e8f)}};
  Body* other = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
  for (const auto& box : bad) {
    Body* body = MakeBox(oVector4(0, 0, 0), oVector4(1, 1, 1));
    phase_.UpdatePairs();
    ASSERT_TRUE(cache_.Has(body, other));
    Move(body, box[0], box[1]);
    phase_.UpdatePairs();
    EXPECT_EQ(body->gridHandle, -1);
    EXPECT_EQ(body->objectFlags & 0x40u, 0u);
    EXPECT_FALSE(cache_.Has(body, other));
    EXPECT_EQ(Grid().UnplaceableCount(), 1u);
    // The body was never removed from the phase, so a move to usable bounds is enough to put it
    // back and restore its pair.
    Move(body, oVector4(0.5f, 0, 0), oVector4(1, 1, 1));
    phase_.UpdatePairs();
    EXPECT_TRUE(cache_.Has(body, other));
    EXPECT_EQ(Grid().UnplaceableCount(), 0u);
    // Takes the body out so that the next case again has just one partner for the fixed box.
    phase_.Remove(body);
  }
  EXPECT_TRUE(Grid().CheckInvariants());
}

TEST_F(SmallCells, HugeBoxesAreCappedPerObject) {
  // Uncapped, 2e6 units at 10 per cell would be 200000 cells on each axis, or 8e15 in all.
  Body* a = MakeBox(oVector4(-1e6f, -1e6f, -1e6f), oVector4(1e6f, 1e6f, 1e6f));
  phase_.UpdatePairs();
  EXPECT_LE(Grid().EntryCount(a), HashGrid::kMaxCellsPerProxy);
  EXPECT_GT(Grid().EntryCount(a), 0u);
  Move(a, oVector4(0, 0, 0), oVector4(1, 1, 1));
  phase_.UpdatePairs();
  EXPECT_EQ(Grid().EntryCount(a), 1u);
  // A single remaining cell shows that those the huge box filled were deleted when it shrank.
  EXPECT_EQ(Grid().CellCount(), 1u);
}

TEST(HashGridCell, MoreThan32768EntriesInOneCellKeepTheirOrder) {
  RecordingCache cache;
  // Cells of 1e5 units hold the whole row of boxes, which reaches x = 32799, in one cell. Without
  // a broad phase in between, Insert and Move report pairs at once, with no UpdatePairs.
  HashGrid grid(oVector4(1e5f, 1e5f, 1e5f, 0));
  grid.SetPairCache(&cache);
  auto* shape = new BoxShape(oVector4(0.5f, 0.5f, 0.5f));
  std::vector<std::unique_ptr<Body>> bodies;
  // Just above 32768, so indices or counts kept in signed 16 bits would overflow.
  const int n = 32800;
  for (int i = 0; i < n; ++i) {
    oMatrix44 m = oMatrix44::Identity();
    const float p = static_cast<float>(i);
    // Only x separates neighbours: edges of 0.5 at a spacing of 1 leave a gap of 0.5, while on y
    // they touch and on z they overlap. All bodies can share one shape because only their
    // transforms differ.
    m.translation = oVector4(p, p * 0.5f, p * 0.25f, 1.0f);
    bodies.push_back(std::make_unique<BodyKind1>(m));
    bodies.back()->SetShape(shape, oMatrix44::Identity());
    ASSERT_TRUE(grid.Insert(bodies.back().get()));
  }
  shape->Release();
  ASSERT_EQ(grid.CellCount(), 1u);
  EXPECT_EQ(grid.CellAt(0)->count, static_cast<uint32_t>(n));
  EXPECT_TRUE(grid.CheckInvariants());
  EXPECT_TRUE(cache.pairs.empty());
  // The last box slides onto the first: exactly one pair.
  Body* last = bodies.back().get();
  // In sixteenths the box now spans 0 to 8 on x. The first spans -4 to 4 and the second starts at
  // 12, so only the first is met, after the moved edges have passed those of thousands of other
  // entries.
  last->transform.translation = oVector4(0.25f, 0, 0, 1);
  last->objectFlags |= kObjectBoundsStale;
  ASSERT_TRUE(grid.Move(last));
  EXPECT_TRUE(grid.CheckInvariants());
  EXPECT_EQ(cache.pairs.size(), 1u);
  EXPECT_TRUE(cache.Has(last, bodies.front().get()));
  for (auto& body : bodies) body->RemoveShape();
}

// Random boxes moving through a few cells: after every update the cache
// holds exactly the pairs whose quantised boxes overlap.
TEST_F(SmallCells, MatchesBruteForceUnderRandomMotion) {
  // A fixed seed lets a failing round be repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-25.0f, 25.0f);
  std::uniform_real_distribution<float> size(0.2f, 8.0f);
  std::uniform_real_distribution<float> step(-3.0f, 3.0f);
  std::vector<Body*> boxes;
  std::vector<std::pair<oVector4, oVector4>> bounds;
  for (int i = 0; i < 120; ++i) {
    const oVector4 lo(pos(rng), pos(rng), pos(rng));
    const oVector4 hi = lo + oVector4(size(rng), size(rng), size(rng));
    boxes.push_back(MakeBox(lo, hi));
  }
  // Repeats the grid's own rounding. It reads the body's bounds rather than the requested ones, as
  // going through centre and size can shift an edge by a rounding error.
  auto quantised = [](Body* b, int a, bool max) {
    const oAabb& box = b->GetWorldBounds();
    return static_cast<int32_t>(std::floor((max ? box.max : box.min).Lane(a) * 16.0f));
  };
  for (int round = 0; round < 60; ++round) {
    for (Body* b : boxes) {
      // About two thirds of the boxes stay put each round, so their pairs must survive the moves
      // of others.
      if (rng() % 3 != 0) continue;
      const oAabb box = b->GetWorldBounds();
      const oVector4 d(step(rng), step(rng), step(rng));
      // One move in four also lengthens the box on x and z, by up to 2 units, so edges of one box
      // do not always shift together. The growth is kept in later rounds.
      const oVector4 grow = (rng() % 4 == 0) ? oVector4(size(rng), 0, size(rng)) * 0.25f : oVector4(0, 0, 0);
      Move(b, box.min + d, box.max + d + grow);
    }
    phase_.UpdatePairs();
    ASSERT_TRUE(Grid().CheckInvariants()) << round;
    // Built afresh from all 7140 pairs of the 120 boxes, with no use of earlier rounds.
    std::set<std::pair<const Body*, const Body*>> expected;
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        bool overlap = true;
        for (int a = 0; a < 3; ++a) {
          overlap = overlap && quantised(boxes[i], a, false) <= quantised(boxes[j], a, true) &&
                    quantised(boxes[j], a, false) <= quantised(boxes[i], a, true);
        }
        if (overlap) expected.insert(RecordingCache::Key(boxes[i], boxes[j]));
      }
    }
    // Comparing whole sets catches both a missed start and a pair that should have ended.
    ASSERT_EQ(cache_.pairs, expected) << round;
  }
}

}  // namespace

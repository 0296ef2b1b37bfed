// System requests, filters and the iterator over the stand-in galaxy.
#include "galaxy/sectors/system_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "sector_fixture.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

constexpr uint64_t kAllKinds = ~uint64_t{0};
const SystemAddress kSol(10477373803ull);

class SystemRequestTest : public StandInGalaxyTest {
 protected:
  void SetUp() override {
    BindCells(true);
    if (HasFatalFailure()) return;
    names_ = std::make_unique<SystemNames>(&world_->regionIndex, world_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
  }
  void TearDown() override {
    requests_.reset();
    EXPECT_EQ(cells_->CellCount(), 0u);
    cells_.reset();
  }

  // Every request the filter's walk yields, by address.
  std::vector<uint64_t> Walk(const SystemFilter& filter) {
    std::vector<uint64_t> found;
    GalaxySystemIterator it = GalaxySystemIterator::Start(&filter);
    for (;;) {
      EXPECT_TRUE(it.Advance());
      if (it.State() == GalaxySystemIterator::kEnded) break;
      found.push_back(it.Current().GetAddress().Value());
      it.Next();
    }
    EXPECT_TRUE(it == GalaxySystemIterator::Begin(&filter));
    return found;
  }

  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
};

TEST_F(SystemRequestTest, OneRequestPerAddressLivingWhileHeld) {
  SystemRequestRef a = requests_->GetSystem(kSol);
  SystemRequestRef b = requests_->GetSystem(kSol);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(requests_->Count(), 1u);
  EXPECT_TRUE(a.Resolve());
  EXPECT_EQ(a.GetName(), "Sol");
  EXPECT_EQ(a.GetStarValue(), 4096u);  // one solar mass, 20.12
  EXPECT_NEAR(a.GetPosition().x(), 49985.0f, 0.01f);
  EXPECT_NEAR(a.GetPosition().z(), 24105.0f, 0.01f);
  a.Release();
  EXPECT_EQ(requests_->Count(), 1u);
  b.Release();
  EXPECT_EQ(requests_->Count(), 0u);
  EXPECT_EQ(cells_->CellCount(), 0u);  // the request held its cell (and its ancestors)
  SystemRequestRef again = requests_->GetSystem(kSol);
  EXPECT_EQ(requests_->Count(), 1u);
  EXPECT_EQ(again->State(), SystemRequest::kResolved);
}

TEST_F(SystemRequestTest, BeforeTheGalaxyIsBoundARequestWaitsAndResolvesAfterTheBinding) {
  requests_.reset();
  cells_ = std::make_unique<SectorCellCache>(64);
  requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
  SystemRequestRef sol = requests_->GetSystem(kSol);
  ASSERT_TRUE(sol);
  EXPECT_FALSE(sol.Resolve()) << "no density model or catalogue yet";
  EXPECT_EQ(sol->State(), SystemRequest::kUnresolved);
  EXPECT_FALSE(sol.Resolve()) << "asked again, still waiting";
  GalaxyCellSources sources;
  sources.density = world_->density;
  cells_->Bind(sources);
  EXPECT_FALSE(sol.Resolve()) << "a density model without the catalogue makes nothing";
  sources.stars = world_->stars;
  cells_->Bind(sources);
  ASSERT_TRUE(sol.Resolve());
  EXPECT_EQ(sol.GetName(), "Sol");
  EXPECT_EQ(sol.GetStarValue(), 4096u);
}

TEST_F(SystemRequestTest, EmptyReferencesAndIndexesPastTheListAnswerNothing) {
  SystemRequestRef empty;
  EXPECT_EQ(empty.GetAddress().Value(), 0u);
  EXPECT_EQ(empty.GetName(), "");
  EXPECT_EQ(empty.GetStarValue(), 0u);
  EXPECT_EQ(empty.GetPosition().x(), 0.0f);
  EXPECT_FALSE(empty.Resolve());
  const SystemAddress past(kSol.Value() | (uint64_t{5000} << (44 - 9)));
  SystemRequestRef none = requests_->GetSystem(past);
  EXPECT_EQ(none->State(), SystemRequest::kNoStar);
  EXPECT_FALSE(none.Resolve());
  EXPECT_EQ(none.GetName(), "");
}

TEST_F(SystemRequestTest, ThreadsShareRequestsAndLeaveNothingBehind) {
  SectorCellRef cell = cells_->GetCell(kSol);
  const uint32_t count = std::min(cell->StarCount(), 64u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const uint32_t index = static_cast<uint32_t>(round * 7 + t) % count;
        SystemRequestRef r = requests_->GetSystem(SystemAddress(kSol.Value() | (uint64_t{index} << 35)));
        EXPECT_TRUE(r.Resolve());
        EXPECT_EQ(r->Star(), cell->GetStar(index));
        SystemRequestRef copy = r;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(requests_->Count(), 0u);
}

TEST_F(SystemRequestTest, BatchRequestsOfOneCellShareTheCache) {
  SectorCellRef cell = cells_->GetCell(kSol);
  SystemRequestRef held = requests_->GetSystem(kSol);
  SystemRequestCache::Entry entries[3] = {
      {kSol.Value(), {}}, {kSol.Value() | (uint64_t{1} << 35), {}}, {kSol.Value() | (uint64_t{100000} << 35), {}}};
  requests_->GetSystems(entries, 3, cell.Get());
  EXPECT_EQ(entries[0].request.Get(), held.Get());
  EXPECT_EQ(entries[1].request->State(), SystemRequest::kResolved);
  EXPECT_EQ(entries[1].request->Star(), cell->GetStar(1));
  EXPECT_EQ(entries[2].request->State(), SystemRequest::kNoStar);
}

// A batch handed a cell may hold a star of another cell: its request must
// stand on that cell's star, not on the given cell's star of the same index.
TEST_F(SystemRequestTest, ABatchEntryOfAnotherCellResolvesInItsOwnCell) {
  SectorCellRef cell = cells_->GetCell(kSol);
  SectorCellRef other = cells_->GetCell(kSol.CellPart().ParentCell());
  ASSERT_NE(other->Address(), cell->Address());
  ASSERT_GT(cell->StarCount(), 1u);
  ASSERT_GT(other->StarCount(), 1u);
  SystemRequestCache::Entry entries[3] = {
      {cell->GetStar(1)->address, {}}, {other->GetStar(1)->address, {}}, {cell->GetStar(0)->address, {}}};
  requests_->GetSystems(entries, 3, cell.Get());
  EXPECT_EQ(entries[0].request->Star(), cell->GetStar(1));
  EXPECT_EQ(entries[1].request->Star(), other->GetStar(1));
  EXPECT_EQ(entries[1].request->Cell(), other.Get());
  EXPECT_EQ(entries[2].request->Star(), cell->GetStar(0));
}

// The three ways in (by address, a cell's batch, the iterator's) must find
// the same request for an address at every level, however the cell's part
// of the address is spelt.
TEST_F(SystemRequestTest, EveryWayInFindsTheOneRequestOfAnAddressAtEveryLevel) {
  uint32_t live = 0;
  std::vector<SystemRequestRef> held;
  for (uint32_t level = 0; level <= 7; ++level) {
    SCOPED_TRACE(level);
    SectorCellRef cell = cells_->GetCell(SystemAddress::Pack(4998, 4098, 2410, level));
    const uint32_t count = std::min(cell->StarCount(), 4u);
    std::vector<SystemRequestCache::Entry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
      held.push_back(requests_->GetOrCreate(cell.Get(), cell->GetStar(i), i));
      entries[i].address = cell->GetStar(i)->address;
      EXPECT_EQ(held.back().GetAddress().Value(), entries[i].address);
    }
    requests_->GetSystems(entries.data(), count, cell.Get());
    for (uint32_t i = 0; i < count; ++i) {
      const SystemRequestRef& first = held[held.size() - count + i];
      EXPECT_EQ(entries[i].request.Get(), first.Get());
      EXPECT_EQ(requests_->GetSystem(SystemAddress(entries[i].address)).Get(), first.Get());
    }
    live += count;
    EXPECT_EQ(requests_->Count(), live);
  }
  ASSERT_GT(live, 8u);
  held.clear();
  EXPECT_EQ(requests_->Count(), 0u);
}

// A cell's requests share one block while a request made before it (by
// address) is kept on its own: in whatever order the ways come and the
// holders let go, an address has one request at a time, each on its own
// star, and the block and its cell go with the last of them.
TEST_F(SystemRequestTest, AnAddressKeepsOneRequestWhicheverWayMadeItFirst) {
  enum Way { kByAddress, kBatch, kWalk };
  const std::vector<std::vector<Way>> orders = {{kByAddress, kBatch, kWalk}, {kByAddress, kWalk, kBatch},
                                                {kBatch, kByAddress, kWalk}, {kBatch, kWalk, kByAddress},
                                                {kWalk, kByAddress, kBatch}, {kWalk, kBatch, kByAddress}};
  for (const std::vector<Way>& order : orders) {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    SectorCellRef cell = cells_->GetCell(kSol);
    ASSERT_GT(cell->StarCount(), 3u);
    const auto make = [&](Way way, uint32_t index) {
      const SystemAddress address(cell->GetStar(index)->address);
      if (way == kByAddress) return requests_->GetSystem(address);
      if (way == kWalk) return requests_->GetOrCreate(cell.Get(), cell->GetStar(index), index);
      SystemRequestCache::Entry entry{address.Value(), {}};
      requests_->GetSystems(&entry, 1, cell.Get());
      return std::move(entry.request);
    };
    // Star 2 by each way in turn; star 3 by the order's last way, so the
    // cell keeps a request while star 2's come and go.
    std::vector<SystemRequestRef> held;
    for (Way way : order) held.push_back(make(way, 2));
    const SystemRequestRef other = make(order[2], 3);
    for (const SystemRequestRef& ref : held) {
      EXPECT_EQ(ref.Get(), held[0].Get());
      EXPECT_EQ(ref->State(), SystemRequest::kResolved);
      EXPECT_EQ(ref->Star(), cell->GetStar(2));
      EXPECT_EQ(ref->Cell(), cell.Get());
    }
    EXPECT_EQ(other->Star(), cell->GetStar(3));
    EXPECT_EQ(requests_->Count(), 2u);
    // Gone and made again, by each way, while star 3's request stays.
    for (Way way : order) {
      held.clear();
      EXPECT_EQ(requests_->Count(), 1u);
      held.push_back(make(way, 2));
      EXPECT_EQ(held[0]->Star(), cell->GetStar(2));
      for (Way again : order) EXPECT_EQ(make(again, 2).Get(), held[0].Get());
    }
    held.clear();
  }
  // Every request and block gone: the cells went with them (the fixture's
  // tear-down checks), and an address is made afresh on its star.
  EXPECT_EQ(requests_->Count(), 0u);
  EXPECT_EQ(cells_->CellCount(), 0u);
  SystemRequestRef sol = requests_->GetSystem(kSol);
  ASSERT_EQ(sol->State(), SystemRequest::kResolved);
  EXPECT_EQ(sol->Address(), kSol);
  EXPECT_EQ(sol->Cell()->GetStar(kSol.SystemIndex()), sol->Star());
}

// Threads take and drop the requests of many cells by all three ways at
// once, so that last releases race lookups of the same addresses: every
// request must be the address's own, and nothing may stay behind.
TEST_F(SystemRequestTest, ThreadsOverManyCellsGetTheirOwnRequestsAndLeaveNothingBehind) {
  std::vector<SectorCellRef> cells;
  for (uint32_t level = 0; level <= 4; ++level) {
    for (uint32_t dx = 0; dx < 4; ++dx) {
      SectorCellRef cell = cells_->GetCell(SystemAddress::Pack(4992 + (dx << level), 4098, 2410, level));
      if (cell->StarCount() > 0) cells.push_back(std::move(cell));
    }
  }
  ASSERT_GT(cells.size(), 8u);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<SystemRequestRef> kept;
      for (uint32_t round = 0; round < 300; ++round) {
        SectorCell* cell = cells[(round * 5 + t) % cells.size()].Get();
        const uint32_t count = std::min(cell->StarCount(), 6u);
        SystemRequestCache::Entry entries[6];
        for (uint32_t i = 0; i < count; ++i) entries[i].address = cell->GetStar(i)->address;
        switch ((round + t) % 3) {
          case 0:
            requests_->GetSystems(entries, count, cell);
            break;
          case 1:
            for (uint32_t i = 0; i < count; ++i)
              entries[i].request = requests_->GetSystem(SystemAddress(entries[i].address));
            break;
          default:
            for (uint32_t i = 0; i < count; ++i) entries[i].request = requests_->GetOrCreate(cell, cell->GetStar(i), i);
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
          ASSERT_TRUE(entries[i].request.Resolve());
          EXPECT_EQ(entries[i].request.GetAddress().Value(), entries[i].address);
          EXPECT_EQ(entries[i].request->Star(), cell->GetStar(i));
        }
        // Some stay a few rounds, so that lookups find live requests too.
        if (round % 4 == 0) kept.push_back(entries[round % count].request);
        if (kept.size() > 3) kept.erase(kept.begin());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(requests_->Count(), 0u);
}

TEST_F(SystemRequestTest, ASphereYieldsExactlyTheStarsOfItsBoxWithinItsRadius) {
  const oVector4 centre(49985.0f, 40985.0f, 24105.0f);
  const float radius = 20.0f;
  const SphereSystemFilter sphere(requests_.get(), centre, radius, kAllKinds);
  std::vector<uint64_t> inSphere = Walk(sphere);
  // The same from every star of the cells over the box, measured here.
  const CellRangeFilter box(requests_.get(), SystemAddress::CellFromPosition(centre - oVector4::Splat(radius), 0),
                            SystemAddress::CellFromPosition(centre + oVector4::Splat(radius), 0), kAllKinds);
  std::vector<uint64_t> expected;
  GalaxySystemIterator it = GalaxySystemIterator::Start(&box);
  for (; it.Advance() && it.State() != GalaxySystemIterator::kEnded; it.Next()) {
    const oVector4 p = it.Current().GetPosition();
    const float dx = p.x() - centre.x(), dy = p.y() - centre.y(), dz = p.z() - centre.z();
    if (dx * dx + dy * dy + dz * dz <= radius * radius) expected.push_back(it.Current().GetAddress().Value());
  }
  std::sort(inSphere.begin(), inSphere.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::adjacent_find(inSphere.begin(), inSphere.end()), inSphere.end());  // no star twice
  EXPECT_EQ(inSphere, expected);
  EXPECT_GT(inSphere.size(), 20u);
  const SystemAddress sirius = world_->stars->FindByName("Sirius", false);
  EXPECT_TRUE(std::binary_search(inSphere.begin(), inSphere.end(), kSol.Value()));
  EXPECT_TRUE(std::binary_search(inSphere.begin(), inSphere.end(), sirius.Value()));
}

// A walk told not to generate stops before each cell still to be made and
// stays there until it may; it yields the same stars in the same order.
TEST_F(SystemRequestTest, AWalkThatMayNotGenerateWaitsAtEachNewCellAndYieldsTheSameStars) {
  const oVector4 centre(49985.0f, 40985.0f, 24105.0f);
  const CellRangeFilter box(requests_.get(), SystemAddress::CellFromPosition(centre - oVector4::Splat(40.0f), 0),
                            SystemAddress::CellFromPosition(centre + oVector4::Splat(40.0f), 0), kAllKinds);
  std::vector<uint64_t> found;
  uint32_t waits = 0;
  GalaxySystemIterator it = GalaxySystemIterator::Start(&box);
  for (;;) {
    if (!it.Advance(false)) {
      ++waits;
      ASSERT_EQ(it.State(), GalaxySystemIterator::kCellStart);
      ASSERT_FALSE(it.Advance(false)) << "the cell was made after all";
      ASSERT_TRUE(it.Advance(true));
    }
    if (it.State() == GalaxySystemIterator::kEnded) break;
    found.push_back(it.Current().GetAddress().Value());
    it.Next();
  }
  // The box spans several cells, each new to this cache.
  EXPECT_GT(waits, 0u);
  const std::vector<uint64_t> expected = Walk(box);
  EXPECT_EQ(found, expected);
  EXPECT_GT(expected.size(), 20u);
}

TEST_F(SystemRequestTest, FiltersByKindRadiusZeroAndMass) {
  const SystemAddress sirius = world_->stars->FindByName("Sirius", false);
  SystemRequestRef siriusRef = requests_->GetSystem(sirius);
  const oVector4 at = siriusRef.GetPosition();
  struct Case {
    const char* what;
    float radius;
    uint64_t kinds;
    std::vector<uint64_t> expected;
  } cases[] = {
      {"kind A only", 0.0f, uint64_t{1} << 2, {sirius.Value()}},
      {"kind G only", 0.0f, uint64_t{1} << 4, {}},
      {"no kinds", 30.0f, 0, {}},
  };
  for (const Case& c : cases) {
    const SphereSystemFilter filter(requests_.get(), at, c.radius, c.kinds);
    EXPECT_EQ(Walk(filter), c.expected) << c.what;
  }
  // Radius 0 on the star: Sirius and its white dwarf, which shares its place.
  const SphereSystemFilter onStar(requests_.get(), at, 0.0f, kAllKinds);
  const std::vector<uint64_t> both = Walk(onStar);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(std::find(both.begin(), both.end(), sirius.Value()), both.end());
  for (uint64_t address : both) {
    SystemRequestRef r = requests_->GetSystem(SystemAddress(address));
    ASSERT_TRUE(r.Resolve());
    if (address != sirius.Value()) {
      EXPECT_EQ(r->Star()->primaryId, siriusRef->Star()->ownId);
    }
  }
  // Mass-scaled: 4 LY per solar mass around Sol reaches Sirius (2.47 solar
  // masses, 8.6 LY) but not Procyon (1.79, 11.4 LY).
  const MassScaledSphereFilter massive(requests_.get(), oVector4(49985.0f, 40985.0f, 24105.0f), 4.0f, kAllKinds);
  const std::vector<uint64_t> found = Walk(massive);
  const SystemAddress procyon = world_->stars->FindByName("Procyon", false);
  EXPECT_NE(std::find(found.begin(), found.end(), sirius.Value()), found.end());
  EXPECT_EQ(std::find(found.begin(), found.end(), procyon.Value()), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), kSol.Value()), found.end());
}

// Accepts the two sectors given and, inside them, only the cells over one
// level-0 cell of the second.
class OneColumnFilter : public SystemFilter {
 public:
  OneColumnFilter(SystemRequestCache* cache, SystemAddress first, SystemAddress target)
      : SystemFilter(cache, kAllKinds), target_(target) {
    firstSector = first;
    lastSector = SystemAddress::Pack(target.FullX(), target.FullY(), target.FullZ(), 7);
  }
  bool AcceptsCell(SystemAddress cell) const override {
    const uint32_t edge = 1u << cell.CellLevel();
    return target_.FullX() - cell.FullX() < edge && target_.FullY() - cell.FullY() < edge &&
           target_.FullZ() - cell.FullZ() < edge;
  }
  bool AcceptsStar(const SectorStar&) const override { return true; }

 private:
  SystemAddress target_;
};

TEST_F(SystemRequestTest, TheWalkSkipsRejectedSectorsAndVisitsEachAcceptedCellOnce) {
  const SystemAddress target = SystemAddress::Pack(4998, 4098, 2410, 0);
  const OneColumnFilter filter(requests_.get(), SystemAddress::Pack(4998 - 128, 4098, 2410, 7), target);
  GalaxySystemIterator start = GalaxySystemIterator::Start(&filter);
  EXPECT_EQ(start.CellAddress(), SystemAddress::Pack(4998, 4098, 2410, 7));
  std::vector<uint64_t> found = Walk(filter);
  std::vector<uint64_t> expected;
  for (uint32_t level = 0; level <= 7; ++level) {
    SectorCellRef cell = cells_->GetCell(SystemAddress::Pack(4998, 4098, 2410, level));
    for (uint32_t i = 0; i < cell->StarCount(); ++i) expected.push_back(cell->GetStar(i)->address);
  }
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
}

// Letting go of a walk's references at once: each reference ends empty, a
// request someone else still holds stays (with its cell), the others go
// with their cells, and an empty reference or one of another cache is
// simply released.
TEST_F(SystemRequestTest, ReleasingManyAtOnceKeepsOnlyWhatOthersHold) {
  const OneColumnFilter filter(requests_.get(), SystemAddress::Pack(4998 - 128, 4098, 2410, 7),
                               SystemAddress::Pack(4998, 4098, 2410, 0));
  std::vector<SystemRequestRef> visited;
  GalaxySystemIterator it = GalaxySystemIterator::Start(&filter);
  for (;;) {
    ASSERT_TRUE(it.Advance());
    if (it.State() == GalaxySystemIterator::kEnded) break;
    visited.push_back(it.Current());
    it.Next();
  }
  ASSERT_GT(visited.size(), 40u);
  SystemRequestCache other(*cells_, names_.get(), nullptr);
  visited.insert(visited.begin() + 10, SystemRequestRef());
  visited.push_back(other.GetSystem(kSol));
  const SystemRequestRef kept = visited[25];
  ASSERT_EQ(requests_->Count(), visited.size() - 2);
  requests_->ReleaseAll(visited.data(), visited.size());
  for (const SystemRequestRef& ref : visited) EXPECT_FALSE(ref);
  EXPECT_EQ(requests_->Count(), 1u);
  EXPECT_EQ(other.Count(), 0u);
  EXPECT_EQ(kept->State(), SystemRequest::kResolved);
  EXPECT_NE(kept->Star(), nullptr);
  EXPECT_EQ(cells_->CellCount(), 8u - kept->Cell()->Level());  // its cell and the cells above it
}

TEST_F(SystemRequestTest, ClassAccessorsReadTheStarOrAnswerTheEmptyValues) {
  SystemRequestRef sirius = requests_->GetSystem(world_->stars->FindByName("Sirius", false));
  ASSERT_TRUE(sirius.Resolve());
  EXPECT_EQ(sirius.GetStarKind(), 2u);  // A
  EXPECT_EQ(sirius.GetStarSubclass(), 0u);
  EXPECT_EQ(sirius.GetStarLuminosity(), 18u);  // V
  EXPECT_NEAR(sirius.GetStarAbsoluteMagnitude() / 65536.0, 1.39, 0.01);
  EXPECT_EQ(sirius.GetStarClassColour(), kStarKindColours[2]);
  const SystemRequestRef empty;
  EXPECT_EQ(empty.GetStarKind(), 48u);
  EXPECT_STREQ(kStarKindLetters[empty.GetStarKind()], "ERROR");
  EXPECT_EQ(empty.GetStarSubclass(), 0u);
  EXPECT_EQ(empty.GetStarLuminosity(), 25u);
  EXPECT_EQ(empty.GetStarAbsoluteMagnitude(), 40 << 16);
  EXPECT_EQ(empty.GetStarColour(), 0xFFFFFFFFu);
  EXPECT_EQ(empty.GetStarClassColour(), 0xFFFFFFFFu);
}

TEST(StarClassText, GiantsAndSupergiantsHaveTheirOwnTexts) {
  struct Case {
    int32_t kind, luminosity;
    const char* text;
  } cases[] = {
      {1, 0, "A_BlueWhiteSuperGiant"},
      {2, 9, "A_BlueWhiteSuperGiant"},
      {1, 10, "B"},
      {2, 18, "A"},
      {3, 3, "F_WhiteSuperGiant"},
      {4, 9, "F_WhiteSuperGiant"},
      {4, 10, "G"},
      {5, 0, "K"},
      {5, 1, "M_RedSuperGiant"},
      {5, 5, "M_RedSuperGiant"},
      {5, 6, "K_OrangeGiant"},
      {5, 17, "K_OrangeGiant"},
      {5, 18, "K"},
      {6, 0, "M_RedSuperGiant"},
      {6, 10, "M_RedGiant"},
      {6, 17, "M_RedGiant"},
      {6, 18, "M"},
      {0, 0, "O"},
      {40, 0, "N"},
      {-1, 0, "ERROR"},
      {49, 0, "ERROR"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(StarClassText(c.kind, c.luminosity), c.text) << c.kind << " " << c.luminosity;
}

}  // namespace

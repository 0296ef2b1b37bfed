// The map's system search over the stand-in galaxy: short and exact texts
// look up one whole name, longer texts walk the name matches from the
// route origin's cell, repeats step on and wrap within 100 matches, locked
// systems are passed over, and a result without a star is held for half a
// second and then dropped.
#include "game/galaxymap/map_system_search.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "standin_galaxy_services.h"

namespace map_system_search_test {

// Names through the stand-in world, plus "Ghost" at an empty index of
// Sol's cell; the name search answers a fixed list and records its query.
class Region final : public IGalacticRegion {
 public:
  bool IsReady() const override { return true; }
  bool IsNamingReady() const override { return true; }
  SystemAddress FindSystemByName(const char* name, bool) override {
    ++lookups;
    if (name != nullptr && std::string(name) == "Ghost") return ghost;
    SystemAddress address;
    return name != nullptr && world->FindSystem(name, &address) ? address : SystemAddress();
  }
  void BuildSystemName(oStringA*, SystemAddress, uint16_t, uint16_t, uint16_t) const override {}
  void SearchNames(const char* query, oArray<oStringA>* results, uint32_t count, SystemAddress from, bool) override {
    queries.push_back(query);
    wanted = count;
    near = from;
    for (const std::string& name : matches) results->Append(oStringA(name.c_str()));
  }
  bool IsCellCentreInRegion(SystemAddress) const override { return false; }
  const RegionTree* GetRegionTree() const override { return nullptr; }
  bool IsOutsideUnflaggedRegions(SystemRequestRef) const override { return false; }
  uint16_t RegionOfPosition(const float*) const override { return 0; }
  uint16_t RegionOfRequest(SystemRequestRef) const override { return 0; }

  const standin::StandInWorld* world = nullptr;
  SystemAddress ghost;
  std::vector<std::string> matches;
  std::vector<std::string> queries;
  uint32_t wanted = 0;
  SystemAddress near;
  int lookups = 0;
};

class MapSystemSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    ASSERT_TRUE(galaxy_.Build(&error)) << error;
    region_.world = galaxy_.world.get();
    sol_ = Address("Sol");
    region_.ghost = SystemAddress(sol_.CellPart().Value() | (uint64_t{4000} << (44u - 3u * sol_.CellLevel())));
  }
  void TearDown() override {
    galaxy_.Release();
    ResourceArena::Stop();
  }
  SystemAddress Address(const char* name) const {
    SystemAddress address;
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    return address;
  }
  std::string NameOf(const SystemRequestRef& request) const { return request ? request.GetName().Text() : "-"; }
  std::string Find(MapSystemSearch& search, const char* text, bool exact = false) {
    return NameOf(search.Find(region_, *galaxy_.access, text, exact, sol_));
  }

  map_test::StandInGalaxyServices galaxy_;
  Region region_;
  SystemAddress sol_;
};

TEST_F(MapSystemSearchTest, ShortAndExactTextsLookUpOneWholeName) {
  region_.matches = {"Sirius"};
  MapSystemSearch search;
  struct Case {
    const char* text;
    bool exact;
    const char* found;
  };
  const Case cases[] = {{"So", false, "-"}, {"Sol", true, "Sol"}, {"Sirius", true, "Sirius"}, {"", false, "-"}};
  for (const Case& c : cases) EXPECT_EQ(Find(search, c.text, c.exact), c.found) << c.text;
  EXPECT_TRUE(region_.queries.empty());
  EXPECT_EQ(Find(search, nullptr), "-");
}

TEST_F(MapSystemSearchTest, RepeatingATextStepsThroughTheMatchesAndWraps) {
  region_.matches = {"Nowhere", "Sirius", "Procyon", "Sol"};
  MapSystemSearch search;
  const char* expected[] = {"Sirius", "Procyon", "Sol", "Sirius", "Procyon"};
  for (const char* name : expected) EXPECT_EQ(Find(search, "abc"), name);
  // Another text starts from the first match again.
  EXPECT_EQ(Find(search, "abcd"), "Sirius");
  EXPECT_EQ(search.LastMatchIndex(), 1);
  EXPECT_EQ(region_.queries.back(), "abcd");
  EXPECT_EQ(region_.wanted, 100u);
  // The search starts from the route origin's cell.
  EXPECT_EQ(region_.near.Value(), sol_.CellPart().Value());

  // A hundred matches are walked at most: the 101st is never reached.
  std::vector<std::string> many(101, "Nowhere");
  many[0] = "Procyon";
  many[100] = "Sirius";
  region_.matches = many;
  MapSystemSearch wide;
  EXPECT_EQ(Find(wide, "xyz"), "Procyon");
  EXPECT_EQ(Find(wide, "xyz"), "Procyon");  // wrapped after index 99
  EXPECT_EQ(wide.LastMatchIndex(), 0);

  // Nothing matching leaves the search's last match as it was.
  region_.matches.clear();
  EXPECT_EQ(Find(wide, "qqq"), "-");
}

TEST_F(MapSystemSearchTest, LockedSystemsArePassedOver) {
  const SystemRequestRef sirius = galaxy_.requests->GetSystem(Address("Sirius"));
  ASSERT_TRUE(sirius && sirius->Star() != nullptr);
  SystemAccess locked(*galaxy_.requests, galaxy_.world->stars, nullptr, {sirius->Star()->ownId}, {});
  locked.SetReady(true);
  region_.matches = {"Sirius", "Procyon"};
  MapSystemSearch search;
  EXPECT_EQ(NameOf(search.Find(region_, locked, "abc", false, sol_)), "Procyon");
  EXPECT_EQ(NameOf(search.Find(region_, locked, "Sirius", true, sol_)), "-");
}

TEST_F(MapSystemSearchTest, AnUnresolvedResultIsHeldForHalfASecond) {
  MapSystemSearch search;
  EXPECT_EQ(Find(search, "Ghost", true), "-");
  ASSERT_TRUE(search.HasPending());
  EXPECT_FALSE(search.Update(0.25f));
  EXPECT_TRUE(search.HasPending());
  EXPECT_FALSE(search.Update(0.25f));
  EXPECT_FALSE(search.HasPending());

  // A resolved result found later replaces a held one.
  EXPECT_EQ(Find(search, "Ghost", true), "-");
  EXPECT_EQ(Find(search, "Sol", true), "Sol");
  EXPECT_FALSE(search.HasPending());
}

}  // namespace map_system_search_test

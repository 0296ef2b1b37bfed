// The name labels of a map view: the catalogue's named stars that get a
// label (distance window, capitals, the view's planes, the label switch),
// where they stand, and the hand-over of a view's list to the map's labels.
#include "game/galaxymap/map_name_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/renderer/frustum_planes.h"
#include "galaxy/data/star_data.h"
#include "src/core/memory/resource_arena.h"
#include "standin_galaxy_services.h"
#include "tools/standin_galaxy/standin_catalogue.h"

namespace {

using Names = std::vector<std::string>;

standin::CatalogueStar Extra(const char* name, uint32_t cellX, int32_t ownId) {
  standin::CatalogueStar star = standin::MakeSol();
  star.record.address = SystemAddress::Pack(cellX, 4098, 2410, 3).Value();
  star.record.ownId = ownId;
  star.name = name;
  return star;
}

// Builds a small galaxy for each test and collects labels as seen from Sol. The arena starts
// before the galaxy is built and stops after it is released; keep that order.
class MapNameLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    std::string error;
    // A lower-case name 80 LY from Sol and one in capitals 1600 LY away,
    // both along +x; the catalogue's own named stars lie within 12 LY of
    // Sol but for one about 500 LY away.
    ASSERT_TRUE(galaxy_.Build(
        &error, {Extra("Stand-In Lantern", 4998 + 8, 900001), Extra("STANDIN BEACON 7", 4998 + 160, 900002)}))
        << error;
    // Needs the built galaxy, since the position is looked up by name; Collect and DistanceFromSol
    // both measure from it.
    sol_ = Position("Sol");
  }
  void TearDown() override {
    galaxy_.Release();
    ResourceArena::Stop();
  }
  oVector4 Position(const char* name) {
    SystemAddress address;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method must return a
    // position.
    EXPECT_TRUE(galaxy_.world->FindSystem(name, &address)) << name;
    SystemRequestRef star = galaxy_.requests->GetSystem(address);
    star.Resolve();
    return star.GetPosition();
  }
  float DistanceFromSol(const char* name) { return Length3f(Position(name) - sol_); }
  name_labels::LabelList Collect(const name_labels::LabelDistances& distances, const FrustumPlanes& view) {
    name_labels::LabelList labels;
    name_labels::CollectLabels(*galaxy_.access, distances, sol_, view, &labels);
    return labels;
  }
  static Names NamesOf(const name_labels::LabelList& labels) {
    Names names;
    for (const IGalaxyMapLabels::RegionName& l : labels) names.push_back(l.name.Text());
    return names;
  }

  map_test::StandInGalaxyServices galaxy_;
  oVector4 sol_;
};

// The whole of space: no planes.
FrustumPlanes Everywhere() {
  // With no plane to fail, a star is never held back by the view, which leaves the distance window
  // and the capitals rule to decide.
  FrustumPlanes planes;
  planes.SetCounts(0, 0);
  return planes;
}
// The half-space x <= limit.
FrustumPlanes XAtMost(float limit) {
  // A point is inside when its product with the plane's xyz is at most w: with a limit of 5, x = 4
  // is kept and x = 6 is dropped.
  FrustumPlanes planes;
  planes.SetCounts(1, 0);
  planes.planes[0] = oVector4(1.0f, 0.0f, 0.0f, limit);
  return planes;
}

TEST_F(MapNameLabels, NamedStarsWithinTheWindowOrInCapitalsThatTheViewHoldsGetALabel) {
  // Measured from the galaxy and not written as constants, because the cases below put a window's
  // edge exactly on these distances and any rounding would drop the star.
  const float sirius = DistanceFromSol("Sirius");
  const float lantern = DistanceFromSol("Stand-In Lantern");
  ASSERT_GT(lantern, 79.0f);
  struct Case {
    const char* name;
    bool enabled;
    float nearDistance, farDistance;
    FrustumPlanes view;
    Names expected;  // catalogue order: Sol, the extras, then the converted fixture
  };
  // Capitals skip the distance window but not the planes or the switch. The beacon at 1600 LY
  // therefore appears even when near is 20 and far is 10, yet goes when x must stay below Sol's,
  // as do Sol and the lantern. Procyon, over 11 LY away, shows only in the case whose window
  // reaches 100.
  const Case cases[] = {
      {"Sol at the near edge, capitals beyond the far one",
       true,
       0.0f,
       10.0f,
       Everywhere(),
       {"Sol", "STANDIN BEACON 7", "Rigil Kentaurus", "Sirius"}},
      {"a window of one distance holds both its edges",
       true,
       sirius,
       sirius,
       Everywhere(),
       {"STANDIN BEACON 7", "Sirius"}},
      {"a window beyond the near stars", true, 50.0f, lantern, Everywhere(), {"Stand-In Lantern", "STANDIN BEACON 7"}},
      {"an empty window leaves the capitals", true, 20.0f, 10.0f, Everywhere(), {"STANDIN BEACON 7"}},
      {"the view's planes hold capitals back too",
       true,
       0.0f,
       100.0f,
       XAtMost(sol_.x() - 1.0f),
       {"Rigil Kentaurus", "Sirius", "Procyon"}},
      {"labels off", false, 0.0f, 1.0e6f, Everywhere(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    name_labels::LabelDistances distances;
    distances.enabled = c.enabled;
    distances.nearDistance = c.nearDistance;
    distances.farDistance = c.farDistance;
    const name_labels::LabelList labels = Collect(distances, c.view);
    // Compares order as well as content: labels keep catalogue order and are not sorted by
    // distance, so the far beacon comes before Sirius.
    EXPECT_EQ(NamesOf(labels), c.expected);
    // Each stands where the galaxy places its star, at the star labels' alpha.
    for (const IGalaxyMapLabels::RegionName& l : labels) {
      const oVector4 p = Position(l.name.Text());
      EXPECT_EQ(l.position[0], p.x()) << l.name.Text();
      EXPECT_EQ(l.position[1], p.y()) << l.name.Text();
      EXPECT_EQ(l.position[2], p.z()) << l.name.Text();
      EXPECT_EQ(l.alpha, 0.7f);
    }
  }
}

TEST_F(MapNameLabels, ARecordWithoutANameIsNoNamedStar) {
  ASSERT_GT(galaxy_.access->GetCatalogueListCount(), 0u);
  // The catalogue lists Sol first, so the first record's bytes are Sol's. They are copied out,
  // changed and written back in place, and the name check ends the test before anything is
  // overwritten if that order changes.
  uint8_t* first = galaxy_.world->stars->entries16.Get();
  CatalogueNamedStar sol;
  std::memcpy(&sol, first, sizeof(sol));
  ASSERT_STREQ(sol.name.Get(), "Sol");
  name_labels::LabelDistances distances;
  distances.farDistance = 10.0f;
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(text == nullptr ? "null" : "empty");
    CatalogueNamedStar unnamed = sol;
    // Three characters into "Sol" is its terminating zero, which gives an empty name inside memory
    // the catalogue already owns.
    unnamed.name = text == nullptr ? Ptr32<const char>() : Ptr32<const char>(sol.name.Get() + 3);
    std::memcpy(first, &unnamed, sizeof(unnamed));
    // Sol is at distance 0 and would pass the window, so only its missing name can remove it.
    EXPECT_EQ(NamesOf(Collect(distances, Everywhere())), (Names{"STANDIN BEACON 7", "Rigil Kentaurus", "Sirius"}));
  }
  // Reached even after a mismatch, because EXPECT does not leave the test.
  std::memcpy(first, &sol, sizeof(sol));
}

// A suite of its own, since it needs no galaxy and GoogleTest does not allow TEST and TEST_F to
// share a suite name.
TEST(MapNameLabelText, CapitalsAreNamesEqualToTheirUpperCaseForm) {
  // Digits, spaces and punctuation have no upper-case form to differ from, so "HD 48915" counts as
  // capitals, while a single lower-case letter anywhere is enough to fail.
  const struct {
    const char* name;
    bool capitals;
  } cases[] = {{"SOL", true},  {"HD 48915", true}, {"NGC-7 (B)", true},
               {"Sol", false}, {"SOl", false},     {"sIRIUS", false}};
  for (const auto& c : cases) EXPECT_EQ(name_labels::IsAllCapitals(c.name), c.capitals) << c.name;
}

// What the labels were handed as region names, call by call.
class RegionNameSink final : public IGalaxyMapLabels {
 public:
  void SetStarNames(const std::vector<StarName>&) override {}
  void SetRegionNames(const std::vector<RegionName>& regions) override {
    Names names;
    for (const RegionName& r : regions) names.push_back(std::string(r.name.Text()) + "@" + std::to_string(r.alpha));
    calls.push_back(names);
  }
  void SetGridLabels(const UIValueRef&, const std::vector<oMatrix44>&) override {}
  void SetGridLabelPositions(const UIValueRef&, const std::vector<oVector4>&) override {}
  std::vector<Names> calls;
};

TEST_F(MapNameLabels, AViewHandsItsStarsThenItsNebulaeAsRegionNamesAndAnEmptyListHidesThem) {
  name_labels::LabelDistances distances;
  // Within 5 LY lie Sol and Rigil Kentaurus but not Sirius; with the beacon and the nebula that
  // makes four labels.
  distances.farDistance = 5.0f;
  name_labels::LabelList labels = Collect(distances, Everywhere());
  nebula_volumes::NebulaLabel nebula;
  nebula.position = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  nebula.name = "Stand-In Veil";
  nebula.alpha = 0.25f;
  name_labels::AppendNebulaLabels({nebula}, &labels);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels.back().position[2], 3.0f);

  RegionNameSink sink;
  name_labels::HandLabels(&sink, &labels);
  EXPECT_TRUE(labels.empty());
  // Clearing a vector keeps its capacity, so this holds only if the storage itself is given up.
  EXPECT_EQ(labels.capacity(), 0u) << "the view's list is freed";
  // A view with nothing to name still sends, so the labels shown before hide.
  name_labels::HandLabels(&sink, &labels);
  const std::vector<Names> expected = {
      {"Sol@0.700000", "STANDIN BEACON 7@0.700000", "Rigil Kentaurus@0.700000", "Stand-In Veil@0.250000"}, {}};
  EXPECT_EQ(sink.calls, expected);

  // Without the labels the list is only freed.
  labels = Collect(distances, Everywhere());
  name_labels::HandLabels(nullptr, &labels);
  EXPECT_TRUE(labels.empty());
}

}  // namespace

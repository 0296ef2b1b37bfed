// The Hipparcos converter on the fixture written in the sky atlas package's
// layout: positions through the zone grid and the galactic rotation, class,
// radius and magnitude, companions, designations, and the files it refuses.
#include "tools/standin_galaxy/hipparcos_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "galaxy/data/star_data.h"
#include "galaxy/sectors/sector_stars.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// Runs the catalogue converter on a handful of known stars and checks the records that come out.
// SetUp builds the galaxy tables, then reads the fixture rows; most tests encode those rows with
// WriteHipparcosFixture, hand the resulting sources to Convert and look stars up with ByHip. The
// refusal test damages the encoded sources instead, and the designation test builds a StandInWorld
// inside a running arena. The zone grid test stands apart from the fixture and checks Place and
// Direction as a round trip.
class HipparcosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin::BuildGalaxyTables());
    std::string error;
    ASSERT_TRUE(standin::ReadHipparcosFixture(STANDIN_GALAXY_SOURCE "/hipparcos_fixture.tsv", &fixture_, &error))
        << error;
  }
  // The list handed to the converter already holds Sol, so counts over the result must allow for
  // it. The checks are EXPECTs because a gtest ASSERT cannot be used in a function that returns a
  // value.
  std::vector<standin::CatalogueStar> Convert(const standin::HipparcosSources& sources,
                                              standin::HipparcosReport* report) {
    std::vector<standin::CatalogueStar> stars = {standin::MakeSol()};
    std::string error;
    EXPECT_TRUE(standin::ConvertHipparcos(sources, &stars, report, &error)) << error;
    return stars;
  }
  // The pointer aims into the caller's vector, so the vector must outlive it and not grow; it is
  // null when no record has the number. Companions carry number 0, so 0 is no usable key.
  static const standin::CatalogueStar* ByHip(const std::vector<standin::CatalogueStar>& stars, uint32_t hip) {
    for (const standin::CatalogueStar& s : stars) {
      if (s.record.hipparcos == hip) return &s;
    }
    return nullptr;
  }

  std::vector<standin::HipparcosFixtureStar> fixture_;
};

TEST_F(HipparcosTest, SiriusLandsWhereTheGalacticRotationPutsIt) {
  standin::HipparcosReport report;
  const std::vector<standin::CatalogueStar> stars = Convert(standin::WriteHipparcosFixture(fixture_), &report);
  EXPECT_EQ(report.records, 6u);
  EXPECT_EQ(report.parallaxDropped, 1u);  // HIP 1: 39 % error
  EXPECT_EQ(report.converted, 5u);
  EXPECT_EQ(ByHip(stars, 1), nullptr);
  const standin::CatalogueStar* sirius = ByHip(stars, 32349);
  ASSERT_NE(sirius, nullptr);
  EXPECT_EQ(sirius->name, "Sirius");
  EXPECT_EQ(sirius->record.henryDraper, 48915u);
  EXPECT_EQ(sector_star::GetClassText(sirius->record), "A0 V");
  // l = 227.2302, b = -8.8903 degrees, 8.6009 LY: x towards l = 90, y north,
  // z towards l = 0.
  const double l = 227.2302 * M_PI / 180.0, b = -8.8903 * M_PI / 180.0, d = 1000.0 / 379.21 * 3.26156;
  const double expected[3] = {d * std::cos(b) * std::sin(l), d * std::sin(b), d * std::cos(b) * std::cos(l)};
  const SystemAddress address = sirius->record.Address();
  const int32_t full[3] = {static_cast<int32_t>(address.FullX()), static_cast<int32_t>(address.FullY()),
                           static_cast<int32_t>(address.FullZ())};
  for (int a = 0; a < 3; ++a) {
    // A full cell number counts cells of 320 units, and the offset is the place inside the cell.
    // 32 units make a light year, so the tolerance of 0.05 LY is a little over one unit (0.031).
    const double units = full[a] * 320.0 + sirius->record.offsets[a] - standin::kReferencePosition[a];
    EXPECT_NEAR(units / 32.0, expected[a], 0.05) << "axis " << a;
  }
  // Mass 2.5 solar masses: level 4.
  EXPECT_EQ(address.CellLevel(), 4u);
  EXPECT_EQ(address.SystemIndex(), 0u);
}

TEST_F(HipparcosTest, RadiusGivesBackTheCatalogueMagnitudeAndClassesComeFromTypeOrColour) {
  standin::HipparcosReport report;
  std::vector<standin::CatalogueStar> stars = Convert(standin::WriteHipparcosFixture(fixture_), &report);
  // The files keep V in steps of 0.05 from -2.0 (level 0).
  auto absolute = [](double v, double parallax) {
    // For Sirius, V = -1.46 gives floor(20 * 0.54) = 10, so V is kept as -1.5; 5 * log10(379.21) -
    // 10 adds 2.894, for an absolute magnitude of 1.394.
    return std::floor(20.0 * (v + 2.0)) / 20.0 - 2.0 + 5.0 * std::log10(parallax) - 10.0;
  };
  struct Case {
    uint32_t hip;
    double absolute;
    const char* classText;
  } cases[] = {{32349, absolute(-1.46, 379.21), "A0 V"},
               {37279, absolute(0.37, 284.56), "F5 IV"},
               {27989, absolute(0.45, 6.55), "M1 Ia"},
               // No spectral type: the class follows B-V 0.71.
               {71683, absolute(-0.01, 754.81), "G4 V"}};
  for (const Case& c : cases) {
    standin::CatalogueStar* star = nullptr;
    for (standin::CatalogueStar& s : stars) {
      if (s.record.hipparcos == c.hip) star = &s;
    }
    ASSERT_NE(star, nullptr) << c.hip;
    EXPECT_EQ(sector_star::GetClassText(star->record), c.classText) << c.hip;
    // The magnitude is 16.16 fixed point. The tolerance is a tenth of the 0.05 step, so using
    // Sirius's unrounded V, 0.04 away, would fail.
    EXPECT_NEAR(sector_star::GetAbsoluteMagnitude(star->record) / 65536.0, c.absolute, 0.005) << c.hip;
    EXPECT_GE(star->record.age, 1);
    EXPECT_LE(star->record.age, 13200);
  }
}

TEST_F(HipparcosTest, ComponentsOfOneNumberAreCompanionsOfTheFirstWhateverTheirOrder) {
  std::vector<standin::HipparcosFixtureStar> reversed = fixture_;
  std::swap(reversed[0], reversed[1]);  // the white dwarf (component 1) first
  // Both orders must give the same primary, which shows that the component number decides and not
  // the place in the file.
  for (const auto& list : {fixture_, reversed}) {
    standin::HipparcosReport report;
    const std::vector<standin::CatalogueStar> stars = Convert(standin::WriteHipparcosFixture(list), &report);
    const standin::CatalogueStar* a = ByHip(stars, 32349);
    ASSERT_NE(a, nullptr);
    int companions = 0;
    for (const standin::CatalogueStar& s : stars) {
      // A primaryId of -1 marks a star with no primary; Sol and the single stars are passed over
      // here.
      if (s.record.primaryId == -1) continue;
      ++companions;
      EXPECT_EQ(s.record.primaryId, a->record.ownId);
      EXPECT_EQ(s.record.hipparcos, 0u);
      EXPECT_EQ(s.record.Kind(), 26u);  // "DA"
    }
    EXPECT_EQ(companions, 1);
  }
}

TEST_F(HipparcosTest, TheCatalogueResolvesNamesAndDesignationsAndHasNoGlieseList) {
  ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
  {
    // The inner block ends the world's life before ResourceArena::Stop runs.
    standin::StandInWorld world;
    std::string error;
    ASSERT_TRUE(world.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    EXPECT_EQ(world.stars->byGliese.count, 0u);
    const SystemAddress sirius = world.stars->FindByName("Sirius", false);
    EXPECT_FALSE(sirius.IsNull());
    EXPECT_EQ(world.stars->FindCatalogueDesignation("HIP 32349"), sirius);
    EXPECT_EQ(world.stars->FindCatalogueDesignation("HD 48915"), sirius);
    EXPECT_EQ(world.stars->FindByName("Sol", false).Value(), 10477373803ull);
    // HIP 1 was dropped for its parallax error, so its designation leads to the null address.
    EXPECT_TRUE(world.stars->FindCatalogueDesignation("HIP 1").IsNull());
  }
  ResourceArena::Stop();
}

TEST_F(HipparcosTest, MalformedFilesAreRefusedWithTheirName) {
  const standin::HipparcosSources good = standin::WriteHipparcosFixture(fixture_);
  struct Case {
    const char* what;
    // The lambdas capture nothing, so each converts to this plain function pointer.
    void (*spoil)(standin::HipparcosSources*);
    const char* message;
  } cases[] = {
      {"short header", [](standin::HipparcosSources* s) { s->zoneFiles[0].resize(20); }, "stars_0_0v0_8.cat"},
      {"magic", [](standin::HipparcosSources* s) { s->zoneFiles[1][0] ^= 0xFF; }, "stars_1_0v0_8.cat"},
      {"record type", [](standin::HipparcosSources* s) { s->zoneFiles[2][4] = 1; }, "stars_2_0v0_8.cat"},
      {"level", [](standin::HipparcosSources* s) { s->zoneFiles[0][16] = 8; }, "level"},
      {"length", [](standin::HipparcosSources* s) { s->zoneFiles[0].push_back(0); }, "length"},
      {"count", [](standin::HipparcosSources* s) { s->zoneFiles[0][32] += 1; }, "length"},
      {"parallax error", [](standin::HipparcosSources* s) { s->parallaxErrors += "12 x\n"; }, "hip_plx_err.dat"},
      {"cross-id", [](standin::HipparcosSources* s) { s->crossIds += "7\t8\n"; }, "cross-id.dat"},
      {"name", [](standin::HipparcosSources* s) { s->names += "Vega\n"; }, "star names"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one case's damage cannot cause the next one's
    // refusal. Raising the record count without adding a record is reported as a wrong length,
    // just as a surplus byte is.
    standin::HipparcosSources spoilt = good;
    c.spoil(&spoilt);
    std::vector<standin::CatalogueStar> stars;
    standin::HipparcosReport report;
    std::string error;
    EXPECT_FALSE(standin::ConvertHipparcos(spoilt, &stars, &report, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  standin::HipparcosSources none;
  EXPECT_FALSE(standin::ReadHipparcosSources("/nonexistent/stars", "/nonexistent/names", &none));
}

TEST(SkyZoneGrid, PlacesAndFindsDirectionsAtEveryLevel) {
  for (uint32_t level = 0; level < 3; ++level) {
    const standin::SkyZoneGrid grid(level);
    // Each level has four times the zones of the one before: 20, 80, 320.
    EXPECT_EQ(grid.ZoneCount(), 20u << (2 * level));
    uint32_t state = 99;
    for (int i = 0; i < 500; ++i) {
      double v[3];
      for (double& c : v) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same directions on
        // every run and level.
        state = state * 1664525u + 1013904223u;
        c = static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0;
      }
      const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // Very short vectors are skipped, since dividing by a length near zero gives a poor
      // direction or none.
      if (n < 0.1) continue;
      for (double& c : v) c /= n;
      int32_t x0, x1;
      const uint32_t zone = grid.Place(v, &x0, &x1);
      double back[3];
      grid.Direction(zone, x0, x1, back);
      const double dot = v[0] * back[0] + v[1] * back[1] + v[2] * back[2];
      // A dot product this close to 1 allows an angle of about 1.4e-6 radians, or 0.3 arcseconds.
      EXPECT_GT(dot, 1.0 - 1e-12) << level << " " << i;
    }
  }
}

}  // namespace

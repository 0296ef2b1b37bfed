// The skybox map's sky rules: level radii by density, magnitudes at given
// distances, extinction, black holes near and far, octants, colours and
// the nearest-first cut of an octant.
#include "game/galaxymap/skybox_sky_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace skybox_sky_rules_test {
namespace {

using namespace skybox_map;

// Makes a white source on the x axis, so its distance from a zero centre is the absolute value of
// x and any tint in a record comes from the rules under test. The two sizes differ, so a check on
// one cannot pass by reading the other. Kind 5 acts as an ordinary star here, while 41 and 42 are
// black holes.
SkySource Source(float x, float absoluteMagnitude, uint32_t kind = 5) {
  SkySource s{};
  s.position = oVector4(x, 0, 0, 0);
  s.absoluteMagnitude = absoluteMagnitude;
  s.rgb[0] = s.rgb[1] = s.rgb[2] = 1.0f;
  s.kind = kind;
  s.size = 0.25f;
  s.secondSize = 0.5f;
  return s;
}

TEST(SkyboxSkyRules, LevelRadiiFollowTheDensityAtTheCentre) {
  struct Case {
    const char* what;
    float density;
    float expected[8];
  };
  const float v = 120.0f;
  // Below 0.3 the fixed radii hold, from 0.6 the visibility distance, and between them the two are
  // mixed linearly. At 0.45 the weight is one half: level 0 gives 0.5 x 8 + 0.5 x 120 = 64, and
  // level 7, which adds 2560 to the visibility distance, gives 0.5 x 3000 + 0.5 x 2680 = 2840.
  const Case cases[] = {
      {"sparse (0.3): the fixed radii", 0.3f, {8, 30, 400, 800, 1600, 1600, 1600, 3000}},
      {"dense (0.6): the visibility distance", 0.6f, {v, v, v, v, v, v, v, v + 2560}},
      {"denser (0.9): still the visibility distance", 0.9f, {v, v, v, v, v, v, v, v + 2560}},
      {"halfway (0.45)", 0.45f, {64, 75, 260, 460, 860, 860, 860, 0.5f * 3000 + 0.5f * (v + 2560)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float radii[8];
    LevelRadii(c.density, v, radii);
    for (int l = 0; l < 8; ++l) EXPECT_NEAR(radii[l], c.expected[l], 1e-3f) << "level " << l;
  }
}

TEST(SkyboxSkyRules, StarsAreShownBelowMagnitudeEightAfterExtinction) {
  // 10 parsecs: the apparent magnitude is the absolute one.
  EXPECT_NEAR(ApparentMagnitude(3.0f, 32.6f), 3.0f, 0.01f);
  const oVector4 centre = oVector4::Zero();
  struct Case {
    const char* what;
    SkySource star;
    bool shown;
    uint32_t kind;
    float magnitude;  // < 0: not checked
  };
  // Black holes ignore their absolute magnitude of 40. The expected values fit 6.5 up to 100 LY
  // and 1 more for each further 450 LY: 7.5 at 550, and 8 at 775, which is hidden because the
  // limit itself is excluded. The faint star comes to about 9.9 at 5 LY. A star at the centre has
  // no direction and no finite magnitude, so it is refused however bright it is.
  const Case cases[] = {
      {"magnitude 3 at 10 pc", Source(32.6f, 3.0f), true, 0, -1},
      {"a faint star nearby", Source(5.0f, 14.0f), false, 0, -1},
      {"a bright star far away is dimmed by dust", Source(1000.0f, -5.0f), true, 0, -1},
      {"a black hole at 100 LY", Source(100.0f, 40.0f, 41), true, 1, 6.5f},
      {"a black hole nearer still", Source(20.0f, 40.0f, 41), true, 1, 6.5f},
      {"a supermassive black hole at 550 LY", Source(550.0f, 40.0f, 42), true, 2, 7.5f},
      {"a black hole at 775 LY (m = 8)", Source(775.0f, 40.0f, 41), false, 0, -1},
      {"a star at the centre", Source(0.0f, -10.0f), false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyRecord record{};
    // 99 lies outside the octants 0 to 7, so a record that is shown without its octant being
    // written fails the check below.
    uint32_t octant = 99;
    ASSERT_EQ(StarRecord(c.star, centre, &record, &octant), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(octant, 1u) << "+x only";
    EXPECT_LT(record.magnitude, 8.0f);
    if (c.magnitude >= 0) {
      EXPECT_FLOAT_EQ(record.magnitude, c.magnitude);
    }
    EXPECT_FLOAT_EQ(record.distance, c.star.position.x());
    EXPECT_FLOAT_EQ(record.visibility100, record.visibility * 100.0f);
    EXPECT_EQ(record.size, 0.25f);
  }
  // The distant star: m = m0 + 1.086 τ and its blue fades most.
  SkyRecord far{};
  uint32_t octant = 0;
  ASSERT_TRUE(StarRecord(Source(1000.0f, -5.0f), centre, &far, &octant));
  const float tau = OpticalDepth(1000.0f);
  // Dust lets through exp(-tau) of the light, and 2.5 x log10(e) = 1.086 turns that into
  // magnitudes.
  EXPECT_NEAR(far.magnitude, ApparentMagnitude(-5.0f, 1000.0f) + 1.086f * tau, 1e-4f);
  const uint32_t red = (far.colour >> 16) & 0xFF, blue = far.colour & 0xFF;
  EXPECT_GT(red, blue) << "reddened";
  SkyRecord hole{};
  ASSERT_TRUE(StarRecord(Source(100.0f, 40.0f, 41), centre, &hole, &octant));
  // The source is white, so the grey is set by the black hole rule and not carried over; the mask
  // leaves out the alpha byte.
  EXPECT_EQ(hole.colour & 0x00FFFFFFu, 0x808080u) << "black holes are grey";
}

TEST(SkyboxSkyRules, NamedObjectsKeepTheirMagnitudeButTakeTheDustColour) {
  SkyRecord record{};
  uint32_t octant = 0;
  SkySource object = Source(-2000.0f, -6.0f);
  // Small y and z offsets put the object clearly inside one octant. They also make the distance
  // slightly more than 2000, so the checks below use the distance stored in the record.
  object.position = oVector4(-2000.0f, 10.0f, 5.0f, 0.0f);
  ASSERT_TRUE(NamedObjectRecord(object, oVector4::Zero(), &record, &octant));
  EXPECT_EQ(octant, 2u + 4u) << "-x, +y, +z";
  EXPECT_NEAR(record.magnitude, ApparentMagnitude(-6.0f, record.distance), 1e-5f) << "no extinction term";
  float factors[3];
  ExtinctionFactors(OpticalDepth(record.distance), factors);
  // Green sits in bits 8 to 15. One step of tolerance allows for a different rounding of the same
  // factor.
  EXPECT_NEAR(static_cast<float>((record.colour >> 8) & 0xFF), std::round(255.0f * factors[1]), 1.0f);
  EXPECT_FALSE(NamedObjectRecord(Source(1000.0f, 20.0f), oVector4::Zero(), &record, &octant)) << "too faint";
}

TEST(SkyboxSkyRules, VisibilityOctantsAndColours) {
  struct Vis {
    float m, v;
  };
  // Visibility is full up to magnitude 2.25, falls to nothing by about 6, and is clamped at both
  // ends, so a very bright -3 does not exceed 1.
  for (const Vis& c : {Vis{0.0f, 1.0f}, Vis{2.25f, 1.0f}, Vis{4.0f, 0.5348f}, Vis{6.01f, 0.0f}, Vis{-3.0f, 1.0f}}) {
    SCOPED_TRACE(c.m);
    EXPECT_NEAR(Visibility(c.m), c.v, 1e-3f);
  }
  struct Oct {
    oVector4 d;
    uint32_t octant;
  };
  // Bit 1 stands for +x, 2 for +y and 4 for +z. A component of exactly zero counts as the negative
  // side, so (1, 0, 0) is octant 1 and not 7.
  for (const Oct& c : {Oct{oVector4(-1, -1, -1, 0), 0}, Oct{oVector4(1, 0, 0, 0), 1}, Oct{oVector4(0, 1, 0, 0), 2},
                       Oct{oVector4(0, 0, 1, 0), 4}, Oct{oVector4(1, 1, 1, 0), 7}}) {
    EXPECT_EQ(OctantOf(c.d), c.octant);
  }
  float rgb[3];
  // The first colour weighs 0.65 and the second 0.35, so swapping the arguments changes the
  // result.
  MixColours(0xFFFF0000u, 0xFF0000FFu, rgb);
  EXPECT_NEAR(rgb[0], 0.65f, 1e-5f);
  EXPECT_NEAR(rgb[1], 0.0f, 1e-6f);
  EXPECT_NEAR(rgb[2], 0.35f, 1e-5f);
  // The bytes run alpha, red, green, blue: 0.5 x 255 = 127.5 rounds up to 0x80, and an alpha of 2
  // is clamped to 0xFF.
  EXPECT_EQ(PackColour(1.0f, 0.5f, 0.0f, 2.0f), 0xFFFF8000u) << "clamped and rounded";
}

TEST(SkyboxSkyRules, AnOctantIsSortedNearestFirstAndCutToTwelveThousandFiveHundred) {
  std::mt19937 random(19860808u);
  std::uniform_real_distribution<float> distance(0.0f, 5000.0f);
  struct Case {
    size_t count;
    size_t kept;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{15, 15}, Case{16, 16}, Case{1000, 1000}, Case{20000, 12500}}) {
    SCOPED_TRACE(c.count);
    std::vector<SkyRecord> records(c.count);
    std::vector<float> all;
    for (SkyRecord& r : records) {
      // Some equal distances too.
      r.distance = std::floor(distance(random) * 0.1f);
      all.push_back(r.distance);
    }
    SortAndCut(records);
    ASSERT_EQ(records.size(), c.kept);
    std::sort(all.begin(), all.end());
    // Comparing with the full sorted list shows that the cut comes after the sort: of 20000
    // records the nearest 12500 remain, not the first 12500 given.
    for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].distance, all[i]) << i;
  }
}

}  // namespace
}  // namespace skybox_sky_rules_test

// The massive-star list the stand-in galaxy tool writes: which catalogue
// stars it takes and in what order, the records as the map's reader reads
// them back, and the written files of the build.
#include "tools/standin_galaxy/massive_star_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_stars.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/loaded_packed_file.h"
#include "tools/standin_galaxy/hipparcos_catalogue.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// A star record in level-0 cell (x, y, z) at offsets (o, o, o) with its
// magnitude kept (16.16), or not computed when NaN.
standin::CatalogueStar Star(const char* name, uint32_t x, uint32_t y, uint32_t z, uint16_t o, double magnitude,
                            uint32_t kind = 4, uint8_t source = 5) {
  standin::CatalogueStar star;
  SectorStar& r = star.record;
  r.address = SystemAddress::PackSystem(x, y, z, 0, 0).Value();
  r.offsets[0] = r.offsets[1] = r.offsets[2] = o;
  r.magnitude = std::isnan(magnitude) ? kMagnitudeNotComputed : static_cast<int32_t>(std::lround(magnitude * 65536.0));
  r.classFlags = static_cast<uint16_t>(kind);
  r.source = source;
  r.primaryId = -1;
  star.name = name;
  return star;
}

std::vector<MassiveStarRecord> ReadBack(const std::vector<uint8_t>& data) {
  std::vector<MassiveStarRecord> records;
  std::string error;
  EXPECT_TRUE(massive_stars::ReadList(data.data(), data.size(), records, &error)) << error;
  return records;
}

// Brighter first, the bound itself taken, a tie in catalogue order; stars
// past the bound, remnants, clusters and a record with neither temperature
// nor radius (magnitude 20) left out; each read back where the map places
// the star, its brightness from its magnitude.
TEST(MassiveStarWriter, TheBrightestStarsComeBrightestFirstWhereTheMapPlacesThem) {
  const std::vector<standin::CatalogueStar> catalogue = {
      Star("bound", 5000, 4100, 2400, 10, 2.0),
      Star("giant", 5001, 4100, 2400, 20, -7.0),
      Star("just past the bound", 5002, 4100, 2400, 30, 2.01),
      Star("black hole", 5003, 4100, 2400, 40, -9.0, 42),
      Star("cluster", 5004, 4100, 2400, 50, -9.0, 4, 0),
      Star("no temperature or radius", 5005, 4100, 2400, 60, std::nan("")),
      Star("second giant", 5006, 4100, 2400, 70, -7.0),
      Star("supergiant", 5007, 4100, 2400, 319, -10.0),
  };
  const std::vector<uint8_t> data = standin::WriteMassiveStarList(catalogue);
  ASSERT_EQ(data.size(), 4u + 4u * 32u);
  const std::vector<MassiveStarRecord> records = ReadBack(data);
  const struct {
    const char* name;
    size_t index;
    float brightness;
  } expected[] = {{"supergiant", 7, 1.0f}, {"giant", 1, 0.91f}, {"second giant", 6, 0.91f}, {"bound", 0, 0.1f}};
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const SectorStar& star = catalogue[expected[i].index].record;
    const MassiveStarRecord& r = records[i];
    const uint32_t full[3] = {star.Address().FullX(), star.Address().FullY(), star.Address().FullZ()};
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r.position[a], (full[a] * 320.0f + star.offsets[a]) / 32.0f) << a;
    EXPECT_EQ(r.position[3], 0.0f);
    EXPECT_NEAR(r.brightness[0], expected[i].brightness, 1e-6f);
    EXPECT_EQ(r.pointParameter[0], 0.0f);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r.values[a], 0u);
  }
  // A limit keeps the brightest.
  const std::vector<size_t> two = standin::ChooseMassiveStars(catalogue, 2);
  EXPECT_EQ(two, (std::vector<size_t>{7, 1}));
}

// The list of an empty catalogue or of one without a bright star is a
// count of 0 that the map reads as no stars; a limit of 0 gives the same.
TEST(MassiveStarWriter, NoBrightStarGivesAnEmptyListTheMapReads) {
  const std::vector<standin::CatalogueStar> faint = {standin::MakeSol(), Star("faint", 5000, 4100, 2400, 0, 9.0)};
  const std::vector<standin::CatalogueStar> bright = {Star("bright", 5000, 4100, 2400, 0, -1.0)};
  const struct {
    const char* name;
    std::vector<standin::CatalogueStar> catalogue;
    size_t limit;
  } cases[] = {
      {"empty", {}, standin::kMassiveStarLimit}, {"faint", faint, standin::kMassiveStarLimit}, {"limit 0", bright, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = standin::WriteMassiveStarList(c.catalogue, c.limit);
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(ReadBack(data).empty());
  }
}

// The converted catalogue keeps no magnitudes: they come from each star's
// temperature and radius, and the catalogue's records are left uncomputed.
// Of Sol and the Hipparcos fixture only Betelgeuse (-5.5) and Sirius (1.4)
// are bright enough; Sirius B, Procyon, Rigil Kentaurus and Sol are not.
TEST(MassiveStarWriter, TheConvertedCatalogueGivesBetelgeuseThenSirius) {
  ASSERT_TRUE(standin::BuildGalaxyTables());
  std::vector<standin::CatalogueStar> stars = {standin::MakeSol()};
  std::string error;
  ASSERT_TRUE(standin::AddFixtureCatalogue(STANDIN_GALAXY_SOURCE, &stars, nullptr, &error)) << error;
  const std::vector<size_t> chosen = standin::ChooseMassiveStars(stars);
  std::vector<std::string> names;
  for (size_t i : chosen) names.push_back(stars[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Betelgeuse", "Sirius"}));
  for (const standin::CatalogueStar& s : stars) EXPECT_EQ(s.record.magnitude, kMagnitudeNotComputed) << s.name;
  const std::vector<MassiveStarRecord> records = ReadBack(standin::WriteMassiveStarList(stars));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NEAR(records[0].brightness[0], 0.1f + 0.9f * (2.0f + 5.47f) / 10.0f, 0.01f);
  EXPECT_NEAR(records[1].brightness[0], 0.1f + 0.9f * (2.0f - 1.43f) / 10.0f, 0.01f);
  // Sirius 8.60 LY from Sol, where the map's origin is (the catalogue
  // keeps places to 1/32 LY on each axis).
  const float sol[3] = {49985.0f, 40985.0f, 24105.0f};
  float d2 = 0.0f;
  for (int a = 0; a < 3; ++a) d2 += (records[1].position[a] - sol[a]) * (records[1].position[a] - sol[a]);
  EXPECT_NEAR(std::sqrt(d2), 8.60f, 0.03f);
}

// The build's written galaxy holds the list beside its other files, in
// the client's set too, as the map's queue reads it ("MassiveStars" of
// type "str"): brightest first, each within the brightness range; built
// from the fixture, it is the list of the galaxy built in memory.
class MassiveStarFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(128), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

TEST_F(MassiveStarFiles, TheBuildWritesTheListIntoBothGalaxySets) {
  standin::StandInWorld loaded;
  std::string error;
  ASSERT_TRUE(loaded.Load(STANDIN_GALAXIES, "StandInGalaxy", &error)) << error;
  const std::vector<MassiveStarRecord> records = ReadBack(loaded.massiveStars);
  ASSERT_FALSE(records.empty());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_GE(records[i].brightness[0], standin::kMassiveStarLeastBrightness) << i;
    EXPECT_LE(records[i].brightness[0], 1.0f) << i;
    if (i > 0) {
      EXPECT_LE(records[i].brightness[0], records[i - 1].brightness[0]) << i;
    }
  }
  LoadedPackedFile client;
  oStringA loadError;
  const std::string clientPath = STANDIN_CLIENT_GALAXIES "/StandInGalaxy/MassiveStars/MassiveStars.ovl";
  ASSERT_TRUE(client.LoadFile(clientPath.c_str(), &loadError)) << loadError.Text();
  const LoadedPackedFile::Item* item = client.FindItem("MassiveStars", "str");
  ASSERT_NE(item, nullptr);
  const uint8_t* data = client.Data(*item);
  ASSERT_GE(item->dataSize, 4u + records.size() * 32u);
  EXPECT_EQ(std::memcmp(data, loaded.massiveStars.data(), 4 + records.size() * 32), 0);
#ifndef STANDIN_FROM_HIPPARCOS
  standin::StandInWorld built;
  ASSERT_TRUE(built.Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  ASSERT_GE(loaded.massiveStars.size(), built.massiveStars.size());
  EXPECT_TRUE(std::equal(built.massiveStars.begin(), built.massiveStars.end(), loaded.massiveStars.begin()));
#endif
}

}  // namespace

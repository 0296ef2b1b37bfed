// The stand-in galaxy density model as the build writes it.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "density_fixture.h"
#include "src/core/resource/loaded_packed_file.h"
#include "tools/standin_galaxy/milky_way.h"

namespace {

// The reference position: level-0 cell (4998, 4098, 2410).
const SystemAddress kReferenceCell = SystemAddress::Pack(4998, 4098, 2410, 0);

// The hex is lower case because the pinned digests in this suite are, and the comparison is by
// exact string. Each byte gives two digits, so SHA-256's 32 bytes become 64 characters; the third
// char of pair is for the terminator that snprintf writes.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// The model is built once for the suite (about a second of integer work).
class StandInGalaxyTest : public ::testing::Test {
 protected:
  // The arena has to run before the image is placed, and the image has to be in place before Bind
  // can read it. A failed ASSERT returns from here at once and leaves root_ null, which SetUp then
  // catches.
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    standin::MilkyWayParameters parameters;
    std::string error;
    ASSERT_TRUE(standin::ReadMilkyWayParameters(STANDIN_GALAXY_SOURCE "/milky_way.tsv", &parameters, &error)) << error;
    BlockBuilder block;
    ASSERT_EQ(standin::WriteMilkyWay(parameters, &block), 0u);
    // Stored in the static before the placement is checked, so TearDownTestSuite still frees the
    // image when Place fails.
    image_ = new ArenaImage;
    ASSERT_TRUE(image_->Place(block));
    oStringA bindError;
    root_ = GalaxyDensityMap::Bind(image_->Data(), image_->Size(), &bindError);
    ASSERT_NE(root_, nullptr) << bindError.Text();
  }
  // Undoes the setup in reverse: the image goes while the arena that holds its block is still
  // running. root_ was bound to the image's bytes, so it is cleared with them and not deleted on
  // its own.
  static void TearDownTestSuite() {
    delete image_;
    image_ = nullptr;
    root_ = nullptr;
    ResourceArena::Stop();
  }
  // A fatal failure here keeps the test body from running, so the bodies use root_ without a check
  // of their own.
  void SetUp() override { ASSERT_NE(root_, nullptr); }

  // Shared by every test of the suite and only read by them. image_ owns the placed model, and
  // root_ is a view of it that is valid only as long as image_ lives.
  static ArenaImage* image_;
  static const GalaxyDensityMap* root_;
};
ArenaImage* StandInGalaxyTest::image_ = nullptr;
const GalaxyDensityMap* StandInGalaxyTest::root_ = nullptr;

// Reads the files from disk, not the model the suite built in memory. The digests cover every
// byte, so any change to what is written, even one that leaves the model's values alone, needs new
// digests here. The items are looked up first, so a broken container is reported as such and not
// just as a different digest.
TEST_F(StandInGalaxyTest, TheBuiltFileIsPinned) {
#ifdef STANDIN_FROM_HIPPARCOS
  // The skip returns from the test, so the digests below are compared only when the catalogue did
  // not come from that package.
  GTEST_SKIP() << "the catalogue was converted from the sky atlas package";
#endif
  // Binary mode matters: newline translation in text mode on Windows would change the bytes and so
  // the digest.
  std::ifstream in(STANDIN_GALAXY_ROOT "/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy.ovl", std::ios::binary);
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadedPackedFile file;
  oStringA error;
  ASSERT_TRUE(file.LoadBytes(bytes.data(), bytes.size(), "StandInGalaxy", &error)) << error.Text();
  const LoadedPackedFile::Item* model = file.FindItem("MilkyWay", "gdm");
  const LoadedPackedFile::Item* stars = file.FindItem("StarData", "sdbx");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(stars, nullptr);
  EXPECT_STREQ(model->typeName.Text(), "Galaxy density map");
  EXPECT_STREQ(stars->group.Text(), "Project");
  EXPECT_EQ(Sha256Hex(bytes), "5ead712f222c43e9a9f2a8d7f544b27f64ff2544a9cbded69b0092d2b2fcd923");
  // The files beside it, and the client's stand-in set (each file one block,
  // the galaxy file with the system metadata; the generator's data too).
  const struct {
    const char* path;
    const char* digest;
  } beside[] = {
      {"Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/GalaxyRegions/GalaxyRegions.ovl",
       "69d051f8f177405e212d07a250f3d63545b591c1c157d74cbe9a4fd2ebf589cc"},
      {"Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/Overrides/Overrides.ovl",
       "5d076b7cc2f7f232d7305b70c894a8bc883aa9423464d010c055c04e12bc35b5"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/StandInGalaxy.ovl",
       "673630dedbf4f6e337dc37635e86f4b61720bd079edefd7e6795e32baf78d2b0"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/GalaxyRegions/GalaxyRegions.ovl",
       "43c93588081543f783d98fb5116460832ae68326d2f03847de18438364fa08d5"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/Overrides/Overrides.ovl",
       "045ff943f661731e9e85375ea2d5591a2b519b8ff8aff80d0ee5f8fc400bc079"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Galaxies/StandInGalaxy/StarSystems/StarSystems.ovl",
       "5431e40aa832c576a779e773afc2a424cc4937c308fb8c8db2182a2e1b928a88"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/PeriodicTable/PeriodicTable.ovl",
       "3ae0475c7e292216ac02256f4a5565823840b2c4271e26948830c79c018993c4"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Compounds/Compounds.ovl",
       "1300c6aaecea54934e15c2d4abc8335106074fa55c7d469eb4e8b8efa5487907"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Reactions/Reactions.ovl",
       "40239ad9d41b73f2345fde7b6d0f2419e99e1103016dbf5921ca4c8e86e19c29"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/StationGeneration/StationGeneration.ovl",
       "631a92f5d5ead3bf3e8c276e300b0846bbcfee655042c17adcd6d82848a98f3a"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/Nebulae/Nebulae.ovl",
       "c9f90a10b22168e62cb3e44b0819b394b6a089dcba7f8610498dbe5389bbcac5"},
      {"StandInGalaxyData/Win32/Shared/Kilnstar/PlanetColours/PlanetColours.ovl",
       "abb976e5c53444b29f723ad8b9de2d8dfb92979103a216016345ef7bc138a3b0"},
  };
  // A wrong digest is only an EXPECT, so one run lists every file that changed; a file that can't
  // be opened ends the loop.
  for (const auto& entry : beside) {
    SCOPED_TRACE(entry.path);
    std::ifstream other(std::string(STANDIN_GALAXY_ROOT "/") + entry.path, std::ios::binary);
    ASSERT_TRUE(other.good());
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Sha256Hex(data), entry.digest);
  }
}

TEST_F(StandInGalaxyTest, PlaneAndCentreLieWhereTheReferencePointNeedsThem) {
  // An extent spans the whole axis in light years and a level-0 cell is 10 LY wide, so extent / 20
  // is the centre's cell. The division floors: an extentY from 81900 to 81919 gives 4095.
  EXPECT_EQ(root_->extentY / 20, 4095u);
  // 26,000 LY (2600 level-0 cells) from the reference point towards +z.
  EXPECT_EQ(root_->extentX / 20, 4998u);
  // Puts the centre at z cell 5010, the z that the bulge checks below use. The subtraction is
  // unsigned, so a centre before cell 2410 would wrap to a huge number and fail.
  EXPECT_EQ(root_->extentZ / 20 - 2410u, 2600u);
}

TEST_F(StandInGalaxyTest, DensityFallsFromTheBulgeThroughTheReferencePointToTheEdge) {
  // About 4 solar masses in the reference cell: with the generator's level
  // factors and mass bands and the population mix there, close to 0.004
  // stars per cubic light year.
  const double reference = root_->CellMass(kReferenceCell) / 65536.0;
  // CellMass counts in 1/65536 of a solar mass, so these bounds are raw values of 196608 and
  // 327680.
  EXPECT_GT(reference, 3.0);
  EXPECT_LT(reference, 5.0);
  const double centre = root_->CellMass(SystemAddress::Pack(4998, 4095, 5010, 0)) / 65536.0;
  EXPECT_GT(centre, 20 * reference);
  EXPECT_EQ(root_->CellMass(SystemAddress::Pack(0, 0, 0, 0)), 0u);           // the corner
  EXPECT_EQ(root_->CellMass(SystemAddress::Pack(4998, 8000, 2410, 0)), 0u);  // far above the plane
  // About 11000 cells from the centre along both x and z, so some 155,000 LY out in the plane
  // itself: here the radius alone must bring the mass to 0.
  EXPECT_EQ(root_->CellMass(SystemAddress::Pack(16000, 4095, 16000, 0)), 0u);
  // Every level has mass at the reference point.
  for (uint32_t level = 1; level < 8; ++level) {
    SCOPED_TRACE(level);
    EXPECT_GT(root_->CellMass(SystemAddress::Pack(4998, 4098, 2410, level)), 0u);
  }
}

// The vertical share as the four corners' samples give it one by one: the
// profile read at the near and the far height of each corner's radius.
uint32_t CornerByCornerVerticalFraction(const GalaxyDensityMap& m, SystemAddress cell) {
  // Absolute difference that never goes below zero in unsigned arithmetic: 3 and 5 give 2 either
  // way round.
  const auto diff = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
  const uint32_t cx = m.extentX / 20, cy = m.extentY / 20, cz = m.extentZ / 20;
  // The cell's edge in level-0 cells, 1 at level 0 and 128 at level 7; adding it to a coordinate
  // gives the far face.
  const uint32_t edge = 1u << cell.CellLevel();
  const uint32_t dx[2] = {diff(cell.FullX(), cx), diff(cell.FullX() + edge, cx)};
  const uint32_t dz[2] = {diff(cell.FullZ(), cz), diff(cell.FullZ() + edge, cz)};
  // Heights of the lower and upper faces from the plane. Below the plane the upper face is the
  // nearer one, hence the min and max in the next steps. They are 64 bits wide so that the shift
  // by 24 and the product don't overflow 32.
  const uint64_t h0 = diff(cell.FullY(), cy), h1 = diff(cell.FullY() + edge, cy);
  // Sample takes 512 units per column. With a heightScale of 2^24, height 1 gives 2^48 >> 36 =
  // 4096, and / 8 = 512, exactly one column.
  const uint32_t cNear = static_cast<uint32_t>(((((h0 < h1 ? h0 : h1) << 24) * m.heightScale) >> 36) / 8);
  const uint32_t cFar = static_cast<uint32_t>(((((h0 < h1 ? h1 : h0) << 24) * m.heightScale) >> 36) / 8);
  const DensityGrid16 profile(*m.grids[GalaxyDensityMap::kVerticalGrid].Get());
  uint32_t sum = 0;
  for (uint32_t corner = 0; corner < 4; ++corner) {
    const double x = dx[corner & 1u], z = dz[corner >> 1];
    // The radius with 15 fraction bits. With a radiusScale of 2^31, radius 1 gives 2^46 >> 37 =
    // 512, one profile row.
    const uint64_t big = static_cast<uint64_t>(std::sqrt(x * x + z * z) * 32768.0);
    const uint32_t w = static_cast<uint32_t>((big * m.radiusScale) >> 37);
    // A profile row holds the share above each height, so near minus far is what lies between the
    // two faces. Bit 0 of corner picks the x face and bit 1 the z face.
    sum += profile.Sample(cNear, w) - profile.Sample(cFar, w);
  }
  // Divides by 4 for the average of the corners and by 2 again. Four corners of 32768 - 2048 give
  // 122880 >> 3 = 15360.
  return sum >> 3;
}

// The vertical share reads each profile row once for all four corners and
// both heights: over cells of every level, across the disc and its centre,
// through the plane, far above it and beyond the profile's last radius, it
// gives what the corners' samples one by one give.
TEST_F(StandInGalaxyTest, TheVerticalShareIsTheFourCornersSamplesOneByOne) {
  const uint32_t cx = root_->extentX / 20, cy = root_->extentY / 20, cz = root_->extentZ / 20;
  size_t nonZero = 0, cells = 0;
  for (uint32_t level : {0u, 1u, 3u, 7u}) {
    for (int32_t ox : {-9000, -2600, -401, -3, 0, 2, 64, 1000, 5200, 9000}) {
      for (int32_t oz : {-7000, -65, -1, 0, 1, 33, 2600, 4500}) {
        for (int32_t oy : {-4000, -300, -40, -7, -1, 0, 1, 6, 120, 900, 4000}) {
          const auto at = [](uint32_t centre, int32_t offset) {
            const int64_t v = int64_t{centre} + offset;
            // Offsets that pass the low edge of the galaxy stop at cell 0: z 5010 - 7000 becomes
            // 0. The sum is signed and 64 bits wide, since an unsigned one would wrap to a huge
            // coordinate.
            return static_cast<uint32_t>(v < 0 ? 0 : v);
          };
          const SystemAddress cell = SystemAddress::Pack(at(cx, ox), at(cy, oy), at(cz, oz), level);
          SCOPED_TRACE(testing::Message() << "level " << level << " offsets " << ox << "," << oy << "," << oz);
          const uint32_t expected = CornerByCornerVerticalFraction(*root_, cell);
          ASSERT_EQ(root_->VerticalFraction(cell), expected);
          nonZero += expected != 0;
          ++cells;
        }
      }
    }
  }
  // Both sides of the profile's edges are met.
  EXPECT_GT(nonZero, cells / 8);
  EXPECT_LT(nonZero, cells);
}

// The values of many cells at once are each cell's own: a column's cells far
// above and below the plane, through it, in the core and far outside the
// disc, a column longer than the model's blocks, and cells of many columns
// in one call (each run of a column worked out once).
TEST_F(StandInGalaxyTest, AColumnsValuesAreThoseOfItsCellsOneByOne) {
  const uint32_t cx = root_->extentX / 20, cy = root_->extentY / 20, cz = root_->extentZ / 20;
  const auto at = [](uint32_t centre, int32_t offset) {
    const int64_t v = int64_t{centre} + offset;
    return static_cast<uint32_t>(v < 0 ? 0 : v);
  };
  std::vector<SystemAddress> all;
  const auto check = [&](const std::vector<SystemAddress>& cells) {
    // Filled with a marker, so that an entry ColumnValues leaves unwritten shows up as a mismatch
    // instead of passing as a 0.
    std::vector<uint32_t> population(cells.size(), 0xDEADu), vertical(cells.size(), 0xDEADu);
    root_->ColumnValues(cells.data(), cells.size(), population.data(), vertical.data());
    for (size_t k = 0; k < cells.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "cell " << k << " y " << cells[k].FullY());
      ASSERT_EQ(population[k], root_->PopulationMapValue(cells[k]));
      ASSERT_EQ(vertical[k], root_->VerticalFraction(cells[k]));
    }
  };
  for (uint32_t level : {0u, 1u, 3u, 7u}) {
    for (int32_t ox : {-9000, -401, -3, 0, 2, 1000, 5200, 9000}) {
      for (int32_t oz : {-7000, -1, 0, 33, 4500}) {
        SCOPED_TRACE(testing::Message() << "level " << level << " column " << ox << "," << oz);
        std::vector<SystemAddress> column;
        for (int32_t oy : {-4000, -300, -40, -7, -1, 0, 1, 6, 120, 900, 4000}) {
          column.push_back(SystemAddress::Pack(at(cx, ox), at(cy, oy), at(cz, oz), level));
        }
        check(column);
        all.insert(all.end(), column.begin(), column.end());
      }
    }
  }
  {
    SCOPED_TRACE("a long column through the plane");
    std::vector<SystemAddress> column;
    // 91 cells at one x and z, 45 on either side of the plane's cell.
    for (int32_t oy = -45; oy <= 45; ++oy) column.push_back(SystemAddress::Pack(cx - 2600, at(cy, oy), cz, 0));
    check(column);
  }
  SCOPED_TRACE("every column in one call");
  // All 1760 cells back to back, where neighbouring columns differ in x, z or level. A value
  // carried over from the column before would show here, though not in the calls with a single
  // column.
  check(all);
}

TEST_F(StandInGalaxyTest, ExtraCoreStarsOnlyInTheBulgeAndNebulaeOnTheDisc) {
  // Asked at level 6 because CoreDensity is 0 at every finer level, whatever the position. The
  // bulge and the reference point are held to the same limit from opposite sides.
  EXPECT_GE(root_->CoreDensity(SystemAddress::Pack(4998, 4095, 5010, 6)), 328u);
  EXPECT_LT(root_->CoreDensity(SystemAddress::Pack(4998, 4098, 2410, 6)), 328u);
  EXPECT_GT(root_->PlaneDensity(SystemAddress::Pack(4998, 4095, 2410, 7)), 0u);
  EXPECT_EQ(root_->PlaneDensity(SystemAddress::Pack(100, 4095, 100, 7)), 0u);
}

TEST_F(StandInGalaxyTest, PopulationCurvesNeverGiveThreeEqualWeights) {
  // Covers every value that a 16-bit word of the population grid can hold, not just those that
  // occur in this model.
  for (uint32_t a = 0; a < 65536; ++a) {
    const PopulationWeights w = root_->PopulationWeightsFor(a);
    ASSERT_FALSE(w.w0 == w.w1 && w.w1 == w.w2) << a;
  }
  // The disc population leads at the reference point, the old one in the bulge.
  const PopulationWeights here = root_->PopulationWeightsFor(root_->PopulationMapValue(kReferenceCell));
  EXPECT_GT(here.w0, here.w1);
  EXPECT_GT(here.w0, here.w2);
  const PopulationWeights bulge =
      root_->PopulationWeightsFor(root_->PopulationMapValue(SystemAddress::Pack(4998, 4095, 5010, 0)));
  EXPECT_GT(bulge.w2, bulge.w0);
  EXPECT_GT(bulge.w2, bulge.w1);
}

// The unchanged file must parse first, so that each refusal below comes from the altered text.
// These tests need neither the arena nor the built model.
TEST(StandInGalaxyParametersTest, BadParameterFilesAreRefusedWithTheLine) {
  std::ifstream in(STANDIN_GALAXY_SOURCE "/milky_way.tsv");
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  standin::MilkyWayParameters parameters;
  std::string error;
  ASSERT_TRUE(standin::ParseMilkyWayParameters(good, &parameters, &error)) << error;
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {good + "colour\t5\n", "line"},
      {good + "disc_density\n", "line"},
      {good + "disc_density\t-1\n", "line"},
      {good + "disc_density\t12x\n", "line"},
      {good + "disc_scale_ly\t0\n", "disc_scale_ly"},
      {good + "centre_x_ly\t70000\n", "65536"},
      {"disc_density\t1\n", "missing"},
  };
  for (const Case& c : cases) {
    // Shows only the line added to the good text. The last case is shorter than the good text, so
    // it is shown whole; substr would throw on a start past its end.
    SCOPED_TRACE(c.text.substr(good.size() < c.text.size() ? good.size() : 0));
    EXPECT_FALSE(standin::ParseMilkyWayParameters(c.text, &parameters, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(StandInGalaxyMathsTest, IntegerExponentialAndAngle) {
  // The argument has 16 fraction bits and the result 30, so 65536 stands for 1 and 2^30 is a
  // result of 1.0.
  EXPECT_EQ(standin::ExpNegative(0), 1u << 30);
  EXPECT_NEAR(standin::ExpNegative(65536) / 1073741824.0, 0.367879, 1e-6);
  EXPECT_NEAR(standin::ExpNegative(65536 * 5 / 2) / 1073741824.0, 0.082085, 1e-6);
  // e^-40 x 2^30 is about 5e-9, far below the smallest step, so the result must be exactly 0.
  EXPECT_EQ(standin::ExpNegative(uint64_t{65536} * 40), 0u);
  uint32_t previous = 1u << 30;
  // The curve must not rise between neighbouring samples up to x = 3. The step of 97 is odd, so
  // the samples fall on ever different low bits and not only on round fractions.
  for (uint64_t x = 0; x < 65536 * 3; x += 97) {
    ASSERT_LE(standin::ExpNegative(x), previous) << x;
    previous = standin::ExpNegative(x);
  }
  struct Case {
    int64_t x, z;
    double turns;
  } cases[] = {{0, 1, 0.0}, {1, 0, 0.25}, {0, -1, 0.5}, {-1, 0, 0.75}, {1000, 1000, 0.125}, {-5, -5, 0.625}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    // A full turn is 2^32, counted from +z towards +x, so (1, 0) is near 2^30. Only the direction
    // counts, not the length. The comparison does not wrap: an angle just under a full turn would
    // fail for (0, 1).
    EXPECT_NEAR(standin::AngleTurns(c.x, c.z) / 4294967296.0, c.turns, 1e-5);
  }
}

}  // namespace

// Galaxy statistics: the counting rules, the on-screen lines of each mode
// and the report file's layout.
#include "galaxy/sectors/galaxy_statistics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "galaxy/sectors/system_request.h"

namespace {

using G = GalaxyStatistics;

// The newline that ends the text adds no empty entry, while blank lines inside it are kept, so
// indices are the report's line numbers counted from 0.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Formatted(const G& s, int32_t mode) {
  oArray<oStringA> lines;
  // This entry must be gone from the result. If FormatLines only appended, the comparison of the
  // first lines with the totals would fail.
  lines.Append(oStringA("left over"));
  s.FormatLines(&lines, mode);
  std::vector<std::string> out;
  // An entry without text becomes an empty string here, since a std::string must not be built from
  // a null pointer.
  for (uint32_t i = 0; i < lines.Count(); ++i) out.emplace_back(lines[i].Text() ? lines[i].Text() : "");
  return out;
}

// Kinds up to 43 count as stars and get a mass bin and a cell level. Kinds 44 to 49 get neither;
// they are tallied by kind and luminosity class, and all but 46 also have a total of their own.
TEST(GalaxyStatisticsTest, CountingRules) {
  struct Case {
    const char* what;
    uint32_t kind, luminosity, mass, level;
    // The counters that must read 1 (or the mass sum) afterwards; every
    // other counter stays 0.
    std::vector<uint32_t> ones;
  };
  // Mass bins include their upper bound: 115 stays in bin 1 and 116 opens bin 2, while 4096 is the
  // last value of bin 6 and 4097 goes to bin 7. Bin 0 is for a mass of exactly 0.
  const Case cases[] = {
      {"an M dwarf at level 0",
       6,
       18,
       100,
       0,
       {G::kStars, G::kMassBins + 1, G::kCellLevels + 0, G::kKinds + 6, G::kLuminosityClasses + 18}},
      {"mass exactly 0 is NullMass",
       3,
       18,
       0,
       2,
       {G::kStars, G::kMassBins + 0, G::kCellLevels + 2, G::kKinds + 3, G::kLuminosityClasses + 18}},
      {"mass on a threshold falls in its bin",
       4,
       18,
       115,
       1,
       {G::kStars, G::kMassBins + 1, G::kCellLevels + 1, G::kKinds + 4, G::kLuminosityClasses + 18}},
      {"one above a threshold falls in the next",
       4,
       18,
       116,
       1,
       {G::kStars, G::kMassBins + 2, G::kCellLevels + 1, G::kKinds + 4, G::kLuminosityClasses + 18}},
      {"4096 is B",
       1,
       3,
       4096,
       7,
       {G::kStars, G::kMassBins + 6, G::kCellLevels + 7, G::kKinds + 1, G::kLuminosityClasses + 3}},
      {"above 4096 is O",
       0,
       2,
       4097,
       7,
       {G::kStars, G::kMassBins + 7, G::kCellLevels + 7, G::kKinds + 0, G::kLuminosityClasses + 2}},
      {"kind 43 is still a star",
       43,
       25,
       10,
       3,
       {G::kStars, G::kMassBins + 1, G::kCellLevels + 3, G::kKinds + 43, G::kLuminosityClasses + 25}},
      {"kind 44 is a nebula", 44, 25, 10, 3, {G::kNebulae, G::kKinds + 44, G::kLuminosityClasses + 25}},
      {"kind 45 is a remnant nebula", 45, 25, 10, 3, {G::kRemnantNebulae, G::kKinds + 45, G::kLuminosityClasses + 25}},
      {"kind 46 only in the per-kind list", 46, 25, 10, 3, {G::kKinds + 46, G::kLuminosityClasses + 25}},
      {"kind 47", 47, 25, 10, 3, {G::kKind47, G::kKinds + 47, G::kLuminosityClasses + 25}},
      {"kind 48", 48, 25, 10, 3, {G::kNoSystem, G::kKinds + 48, G::kLuminosityClasses + 25}},
      {"kind 49", 49, 26, 10, 3, {G::kKind49, G::kKinds + 49, G::kLuminosityClasses + 26}},
      {"codes beyond the tables count nowhere but the mass", 60, 27, 10, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    G s;
    // The first argument picks the block to count into. Sum gathers all blocks, so the choice must
    // not show in the results.
    s.CountValues(3, c.kind, c.luminosity, c.mass, c.level);
    // The loop stops before kMassSum, which holds a sum and not a count.
    for (uint32_t i = 0; i < G::kMassSum; ++i) {
      const bool one = std::find(c.ones.begin(), c.ones.end(), i) != c.ones.end();
      EXPECT_EQ(s.Sum(i), one ? 1u : 0u) << "counter " << i;
    }
    // Mass is added for non-stars too, down to the unlisted kind 60.
    EXPECT_EQ(s.Sum(G::kMassSum), c.mass);
  }
}

TEST(GalaxyStatisticsTest, ARequestWithoutAStarCountsAsNoSystem) {
  G s;
  const SystemRequestRef empty;
  // A null pointer and a reference that holds nothing have the same effect: kind 48, luminosity
  // class 25, and no mass, bin or level.
  s.CountStar(0, nullptr);
  s.CountStar(7, &empty);
  EXPECT_EQ(s.Sum(G::kNoSystem), 2u);
  EXPECT_EQ(s.Sum(G::kKinds + 48), 2u);
  EXPECT_EQ(s.Sum(G::kLuminosityClasses + 25), 2u);
  EXPECT_EQ(s.Sum(G::kStars), 0u);
  EXPECT_EQ(s.Sum(G::kMassSum), 0u);
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(s.Sum(G::kMassBins + i), 0u);
    EXPECT_EQ(s.Sum(G::kCellLevels + i), 0u);
  }
}

// The block is the number of the highest set bit, held at 7: mask 3 gives 1, 0x80 gives 7, and
// 0x100, whose bit number is 8, gives 7 as well. A mask of 0 falls to block 0.
TEST(GalaxyStatisticsTest, BlocksOfThreadMasks) {
  const struct {
    uint32_t mask, block;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x80, 7}, {0xFF, 7}, {0x100, 7}, {0x80000000u, 7}};
  for (const auto& c : cases) EXPECT_EQ(G::BlockOfThreadMask(c.mask), c.block) << c.mask;
}

TEST(GalaxyStatisticsTest, EveryThreadCountsIntoItsOwnBlock) {
  G s;
  constexpr uint32_t kEach = 20000;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < G::kBlockCount; ++t) {
    // t serves as both block and level. No two threads share a block, and each level's count comes
    // from a single thread, so a lost count can be traced to its block. It is captured by value
    // because the loop goes on changing it.
    threads.emplace_back([&s, t] {
      for (uint32_t i = 0; i < kEach; ++i) s.CountValues(t, 6, 18, 300, t);
    });
  }
  // Reading while they count sees whole values, never more than counted.
  for (int i = 0; i < 100; ++i) EXPECT_LE(s.Sum(G::kStars), uint64_t{kEach} * G::kBlockCount);
  for (std::thread& t : threads) t.join();
  // Exact totals are due only once the threads have been joined.
  EXPECT_EQ(s.Sum(G::kStars), uint64_t{kEach} * G::kBlockCount);
  EXPECT_EQ(s.Sum(G::kMassSum), uint64_t{kEach} * G::kBlockCount * 300);
  for (uint32_t l = 0; l < 8; ++l) EXPECT_EQ(s.Sum(G::kCellLevels + l), kEach);
}

// Two stars and one of each non-star kind that has a total.
void Sample(G& s) {
  // The samples are spread over three blocks, so totals have to be gathered across them. Only the
  // two stars carry mass, 100 + 210 = 310.
  s.CountValues(0, 6, 18, 100, 0);  // M-Y, level 0
  s.CountValues(1, 4, 18, 210, 2);  // G, level 2
  s.CountValues(2, 44, 25, 0, 0);
  s.CountValues(2, 45, 25, 0, 0);
  s.CountValues(2, 46, 25, 0, 0);
  s.CountValues(2, 47, 25, 0, 0);
  s.CountValues(2, 48, 25, 0, 0);
  s.CountValues(2, 49, 25, 0, 0);
}

TEST(GalaxyStatisticsTest, OnScreenLinesOfEachMode) {
  G s;
  Sample(s);
  // Mass is counted in 1/256 of the printed unit: 310 / 256 = 1.2109375.
  const std::vector<std::string> totals = {"Total Stars: 2",
                                           "Total Mass: 1.210938e+00",
                                           "",
                                           "Total Nebula: 1",
                                           "Total StellarRemnant Nebula: 1",
                                           "Total NoSystem: 1",
                                           "Total BigText: 1",
                                           "Total seq_Count: 1",
                                           ""};
  // Modes 0 to 3 add bins, levels, kinds or luminosity classes below the nine shared lines; 4 and
  // -1 add nothing.
  for (int32_t mode : {0, 1, 2, 3, 4, -1}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> lines = Formatted(s, mode);
    ASSERT_GE(lines.size(), totals.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + totals.size()), totals);
    const size_t extra[] = {8, 8, 50, 27};
    // The range test comes first so that extra is not read at 4 or -1.
    EXPECT_EQ(lines.size() - totals.size(), mode >= 0 && mode < 4 ? extra[mode] : 0u);
  }
  // Index 9 is the first line after the totals. f(N) is the bin's count over the number of stars,
  // and diff is f(N) minus the figure in round brackets: 0.5 - 0.9101 = -0.4101.
  const std::vector<std::string> bins = Formatted(s, 0);
  EXPECT_EQ(bins[9], "Bin [NullMass]: {0 / 2} : f(N) = 0.000000 ( 0.000000 ) diff { 0.000000 }");
  EXPECT_EQ(bins[10], "Bin [M-Y]: {1 / 2} : f(N) = 0.500000 ( 0.910100 ) diff { -0.410100 }");
  EXPECT_EQ(bins[12], "Bin [G]: {1 / 2} : f(N) = 0.500000 ( 0.012200 ) diff { 0.487800 }");
  const std::vector<std::string> levels = Formatted(s, 1);
  // The rescaled value is a whole-number division, so 1 / 128 here and 1 / 32 at level 2 both come
  // out as 0.
  EXPECT_EQ(levels[9], "L[ 0 ]: {1 / 2} : 0.500000 ( rescaled: 0 )");
  EXPECT_EQ(levels[11], "L[ 2 ]: {1 / 2} : 0.500000 ( rescaled: 0 )");
  // Kinds 47 and 48 are listed as "NoSystem" and "ERROR"; kind 49's label is empty.
  const std::vector<std::string> kinds = Formatted(s, 2);
  // On screen these entries carry a newline of their own, which the exact comparison includes.
  EXPECT_EQ(kinds[9 + 46], "[BigText]: 1\n");
  EXPECT_EQ(kinds[9 + 47], "[NoSystem]: 1\n");
  EXPECT_EQ(kinds[9 + 48], "[ERROR]: 1\n");
  EXPECT_EQ(kinds[9 + 49], "[]: 1\n");
  const std::vector<std::string> classes = Formatted(s, 3);
  EXPECT_EQ(classes[9 + 18], "[V]: 2\n");
  // The six samples that are not stars all came in with class 25.
  EXPECT_EQ(classes[9 + 25], "[NoSystem]: 6\n");
}

TEST(GalaxyStatisticsTest, RescaledLevelCountsDivideByTheLevelsBelow) {
  G s;
  // 300 = 37 * 8 + 4, so i % 8 reaches levels 0 to 3 once more than the others.
  for (uint32_t i = 0; i < 300; ++i) s.CountValues(0, 6, 18, 100, i % 8);
  const std::vector<std::string> levels = Formatted(s, 1);
  // 38 stars at levels 0-3, 37 at 4-7; divisors 128 down to 1.
  EXPECT_EQ(levels[9 + 0], "L[ 0 ]: {38 / 300} : 0.126667 ( rescaled: 0 )");
  // The divisor is 2^(7 - level) and the quotient is cut: 37 / 2 gives 18. The fraction in front
  // of it still uses the plain count, 37 / 300.
  EXPECT_EQ(levels[9 + 6], "L[ 6 ]: {37 / 300} : 0.123333 ( rescaled: 18 )");
  EXPECT_EQ(levels[9 + 7], "L[ 7 ]: {37 / 300} : 0.123333 ( rescaled: 37 )");
}

TEST(GalaxyStatisticsTest, WithNoStarTheFractionsAreTheDivisionByZero) {
  G s;
  // Something has been counted, but no star, so the number of stars used as divisor is 0.
  s.CountStar(0, nullptr);
  const std::vector<std::string> lines = Lines(s.ReportText());
  // 0 x (1 / 0) is not a number; it is printed, not trapped.
  EXPECT_NE(lines[10].find("f(N) = "), std::string::npos);
  EXPECT_NE(lines[10].find("nan"), std::string::npos) << lines[10];
  EXPECT_NE(lines[20].find("nan"), std::string::npos) << lines[20];
}

std::string TempFolder() {
  // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
  // array. On failure the caller gets an empty string and must stop before building a path from
  // it.
  char pattern[] = "/tmp/galaxy_statistics_XXXXXX";
  const char* folder = mkdtemp(pattern);
  return folder ? folder : "";
}

TEST(GalaxyStatisticsTest, TheReportFileLineByLine) {
  G s;
  Sample(s);
  const std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/GeneratorReport.txt";
  // The temporary stream is closed at the end of this statement, so the old text is in the file
  // before the report is written.
  std::ofstream(path) << "an older, longer report that the new one must replace entirely\n\n\n\n";
  ASSERT_TRUE(s.WriteReport(folder.c_str()));
  // Binary mode keeps the bytes as they are for the comparison with ReportText.
  std::ifstream in(path, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), s.ReportText());
  // rmdir removes only an empty folder, so the file has to go first.
  std::remove(path.c_str());
  rmdir(folder.c_str());

  const std::vector<std::string> lines = Lines(s.ReportText());
  ASSERT_EQ(lines.size(), 9u + 1 + 8 + 1 + 1 + 8 + 1 + 1 + 50 + 1 + 1 + 27);
  const struct {
    size_t line;
    const char* text;
  } expected[] = {
      {0, "Total Stars: 2"},
      {1, "Total Mass: 1.210938e+00"},
      {6, "Total BigText: 1"},
      {9, "Physical Information"},
      {11, "Bin [M-Y]: {1 / 2} : f(N) = 0.500000 ( 0.910100 ) diff { -0.410100 }"},
      {17, "Bin [O]: {0 / 2} : f(N) = 0.000000 ( 0.000027 ) diff { -0.000027 }"},
      {18, ""},
      {19, "System Information"},
      {20, "L[ 0 ]: {1 / 2} : 0.500000 ( rescaled: 0 )"},
      {28, ""},
      {29, "Spectral Data Information"},
      {30, "Sequence [O]: 0"},
      {36, "Sequence [M]: 1"},
      {30 + 46, "Sequence [BigText]: 1"},
      {30 + 49, "Sequence []: 1"},
      {80, ""},
      {81, "Luminosity Class Data Information"},
      {82, "LumClass [O]: 0"},
      {82 + 18, "LumClass [V]: 2"},
      {82 + 26, "LumClass [ERROR]: 0"},
  };
  for (const auto& e : expected) EXPECT_EQ(lines[e.line], e.text) << "line " << e.line;
}

TEST(GalaxyStatisticsTest, AReportThatCannotBeCreatedWritesNothing) {
  G s;
  Sample(s);
  // The folder does not exist, so the file cannot be opened, and WriteReport has to tell its
  // caller by returning false.
  EXPECT_FALSE(s.WriteReport("/nonexistent-folder/for/galaxy/statistics"));
}

}  // namespace

// Level-2 systems of the stand-in galaxy generated whole through the star
// systems' make-ready steps (evolution, settling, completion, the final
// stage and emission): the golden systems, the same from a budget of one
// evolution step per call, and from eight threads at once. The set holds
// systems with metadata (stations, economies, a blended planet, one with
// a population too large for the stand-in station table, and metadata
// without a star) and systems without.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "golden_support.h"

namespace full_golden_test {

class FullGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static std::string Full(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return generation_->Generate(SystemAddress(address), 2, low, high, budget < 0 ? 1e30f : budget);
  }
};

const uint64_t kSystems[] = {
    10477373803ull,     // Sol: metadata, qualifying planets, no station it can place
    633608344274ull,    // K1: metadata with a share of 1, two stations
    670954497449ull,    // M3: metadata, one station
    1458309110514ull,   // metadata without a star
    1310721204ull,      // Sirius
    79196850539ull,     // Procyon
    4756776948434ull,   // G9 triple
    358730437330ull,    // K4
    2869977753001ull,   // M7
    289014062ull,       // L8
    58143656549520ull,  // T1
    22959284460688ull,  // Y2
    24509166ull,        // O0
    5869923260ull,      // B0
    9900655796ull,      // TTS8
    196605405ull,       // AeBe7
    355368311ull,       // WNC0
    83852530386ull,     // DA2
    56324915502ull,     // DC0
    2787093509597ull,   // black hole
    3046775ull,         // nebula: no star
};

TEST_F(FullGoldenTest, FullSystemsMatchTheirGoldenFile) {
  std::string text = golden_support::CLibraryLine();
  for (uint64_t a : kSystems) text += Full(a, -1.0f);
  golden_support::ExpectGolden("standin_systems_level2.txt", text);
  // The set covers what it claims: stations with their economies, survey
  // totals, and systems without metadata and without a star.
  EXPECT_NE(text.find("  station id=384"), std::string::npos);
  EXPECT_NE(text.find("  station id=640"), std::string::npos);
  EXPECT_NE(text.find("survey nodes"), std::string::npos);
  EXPECT_NE(text.find("bodies 0"), std::string::npos);
  EXPECT_NE(text.find("render giant=1"), std::string::npos);
  EXPECT_NE(text.find("render giant=0 surface=1 atmosphere=1"), std::string::npos);
}

TEST_F(FullGoldenTest, OneStepPerCallGivesTheSameSystems) {
  for (uint64_t a : kSystems) EXPECT_EQ(Full(a, 0.0f), Full(a, -1.0f)) << a;
}

TEST_F(FullGoldenTest, EightThreadsGiveTheSameSystems) {
  ExpectSameOnEightThreads(std::vector<uint64_t>(std::begin(kSystems), std::end(kSystems)), Full);
}

}  // namespace full_golden_test

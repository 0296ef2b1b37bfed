// Level-2 systems of the stand-in galaxy evolved and settled (the outcome
// applied, orbits shaped, gaps closed, belts and rings made, satellites lost
// or swallowed, comets added): the golden settled trees, the same trees from
// a budget of one step per call, and from eight threads at once.
#include <cstdint>
#include <string>

#include "golden_support.h"
#include "tools/galaxydump/evolution_dump.h"

namespace settled_golden_test {

class SettledGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static std::string Settled(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return DumpSettledSystem(*generation_, SystemAddress(address), low, high, budget);
  }
};

// The systems of the evolved-tree golden file.
const uint64_t kSystems[] = {
    10477373803ull,    // Sol
    1310721204ull,     // Sirius
    79196850539ull,    // Procyon
    4756776948434ull,  // G9 triple: no evolution
    358730437330ull,   // K4
    633608344274ull,   // K1
    670954497449ull,   // M3
    2869977753001ull,  // M7
    5869923260ull,     // B0
    9900655796ull,     // TTS8
    196605405ull,      // AeBe7
};

TEST_F(SettledGoldenTest, SettledTreesMatchTheirGoldenFile) {
  std::string text;
  for (uint64_t a : kSystems) text += Settled(a, -1.0f);
  golden_support::ExpectGolden("standin_systems_settled.txt", text);
  // The set covers what it claims: planets, and belts or rings.
  EXPECT_NE(text.find("payload body 1"), std::string::npos);
  EXPECT_NE(text.find(" clusters="), std::string::npos);
}

TEST_F(SettledGoldenTest, OneStepPerCallGivesTheSameTree) {
  for (uint64_t a : kSystems) EXPECT_EQ(Settled(a, 0.0f), Settled(a, -1.0f)) << a;
}

TEST_F(SettledGoldenTest, EightThreadsGiveTheSameTrees) {
  ExpectSameOnEightThreads(std::vector<uint64_t>(std::begin(kSystems), std::end(kSystems)), Settled);
}

}  // namespace settled_golden_test

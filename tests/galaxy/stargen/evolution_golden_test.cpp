// Level-2 systems of the stand-in galaxy evolved end to end and dumped as
// the evolution loop leaves them: the golden evolved trees, the same trees
// from a budget of one step per call, and from eight threads at once.
#include <cstdint>
#include <string>

#include "golden_support.h"
#include "tools/galaxydump/evolution_dump.h"

namespace evolution_golden_test {

class EvolutionGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static std::string Evolved(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return DumpEvolvedSystem(*generation_, SystemAddress(address), low, high, budget);
  }
};

// Sun-like stars, a binary root with planets about one member, M dwarfs,
// a B star, young stars with discs, planets with satellite discs, and a
// system whose star does not evolve.
const uint64_t kEvolvedSystems[] = {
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

TEST_F(EvolutionGoldenTest, EvolvedTreesMatchTheirGoldenFile) {
  std::string text;
  for (uint64_t a : kEvolvedSystems) text += Evolved(a, -1.0f);
  golden_support::ExpectGolden("standin_systems_evolved.txt", text);
  // The set covers what it claims: planets, a pair, a late disc.
  EXPECT_NE(text.find("payload body 1"), std::string::npos);
  EXPECT_NE(text.find("binary"), std::string::npos);
  EXPECT_NE(text.find("disc state 2"), std::string::npos);  // still spacing its planets
}

TEST_F(EvolutionGoldenTest, OneStepPerCallGivesTheSameTreeAndDraws) {
  for (uint64_t a : kEvolvedSystems) EXPECT_EQ(Evolved(a, 0.0f), Evolved(a, -1.0f)) << a;
}

TEST_F(EvolutionGoldenTest, EightThreadsGiveTheSameTrees) {
  ExpectSameOnEightThreads(std::vector<uint64_t>(std::begin(kEvolvedSystems), std::end(kEvolvedSystems)), Evolved);
}

}  // namespace evolution_golden_test

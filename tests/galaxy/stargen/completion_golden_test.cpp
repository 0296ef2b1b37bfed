// Level-2 systems of the stand-in galaxy evolved, settled and their planets
// completed (spin, geology, atmosphere, classes, render values, descriptions):
// the golden completions,
// the same from a budget of one evolution step per call, and from eight
// threads at once.
#include <cstdint>
#include <string>

#include "golden_support.h"
#include "tools/galaxydump/completion_dump.h"

namespace completion_golden_test {

class CompletionGoldenTest : public golden_support::StandInGenerationTest {
 protected:
  static std::string Completed(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return DumpCompletedSystem(*generation_, SystemAddress(address), low, high, budget);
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

const char kHeader[] =
    "# Checkpoint: the planets of the settled tree completed in tree order, before the pruning pass and the\n"
    "# final stage.\n";

TEST_F(CompletionGoldenTest, CompletedPlanetsMatchTheirGoldenFile) {
  std::string text = kHeader + golden_support::CLibraryLine();
  for (uint64_t a : kSystems) text += Completed(a, -1.0f);
  golden_support::ExpectGolden("standin_systems_completed.txt", text);
  // The set covers what it claims: rocky and giant planets, with texts and
  // render values of both kinds.
  EXPECT_NE(text.find("solid=1"), std::string::npos);
  EXPECT_NE(text.find("solid=0"), std::string::npos);
  EXPECT_EQ(text.find("description \"\""), std::string::npos);
  EXPECT_NE(text.find("render giant=1"), std::string::npos);
  EXPECT_NE(text.find("render giant=0 surface=1 atmosphere=1"), std::string::npos);
}

TEST_F(CompletionGoldenTest, OneStepPerCallGivesTheSameCompletions) {
  for (uint64_t a : kSystems) EXPECT_EQ(Completed(a, 0.0f), Completed(a, -1.0f)) << a;
}

TEST_F(CompletionGoldenTest, EightThreadsGiveTheSameCompletions) {
  ExpectSameOnEightThreads(std::vector<uint64_t>(std::begin(kSystems), std::end(kSystems)), Completed);
}

}  // namespace completion_golden_test

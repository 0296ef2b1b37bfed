// Level-2 systems of the stand-in galaxy evolved and their planets completed
// (spin, geology, atmosphere, classes, descriptions): the golden completions,
// the same from a budget of one evolution step per call, and from eight
// threads at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tools/galaxydump/completion_dump.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace completion_golden_test {

class CompletionGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
    generation_ = new GenerationWorld;
    ASSERT_TRUE(generation_->Start(*world_, STANDIN_GENERATOR_DATA_ROOT, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete generation_;
    generation_ = nullptr;
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }

  static std::string Completed(uint64_t address, float budget) {
    uint32_t low, high;
    GenerationWorld::DefaultKey(SystemAddress(address), &low, &high);
    return DumpCompletedSystem(*generation_, SystemAddress(address), low, high, budget);
  }

  static standin::StandInWorld* world_;
  static GenerationWorld* generation_;
};

standin::StandInWorld* CompletionGoldenTest::world_ = nullptr;
GenerationWorld* CompletionGoldenTest::generation_ = nullptr;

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
    "# Provisional: the planets are completed on the tree as the evolution leaves it; the values move once\n"
    "# the evolved bodies are settled before completion.\n";

TEST_F(CompletionGoldenTest, CompletedPlanetsMatchTheirGoldenFile) {
  std::string text = kHeader;
  for (uint64_t a : kSystems) text += Completed(a, -1.0f);
  const std::string path = std::string(GOLDEN_DIR) + "/standin_systems_completed.txt";
  const char* update = std::getenv("GALAXY_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  std::istringstream a(golden.str()), b(text);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) break;
    ASSERT_TRUE(moreA && moreB && lineA == lineB)
        << "differs at line " << line << "\n golden: " << (moreA ? lineA : "<end>")
        << "\n    now: " << (moreB ? lineB : "<end>");
  }
  // The set covers what it claims: rocky and giant planets, with texts.
  EXPECT_NE(text.find("solid=1"), std::string::npos);
  EXPECT_NE(text.find("solid=0"), std::string::npos);
  EXPECT_EQ(text.find("description \"\""), std::string::npos);
}

TEST_F(CompletionGoldenTest, OneStepPerCallGivesTheSameCompletions) {
  for (uint64_t a : kSystems) EXPECT_EQ(Completed(a, 0.0f), Completed(a, -1.0f)) << a;
}

TEST_F(CompletionGoldenTest, EightThreadsGiveTheSameCompletions) {
  const size_t n = std::size(kSystems);
  std::vector<std::string> expected(n), got(n);
  for (size_t k = 0; k < n; ++k) expected[k] = Completed(kSystems[k], -1.0f);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t k = n; k-- > 0;) {
        if ((k + t) % 8 == 0) got[k] = Completed(kSystems[k], t % 2 == 0 ? -1.0f : 0.0f);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t k = 0; k < n; ++k) EXPECT_EQ(got[k], expected[k]) << kSystems[k];
}

}  // namespace completion_golden_test

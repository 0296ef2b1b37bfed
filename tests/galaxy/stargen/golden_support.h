// Shared by the generator's golden-file tests: the comparison with a golden
// file (rewritten instead when GALAXY_UPDATE_GOLDEN=1) and a fixture holding
// the stand-in galaxy and its generation world for a whole suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/core/memory/resource_arena.h"
#include "tests/support/golden_file.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_galaxy/standin_world.h"

namespace golden_support {

// Planet render values take pow, log and sqrt from the C library: a golden
// file that holds them names the library it was made with, so another one
// fails at that line first.
inline std::string CLibraryLine() {
#if defined(__GLIBC__)
  return std::string("# Render values made with glibc ") + gnu_get_libc_version() + "\n";
#else
  return "# Render values made with an unknown C library\n";
#endif
}

// Compares (or rewrites) a golden file of the galaxy's golden folder.
inline void ExpectGolden(const std::string& name, const std::string& text) {
  golden_file::ExpectGolden(GOLDEN_DIR, name, text);
}

// The stand-in galaxy and a generation world over it, for the whole suite.
class StandInGenerationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWorld({}); }
  // The stand-in galaxy with extra catalogue stars of the suite's own.
  static void StartWorld(const std::vector<standin::CatalogueStar>& extraStars) {
    ASSERT_EQ(ResourceArena::Start(512), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, extraStars, &error)) << error;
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

  // Dumps each system on eight threads at once, half of them with a budget
  // of one step per call, and expects what one thread without a budget gives.
  template <typename Dump>
  static void ExpectSameOnEightThreads(const std::vector<uint64_t>& systems, Dump dump) {
    const size_t n = systems.size();
    std::vector<std::string> expected(n), got(n);
    for (size_t k = 0; k < n; ++k) expected[k] = dump(systems[k], -1.0f);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (size_t k = n; k-- > 0;) {
          if ((k + t) % 8 == 0) got[k] = dump(systems[k], t % 2 == 0 ? -1.0f : 0.0f);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(got[k], expected[k]) << systems[k];
  }

  static inline standin::StandInWorld* world_ = nullptr;
  static inline GenerationWorld* generation_ = nullptr;
};

}  // namespace golden_support

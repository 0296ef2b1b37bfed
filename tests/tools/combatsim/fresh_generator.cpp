#include <gtest/gtest.h>

#include "src/core/serialisation/random.h"

namespace {

// The combat tool runs one fight a process. A test here starts with the
// process-wide generator as a fresh process has it, so what it draws (aim
// wobble, jitter, spreads, malfunction rolls) does not hang on the tests
// that ran before it in this binary.
class FreshGenerator : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { SeedGlobalRandom(1); }
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshGenerator);
  return true;
}();

}  // namespace

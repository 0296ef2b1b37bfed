// GoogleTest main of every test program: brings the core run-time and the
// default heap up first, as the client does, so that the tests run on the
// engine's own memory.
#include <gtest/gtest.h>

#include "src/core/memory/early_setup.h"

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  ::testing::InitGoogleTest(&argc, argv);
  // The heaps stay up until the process ends: the test framework's own
  // objects live in them and are destroyed after main returns.
  return RUN_ALL_TESTS();
}

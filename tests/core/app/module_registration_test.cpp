/*
 * Runs a table of start and stop functions that append to one shared string, so the order of calls
 * can be read back as text. The string outlives each test and has to be cleared first.
 */
#include "src/core/app/module_registration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gModuleTrace;

void StartA() { gModuleTrace += "+A"; }
void StopA() { gModuleTrace += "-A"; }
void StartB() { gModuleTrace += "+B"; }
void StopC() { gModuleTrace += "-C"; }
void StartC() { gModuleTrace += "+C"; }

const ModuleStartUp kModuleRows[] = {
    {StartA, StopA},
    {StartB, nullptr},  // a module with nothing to undo
    {StartC, StopC},
};

TEST(ModuleRegistrationTest, StartsInOrderAndShutsDownInReverse) {
  gModuleTrace.clear();
  ApplicationModuleRegistration modules(kModuleRows, 3);
  modules.StartUp();
  EXPECT_EQ(gModuleTrace, "+A+B+C");
  EXPECT_EQ(modules.StartedCount(), 3u);
  modules.ShutDown();
  // Row B has a null stop function, so the reverse walk passes over it and only C and A leave a
  // mark.
  EXPECT_EQ(gModuleTrace, "+A+B+C-C-A");
  EXPECT_EQ(modules.StartedCount(), 0u);
}

TEST(ModuleRegistrationTest, EachSideRunsOnceAndShutdownNeedsAStart) {
  gModuleTrace.clear();
  ApplicationModuleRegistration modules(kModuleRows, 3);
  modules.ShutDown();
  EXPECT_EQ(gModuleTrace, "") << "nothing was started";
  modules.StartUp();
  modules.StartUp();
  modules.ShutDown();
  modules.ShutDown();
  EXPECT_EQ(gModuleTrace, "+A+B+C-C-A");
}

}  // namespace

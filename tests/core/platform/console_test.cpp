#include "src/core/platform/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

TEST(QuitSignalDeathTest, TheFirstSignalAsksTheSecondEndsAtOnce) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          InstallQuitSignalHandlers();
          raise(signal);
          // The first only asks: the process goes on and sees the request.
          if (!IsQuitRequested()) _exit(3);
          raise(signal);
          _exit(4);  // never reached
        },
        ::testing::ExitedWithCode(128 + signal), "Second interrupt: exiting now");
  }
}

}  // namespace

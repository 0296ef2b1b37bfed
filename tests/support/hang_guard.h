// Running a piece of a test that could hang on a thread of its own: the test
// thread waits for it with the hang guard only, and a piece that never
// returns fails the test and ends the process (its thread cannot be joined).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/support/wait_until.h"

namespace test_support {

template <typename Body>
void RunWithHangGuard(Body body, std::chrono::seconds guard = kHangGuard) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    body();
    done.store(true);
  });
  if (!WaitUntil([&] { return done.load(); }, guard)) {
    ADD_FAILURE() << "the guarded piece did not return";
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
  thread.join();
}

}  // namespace test_support

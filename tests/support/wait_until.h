// Waiting for another thread in a test: polls a condition until it holds.
// The deadline only keeps a broken build from hanging the run; it is never
// the thing a test checks, so it is generous.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

constexpr std::chrono::seconds kHangGuard{180};

// True as soon as predicate() holds; false only when the hang guard ran out.
// A caller whose every step is slow (a whole frame drawn) may give a longer
// guard.
template <typename Predicate>
bool WaitUntil(Predicate predicate, std::chrono::seconds guard = kHangGuard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace test_support

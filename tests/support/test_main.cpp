// GoogleTest main of every test program: brings the core run-time and the
// default heap up first, as the client does, so that the tests run on the
// engine's own memory.
#include <gtest/gtest.h>

#include "src/core/memory/early_setup.h"

// g++ says which sanitizer a unit is built for with __SANITIZE_*__, clang
// with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_TEST_ADDRESS_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ENGINE_TEST_THREAD_SANITIZER 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_TEST_ADDRESS_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer)
#define ENGINE_TEST_THREAD_SANITIZER 1
#endif
#endif

// Sanitizer builds hand the default heap's blocks to the C library: a
// request no memory can satisfy must come back null there too, as it does
// from the engine heap, so that the tests of failed growth still run.
#if defined(ENGINE_TEST_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(ENGINE_TEST_THREAD_SANITIZER)
// With the races that are harmless by design suppressed (the file says
// which and why).
extern "C" const char* __tsan_default_options() {
  return "allocator_may_return_null=1 suppressions=" ENGINE_TSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
  FrameworkEarlySetUp();
  ::testing::InitGoogleTest(&argc, argv);
  // The heaps stay up until the process ends: the test framework's own
  // objects live in them and are destroyed after main returns.
  return RUN_ALL_TESTS();
}

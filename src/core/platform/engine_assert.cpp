/*
 * Prints the failed condition with its location, flushes stderr and aborts without returning.
 */
#include "src/core/platform/engine_assert.h"

#include <cstdio>
#include <cstdlib>

void EngineAssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

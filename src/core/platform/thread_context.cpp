#include "src/core/platform/thread_context.h"

namespace {
thread_local ThreadContext tlsContext;
}  // namespace

ThreadContext& ThreadContext::Current() { return tlsContext; }

// The tests' job queue provider is the core's one-queue provider.
#pragma once

#include "src/core/jobs/one_queue_provider.h"

namespace test_support {

using OneQueueProvider = ::OneQueueProvider;

}  // namespace test_support

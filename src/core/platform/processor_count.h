// The number of processors this process may run on.
#pragma once

#include <cstdint>

// Processors in the calling thread's affinity set (so container and
// task-set limits count); the online processor count when the set cannot be
// read; never 0.
uint32_t GetProcessorCount();

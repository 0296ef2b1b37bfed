// StageBench: level-2 generation times of stand-in systems split by stage
// (stage 0, evolution, settling, completion with the pruning, the final
// stage, emission), with disc steps and random draws per system, and the
// longest single GenerateStaged call when each call has a budget.
//
// Runs on the calling thread over a started GenerationWorld; the systems
// are generated twice first to warm the cells and caches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GenerationWorld;

std::string BenchStages(GenerationWorld& world, const std::vector<uint64_t>& addresses, float budgetSeconds);

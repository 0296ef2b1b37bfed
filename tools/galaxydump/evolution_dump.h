// The evolved body tree of a level-2 system: the generator's tree as the
// evolution loop leaves it (before settling), every value raw as
// mantissa:exponent, with the simulated time, the disc steps taken in each
// disc state and the numbers of random draws.
//
// Any thread, once the GenerationWorld has started; each call generates on
// the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/model/system_address.h"

class GenerationWorld;

// budgetSeconds < 0: one unlimited call; 0: one evolution step per call
// (the loop resumed until done). An error line when the system cannot be
// prepared.
std::string DumpEvolvedSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                              float budgetSeconds);
// The same tree once the evolution's outcome is applied, the tree settled
// and the comets added (before the pruning pass).
std::string DumpSettledSystem(GenerationWorld& world, SystemAddress address, uint32_t keyLow, uint32_t keyHigh,
                              float budgetSeconds);

// The evolution stage of level-2 systems on the calling thread: after two
// warm passes, the median and 99th percentile of one unlimited Evolve per
// system, the disc steps per system and, from a pass of one evolution step
// per call (each call's time shared out among the disc steps it took), the
// microseconds per disc step in each disc state. Systems that cannot be
// prepared are left out and counted.
std::string BenchEvolution(GenerationWorld& world, const std::vector<uint64_t>& addresses);

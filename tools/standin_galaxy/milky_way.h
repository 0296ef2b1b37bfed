// The stand-in galaxy density model: integer formulas (an exponential disc
// with two logarithmic arms, a bulge, a flaring vertical profile) evaluated
// into the root record and 34 run-length-encoded grids of a galaxy density
// map, from the parameters of data/standin/galaxy/milky_way.tsv.
//
// Only integer arithmetic enters the grids, so every build writes the same
// bytes. Used by the stand-in galaxy tool at build time and by tests;
// single-threaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tools/standin_generator_data/pack_writer.h"

namespace standin {

using MilkyWayParameters = std::map<std::string, int64_t>;

// Reads name<TAB>value lines ('#' starts a comment). False with a message
// naming the line on a malformed line, an unknown or missing name or a value
// outside 0 to 10^9.
bool ReadMilkyWayParameters(const std::string& path, MilkyWayParameters* parameters, std::string* error);
bool ParseMilkyWayParameters(const std::string& text, MilkyWayParameters* parameters, std::string* error);

// Writes the root record at the block's current end (aligned to 16) followed
// by its grids; returns the root's offset.
uint32_t WriteMilkyWay(const MilkyWayParameters& parameters, BlockBuilder* block);

// e^(-x / 65536) with 30 fraction bits, for x >= 0; non-increasing in x.
uint32_t ExpNegative(uint64_t x);
// The angle of (x, z) from the +z axis towards +x, in 1/2^32 of a turn.
uint32_t AngleTurns(int64_t x, int64_t z);

}  // namespace standin

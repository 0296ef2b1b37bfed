// The bounty map's wire form, the replicated value type
// "T_JurisdictionBounties" of the commander's active and inactive bounty
// maps: a compact 32-bit count, then per entry the faction id (compact
// 64-bit) and the bounty (compact 32-bit), in key order.
//
// The compact form cannot carry the all-ones value of its width: the writer
// leaves out an entry keyed by the all-ones faction id (no faction) and
// writes a bounty of 4294967295 as 4294967294.
//
// Bad input: a peer's count is checked against the bits left (an entry
// takes at least kMinBountyEntryBits) and against kMaxBountyEntries before
// anything is inserted; a count that cannot fit, or a larger one, is
// reported to the stream's error sink and reads nothing.
#pragma once

#include <cstdint>
#include <map>

#include "engine/replication/replicated_variable.h"
#include "src/core/serialisation/bit_stream.h"

using JurisdictionBounties = std::map<uint64_t, uint32_t>;

constexpr uint32_t kMinBountyEntryBits = 11;
// A peer's map holds at most this many entries.
constexpr uint32_t kMaxBountyEntries = 1024;

void WriteJurisdictionBounties(oBitStream& stream, const JurisdictionBounties& bounties);
// Clears out, then reads the entries; false (out empty) for a count that
// cannot fit.
bool ReadJurisdictionBounties(oBitStream& stream, JurisdictionBounties& out);

ReplRef<ReplicatedVariable> MakeReplicatedVariable(JurisdictionBounties* bounties);

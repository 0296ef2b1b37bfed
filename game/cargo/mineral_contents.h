// "T_MineralContents": a mining chunk's minerals on the wire: a compact
// 32-bit count, then per mineral the item key (32 raw bits, ItemHandle's
// wire form) and the fraction's 32 raw bits. Reading replaces the list.
//
// Bad input: a count that cannot fit in the bits left (64 bits a mineral)
// is reported to the stream's error sink and reads nothing; a key that
// names no item reads as the empty handle.
#pragma once

#include <cstdint>

#include "engine/replication/replicated_variable.h"
#include "game/interfaces/refinery.h"

constexpr uint32_t kMineralBits = 64;

void WriteMineralContents(oBitStream& stream, const oArray<FragmentShare>& contents);
bool ReadMineralContents(oBitStream& stream, oArray<FragmentShare>& out);

ReplRef<ReplicatedVariable> MakeReplicatedVariable(oArray<FragmentShare>* contents);

// ReadRelocatableBlock: reads one self-contained relocatable block (an 8-byte
// header word, the data size S, the pointer count N, the data rounded up to
// 8 bytes and N slot offsets rounded up to 8 bytes; the two counts in the
// stream's byte order) into the resource arena, turning every pointer slot
// from a data offset into an arena offset.
//
// Any thread while the resource arena is up. Bad input fails with a message
// and nothing allocated: sizes beyond the stream, slot offsets beyond S - 4
// and stored slot values above S. The caller frees the block through
// ResourceArena::Free.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class oStream;

void* ReadRelocatableBlock(oStream& stream, uint32_t* outSize, oStringA* message);

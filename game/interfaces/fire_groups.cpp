/*
 * Streams a slot set as 128 bits, leaving bitCount out.
 */
#include "game/interfaces/fire_groups.h"

#include "src/core/serialisation/bit_stream.h"

void FireGroupSet::Write(oBitStream& stream) const {
  for (const uint32_t word : words) stream.SetPendingWidth(32).WriteUInt32(word);
}

void FireGroupSet::Read(oBitStream& stream) {
  // The width must match the 32 bits Write uses.
  for (uint32_t& word : words) word = stream.SetPendingWidth(32).ReadUInt32();
}

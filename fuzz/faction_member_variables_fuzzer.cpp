// Fuzzes the readers of the faction member's replicated lists and remote
// argument: a handle set and an id array read from the input bits (counts
// checked against the bits left and capped at 1024), then written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/factions/faction_member_variables.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/bit_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  oBitStream in(words.data(), static_cast<uint32_t>(size * 8));
  FactionHandleSet set;
  std::vector<uint64_t> ids;
  if (ReadFactionHandleSet(in, set) && set.handles.size() > kFactionMemberMaxEntries) std::abort();
  if (ReadFactionIdArray(in, ids) && ids.size() > kFactionMemberMaxEntries) std::abort();
  oBitField field;
  oBitStream out(field, 0);
  WriteFactionHandleSet(out, set);
  WriteFactionIdArray(out, ids);
  return 0;
}

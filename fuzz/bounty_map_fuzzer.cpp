// libFuzzer target for the bounty map's wire form ("T_JurisdictionBounties"):
// the input is read as its bit stream. A map that reads is written again
// and reads back to the same entries; a refused count leaves the map empty.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/commander/jurisdiction_bounties.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  oBitStream in(words.data(), static_cast<uint32_t>(size * 8));
  JurisdictionBounties map = {{1, 1}};
  if (!ReadJurisdictionBounties(in, map)) {
    if (!map.empty()) std::abort();
    return 0;
  }
  JurisdictionBounties writable;
  for (const auto& [faction, bounty] : map) {
    if (faction != ~0ull) writable[faction] = bounty != ~0u ? bounty : ~0u - 1;
  }
  std::vector<uint32_t> again(map.size() * 4 + 4, 0);
  oBitStream out(again.data(), static_cast<uint32_t>(again.size() * 32));
  WriteJurisdictionBounties(out, map);
  oBitStream back(again.data(), out.Position());
  JurisdictionBounties reread;
  if (!ReadJurisdictionBounties(back, reread) || reread != writable) std::abort();
  return 0;
}

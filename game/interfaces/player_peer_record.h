// PlayerPeerRecord: what the player registry knows of the machine that owns
// a player character: whether it is complete yet, the commander name and
// id the machine announced (all ones: none), its IPv4 address and the
// island server's (as unsigned integers, most significant byte first), and
// the names of the commander's permits. The player registry makes it and
// hands it to the character it belongs to; the character adopts the
// identity once its ship exists. Declared minimal here until the registry
// is built. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct PlayerPeerRecord {
  bool ready = false;
  oStringA name;
  uint64_t commanderId = ~0ull;
  // False when the record names no machine (its address then counts as 0).
  bool hasMachine = false;
  uint32_t machineAddress = 0;
  uint32_t serverAddress = 0;
  std::vector<oStringA> permitNames;
};

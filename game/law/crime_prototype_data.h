// The crime module's prototype data, applied when an object is built from
// its prototype:
//
// CrimePrototypeData (key 0x6FD42671) to the object's ICrimeAndLaw with
// the faction registry found from the object: byte 4 the law enforced
// (nonzero = 1), byte 8 the slot of the bounty entries (12 bytes each:
// faction name slot, minimum, maximum), byte 12 their count, bytes 16 and
// 20 the local automatic bounty's minimum and maximum, 24 and 28 the
// superpower's, byte 32 the factor (32-bit float), byte 36 the granularity.
// Each entry's amount is drawn and added for the faction of that name (an
// unknown name: all ones); the two automatic amounts are drawn and set.
//
// CrimeWatchPrototypeData (key 0xA5EB810B): byte 4 the slot of 32-bit
// kinds, byte 8 their count; each is added to the object's ICrimeWatcher.
//
// CrimeResponsePrototypeData (key 0x8FADFE63): byte 4 the slot of 12-byte
// entries {kind, attack flag, message slot}, byte 8 their count; each is
// added to the object's CrimeResponseComponent (not to its station defence,
// which answers ICrimeResponder too).
//
// An object without ICrimeAndLaw, or from which no faction registry is
// reachable (its own registry, its ancestors', the global one), has the
// record refused and the reason logged.
//
// Bad input: a record shorter than its layout, an entry list outside the
// record (count x size computed in 64 bits) or a name or message not
// terminated inside the record is refused whole, with the reason.
// A null message slot is an empty message. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/law_services.h"
#include "src/core/text/string.h"

class GameObjectHandle;

struct CrimeBountyEntry {
  oStringA faction;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
};

struct CrimePrototypeView {
  bool lawEnforced = false;
  std::vector<CrimeBountyEntry> bounties;
  uint32_t localMinimum = 0;
  uint32_t localMaximum = 0;
  uint32_t superpowerMinimum = 0;
  uint32_t superpowerMaximum = 0;
  float factor = 0.0f;
  uint32_t granularity = 1;
};

inline constexpr uint32_t kCrimePrototypeDataKey = 0x6FD42671u;
inline constexpr uint32_t kCrimeWatchPrototypeDataKey = 0xA5EB810Bu;
inline constexpr uint32_t kCrimeResponsePrototypeDataKey = 0x8FADFE63u;
inline constexpr uint32_t kCrimePrototypeDataBytes = 40;
inline constexpr uint32_t kCrimeListDataBytes = 12;
inline constexpr uint32_t kCrimeEntryBytes = 12;

// False, with the reason in *error, when the record is refused.
bool ReadCrimePrototypeData(const void* record, uint32_t bytes, CrimePrototypeView* out, oStringA* error);
bool ReadCrimeWatchPrototypeData(const void* record, uint32_t bytes, std::vector<int32_t>* out, oStringA* error);
bool ReadCrimeResponsePrototypeData(const void* record, uint32_t bytes, std::vector<CrimeResponseEntry>* out,
                                    oStringA* error);

// The appliers (false when the record is refused or the object lacks the
// interface).
bool ApplyCrimePrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes);
bool ApplyCrimeWatchPrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes);
bool ApplyCrimeResponsePrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes);

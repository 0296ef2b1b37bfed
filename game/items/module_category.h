// Module categories and weapon mode names.
//
// Every fittable module carries a 64-bit set of categories (bit n set: the
// module belongs to category n). Categories 0 to 35 have names (13 has an
// empty one); bits 36 to 63 name nothing and are never examined.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace ModuleCategory {

// The number of named category bits (0 to 35).
constexpr uint32_t kNamedBits = 36;
// The bits MatchesSet tests against (of the low 32 bits only).
constexpr uint32_t kMatchSet = 0xA5EEE3E8u;

// The name of category bit n ("" for bit 13 and bits from 36 on).
const char* BitName(uint32_t bit);
// The names of the set bits in increasing bit order, joined by "|"; "None"
// when no named bit (0 to 35) is set. Bit 13 counts but appends nothing.
oStringA ToText(uint64_t mask);
// True when the mask's low 32 bits share a bit with kMatchSet.
bool MatchesSet(uint64_t mask);

}  // namespace ModuleCategory

// The text of a hardpoint's weapon mode 0 to 4 ("ForwardFire", "Gimbal",
// "TargetOnly", "FireAtWill", "NoMode"); the empty text for any other mode.
const char* WeaponModeName(int32_t mode);

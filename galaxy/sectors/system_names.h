// SystemNames: the procedural names of generated systems. A name is the
// sector's name (a region's, or the generated name of the 1280-light-year
// sector cell), three letters that number the system's cell inside the
// sector (L1L2-L3), the cell level's letter and the system's index, with a
// high part of the cell number before it when not 0: "Sector AB-C d12-34".
// ParseSystemName reads such a name back into the address.
//
// Both run on any thread once the regions are built and the name tables
// prepared; they only read. Parsing answers 0 for anything it cannot read,
// for a cell outside the galaxy and for an index too wide for its level.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/text/string.h"

class RegionIndex;
struct StarData;

class SystemNames {
 public:
  // `regions` may be null (no regions); `stars` (the name tables) may not.
  SystemNames(const RegionIndex* regions, const StarData* stars) : regions_(regions), stars_(stars) {}

  // Fills `name` with the system's name; offsets in 1/32 LY inside its cell
  // (all 0 when the caller has no position).
  void BuildSystemName(oStringA* name, SystemAddress address, uint16_t x, uint16_t y, uint16_t z) const;
  SystemAddress ParseSystemName(const char* text) const;

 private:
  const RegionIndex* regions_;
  const StarData* stars_;
};

// The cell's offset from the sector's corner in cells of the star's level,
// ox + 128 oy + 16384 oz (offsets not masked).
uint32_t CellNumberInSector(SystemAddress cell, SystemAddress corner, uint32_t cellEdgeLY);
// `length` letters of value, least significant first, 'A' = 0, padded 'A'.
oStringA NumberToSectorLetters(uint32_t value, uint32_t length);
// Sum of 26^k x ((code - 1) AND 31) over the characters up to the end or a
// blank, hyphens skipped.
uint32_t SectorLettersToNumber(const char* text);
// Letters (either case) and bytes of 128 and above up to the end or a blank,
// with exactly one hyphen.
bool IsValidLettersWord(const char* text);
// Digits only up to the end or a blank (the empty text passes).
bool IsDigitsWord(const char* text);
// The level-`level` cell at cell number n from the corner; null outside the
// galaxy.
SystemAddress CellFromSectorNumber(uint32_t n, SystemAddress corner, uint32_t level);

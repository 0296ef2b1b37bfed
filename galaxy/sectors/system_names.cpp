/*
 * Turns a system address into its procedural name and reads such a name back into an address. Both
 * directions meet in one cell number, counted from a corner that belongs either to a named region
 * or to the 1280 LY sector: building packs the number and spells it as letters, a level letter and
 * digits, while parsing undoes each step in reverse. The free helpers come in matching pairs, so a
 * change to the packing, the letter order or the region-before-sector choice must be made on both
 * sides, or built names stop parsing to the same address. Parsing returns a null address at the
 * first part it cannot accept.
 */
#include "galaxy/sectors/system_names.h"

#include <cstring>
#include <string>

#include "galaxy/data/star_data.h"
#include "galaxy/model/sector_star.h"
#include "galaxy/sectors/region_index.h"
#include "src/core/platform/engine_assert.h"

namespace {

constexpr uint32_t kLetterCells = 17576;  // 26^3

// Signed, so that coordinates can be subtracted and scaled as int32_t. One step is 10 LY, or 320
// units of 1/32 LY.
int32_t FullCoordinate(SystemAddress a, int axis) {
  return static_cast<int32_t>(axis == 0 ? a.FullX() : axis == 1 ? a.FullY() : a.FullZ());
}

// The level of a level letter ('a' to 'h', 'A' to 'H'); -1 otherwise.
int LevelOfLetter(char c) {
  if (c >= 'a' && c <= 'h') return c - 'a';
  if (c >= 'A' && c <= 'H') return c - 'A';
  return -1;
}

}  // namespace

uint32_t CellNumberInSector(SystemAddress cell, SystemAddress corner, uint32_t cellEdgeLY) {
  uint32_t offsets[3];
  for (int a = 0; a < 3; ++a) {
    // The difference becomes light years, then whole cells: 12 steps are 120 LY, which is offset 3
    // for a 40 LY edge.
    const int32_t ly = (FullCoordinate(cell, a) - FullCoordinate(corner, a)) * 320 / 32;
    offsets[a] = static_cast<uint32_t>(ly) / cellEdgeLY;
  }
  // Seven bits an axis are enough for a sector, which is 128 of the smallest 10 LY cells across.
  // Offsets (3, 1, 0) give 3 + 128 = 131.
  return offsets[0] + (offsets[1] << 7) + (offsets[2] << 14);
}

oStringA NumberToSectorLetters(uint32_t value, uint32_t length) {
  oStringA letters;
  // 131 gives 'B' (1), then 'F' (5), then 'A' (0), since 131 = 1 + 5 * 26. What is left of value
  // after the last letter is dropped, so callers reduce it first.
  for (uint32_t i = 0; i < length; ++i) {
    letters.AppendChar(static_cast<char>('A' + value % 26));
    value /= 26;
  }
  return letters;
}

uint32_t SectorLettersToNumber(const char* text) {
  uint32_t value = 0;
  uint32_t power = 1;
  for (const char* p = text; *p != 0 && *p != ' '; ++p) {
    if (*p == '-') continue;
    // Upper and lower case differ only by 32, which the mask removes, so 'B' and 'b' both count 1.
    // "BF-A" gives 1 + 5 * 26 = 131 again.
    value += power * ((static_cast<uint32_t>(static_cast<unsigned char>(*p)) - 1u) & 31u);
    power *= 26;
  }
  return value;
}

bool IsValidLettersWord(const char* text) {
  uint32_t hyphens = 0;
  for (const char* p = text; *p != 0 && *p != ' '; ++p) {
    // Through unsigned char, bytes of 128 and above compare as such even where char is signed.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '-') {
      ++hyphens;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128)) {
      return false;
    }
  }
  return hyphens == 1;
}

bool IsDigitsWord(const char* text) {
  for (const char* p = text; *p != 0 && *p != ' '; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

SystemAddress CellFromSectorNumber(uint32_t n, SystemAddress corner, uint32_t level) {
  // Undoes the packing of CellNumberInSector: 131 gives (3, 1, 0). Bits above the 21 used are
  // ignored.
  const uint32_t offsets[3] = {n & 127u, (n >> 7) & 127u, (n >> 14) & 127u};
  int32_t units[3];
  for (int a = 0; a < 3; ++a) {
    // Light years from the cell edge and the corner, then 1/32 LY units: offset 3 at level 2 adds
    // 3 * 40 * 32 = 3840.
    units[a] = (static_cast<int32_t>(offsets[a]) * (10 << level) + FullCoordinate(corner, a) * 10) * 32;
  }
  return SystemAddress::FromGalacticUnits(units[0], units[1], units[2], level);
}

void SystemNames::BuildSystemName(oStringA* name, SystemAddress address, uint16_t x, uint16_t y, uint16_t z) const {
  ENGINE_ASSERT(stars_ != nullptr);
  const SystemAddress cell = address.CellPart();
  const uint32_t level = cell.CellLevel();
  float probe[3];
  if (x != 0 || y != 0 || z != 0) {
    const uint16_t offsets[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
      // Summed as integers in 1/32 LY and only then turned into light years.
      probe[a] = static_cast<float>(static_cast<int32_t>(offsets[a]) + FullCoordinate(cell, a) * 320) / 32.0f;
    }
  } else {
    // Without a position, the probe is the centre of the level-0 cell that holds this cell's
    // midpoint, half an edge (5 LY << level) from its origin.
    const float half = 5.0f * static_cast<float>(1u << level);
    const oVector4 origin = cell.CellOriginLY();
    const oVector4 centre =
        SystemAddress::CellFromPosition(oVector4(origin.x() + half, origin.y() + half, origin.z() + half, 0.0f), 0)
            .CellCentreLY();
    probe[0] = centre.x();
    probe[1] = centre.y();
    probe[2] = centre.z();
  }
  const RegionRecord* region = regions_ != nullptr ? regions_->NamingRegion(probe) : nullptr;
  SystemAddress corner;
  if (region != nullptr) {
    *name = oStringA(region->name.Get());
    // The corner is made at the system's own level, as ParseSystemName does, so that both count
    // cells from the same place.
    corner = SystemAddress::FromGalacticUnits(region->boxMin[0], region->boxMin[1], region->boxMin[2], level);
  } else {
    SystemAddress sector = cell;
    // Level 7 is the sector, with an edge of 10 << 7 = 1280 LY; a level-7 cell is its own sector.
    for (uint32_t l = level; l < 7; ++l) sector = sector.ParentCell();
    *name = stars_->SectorName(SectorIndexOfCell(sector));
    corner = sector;
  }
  const uint32_t n = CellNumberInSector(cell, corner, 10u << level);
  // Three letters hold 17576 values and the quotient goes before the index. At level 0, n = 40000
  // leaves 4848 and quotient 2, so index 34 reads "ME-H a2-34".
  const oStringA letters = NumberToSectorLetters(n % kLetterCells, 3);
  name->AppendChar(' ');
  name->AppendChars(letters.Text(), 2);
  name->AppendChar('-');
  name->AppendChars(letters.Text() + 2, 1);
  name->AppendChar(' ');
  name->AppendChar(static_cast<char>('a' + level));
  if (n / kLetterCells != 0) name->AppendCString(oStringA::FromFormat("%u-", n / kLetterCells).Text());
  name->AppendCString(oStringA::FromFormat("%u", address.SystemIndex()).Text());
}

// Reads from the right, because a sector or region name may itself contain blanks; the last two
// words are the letters and the numbers.
SystemAddress SystemNames::ParseSystemName(const char* text) const {
  ENGINE_ASSERT(stars_ != nullptr);
  if (text == nullptr) return SystemAddress();
  const char* last = std::strrchr(text, ' ');
  if (last == nullptr) return SystemAddress();
  // Steps back to the start of the letters word. With a doubled blank it stops at once, and the
  // empty word then fails for want of a hyphen.
  size_t beforeAt = static_cast<size_t>(last - text);
  while (beforeAt > 0 && text[beforeAt - 1] != ' ') --beforeAt;
  if (beforeAt == 0) return SystemAddress();  // fewer than two blanks
  const char* before = text + beforeAt - 1;   // the blank before the letters
  const char* letters = before + 1;
  const char* numbers = last + 1;
  if (!IsValidLettersWord(letters)) return SystemAddress();
  const uint32_t lettersValue = SectorLettersToNumber(letters);

  // A trailing blank leaves numbers[0] as the terminator, which is no level letter.
  const int level = LevelOfLetter(numbers[0]);
  if (level < 0) return SystemAddress();
  const char* rest = numbers + 1;
  const char* split = std::strpbrk(rest, "+-/");
  uint32_t prefix = 0;
  const char* indexText = rest;
  // "d2-34" has prefix 2 and index 34; "d34" has no separator, so the prefix stays 0 and all
  // digits are the index.
  if (split != nullptr) {
    for (const char* p = rest; p < split && *p >= '0' && *p <= '9'; ++p) prefix = prefix * 10 + (*p - '0');
    indexText = split + 1;
  }
  // A second separator fails here, as only digits may follow the first one. An empty index passes
  // and counts as 0.
  if (!IsDigitsWord(indexText)) return SystemAddress();
  uint64_t index = 0;
  for (const char* p = indexText; *p >= '0' && *p <= '9'; ++p) {
    index = index * 10 + static_cast<uint64_t>(*p - '0');
    if (index >= CellIndexLimit(static_cast<uint32_t>(level))) return SystemAddress();  // would spill into the body id
  }
  // Rejoins what BuildSystemName split: 4848 + 2 * 17576 = 40000.
  const uint32_t n = lettersValue + prefix * kLetterCells;

  const std::string sectorName(text, static_cast<size_t>(before - text));
  SystemAddress corner;
  // Regions are tried before sector names, matching the order in which names are built.
  const RegionRecord* region = regions_ != nullptr ? regions_->FindRegion(sectorName.c_str()) : nullptr;
  if (region != nullptr) {
    corner = SystemAddress::FromGalacticUnits(region->boxMin[0], region->boxMin[1], region->boxMin[2],
                                              static_cast<uint32_t>(level));
  } else {
    const uint32_t sector = stars_->ParseSectorName(sectorName.c_str(), static_cast<uint32_t>(sectorName.size()));
    if (sector == 0) return SystemAddress();
    corner = SectorIndexToCell(sector);
    if (corner.IsNull()) return SystemAddress();
  }
  const SystemAddress cell = CellFromSectorNumber(n, corner, static_cast<uint32_t>(level));
  if (cell.IsNull()) return SystemAddress();  // outside the galaxy
  // The index sits directly above the cell's bits, which shrink by three a level: it starts at bit
  // 44 for level 0 and at bit 23 for level 7.
  return SystemAddress(cell.Value() | (index << (44u - 3u * static_cast<uint32_t>(level))));
}

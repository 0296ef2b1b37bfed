// System name lookup and search: which system has exactly a name, and which
// names begin with a typed text. Names come from the star catalogue, the
// sorted system-name and other-name lists (when the galaxy has them), and
// the procedural names of regions and generated sectors; procedural names
// are found by parsing the text as a partial name and walking the cells of
// the matching sectors, generating them as needed.
//
// Runs on the caller's thread; the cell cache and generator take their own
// locks. Names are user input: any bytes are read without leaving the text.
// A search spends at most its budget of cells taken from the cache (and of
// time) and returns what it found by then.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "galaxy/model/system_address.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

struct GalaxyDensityMap;
struct GalaxyRegions;
struct RegionRecord;
class RegionIndex;
class SectorCellCache;
struct StarData;

// The parsed search text: the sector part, the letters word ("AB-C" or a
// prefix of that shape) and the level part ('a' to 'h', digits, at most one
// hyphen from position 2).
struct NameQuery {
  std::string_view sector;
  std::string_view letters;
  std::string_view level;
  bool hasLetters = false;
};
bool ParseNameQuery(const char* text, NameQuery* query);

// 0 no match below, 1 not this cell but maybe its children, 2 this cell;
// with 2, the typed index prefix (0: every index).
struct NameMatch {
  int result = 0;
  uint64_t indexPrefix = 0;
};
NameMatch MatchNameQuery(const NameQuery& query, uint32_t cellPrefix, const char* cellLetters, char levelLetter);

// The indices below `count` whose decimal form begins with `prefix` (all
// when 0), shortest first: n, 10n to 10n + 9, 100n to 100n + 99, ...
template <class Visit>
void ForEachIndexWithPrefix(uint64_t prefix, uint64_t count, Visit&& visit) {
  if (prefix == 0) {
    for (uint64_t i = 0; i < count; ++i) {
      if (!visit(i)) return;
    }
    return;
  }
  for (uint64_t first = prefix, span = 1; first < count; first *= 10, span *= 10) {
    for (uint64_t i = first; i < first + span; ++i) {
      if (i >= count || !visit(i)) return;
    }
    if (first > (UINT64_MAX / 10) || span > (UINT64_MAX / 10)) return;
  }
}

// An entry of a sorted name list (lower-case order).
struct NamedSystem {
  const char* name;
  uint64_t address;
};

class SystemNameSearch {
 public:
  struct Budget {
    uint32_t cells = 4096;
    std::chrono::milliseconds time{250};
  };

  SystemNameSearch(const StarData& stars, const GalaxyDensityMap& density, const GalaxyRegions* regions,
                   const RegionIndex* regionIndex, SectorCellCache& cells)
      : stars_(stars), density_(density), regions_(regions), regionIndex_(regionIndex), cells_(cells) {}
  void SetLists(const NamedSystem* systemNames, uint32_t systemCount, const NamedSystem* otherNames,
                uint32_t otherCount) {
    systemNames_ = systemNames;
    systemCount_ = systemCount;
    otherNames_ = otherNames;
    otherCount_ = otherCount;
  }

  // 0 when the text is null or no source knows it.
  SystemAddress FindSystemByName(const char* name, bool includeCompanions) const;
  // Appends names beginning with the query; cells walked around `near`.
  void SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                   bool skipOtherNames, Budget budget);
  void SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                   bool skipOtherNames) {
    SearchNames(query, results, wanted, near, skipOtherNames, Budget());
  }
  // Cells taken from the cache by the last search.
  uint32_t CellsTaken() const { return cellsTaken_; }

 private:
  struct Walk;
  void SearchCell(Walk& walk, SystemAddress cell) const;
  bool Spent(Walk& walk) const;

  const StarData& stars_;
  const GalaxyDensityMap& density_;
  const GalaxyRegions* regions_;
  const RegionIndex* regionIndex_;
  SectorCellCache& cells_;
  const NamedSystem* systemNames_ = nullptr;
  uint32_t systemCount_ = 0;
  const NamedSystem* otherNames_ = nullptr;
  uint32_t otherCount_ = 0;
  mutable uint32_t cellsTaken_ = 0;
};

#include "galaxy/sectors/name_search.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"
#include "galaxy/sectors/galaxy_regions.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_names.h"

namespace {

constexpr uint32_t kNameLetterCells = 17576;  // 26^3
constexpr uint32_t kNameSectorCells = 128;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool PrefixNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

// Fits the shape letter, letter, hyphen, letter so far (four at most).
bool IsLettersWord(std::string_view word) {
  if (word.size() > 4) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (i == 2 ? word[i] != '-' : !IsLetter(word[i])) return false;
  }
  return true;
}

// The decimal value of digits, saturating instead of overflowing.
uint64_t DigitsValue(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
    v = v * 10 + d;
  }
  return v;
}

int CompareLower(const char* a, std::string_view b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char ca = a[i] == 0 ? 0 : Lower(a[i]);
    const char cb = i < b.size() ? Lower(b[i]) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// The first entry whose first `length` characters are not below the text's.
uint32_t LowerBound(const NamedSystem* list, uint32_t count, std::string_view text, size_t length) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (CompareLower(list[mid].name, text, length) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

bool ParseNameQuery(const char* text, NameQuery* query) {
  *query = NameQuery();
  if (text == nullptr) return false;
  const std::string_view all(text);
  size_t at = all.find(' ');
  query->sector = all.substr(0, at);
  uint32_t extraWords = 0;
  while (at != std::string_view::npos) {
    const size_t start = at + 1;
    const size_t end = all.find(' ', start);
    const std::string_view word =
        all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (IsLettersWord(word)) {
      query->letters = word;
      query->hasLetters = true;
      at = end;
      break;
    }
    if (++extraWords > 4) return false;
    query->sector = all.substr(0, start + word.size());
    at = end;
  }
  if (!query->hasLetters) return true;
  if (at == std::string_view::npos) return true;
  const size_t start = at + 1;
  const size_t end = all.find(' ', start);
  const std::string_view level =
      all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!level.empty()) {
    const char first = level[0];
    if (!((first >= 'a' && first <= 'h') || (first >= 'A' && first <= 'H'))) return false;
    uint32_t hyphens = 0;
    for (size_t i = 1; i < level.size(); ++i) {
      if (level[i] == '-' && i >= 2 && hyphens == 0) {
        ++hyphens;
      } else if (level[i] < '0' || level[i] > '9') {
        return false;
      }
    }
  }
  query->level = level;
  return true;
}

NameMatch MatchNameQuery(const NameQuery& query, uint32_t cellPrefix, const char* cellLetters, char levelLetter) {
  NameMatch match;
  if (query.hasLetters && !PrefixNoCase(cellLetters, query.letters)) {
    match.result = 1;
    return match;
  }
  if (query.level.empty()) {
    match.result = 2;
    return match;
  }
  if (query.level[0] != levelLetter) {
    match.result = 1;
    return match;
  }
  const std::string_view rest = query.level.substr(1);
  if (rest.empty()) {
    match.result = 2;
    return match;
  }
  const size_t hyphen = rest.find('-');
  if (hyphen != std::string_view::npos) {
    const std::string_view before = rest.substr(0, hyphen), after = rest.substr(hyphen + 1);
    if (before.empty()) return match;  // 0
    if (DigitsValue(before) != cellPrefix) {
      match.result = 1;
      return match;
    }
    match.result = 2;
    if (!after.empty()) match.indexPrefix = DigitsValue(after);
    return match;
  }
  const uint64_t typed = DigitsValue(rest);
  if (cellPrefix != 0) {
    uint64_t p = cellPrefix;
    while (p > typed) p /= 10;
    match.result = typed != 0 && p == typed ? 2 : 1;
    return match;
  }
  match.indexPrefix = typed;
  match.result = 2;
  return match;
}

struct SystemNameSearch::Walk {
  NameQuery query;
  oArray<oStringA>* results;
  uint32_t allowance;
  Budget budget;
  std::chrono::steady_clock::time_point start;
  bool spent = false;
  // The candidate: a region (with its record) or a generated sector.
  const RegionRecord* region;
  const char* name;
  SystemAddress corner;  // the generated sector's cell
};

bool SystemNameSearch::Spent(Walk& walk) const {
  if (!walk.spent &&
      (cellsTaken_ >= walk.budget.cells || std::chrono::steady_clock::now() - walk.start > walk.budget.time)) {
    walk.spent = true;
  }
  return walk.spent || walk.allowance == 0;
}

void SystemNameSearch::SearchCell(Walk& walk, SystemAddress cell) const {
  if (Spent(walk)) return;
  const uint32_t level = cell.CellLevel();
  const uint32_t c[3] = {cell.FullX(), cell.FullY(), cell.FullZ()};
  SystemAddress corner = walk.corner;
  if (walk.region != nullptr) {
    const int64_t edge = int64_t{1} << level;
    for (int a = 0; a < 3; ++a) {
      if ((c[a] + edge) * 320 < walk.region->boxMin[a] || walk.region->boxMax[a] < int64_t{c[a]} * 320) return;
    }
    corner =
        SystemAddress::FromGalacticUnits(walk.region->boxMin[0], walk.region->boxMin[1], walk.region->boxMin[2], level);
  }
  const uint32_t n = CellNumberInSector(cell, corner, 10u << level);
  const uint32_t prefix = n / kNameLetterCells;
  const oStringA raw = NumberToSectorLetters(n % kNameLetterCells, 3);
  // The letters text is empty when it could not be allocated.
  if (raw.Length() < 3) return;
  const char letters[5] = {raw.Text()[0], raw.Text()[1], '-', raw.Text()[2], 0};
  const char levelLetter = static_cast<char>('a' + level);
  const NameMatch match = MatchNameQuery(walk.query, prefix, letters, levelLetter);
  if (match.result == 0) return;
  if (match.result == 2) {
    if (density_.CellMass(cell) == 0) return;
    ++cellsTaken_;
    SectorCellRef ref = cells_.GetCell(cell);
    if (!ref) return;
    if (ref->State() != SectorCell::kGenerated) ref->Generate();
    if (ref->State() != SectorCell::kGenerated) return;
    ForEachIndexWithPrefix(match.indexPrefix, ref->StarCount(), [&](uint64_t index) {
      const SectorStar& star = *ref->GetStar(static_cast<uint32_t>(index));
      if (walk.region != nullptr) {
        const oVector4 p = star.Address().StarPositionLY(star.offsets[0], star.offsets[1], star.offsets[2]);
        const RegionSphereRecord* spheres = walk.region->spheres.Get();
        bool inside = false;
        for (uint32_t s = 0; s < walk.region->sphereCount && !inside && spheres != nullptr; ++s) {
          const float dx = p.x() - spheres[s].x, dy = p.y() - spheres[s].y, dz = p.z() - spheres[s].z;
          inside = dx * dx + dy * dy + dz * dz < spheres[s].radius * spheres[s].radius;
        }
        if (!inside) return true;
      }
      char text[64];
      if (prefix != 0) {
        std::snprintf(text, sizeof(text), " %s %c%u-%" PRIu64, letters, levelLetter, prefix, index);
      } else {
        std::snprintf(text, sizeof(text), " %s %c%" PRIu64, letters, levelLetter, index);
      }
      oStringA name(walk.name);
      name.AppendCString(text);
      walk.results->Append(name);
      return --walk.allowance != 0;
    });
  }
  if (level == 0) return;
  static const uint32_t kChildren[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                           {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  const uint32_t half = 1u << (level - 1);
  for (const auto& offset : kChildren) {
    if (Spent(walk)) return;
    SearchCell(walk, SystemAddress::Pack(c[0] + offset[0] * half, c[1] + offset[1] * half, c[2] + offset[2] * half,
                                         level - 1));
  }
}

SystemAddress SystemNameSearch::FindSystemByName(const char* name, bool includeCompanions) const {
  if (name == nullptr) return SystemAddress();
  SystemAddress found = stars_.FindByName(name, includeCompanions);
  if (found.IsNull()) found = stars_.FindCatalogueDesignation(name);
  const std::string_view text(name);
  for (const auto& list : {std::pair{systemNames_, systemCount_}, std::pair{otherNames_, otherCount_}}) {
    if (!found.IsNull()) break;
    const uint32_t at = LowerBound(list.first, list.second, text, text.size() + 1);
    if (at < list.second && CompareLower(list.first[at].name, text, text.size() + 1) == 0) {
      found = SystemAddress(list.first[at].address);
    }
  }
  if (found.IsNull()) found = SystemNames(regionIndex_, &stars_).ParseSystemName(name);
  return found;
}

void SystemNameSearch::SearchNames(const char* query, oArray<oStringA>* results, uint32_t wanted, SystemAddress near,
                                   bool skipOtherNames, Budget budget) {
  cellsTaken_ = 0;
  if (query == nullptr) return;
  stars_.CompleteNames(query, results);
  if (results->Count() >= wanted) return;
  stars_.CompleteCatalogueDesignations(query, results);
  if (results->Count() >= wanted) return;
  const std::string_view text(query);
  for (int l = 0; l < 2; ++l) {
    if (l == 1 && skipOtherNames) break;
    const NamedSystem* list = l == 0 ? systemNames_ : otherNames_;
    const uint32_t count = l == 0 ? systemCount_ : otherCount_;
    for (uint32_t i = LowerBound(list, count, text, text.size()); i < count; ++i) {
      if (CompareLower(list[i].name, text, text.size()) != 0) break;
      results->Append(oStringA(list[i].name));
    }
    if (results->Count() >= wanted) return;
  }
  Walk walk;
  if (!ParseNameQuery(query, &walk.query)) return;
  walk.results = results;
  walk.budget = budget;
  walk.start = std::chrono::steady_clock::now();
  struct Candidate {
    oStringA name;
    const RegionRecord* region;
    SystemAddress cell;
  };
  oArray<Candidate> candidates;
  if (regions_ != nullptr) {
    for (uint32_t i = 0; i < regions_->count; ++i) {
      const RegionRecord& r = regions_->Record(i);
      const char* name = r.name.Get();
      if (name != nullptr && PrefixNoCase(name, walk.query.sector)) candidates.Append({oStringA(name), &r, {}});
    }
  }
  SystemAddress sector = near.CellPart();
  while (sector.CellLevel() < kMaxCellLevel) sector = sector.ParentCell();
  const uint32_t x0 = sector.FullX(), y0 = sector.FullY(), z0 = sector.FullZ();
  for (uint32_t x = x0 == 0 ? 0 : x0 - kNameSectorCells; x <= x0 + kNameSectorCells; x += kNameSectorCells) {
    for (uint32_t y = y0 == 0 ? 0 : y0 - kNameSectorCells; y <= y0 + kNameSectorCells; y += kNameSectorCells) {
      for (uint32_t z = z0 == 0 ? 0 : z0 - kNameSectorCells; z <= z0 + kNameSectorCells; z += kNameSectorCells) {
        if (x >= 16384 || z >= 16384 || y >= 8192) continue;
        const SystemAddress cell = SystemAddress::Pack(x, y, z, kMaxCellLevel);
        const oStringA name = stars_.SectorName(SectorIndexOfCell(cell));
        if (PrefixNoCase(name.Text(), walk.query.sector)) candidates.Append({name, nullptr, cell});
      }
    }
  }
  if (candidates.Count() == 0) {
    const uint32_t index =
        stars_.ParseSectorName(walk.query.sector.data(), static_cast<uint32_t>(walk.query.sector.size()));
    const SystemAddress cell = index != 0 ? SectorIndexToCell(index) : SystemAddress();
    if (cell.IsNull()) return;
    const oStringA name(std::string(walk.query.sector).c_str());
    candidates.Append({name, nullptr, cell});
  }
  const uint32_t share = candidates.Count() == 0 ? 0 : wanted / candidates.Count();
  for (uint32_t i = 0; i < candidates.Count() && !walk.spent; ++i) {
    const Candidate& c = candidates[i];
    walk.allowance = candidates.Count() == 1 ? wanted : share;
    if (walk.allowance == 0) continue;
    walk.region = c.region;
    walk.name = c.name.Text();
    if (c.region == nullptr) {
      walk.corner = c.cell;
      SearchCell(walk, c.cell);
      continue;
    }
    const SystemAddress lo =
        SystemAddress::FromGalacticUnits(c.region->boxMin[0], c.region->boxMin[1], c.region->boxMin[2], kMaxCellLevel);
    const SystemAddress hi =
        SystemAddress::FromGalacticUnits(c.region->boxMax[0], c.region->boxMax[1], c.region->boxMax[2], kMaxCellLevel);
    for (uint32_t x = lo.FullX(); x <= hi.FullX() && !Spent(walk); x += kNameSectorCells) {
      for (uint32_t y = lo.FullY(); y <= hi.FullY() && !Spent(walk); y += kNameSectorCells) {
        for (uint32_t z = lo.FullZ(); z <= hi.FullZ() && !Spent(walk); z += kNameSectorCells) {
          SearchCell(walk, SystemAddress::Pack(x, y, z, kMaxCellLevel));
        }
      }
    }
  }
}

// GalaxyDump: the text the galaxy dump tool prints: a cell's stars (every
// record field raw, the name and the class text) and name lookups. Lines
// are fixed formats of integers and texts only, so the same galaxy gives the
// same text on every build; the report adds the galaxy statistics.
//
// Single-threaded: one dump writes into one string (a report walks on
// threads of its own and returns when they are done). The cache must be bound
// and the catalogue's name tables prepared.
#pragma once

#include <cstdint>
#include <string>

#include "galaxy/model/system_address.h"

class GalaxyStatistics;
struct GalaxyDensityMap;
struct GalaxyRegions;
class RegionIndex;
class SectorCellCache;
struct SectorStar;
struct StarData;

class GalaxyDump {
 public:
  // `limit`: stars printed from each end of a longer list (0: all); every
  // list's FNV-1a digest is printed whole.
  GalaxyDump(SectorCellCache& cache, StarData& stars, const RegionIndex* regions, uint32_t limit)
      : cache_(cache), stars_(stars), regions_(regions), limit_(limit) {}
  // What the search needs besides (the region records and the density model).
  void SetSearchSources(const GalaxyRegions* records, const GalaxyDensityMap* density) {
    regionRecords_ = records;
    density_ = density;
  }

  // The cell of the address (index and body id ignored).
  void Cell(SystemAddress address, std::string* out);
  // The level-0 cell with full coordinates x, y, z and its seven ancestors.
  void Chain(uint32_t x, uint32_t y, uint32_t z, std::string* out);
  // A name, catalogue designation or system name resolved to its star.
  void Name(const char* text, std::string* out);
  // The names beginning with a text, cells walked around `near`.
  void Search(const char* text, SystemAddress near, std::string* out);
  // The route between two systems with a jump range and a length limit:
  // its systems, length and nodes expanded.
  void Route(SystemAddress from, SystemAddress to, float jumpRange, float maxLength, std::string* out);
  // The system request of an address: its state, star and class accessors.
  void Request(SystemAddress address, std::string* out);
  // Counts every system of the level-0 columns x0 <= x < x1, z0 <= z < z1
  // (y 3000 to 4999, one slice per column; a range of width 0 still walks
  // its first row or column) into `statistics`, the slices shared out over
  // `threads` walkers (1 to 8), each counting into its own block. Returns
  // the number of slices walked.
  uint32_t Report(uint32_t x0, uint32_t x1, uint32_t z0, uint32_t z1, uint32_t threads, GalaxyStatistics* statistics);

  // One star's line.
  void Star(uint32_t index, SectorStar& star, std::string* out);

 private:
  SectorCellCache& cache_;
  StarData& stars_;
  const RegionIndex* regions_;
  uint32_t limit_;
  const GalaxyRegions* regionRecords_ = nullptr;
  const GalaxyDensityMap* density_ = nullptr;
};

// IStationQuantTable: the station quantity queries offered to the generator
// (slots 6 and 7 of the table have no effect and are left out). Implemented
// by StationQuantTable; read-only, any thread once ready.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

class MersenneTwister;
struct StationQuantEntry;

class IStationQuantTable {
 public:
  static constexpr const char* kInterfaceName = "IStationQuantTable";
  using List = std::vector<const StationQuantEntry*>;

  virtual ~IStationQuantTable() = default;
  virtual bool IsReady() const = 0;                                              // 3
  virtual const StationQuantEntry* EntryByName(const oStringA& name) const = 0;  // 4
  virtual const StationQuantEntry* EntryById(uint32_t id) const = 0;             // 5
  // 8: the government's entries passing the economy, restriction and
  // population tests.
  virtual void EntriesFor(uint32_t government, uint32_t economy, uint64_t population, bool allowRestricted,
                          List* out) const = 0;
  // 9: the same over a faction's entries.
  virtual void FactionEntriesFor(uint64_t faction, uint32_t government, uint32_t economy, uint64_t population,
                                 bool allowRestricted, List* out) const = 0;
  virtual const StationQuantEntry* RandomEntry(MersenneTwister& generator) const = 0;  // 10
};

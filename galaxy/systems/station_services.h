// StationServices: the services record of an emitted station: the station
// economy entry the station offers and that entry's id (-1 without one).
// Built by the generator when it emits a station, owned by the station.
//
// Plain data; read from any thread once the station's system is Ready.
#pragma once

#include <cstdint>
#include <memory>

struct StationQuantEntry;

struct StationServices {
  const StationQuantEntry* entry = nullptr;
  int64_t id = -1;

  // Always a record: with the entry, or with no entry and the id -1.
  static std::unique_ptr<StationServices> ForEntry(const StationQuantEntry* entry);
  // A record only for an existing entry; null otherwise.
  static std::unique_ptr<StationServices> ForExistingEntry(const StationQuantEntry* entry);
};

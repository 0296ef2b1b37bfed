/*
 * Makes station service records that the caller owns; each keeps only a pointer to its table
 * entry, so the entry must outlive the record.
 */
#include "galaxy/systems/station_services.h"

#include "galaxy/generatordata/station_quant_table.h"

std::unique_ptr<StationServices> StationServices::ForEntry(const StationQuantEntry* entry) {
  auto services = std::make_unique<StationServices>();
  services->entry = entry;
  services->id = entry != nullptr ? static_cast<int64_t>(entry->id) : -1;
  return services;
}

std::unique_ptr<StationServices> StationServices::ForExistingEntry(const StationQuantEntry* entry) {
  if (entry == nullptr) return nullptr;
  return ForEntry(entry);
}

// The stand-in celestial look data read in place by the three components
// that serve it (no owner object): the planet overrides, the planet mapping
// rules and the star resources, built from the sources of
// data/standin/celestial/. The tools that draw or fly a generated system
// register these components' interfaces themselves.
//
// Build-time tools; single-threaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodydata/planet_data_components.h"
#include "src/core/file/record_view.h"
#include "tools/standin_celestial/celestial_records.h"

namespace standin_celestial {

// A built record's bytes, readable in place (4-byte aligned).
struct PlacedRecord {
  explicit PlacedRecord(const BlockBuilder& block);
  RecordView View() const { return RecordView(reinterpret_cast<const uint8_t*>(words.data()), size); }
  std::vector<uint32_t> words;
  uint32_t size = 0;
};

struct LookData {
  PlanetOverridesComponent overrides{nullptr, nullptr};
  PlanetMappingComponent mapping{nullptr, nullptr};
  StarResourcesComponent stars{nullptr, nullptr};
  // The star entries as their sources give them.
  std::vector<StarSource> starSources;
  std::vector<std::unique_ptr<PlacedRecord>> records;

  // Reads the sources in folder and gives each component its records;
  // false with a message when a source or a record is refused.
  bool Load(const std::string& folder, std::string* error);
};

}  // namespace standin_celestial

// The galaxy service's density queries of a cell and its settings tables,
// as the map and the sky read them.
//
// IGalaxySectors answers four queries of a cell address from the galaxy's
// density model: the volume density and a second volume value (floats in
// 0..1), the sector density (a stored unsigned value with 15 fraction bits;
// the caller scales it by 2^-15) and the probability that a grid point of
// the cell shows a star (0..1). The Milky Way layer jobs ask all four, the
// skybox map the sector density. ColumnVolumeValues answers the two volume
// values of many cells at once, each what the single queries give; it serves
// the cells of one column (the same level, x and z at many heights), whose
// shared part an implementation may work out once (the default asks the
// single queries). It also gives the service's sector-cell
// cache, from which the map's octrees generate their cells.
//
// IGalaxySettings gives the outline-set table (a set id and pairs of star
// names, lines drawn between the two stars of each pair) and the list of
// named sky objects (star names).
//
// Threads: the queries are pure functions of the bound model and may be
// called from any thread once the service is ready; the settings tables do
// not change while the service lives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/model/system_address.h"

class SectorCellCache;

class IGalaxySectors {
 public:
  static constexpr const char* kInterfaceName = "IGalaxySectors";
  virtual float VolumeDensity(SystemAddress cell) const = 0;
  virtual float SecondVolumeValue(SystemAddress cell) const = 0;
  virtual uint32_t SectorDensity(SystemAddress cell) const = 0;
  virtual float StarProbability(SystemAddress cell) const = 0;
  // volume[k] = VolumeDensity(cells[k]), second[k] = SecondVolumeValue(cells[k]).
  virtual void ColumnVolumeValues(const SystemAddress* cells, size_t n, float* volume, float* second) const {
    for (size_t k = 0; k < n; ++k) {
      volume[k] = VolumeDensity(cells[k]);
      second[k] = SecondVolumeValue(cells[k]);
    }
  }
  virtual SectorCellCache* SectorCells() = 0;

 protected:
  ~IGalaxySectors() = default;
};

// One entry of the outline-set table: `pairCount` pairs of star names.
struct OutlineSetEntry {
  uint32_t setId = 0;
  const char* const (*pairs)[2] = nullptr;
  size_t pairCount = 0;
};

class IGalaxySettings {
 public:
  static constexpr const char* kInterfaceName = "IGalaxySettings";
  virtual const OutlineSetEntry* OutlineSets() const = 0;
  virtual size_t OutlineSetCount() const = 0;
  virtual const char* const* NamedObjects() const = 0;
  virtual size_t NamedObjectCount() const = 0;

 protected:
  ~IGalaxySettings() = default;
};

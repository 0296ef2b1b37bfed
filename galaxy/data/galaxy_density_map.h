// GalaxyDensityMap: the galaxy density model ("MilkyWay", type "Galaxy density
// map", tag "gdm", version 3) as its 256-byte root record lies in a loaded
// image, and the queries the sector-cell generator asks of it: how much
// stellar mass a cell holds, the share of a column that lies in a cell's
// height band, the population map, the plane density for nebulae and the
// core density of the two coarsest levels.
//
// Bind checks a loaded image before anything reads it: every slot and row
// inside the image, run-length rows covering exactly their width, widths and
// extents below 2^17, the extents not 0, the vertical profile (grid 33) never
// rising with height. A root that fails gives null and a message; queries are
// only ever made on a bound root. A bound root is read-only: the queries are
// pure functions of the root and the address, safe from any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/data/density_grid.h"
#include "galaxy/model/system_address.h"
#include "src/core/text/string.h"

// The three population weights of a place (each at most 32768).
struct PopulationWeights {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
};

struct GalaxyDensityMap {
  static constexpr uint32_t kGridCount = 34;
  static constexpr uint32_t kPlaneGrid = 8;
  static constexpr uint32_t kCoreGrid = 24;  // 24 for level 6, 25 for level 7
  static constexpr uint32_t kPopulationGrid = 32;
  static constexpr uint32_t kVerticalGrid = 33;
  static constexpr uint32_t kVersion = 3;

  uint32_t massScale;
  uint32_t levelScaleX;
  uint32_t heightScale;
  uint32_t radiusScale;
  uint32_t levelScaleZ;
  uint32_t planeScaleX;
  uint32_t planeScaleZ;
  uint32_t unused28;
  uint32_t unused32;
  uint32_t coreScaleX;
  uint32_t coreScaleZ;
  uint32_t extentX;
  uint32_t extentY;
  uint32_t extentZ;
  Ptr32<DensityGrid> grids[kGridCount];
  uint32_t unused192;
  uint32_t population0Slope;
  uint32_t population0Offset;
  uint32_t population1Slope;
  uint32_t population1Offset;
  uint32_t population2RisingSlope;
  uint32_t population2FallingSlope;
  uint32_t population2RisingOffset;
  uint32_t population2FallingOffset;
  uint32_t population1Lower;
  uint32_t population1Upper;
  uint32_t population0Lower;
  uint32_t population0Upper;
  uint32_t population2Lower;
  uint32_t population2Upper;
  uint32_t population2Peak;

  // The root at the start of a loaded image of `size` bytes, checked; null
  // with a message when anything in it does not hold.
  static const GalaxyDensityMap* Bind(const void* image, size_t size, oStringA* error);

  // Mass of the cell's stars, solar masses with 16 fraction bits.
  uint64_t CellMass(SystemAddress cell) const;
  // Share of the column that lies in the cell's height band (15 fraction bits).
  uint32_t VerticalFraction(SystemAddress cell) const;
  // The population map at the cell's centre (15 fraction bits).
  uint32_t PopulationMapValue(SystemAddress cell) const;
  // PopulationMapValue and VerticalFraction of n cells, population[k] and
  // vertical[k] for cells[k], each the value of the single query. Both take
  // from a cell's column (its level, x and z) all but the height: for a run
  // of cells of one column the population map, the four square roots and
  // the profile's rows are worked out once.
  void ColumnValues(const SystemAddress* cells, size_t n, uint32_t* population, uint32_t* vertical) const;
  // Density of the galactic plane at the cell's lowest level-0 cell.
  uint32_t PlaneDensity(SystemAddress cell) const;
  // Extra density of levels 6 and 7; 0 below level 6.
  uint32_t CoreDensity(SystemAddress cell) const;
  // The weights of populations 0, 1, 2 for a population map value.
  PopulationWeights PopulationWeightsFor(uint32_t mapValue) const;

  // Bytes the loaded model occupies: 256 + (data bytes + 4) per grid.
  uint64_t MemorySize() const;

 private:
  const DensityGrid& Grid(uint32_t index) const { return *grids[index].Get(); }
  void CornerRows(uint32_t level, uint32_t x0, uint32_t z0, uint32_t (&rows)[4]) const;
  void HeightColumns(uint32_t level, uint32_t y0, uint32_t* cNear, uint32_t* cFar) const;
  uint32_t FourSampleAverage(uint32_t grid, uint32_t x, uint32_t z, uint32_t scaleX, uint32_t scaleZ) const;
};
static_assert(sizeof(GalaxyDensityMap) == 256, "GalaxyDensityMap mirrors the 256-byte root record");
static_assert(offsetof(GalaxyDensityMap, grids) == 56 && offsetof(GalaxyDensityMap, unused192) == 192 &&
                  offsetof(GalaxyDensityMap, population2Peak) == 252,
              "GalaxyDensityMap field offsets");

/*
 * Checks a loaded image in place and then answers density queries from it in fixed-point integers.
 * Bind casts the image to the root record without copying it, so the image must outlive the root,
 * and the later queries repeat none of its checks. Most queries turn a cell address into grid
 * coordinates in 1/512 of a grid cell and let a DensityGridReader interpolate. CellMass multiplies
 * a planar sample by the vertical share, which VerticalFraction works out from the radius of the
 * column's corners and the two heights of the cell's band; ColumnValues gives that same share for
 * many cells at once.
 */
#include "galaxy/data/galaxy_density_map.h"

#include <cmath>

namespace {

// Exclusive bound: an extent or side of at most 2^17 - 1 can be shifted left by 15 and still fit
// 32 bits, which PopulationMapValue relies on.
constexpr uint32_t kMaxExtent = 1u << 17;

bool FailMap(oStringA* error, const char* what) {
  if (error) error->Format("galaxy density map: %s", what);
  return false;
}

// The 16-bit grids that the queries sample. The remaining ones from 8 up may be absent, and when
// present get only a structural check.
bool IsUsed16(uint32_t grid) {
  return grid == GalaxyDensityMap::kPlaneGrid || grid == 24 || grid == 25 ||
         grid == GalaxyDensityMap::kPopulationGrid || grid == GalaxyDensityMap::kVerticalGrid;
}

uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// floor(a x s / 2^15) + o, the sum in 32-bit unsigned arithmetic.
uint32_t Line(uint32_t a, uint32_t slope, uint32_t offset) {
  // The product is taken in 64 bits, and the final sum may wrap on purpose, so an offset near 2^32
  // acts as a negative intercept: a = 20000, slope 65536 and offset 2^32 - 32768 give 40000 -
  // 32768 = 7232.
  return static_cast<uint32_t>((uint64_t{a} * slope) >> 15) + offset;
}

}  // namespace

// Tests run from the outside in: size and alignment before the root is read, a grid's record
// before its fields, its fields before its rows. Each step reads only what an earlier one has
// shown to lie inside the image.
const GalaxyDensityMap* GalaxyDensityMap::Bind(const void* image, size_t size, oStringA* error) {
  const ImageSpan span{static_cast<const uint8_t*>(image), size};
  if (image == nullptr || size < sizeof(GalaxyDensityMap))
    return FailMap(error, "image smaller than the root"), nullptr;
  if (!IsAlignedTo(image, alignof(GalaxyDensityMap))) return FailMap(error, "image not aligned"), nullptr;
  const GalaxyDensityMap* root = static_cast<const GalaxyDensityMap*>(image);
  // extentX and extentZ are divisors in PopulationMapValue, so 0 must be refused here.
  if (root->extentX == 0 || root->extentZ == 0 || root->extentX >= kMaxExtent || root->extentY >= kMaxExtent ||
      root->extentZ >= kMaxExtent) {
    return FailMap(error, "extents must lie between 1 and 2^17 - 1"), nullptr;
  }
  for (uint32_t g = 0; g < kGridCount; ++g) {
    const DensityGrid* grid = root->grids[g].Get();
    oStringA name = oStringA::FromFormat("%u", g);
    const bool used = g < 8 || IsUsed16(g);
    if (grid == nullptr) {
      // Get gives null both for a null slot and for one that points outside the arena. Only a
      // truly null slot of an unsampled grid is acceptable.
      if (!used && root->grids[g].IsNull()) continue;
      if (error) error->Format("galaxy density map: grid %u slot is null or outside the arena", g);
      return nullptr;
    }
    if (!span.Holds(grid, sizeof(DensityGrid))) {
      if (error) error->Format("galaxy density map: grid %u record outside the image", g);
      return nullptr;
    }
    // This reads grid->rows, so it has to come after the Holds test above.
    if (!IsAlignedTo(grid, alignof(DensityGrid)) || !IsAlignedTo(grid->rows.Get(), alignof(Ptr32<const uint8_t>))) {
      if (error) error->Format("galaxy density map: grid %u not aligned", g);
      return nullptr;
    }
    bool ok;
    if (g < 8) {
      // Grids 0 to 7 hold 32-bit words, one grid for each cell level, and CellMass picks among
      // them by level.
      ok = DensityGrid32::Validate(grid, span, false, name.Text(), error);
    } else if (used) {
      // Only the vertical profile must not rise along a row: the near share minus the far share is
      // unsigned and would wrap if the farther column held the larger value.
      ok = DensityGrid16::Validate(grid, span, g == kVerticalGrid, name.Text(), error);
    } else {
      ok = ValidateDensityGridRecord(grid, span, name.Text(), error);
    }
    if (!ok) return nullptr;
  }
  return root;
}

// FullX and FullZ count level-0 cells, so the extra shift by level rescales them to the grid of
// that level. The mass factor grows by 4 per level with the cell's footprint: a level 3 cell
// covers 8 x 8 = 64 level-0 cells, and 2 x 3 shifts massScale by 6 bits. Both the mass product and
// the vertical share carry 15 fraction bits, removed by the two shifts.
uint64_t GalaxyDensityMap::CellMass(SystemAddress cell) const {
  const uint32_t level = cell.CellLevel();
  const uint64_t x = cell.FullX();
  const uint64_t z = cell.FullZ();
  const uint32_t u = static_cast<uint32_t>((x * levelScaleX) >> (22 + level));
  const uint32_t v = static_cast<uint32_t>((z * levelScaleZ) >> (22 + level));
  const uint64_t g = DensityGrid32(Grid(level)).Sample(u, v);
  const uint64_t m = (g * (uint64_t{massScale} << (2 * level))) >> 15;
  return (uint64_t{VerticalFraction(cell)} * m) >> 15;
}

uint32_t GalaxyDensityMap::VerticalFraction(SystemAddress cell) const {
  uint32_t rows[4];
  CornerRows(cell.CellLevel(), cell.FullX(), cell.FullZ(), rows);
  uint32_t cNear, cFar;
  HeightColumns(cell.CellLevel(), cell.FullY(), &cNear, &cFar);
  // The profile read at both heights in each corner's row, every row once.
  uint32_t nearShares[4], farShares[4];
  DensityGrid16(Grid(kVerticalGrid)).SamplePairs(cNear, cFar, rows, 4, nearShares, farShares);
  uint32_t sum = 0;
  for (uint32_t corner = 0; corner < 4; ++corner) sum += nearShares[corner] - farShares[corner];
  // Dividing by 8 averages the four corners and halves the result: differences of 800, 800, 640
  // and 640 sum to 2880 and give 360.
  return sum >> 3;
}

// Groups neighbouring cells of the same column. Cells in another order still get correct values,
// but each break in a run repeats the column's work.
void GalaxyDensityMap::ColumnValues(const SystemAddress* cells, size_t n, uint32_t* population,
                                    uint32_t* vertical) const {
  const DensityGrid16 profile(Grid(kVerticalGrid));
  constexpr size_t kBlock = 32;
  size_t at = 0;
  while (at < n) {
    const SystemAddress first = cells[at];
    const uint32_t level = first.CellLevel(), x = first.FullX(), z = first.FullZ();
    size_t end = at + 1;
    while (end < n && cells[end].CellLevel() == level && cells[end].FullX() == x && cells[end].FullZ() == z) ++end;
    uint32_t rows[4];
    CornerRows(level, x, z, rows);
    // The map value depends on level, x and z alone, so the first cell stands for the whole run.
    const uint32_t map = PopulationMapValue(first);
    // Blocks of 32 bound the stack arrays, 64 heights and 256 shares, however long the run is.
    for (size_t block = at; block < end; block += kBlock) {
      const uint32_t count = static_cast<uint32_t>(end - block < kBlock ? end - block : kBlock);
      // Both heights of every cell's band, the profile at each in the four
      // corners' rows.
      uint32_t heights[2 * kBlock];
      for (uint32_t i = 0; i < count; ++i) {
        HeightColumns(level, cells[block + i].FullY(), &heights[2 * i], &heights[2 * i + 1]);
      }
      uint32_t shares[2 * kBlock * 4];
      profile.SampleAcross(heights, 2 * count, rows, 4, shares);
      for (uint32_t i = 0; i < count; ++i) {
        // SampleAcross stores four corner values per height and each cell has two heights, so cell
        // i owns eight entries from 8 x i: near first, then far.
        const uint32_t* nearShares = shares + 8 * i;
        const uint32_t* farShares = nearShares + 4;
        uint32_t sum = 0;
        for (uint32_t corner = 0; corner < 4; ++corner) sum += nearShares[corner] - farShares[corner];
        population[block + i] = map;
        vertical[block + i] = sum >> 3;
      }
    }
    at = end;
  }
}

// The radius rows of the column's four corners.
void GalaxyDensityMap::CornerRows(uint32_t level, uint32_t x0, uint32_t z0, uint32_t (&rows)[4]) const {
  // Extents are in tenths of a level-0 cell, as the factor 10 in PopulationMapValue shows. Half an
  // extent in whole cells is therefore extent / 20: 100000 puts the centre at 5000.
  const uint32_t cx = extentX / 20, cz = extentZ / 20;
  const uint32_t edge = 1u << level;
  const uint32_t dx[2] = {AbsDiff(x0, cx), AbsDiff(x0 + edge, cx)};
  const uint32_t dz[2] = {AbsDiff(z0, cz), AbsDiff(z0 + edge, cz)};
  // Bit 0 of the corner number picks the x side and bit 1 the z side.
  for (uint32_t corner = 0; corner < 4; ++corner) {
    const double ddx = dx[corner & 1u];
    const double ddz = dz[corner >> 1];
    const double r = std::sqrt(ddx * ddx + ddz * ddz);
    // r x 2^15 lies below 2^63: the signed conversion truncates alike.
    const uint64_t big = static_cast<uint64_t>(static_cast<int64_t>(r * 32768.0));
    // Removes the 15 fraction bits of the radius and the 22 of the scale, leaving a row coordinate
    // in 1/512 of a grid cell.
    rows[corner] = static_cast<uint32_t>((big * radiusScale) >> 37);
  }
}

// The profile's columns at the near and far heights of a cell's band.
void GalaxyDensityMap::HeightColumns(uint32_t level, uint32_t y0, uint32_t* cNear, uint32_t* cFar) const {
  const uint32_t cy = extentY / 20;
  const uint32_t edge = 1u << level;
  // Heights are distances from the central plane, so below it the upper edge is the near one: with
  // cy = 1000, y0 = 990 and edge 4, the distances are 10 and 6, and near is 6.
  const uint32_t h0 = AbsDiff(y0, cy), h1 = AbsDiff(y0 + edge, cy);
  const uint64_t hNear = h0 < h1 ? h0 : h1;
  // The shifts and the division by 8 amount to floor(h x heightScale / 2^15): h = 100 with scale
  // 1000 gives 24, then 3. The 64-bit product holds while h x heightScale stays below 2^40.
  const uint64_t hFar = h0 < h1 ? h1 : h0;
  *cNear = static_cast<uint32_t>((((hNear << 24) * heightScale) >> 36) / 8);
  *cFar = static_cast<uint32_t>((((hFar << 24) * heightScale) >> 36) / 8);
}

uint32_t GalaxyDensityMap::PopulationMapValue(SystemAddress cell) const {
  const DensityGrid& grid = Grid(kPopulationGrid);
  // Half the cell's edge in tenths, so px and pz mark the centre: level 3 at x = 96 gives 960 + 40
  // = 1000, the middle of cells 96 to 104.
  const uint32_t half = 5u << cell.CellLevel();
  const uint32_t px = 10u * cell.FullX() + half;
  const uint32_t pz = 10u * cell.FullZ() + half;
  // (side x 2^30) / (extent x 2^15), both shifted operands 32-bit values
  // (Bind keeps sides and extents below 2^17), is (side x 2^15) / extent.
  const uint32_t sx = (grid.width << 15) / extentX;
  const uint32_t sz = (grid.height << 15) / extentZ;
  // With width 1000 and extentX 80000, sx is 409; px = 1005 then gives u = 6422, which is column
  // 12 and 278/512 of the way to the next.
  const uint32_t u = static_cast<uint32_t>((uint64_t{px << 9} * sx) >> 15);
  const uint32_t v = static_cast<uint32_t>((uint64_t{pz << 9} * sz) >> 15);
  return DensityGrid16(grid).Sample(u, v);
}

// Averages the samples at the corners (x, z) to (x + 1, z + 1). The sum is 64-bit, so four 32-bit
// samples cannot overflow it, and rounding down happens once at the end.
uint32_t GalaxyDensityMap::FourSampleAverage(uint32_t grid, uint32_t x, uint32_t z, uint32_t scaleX,
                                             uint32_t scaleZ) const {
  const uint32_t uA = static_cast<uint32_t>((uint64_t{x} * scaleX) >> 22);
  const uint32_t uB = static_cast<uint32_t>((uint64_t{x + 1} * scaleX) >> 22);
  const uint32_t vA = static_cast<uint32_t>((uint64_t{z} * scaleZ) >> 22);
  const uint32_t vB = static_cast<uint32_t>((uint64_t{z + 1} * scaleZ) >> 22);
  const DensityGrid16 g(Grid(grid));
  const uint64_t sum = uint64_t{g.Sample(uA, vA)} + g.Sample(uA, vB) + g.Sample(uB, vA) + g.Sample(uB, vB);
  return static_cast<uint32_t>(sum / 4);
}

uint32_t GalaxyDensityMap::PlaneDensity(SystemAddress cell) const {
  return FourSampleAverage(kPlaneGrid, cell.FullX(), cell.FullZ(), planeScaleX, planeScaleZ);
}

uint32_t GalaxyDensityMap::CoreDensity(SystemAddress cell) const {
  const uint32_t level = cell.CellLevel();
  if (level < 6) return 0;
  // Level 7 halves the coordinates, so both levels share one pair of scales: x = 1280 is looked up
  // as 640 in grid 25.
  const uint32_t k = level - 6;
  return FourSampleAverage(kCoreGrid + k, cell.FullX() >> k, cell.FullZ() >> k, coreScaleX, coreScaleZ);
}

// Weight 0 climbs from 0 to 32768, weight 1 falls from 32768 to 0, and weight 2 rises to a peak
// and falls again. They are independent lines, and nothing here makes them add up to a fixed
// total.
PopulationWeights GalaxyDensityMap::PopulationWeightsFor(uint32_t a) const {
  PopulationWeights w;
  if (a <= population0Lower) {
    w.w0 = 0;
  } else if (a > population0Upper) {
    w.w0 = 32768;
  } else {
    w.w0 = Line(a, population0Slope, population0Offset);
  }
  if (a >= population1Upper) {
    w.w1 = 0;
  } else if (a <= population1Lower) {
    w.w1 = 32768;
  } else {
    w.w1 = Line(a, population1Slope, population1Offset);
  }
  if (a < population2Peak) {
    w.w2 = a > population2Lower ? Line(a, population2RisingSlope, population2RisingOffset) : 0;
  } else {
    w.w2 = a < population2Upper ? Line(a, population2FallingSlope, population2FallingOffset) : 0;
  }
  // Rounded slopes and offsets can overshoot near a bound, so the results are capped. A sum
  // wrapped below 0 would be capped to 32768 as well, so the lines must stay non-negative between
  // their bounds.
  if (w.w0 > 32768) w.w0 = 32768;
  if (w.w1 > 32768) w.w1 = 32768;
  if (w.w2 > 32768) w.w2 = 32768;
  return w;
}

uint64_t GalaxyDensityMap::MemorySize() const {
  uint64_t bytes = sizeof(GalaxyDensityMap);
  for (uint32_t g = 0; g < kGridCount; ++g) {
    const DensityGrid* grid = grids[g].Get();
    // A null grid still adds 4 bytes for its slot.
    bytes += (grid ? grid->dataBytes : 0u) + 4u;
  }
  return bytes;
}

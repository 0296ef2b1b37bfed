// Small density maps for tests: a root whose grids are given as encoded rows,
// placed in the arena as a loaded resource, and the arena start they need.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "galaxy/data/galaxy_density_map.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"

class DensityArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted); }
  void TearDown() override { ResourceArena::Stop(); }
};

// Encoded rows of one grid (header and value words), with the grid's size
// and word width.
struct GridRows {
  uint32_t width = 0;
  std::vector<std::vector<uint32_t>> rows;
  uint32_t wordBytes = 2;
};

// A root with every field zero except the extents (20) and those set, and empty grids unless given.
class TinyMap {
 public:
  TinyMap() {
    std::memset(&fields_, 0, sizeof(fields_));
    fields_[11] = fields_[12] = fields_[13] = 20;  // extents: the centre at level-0 cell 1
  }
  uint32_t& Field(uint32_t offset) { return fields_[offset / 4]; }
  void SetGrid(uint32_t index, GridRows rows) { grids_[index] = std::move(rows); }

  BlockBuilder Build() const {
    BlockBuilder b;
    b.Reserve(256);
    for (uint32_t i = 0; i < 64; ++i) {
      if (i >= 14 && i < 48) continue;
      b.PutU32(4 * i, fields_[i]);
    }
    for (uint32_t g = 0; g < GalaxyDensityMap::kGridCount; ++g) {
      const GridRows& grid = grids_[g];
      const uint32_t record = b.Align(4);
      b.Reserve(16);
      b.PointAt(56 + 4 * g, record);
      b.PutU32(record, grid.width);
      b.PutU32(record + 4, static_cast<uint32_t>(grid.rows.size()));
      if (grid.rows.empty()) continue;
      const uint32_t table = b.Reserve(static_cast<uint32_t>(4 * grid.rows.size()));
      b.PointAt(record + 12, table);
      uint32_t bytes = 0;
      for (size_t r = 0; r < grid.rows.size(); ++r) {
        const uint32_t at = b.Align(4);
        for (uint32_t word : grid.rows[r]) {
          const uint32_t o = b.Reserve(grid.wordBytes);
          if (grid.wordBytes == 2) {
            b.PutU16(o, static_cast<uint16_t>(word));
          } else {
            b.PutU32(o, word);
          }
          bytes += grid.wordBytes;
        }
        b.PointAt(table + static_cast<uint32_t>(4 * r), at);
      }
      b.PutU32(record + 8, bytes);
    }
    return b;
  }

 private:
  uint32_t fields_[64];
  GridRows grids_[GalaxyDensityMap::kGridCount];
};

// A row of `width` literal values.
inline std::vector<uint32_t> Literal(const std::vector<uint32_t>& values) {
  std::vector<uint32_t> row{static_cast<uint32_t>(values.size())};
  row.insert(row.end(), values.begin(), values.end());
  return row;
}
// A row holding one value in every column (a repeat run).
inline std::vector<uint32_t> Repeat16(uint32_t width, uint32_t value) { return {0x8000u | width, value}; }
inline std::vector<uint32_t> Repeat32(uint32_t width, uint32_t value) { return {0x80000000u | width, value}; }

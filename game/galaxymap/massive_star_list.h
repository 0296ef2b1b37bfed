// The massive-star list: the bright catalogue stars the map always draws,
// whatever their distance. The "MassiveStarList" resource's data is a
// 32-bit count followed by that many 32-byte records of eight 32-bit
// values: position x, y, z (light years, map frame), three further values,
// the star's point parameter and its brightness. The map keeps each as a
// 64-byte star record of four groups: {x, y, z, 0}, {brightness, 0, 0, 0},
// {point parameter, 0, 0, 0}, {the three further values, 0}.
//
// Pure reader; any thread. Bad input: data shorter than its count says
// (count × 32 past the end) is refused with a message and appends nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MassiveStarListRecord {
  float position[3];
  uint32_t values[3];
  float pointParameter;
  float brightness;
};
static_assert(sizeof(MassiveStarListRecord) == 32);

struct alignas(16) MassiveStarRecord {
  float position[4];
  float brightness[4];
  float pointParameter[4];
  uint32_t values[4];
};
static_assert(sizeof(MassiveStarRecord) == 64);

namespace massive_stars {

inline constexpr size_t kReservedRecords = 25000;

MassiveStarRecord FromListRecord(const MassiveStarListRecord& record);
// Appends one star record per list record, in list order; false (nothing
// appended) with a message when the data cannot hold its records.
bool ReadList(const uint8_t* data, size_t size, std::vector<MassiveStarRecord>& out, std::string* error);

}  // namespace massive_stars

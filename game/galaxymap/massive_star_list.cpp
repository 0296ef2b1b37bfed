/*
 * Checks the whole list's size against its count before appending anything, then widens each
 * packed record into the map's aligned layout.
 */
#include "game/galaxymap/massive_star_list.h"

#include <algorithm>
#include <cstring>

namespace massive_stars {

MassiveStarRecord FromListRecord(const MassiveStarListRecord& r) {
  // Value-initialised, so the lanes not filled below stay 0.
  MassiveStarRecord out{};
  std::memcpy(out.position, r.position, sizeof(r.position));
  out.brightness[0] = r.brightness;
  out.pointParameter[0] = r.pointParameter;
  std::memcpy(out.values, r.values, sizeof(r.values));
  return out;
}

bool ReadList(const uint8_t* data, size_t size, std::vector<MassiveStarRecord>& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = "MassiveStarList: " + message;
    return false;
  };
  if (data == nullptr || size < 4) return fail("no count");
  uint32_t count;
  std::memcpy(&count, data, 4);
  // Worked out in 64 bits, as a large count times 32 would wrap in 32 bits and pass the check. Two
  // records need 4 + 2 x 32 = 68 bytes; surplus bytes are ignored.
  const uint64_t needed = 4 + uint64_t{count} * sizeof(MassiveStarListRecord);
  if (needed > size) {
    return fail(std::to_string(count) + " records need " + std::to_string(needed) + " bytes, the data holds " +
                std::to_string(size));
  }
  out.reserve(std::max(out.size() + count, kReservedRecords));
  for (uint32_t i = 0; i < count; ++i) {
    MassiveStarListRecord record;
    // Copied out because the byte data need not be aligned for the record type.
    std::memcpy(&record, data + 4 + size_t{i} * sizeof(record), sizeof(record));
    out.push_back(FromListRecord(record));
  }
  return true;
}

}  // namespace massive_stars

/*
 * Converts between the packed route database and a vector of definitions. The reader checks each
 * offset against the data size before following it and collects into a local vector, so a failure
 * part way leaves the caller's list alone. The writer lays down the definition block first and
 * then appends each route's name array and text behind it, patching the offsets in as it goes.
 */
#include "game/galaxymap/visible_route_database.h"

#include <cstring>

namespace visible_routes {

namespace {

// Copied bytewise because offsets need not be multiples of 4: names of odd length push later
// arrays to odd positions.
uint32_t WordAt(const uint8_t* data, uint64_t offset) {
  uint32_t v;
  std::memcpy(&v, data + offset, 4);
  return v;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }

}  // namespace

bool ReadDatabase(const uint8_t* data, size_t size, std::vector<VisibleRouteDefinition>& out, std::string* error) {
  auto fail = [&](const std::string& message) {
    if (error != nullptr) *error = "VisibleRouteDatabase: " + message;
    return false;
  };
  if (data == nullptr || size < 4) return fail("no count");
  const uint32_t count = WordAt(data, 0);
  // Computed in 64 bits, since a count of 0x10000000 times 16 would wrap to 0 in 32 bits and pass.
  // Two routes need 4 + 2 * 16 = 36 bytes. The check also bounds the reserve below.
  if (4 + uint64_t{count} * kDefinitionBytes > size) {
    return fail(std::to_string(count) + " routes do not fit in " + std::to_string(size) + " bytes");
  }
  std::vector<VisibleRouteDefinition> routes;
  routes.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 4 + uint64_t{i} * kDefinitionBytes;
    VisibleRouteDefinition route;
    route.routeId = WordAt(data, at);
    route.direct = WordAt(data, at + 4) != 0;
    const uint32_t namesAt = WordAt(data, at + 8);
    const uint32_t nameCount = WordAt(data, at + 12);
    if (uint64_t{namesAt} + uint64_t{nameCount} * 4 > size) {
      return fail("route " + std::to_string(i) + ": its " + std::to_string(nameCount) + " names lie outside the data");
    }
    route.names.reserve(nameCount);
    for (uint32_t n = 0; n < nameCount; ++n) {
      const uint32_t nameAt = WordAt(data, uint64_t{namesAt} + uint64_t{n} * 4);
      // Must precede the memchr, whose length size - nameAt would wrap if the offset lay beyond
      // the end.
      if (nameAt >= size) return fail("route " + std::to_string(i) + ": name " + std::to_string(n) + " outside");
      const void* end = std::memchr(data + nameAt, '\0', size - nameAt);
      if (end == nullptr) {
        return fail("route " + std::to_string(i) + ": name " + std::to_string(n) + " is not terminated");
      }
      route.names.emplace_back(reinterpret_cast<const char*>(data + nameAt),
                               static_cast<const uint8_t*>(end) - (data + nameAt));
    }
    routes.push_back(std::move(route));
  }
  out.insert(out.end(), std::make_move_iterator(routes.begin()), std::make_move_iterator(routes.end()));
  return true;
}

std::vector<uint8_t> WriteDatabase(const std::vector<VisibleRouteDefinition>& routes) {
  std::vector<uint8_t> bytes(4 + routes.size() * kDefinitionBytes);
  PutWord(bytes, 0, static_cast<uint32_t>(routes.size()));
  for (size_t i = 0; i < routes.size(); ++i) {
    const VisibleRouteDefinition& route = routes[i];
    const size_t at = 4 + i * kDefinitionBytes;
    // Kept as an offset, not a pointer, because growing the vector may move its storage. One route
    // with names A and BC: definitions end at 20, the name array fills 20 to 27, the texts start
    // at 28 and 30, and the data ends at 33.
    const size_t namesAt = bytes.size();
    PutWord(bytes, at, route.routeId);
    PutWord(bytes, at + 4, route.direct ? 1u : 0u);
    PutWord(bytes, at + 8, static_cast<uint32_t>(namesAt));
    PutWord(bytes, at + 12, static_cast<uint32_t>(route.names.size()));
    bytes.resize(namesAt + route.names.size() * 4);
    for (size_t n = 0; n < route.names.size(); ++n) {
      // The name's offset is the current end of the data, so it has to be stored before the text
      // is appended.
      PutWord(bytes, namesAt + n * 4, static_cast<uint32_t>(bytes.size()));
      const std::string& name = route.names[n];
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.push_back(0);
    }
  }
  return bytes;
}

}  // namespace visible_routes

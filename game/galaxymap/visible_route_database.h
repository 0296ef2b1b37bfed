// The visible-route database: the routes the map draws between named
// systems. The "VisibleRouteDatabase" resource's data is a 32-bit count
// followed by that many 16-byte route definitions {route id, direct flag
// (set: the listed systems are the route; clear: the route is searched
// through them), offset of the definition's name array, number of names};
// a name array is that many 32-bit offsets, each of a NUL-terminated star
// name. Offsets count bytes from the start of the data.
//
// Pure reader and writer; any thread. Bad input: a definition, name array
// or name that does not lie wholly inside the data, or a name without its
// terminator, refuses the whole database with a message; nothing is
// appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VisibleRouteDefinition {
  uint32_t routeId = 0;
  bool direct = false;
  std::vector<std::string> names;
};

namespace visible_routes {

inline constexpr size_t kDefinitionBytes = 16;

// Appends the definitions in file order; false (nothing appended) with a
// message when anything lies outside the data.
bool ReadDatabase(const uint8_t* data, size_t size, std::vector<VisibleRouteDefinition>& out, std::string* error);

// The data of a database holding `routes` (the stand-in galaxy's file).
std::vector<uint8_t> WriteDatabase(const std::vector<VisibleRouteDefinition>& routes);

}  // namespace visible_routes

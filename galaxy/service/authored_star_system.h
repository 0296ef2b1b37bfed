// AuthoredStarSystem: the authored "StarSystem" resource (group "Project",
// tag "system") of the galaxy's star-systems file, read in place. Root (8
// bytes): {Ptr32 system name, Ptr32 root node}. Every node begins with its
// u32 kind:
//   kind 0 (16 bytes): body record, Ptr32 to an array of Ptr32 child
//     nodes, u32 child count;
//   kind 1 (20 bytes): child, second child, Ptr32 node array, u32 count;
//   kind 2 (16 bytes): child, optional second child, next node;
//   kind 3 (12 bytes): Ptr32 entries, u32 count; entry (16 bytes): u8 type,
//     three pad bytes, Ptr32 name, Ptr32 linked body record, Ptr32 second
//     name.
// Body record (12 bytes): u32 type, Ptr32 name, Ptr32 other name.
//
// WalkNames visits a node, then its children in order, and reports the
// name each body record and entry offers (a body of type 0-2 its name, of
// type 3 its other name; an entry of type 0 its name, of type 1 its linked
// record's name or else its second name; every other type the empty name).
// Every offset is checked against the resource's block; a walk stops after
// 4096 nodes or 64 levels (a file could loop). Any thread; read-only.
#pragma once

#include <cstdint>
#include <functional>

#include "galaxy/service/galaxy_resource_file.h"
#include "src/core/text/string.h"

namespace authored_star_system {

constexpr uint32_t kMaxNodes = 4096;
constexpr uint32_t kMaxDepth = 64;

// The system's name ("" when the slot is null or outside the block).
oStringA SystemName(const BoundResource& resource);
// False when the walk met a bad offset or hit a limit (names reported up to
// there).
bool WalkNames(const BoundResource& resource, const std::function<void(const char* name)>& visit);

}  // namespace authored_star_system

// The authored "StarSystem" resource (group "Project", tag "system") of the
// galaxy's star-systems file: one authored star system in the stored layout
// of galaxy/stargen/authored_reader.h, read through that checked reader (the
// generator, the display name and the regions' name walk read the same
// records).
//
// Read builds an image of the resource's records, every slot checked against
// the resource's own block; SystemName and WalkNames read it. WalkNames
// reports, in tree order, the name each body and belt entry offers (see
// AuthoredSystemImage::VisitNames). Any thread; read-only.
#pragma once

#include <cstdint>
#include <functional>

#include "galaxy/service/galaxy_resource_file.h"
#include "galaxy/stargen/authored_reader.h"
#include "src/core/text/string.h"

namespace authored_star_system {

// The resource's block in the arena's address space.
AuthoredBlock BlockOf(const BoundResource& resource);
// False (with the reader's message) when the resource is refused.
bool Read(const BoundResource& resource, AuthoredSystemImage* image, oStringA* error);
// The system's name ("" when the resource is refused or names none).
oStringA SystemName(const BoundResource& resource);
// False when the resource is refused (no names reported).
bool WalkNames(const BoundResource& resource, const std::function<void(const char* name)>& visit);

}  // namespace authored_star_system

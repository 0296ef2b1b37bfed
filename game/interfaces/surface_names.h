// Surface identifiers and their sound names. A 32-bit surface id holds the
// surface group in bits 0-15 and the type in bits 16-28; 0x1FFFFFFF stands
// for no surface. SurfaceTypeName gives the name that sound events are built
// from: a type its group does not list is "InvalidSurfaceType", a group
// beyond the table "InvalidSurfaceGroup". Pure functions, any thread.
#pragma once

#include <cstdint>

namespace SurfaceIds {
inline constexpr uint32_t kNone = 0x1FFFFFFFu;
inline constexpr uint32_t kGreebleGroup = 6;
inline constexpr uint32_t Group(uint32_t id) { return id & 0xFFFFu; }
inline constexpr uint32_t Type(uint32_t id) { return (id >> 16) & 0x1FFFu; }
inline constexpr uint32_t Make(uint32_t group, uint32_t type) { return (group & 0xFFFFu) | ((type & 0x1FFFu) << 16); }
}  // namespace SurfaceIds

const char* SurfaceTypeName(uint32_t surfaceId);

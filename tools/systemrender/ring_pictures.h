// Ring pictures: for every ring and belt of a star system, its ring texture
// made from the body's generated bands on a recording device, the row
// handed back to the body (which derives its ring bands from the row's
// alpha) and the mip chain made with the device's surface copies; then one
// PNG per ring, 4096 pixels wide, top to bottom:
//
//   rows   0-31  the row's colour (opaque)
//   rows  32-63  the row's alpha as grey
//   rows  64-71  the body's ring gaps in red (texels in none of its bands)
//   then 8 rows per mip level 1-11, the level's colour stretched across
//
// and one text line per ring. The pictures are "ring_<body id>.png" in the
// folder (which must exist).
//
// Single-threaded; the caller has started the resource arena.
#pragma once

#include <cstdint>
#include <string>

class RingCellRenderObject;
class StarSystem;
struct oMatrix44d;

namespace systemrender {

inline constexpr uint32_t kRingPictureStripRows = 32;
inline constexpr uint32_t kRingPictureGapRows = 8;
inline constexpr uint32_t kRingPictureLevelRows = 8;

// Appends a line per ring to *out; false with a message when the device
// cannot be opened or a picture cannot be written.
bool WriteRingPictures(StarSystem& system, const std::string& folder, std::string* out, std::string* error);

// One line for a populated cell: its key, its rocks by size class (radius,
// largest first) and model entry, and the first three rocks' minerals.
void DescribeCell(const RingCellRenderObject& cell, std::string* out);

// A populated cell seen from above the ring's plane (the frame's first and
// third axes across and down), 512 x 512 pixels scaled to its rocks: each
// rock a filled circle of its radius, coloured by its model entry, on
// black, with the cell's box outlined in grey. False with a message when
// the file cannot be written.
inline constexpr uint32_t kCellPictureSize = 512;
bool WriteCellPicture(const RingCellRenderObject& cell, const oMatrix44d& ringFrame, const std::string& path,
                      std::string* error);

}  // namespace systemrender

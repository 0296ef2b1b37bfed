// Pictures of a star's surface sprites, the star texture's side of the
// star in view, made on the CPU and, for the normal map, on a recording
// device, into a folder:
//   "star_seeding_<body id>.png": the star's surface mask (grey) and the
//     ridges its seeding keeps (red), one seed per ridge cell;
//   "star_particles_<body id>.png": the two particle sets after two
//     seconds on the flow map the mask gives, each particle splatted at its
//     place (longitude across, pole to pole down) in its set's colour
//     times its alpha;
//   "star_spherize_<body id>.png": what the star texture's normal map
//     filter makes of that splat as the star texture: red the height, green
//     and blue the normal's horizontal components.
// The pictures are 512 x 256, the star texture's size. The mask is the
// tool's: the cells of 48 points on the sphere placed from the star's
// address, on inside each cell, off along its borders (the drawn surface
// texture is made on a drawing device, which the tool has not).
//
// Single-threaded; the caller has started the core run-time.
#pragma once

#include <string>

class StarBody;

namespace systemrender {

// One text line per picture; false with the reason when a picture cannot
// be written or the device cannot be made.
bool WriteStarPictures(const StarBody& star, const std::string& folder, std::string* out, std::string* error);

}  // namespace systemrender

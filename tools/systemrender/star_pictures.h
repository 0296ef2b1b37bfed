// Pictures of a star's surface sprites, the star texture's side of the
// star in view, made on the CPU and, for the normal map, on the drawing
// device, into a folder:
//   "star_seeding_<body id>.png": the star's surface mask (grey) and the
//     ridges its seeding keeps (red), one seed per ridge cell;
//   "star_particles_<body id>.png": the star texture generator's particle
//     sets (made from its record) after two seconds on the flow map the
//     mask gives, the star being its choice each frame, each particle
//     splatted at its place (longitude across, pole to pole down) in its
//     set's colour times its alpha;
//   "star_spherize_<body id>.png": what the star texture's normal map
//     filter makes of that splat as the star texture on the drawing device:
//     red the height, green and blue the normal's horizontal components.
// The pictures are the size of the generator's targets. The mask is the
// tool's: the cells of 48 points on the sphere placed from the star's
// address, on inside each cell, off along its borders (the drawn surface
// texture is made on a drawing device, which the tool has not).
//
// Single-threaded; the caller has started the core run-time.
#pragma once

#include <string>

#include "galaxy/bodyrender/star_texgen_data.h"

class StarBody;
class StarTextureGeneration;
class oFragmentRenderManager;

namespace systemrender {

// One text line per picture; false with the reason when a picture cannot
// be written, the manager has no device or the generator has no sets (or
// targets of no picture size). The star's flow map is the generator's
// while the sets run and is taken back after; the normal map filter is
// made in the manager's first pipeline for the picture and goes after it.
bool WriteStarPictures(const StarBody& star, StarTextureGeneration& generation, const star_texgen::Config& config,
                       oFragmentRenderManager* manager, const std::string& folder, std::string* out,
                       std::string* error);

}  // namespace systemrender

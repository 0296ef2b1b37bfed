// Pictures of a planet's generated surface textures, as its texture builder
// bound them to the planet's material, into a folder:
//   "planet_diffuse_<body id>.png": the surface colour;
//   "planet_height_<body id>.png": the heights, 0 black to 1 white;
//   "planet_normal_<body id>.png": the normal map the heights gave;
//   "planet_emissive_<body id>.png": the night-side light, when made.
// Each picture is its texture's size (level 0).
//
// Single-threaded (the tool's frame loop, which is the device thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PlanetTextureParams;
class o3dTexture;

namespace systemrender {

// The texture's level 0 as RGBA rows: four-byte blue-first colours as they
// are, one-byte and 32-bit float channels as grey (floats clamped to
// 0..1); no bytes for a texture without pixels or of another format.
std::vector<uint8_t> TextureRgba(o3dTexture* texture, uint32_t* width, uint32_t* height);

// One text line per picture ("picture <name>, <w> x <h>"); false with the
// reason when a diffuse, height or normal texture is missing or has no
// pixels, or a picture cannot be written.
bool WriteBodyPictures(uint32_t bodyId, const PlanetTextureParams& params, const std::string& folder, std::string* out,
                       std::string* error);

}  // namespace systemrender

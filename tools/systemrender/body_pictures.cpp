/*
 * Turns the level 0 pixels of a planet's generated textures into PNG files, one for each map kind
 * a body has. WriteBodyPictures walks a fixed table of slots, asks the parameters for the texture
 * held in each, lets TextureRgba convert it and passes the bytes to the PNG writer. An empty byte
 * vector is how TextureRgba reports that there is no picture, and WriteBodyPictures then looks at
 * the texture pointer to tell an absent texture from an unreadable one.
 */
#include "tools/systemrender/body_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/bodytextures/planet_texture_params.h"
#include "platform/d3d11/sd3d_resource.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tools/galaxydump/dump_text.h"
#include "tools/viewkit/png_picture.h"

namespace systemrender {

using dump_text::Append;

std::vector<uint8_t> TextureRgba(o3dTexture* texture, uint32_t* width, uint32_t* height) {
  std::vector<uint8_t> rgba;
  // The surface is given back with Release on both ways out below, so a new early return after the
  // null check must release it too.
  o3dSurface* surface = texture != nullptr ? texture->GetSurface(0, 0) : nullptr;
  if (surface == nullptr) return rgba;
  const uint32_t format = surface->Format();
  if (format == o3dFormat_B8G8R8A8un_In8 || format == o3dFormat_B8G8R8A8un_In32) {
    // Colour as the surface holds it, shown opaque.
    rgba = SurfaceRgba(surface, width, height);
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    surface->Release();
    return rgba;
  }
  sd3d::Resource* resource =
      surface->Gpu() != nullptr && surface->Gpu()->resource != nullptr ? surface->Gpu()->resource : nullptr;
  const uint32_t bytes = format == o3dFormat_R32f_In32 ? 4u : format == o3dFormat_L8un_In8 ? 1u : 0u;
  if (resource != nullptr && bytes != 0) {
    const sd3d::SubresourceLayout& layout = resource->Layout(0);
    // Rows may be padded, so the pitch may exceed the pixel bytes but must not fall short: a
    // 1024-wide float texture needs at least 4096. The product is taken in 64 bits so that a large
    // width cannot wrap.
    if (layout.width != 0 && layout.height != 0 && layout.rowPitch >= uint64_t{layout.width} * bytes) {
      *width = layout.width;
      *height = layout.height;
      rgba.resize(size_t{layout.width} * layout.height * 4);
      for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* row = resource->SubresourceBytes(0) + uint64_t{y} * layout.rowPitch;
        for (uint32_t x = 0; x < layout.width; ++x) {
          uint8_t* p = &rgba[(size_t{y} * layout.width + x) * 4];
          if (bytes == 4) {
            // Heights as grey, clamped to 0-1 (not a number as black).
            float v;
            std::memcpy(&v, row + 4 * size_t{x}, sizeof v);
            // The finite test comes first because clamp passes a NaN through; infinities turn
            // black as well. A height of 0.5 gives 127.5, which lround makes 128.
            const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(std::lround(c * 255.0f));
          } else {
            p[0] = p[1] = p[2] = row[x];
          }
          p[3] = 255;
        }
      }
    }
  }
  surface->Release();
  return rgba;
}

bool WriteBodyPictures(uint32_t bodyId, const PlanetTextureParams& params, const std::string& folder, std::string* out,
                       std::string* error) {
  struct Output {
    const char* name;
    PlanetTextureParams::Slot slot;
    bool needed;
  };
  static const Output kOutputs[] = {{"diffuse", PlanetTextureParams::kDiffuse, true},
                                    {"height", PlanetTextureParams::kHeight, true},
                                    {"normal", PlanetTextureParams::kNormal, true},
                                    {"emissive", PlanetTextureParams::kEmissive, false}};
  for (const Output& output : kOutputs) {
    const std::string name = std::string("planet_") + output.name + "_" + std::to_string(bodyId) + ".png";
    o3dTexture* texture = params.Held(output.slot);
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgba = TextureRgba(texture, &width, &height);
    if (rgba.empty()) {
      // Only an optional texture that is absent is skipped; one that is held but unreadable still
      // fails the body.
      if (!output.needed && texture == nullptr) continue;
      *error = "body " + std::to_string(bodyId) + ": the " + output.name + " texture " +
               (texture == nullptr ? "is missing" : "has no pixels a picture can show");
      return false;
    }
    std::string why;
    if (!WriteRgbaPngFile(folder + "/" + name, width, height, rgba.data(), &why)) {
      *error = why;
      return false;
    }
    Append(out, "picture %s, %u x %u\n", name.c_str(), width, height);
  }
  return true;
}

}  // namespace systemrender

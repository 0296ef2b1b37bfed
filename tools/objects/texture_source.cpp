/*
 * Turns one texture element of the object source into a TextureWriterDesc, which says what picture
 * to make and holds no finished pixels except the coverage of a texture drawn by rows.
 * ReadTextureElement checks the attributes one after another and stops at the first bad one, with
 * a text that names the texture. Later checks use earlier results: the size bounds the level count
 * and decides whether a cube is allowed, and ReadRows needs format, kind, size and levels settled
 * before it runs.
 */
#include "tools/objects/texture_source.h"

#include <algorithm>

#include "src/core/o3d/o3d_format.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/xml/xml_document.h"

namespace {

// A whole decimal number of at most `limit`.
bool ReadWholeNumber(const std::string& text, uint32_t limit, uint32_t* value) {
  // Ten digits are enough for 4294967295, and at most 9999999999 can build up in the 64-bit sum,
  // so it can't wrap before the limit is tested. Signs, spaces and hexadecimal are refused, and
  // *value is written only on success.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// An absent attribute gives the empty default, so callers can't tell it from one written as empty.
std::string TextureAttribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}

// The <Row> children of a texture drawn by rows: `height` rows of `width`
// texels, "." 0, "+" 128, "#" 255; one level of 4-byte texels.
bool ReadRows(const XmlElementRef& element, uint32_t width, uint32_t height, uint32_t levels, TextureWriterDesc* out,
              const std::string& where, std::string* why) {
  // Reads out->format and out->kind, so the caller must have set both. The block width test keeps
  // out formats whose blocks span several texels, since each character here stands for exactly one
  // texel.
  const o3dFormatInfo& info = o3dGetFormatInfo(out->format);
  if (levels != 1 || info.bytesPerBlock != 4 || info.blockWidthLog2 != 0 || out->kind != 1) {
    *why = where + ": a texture drawn by rows is one 2d level of 4-byte texels";
    return false;
  }
  // Coverage ends up as one byte per texel in document order: the 2 x 2 rows ".+" and "#." give 0,
  // 128, 255, 0.
  out->coverage.clear();
  out->coverage.reserve(size_t{width} * height);
  uint32_t rows = 0;
  for (uint32_t i = 0; i < element.CountChildren(nullptr); ++i) {
    const XmlElementRef child = element.GetChild(i);
    if (std::string(child.GetName().Text()) != "Row") {
      *why = where + ": unknown element <" + child.GetName().Text() + ">";
      return false;
    }
    const std::string row = child.GetText(oStringA()).Text();
    // Testing rows == height here refuses a surplus row before its texels are appended; too few
    // rows show only after the loop.
    if (row.size() != width || rows == height) {
      *why = where + ": row " + std::to_string(rows) + " is not one of " + std::to_string(height) + " rows of " +
             std::to_string(width) + " texels";
      return false;
    }
    for (const char c : row) {
      if (c != '.' && c != '+' && c != '#') {
        *why = where + ": row " + std::to_string(rows) + " holds '" + std::string(1, c) + "' (not '.', '+' or '#')";
        return false;
      }
      out->coverage.push_back(c == '#' ? 255 : c == '+' ? 128 : 0);
    }
    ++rows;
  }
  if (rows != height) {
    *why = where + ": " + std::to_string(rows) + " rows where the size gives " + std::to_string(height);
    return false;
  }
  return true;
}

}  // namespace

// On false, *why is set but *out may be partly filled, so its contents should not be used then.
bool ReadTextureElement(const XmlElementRef& element, TextureWriterDesc* out, std::string* why) {
  out->name = TextureAttribute(element, "name");
  const std::string where = "<Texture name=\"" + out->name + "\">";
  // Materials name a texture as "<texture>:tex", where the colon parts the name from its type.
  if (out->name.empty() || out->name.find(':') != std::string::npos) {
    *why = "a <Texture> needs a name without a colon";
    return false;
  }
  o3dFormat format = o3dFormat_Unknown;
  const std::string formatName = TextureAttribute(element, "format");
  if (!o3dFormatFromName(formatName.c_str(), &format) || format == o3dFormat_Unknown) {
    *why = where + ": format \"" + formatName + "\" names no texture format";
    return false;
  }
  out->format = static_cast<uint8_t>(format);
  const std::string size = TextureAttribute(element, "size");
  const size_t space = size.find(' ');
  uint32_t width = 0;
  uint32_t height = 0;
  // Exactly one space may part the edges, because a second one would begin the height text and
  // fail as a non-digit. The 16-bit casts below rely on kTextureMaxEdge fitting in 16 bits.
  if (space == std::string::npos || !ReadWholeNumber(size.substr(0, space), kTextureMaxEdge, &width) ||
      !ReadWholeNumber(size.substr(space + 1), kTextureMaxEdge, &height) || width == 0 || height == 0) {
    *why = where + ": size \"" + size + "\" is not two edges of 1 to " + std::to_string(kTextureMaxEdge);
    return false;
  }
  const std::string kind = TextureAttribute(element, "kind");
  if (kind.empty() || kind == "2d") {
    // ReadRows tests for this same value to recognise a 2d texture.
    out->kind = 1;
  } else if (kind == "cube" && width == height) {
    out->kind = 3;
  } else {
    *why = where + ": kind \"" + kind + "\" is not 2d or a square cube";
    return false;
  }
  // Every level down to 1 x 1 at most.
  uint32_t chain = 1;
  while ((std::max(width, height) >> chain) != 0) ++chain;
  // The longer edge sets the bound: for 256 x 64, 256 >> 8 is 1 and 256 >> 9 is 0, so chain is 9
  // and "10" is refused. Without the attribute there is one level.
  const std::string levelsText = TextureAttribute(element, "levels");
  uint32_t levels = 1;
  if (!levelsText.empty() && (!ReadWholeNumber(levelsText, chain, &levels) || levels == 0)) {
    *why = where + ": levels \"" + levelsText + "\" is not 1 to " + std::to_string(chain);
    return false;
  }
  out->levelSets = {{static_cast<uint16_t>(width), static_cast<uint16_t>(height), static_cast<uint8_t>(levels)}};
  const std::string image = TextureAttribute(element, "image");
  if (image.empty() || image == "gradient") {
    out->image = TextureImage::kGradient;
  } else if (image == "noise") {
    out->image = TextureImage::kNoise;
  } else if (image == "alphaEdge") {
    out->image = TextureImage::kAlphaEdge;
  } else if (image == "hdrRamp") {
    out->image = TextureImage::kHdrRamp;
  } else if (image == "nebulaAtlas") {
    out->image = TextureImage::kNebulaAtlas;
  } else if (image == "transferRamp") {
    out->image = TextureImage::kTransferRamp;
  } else if (image == "rows") {
    out->image = TextureImage::kRows;
    if (!ReadRows(element, width, height, levels, out, where, why)) return false;
  } else {
    *why = where + ": image \"" + image +
           "\" is not gradient, noise, alphaEdge, hdrRamp, nebulaAtlas, transferRamp or rows";
    return false;
  }
  // The seed is checked whatever the image is, and stays 1 when left out.
  const std::string seed = TextureAttribute(element, "seed");
  out->seed = 1;
  if (!seed.empty() && !ReadWholeNumber(seed, 0xFFFFFFFFu, &out->seed)) {
    *why = where + ": seed \"" + seed + "\" is not a number";
    return false;
  }
  return true;
}

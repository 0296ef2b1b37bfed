#include "tools/objects/item_set_compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/core/o3d/o3d_format.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/xml/xml_document.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// A whole decimal number of at most `limit`.
bool ReadWholeNumber(const std::string& text, uint32_t limit, uint32_t* value) {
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

std::string TextureAttribute(const XmlElementRef& element, const char* name) {
  return element.GetAttributeString(name, oStringA()).Text();
}

// One <Texture> of a data section: its name, format, size ("w h"), level
// count, kind ("2d" or "cube"), picture and seed.
bool ReadTexture(const XmlElementRef& element, TextureWriterDesc* out, std::string* why) {
  out->name = TextureAttribute(element, "name");
  const std::string where = "<Texture name=\"" + out->name + "\">";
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
  if (space == std::string::npos || !ReadWholeNumber(size.substr(0, space), kTextureMaxEdge, &width) ||
      !ReadWholeNumber(size.substr(space + 1), kTextureMaxEdge, &height) || width == 0 || height == 0) {
    *why = where + ": size \"" + size + "\" is not two edges of 1 to " + std::to_string(kTextureMaxEdge);
    return false;
  }
  const std::string kind = TextureAttribute(element, "kind");
  if (kind.empty() || kind == "2d") {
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
  } else {
    *why = where + ": image \"" + image + "\" is not gradient, noise, alphaEdge or hdrRamp";
    return false;
  }
  const std::string seed = TextureAttribute(element, "seed");
  out->seed = 1;
  if (!seed.empty() && !ReadWholeNumber(seed, 0xFFFFFFFFu, &out->seed)) {
    *why = where + ": seed \"" + seed + "\" is not a number";
    return false;
  }
  return true;
}

// The section's children as an object source; its <Texture> children go
// to textures instead.
bool SectionSource(const XmlElementRef& section, std::string* source, std::vector<TextureWriterDesc>* textures,
                   std::string* why) {
  oStringA text("<ObjectPack>");
  for (uint32_t i = 0; i < section.CountChildren(nullptr); ++i) {
    const XmlElementRef child = section.GetChild(i);
    if (textures != nullptr && std::string(child.GetName().Text()) == "Texture") {
      TextureWriterDesc texture;
      if (!ReadTexture(child, &texture, why)) return false;
      for (const TextureWriterDesc& other : *textures) {
        if (other.name == texture.name) {
          *why = "two textures named \"" + texture.name + "\"";
          return false;
        }
      }
      textures->push_back(texture);
      continue;
    }
    child.Element()->WriteToText(text, XmlWriteCompact);
  }
  text.AppendCString("</ObjectPack>");
  *source = text.Text();
  return true;
}

bool WriteSection(const XmlElementRef& section, const std::string& base, bool dataUnit,
                  std::vector<std::string>* written, std::string* error) {
  std::string source;
  std::vector<TextureWriterDesc> textures;
  std::string why;
  if (!SectionSource(section, &source, dataUnit ? &textures : nullptr, &why)) return Fail(error, base + ": " + why);
  std::error_code code;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path(), code);
  // A data unit's textures: their own pack beside it, which the unit names
  // as its dependency (so the unit's scope finds "<name>:tex").
  std::vector<std::string> dependencies;
  if (!textures.empty()) {
    const std::string texturesBase = (std::filesystem::path(base).parent_path() / kItemTexturesFile).generic_string();
    PackWriterOutput pack;
    if (!WriteTexturePack(textures, pack, &why)) return Fail(error, texturesBase + ": " + why);
    if (!pack.WriteFiles(texturesBase)) return Fail(error, "cannot write " + texturesBase + ".ovl");
    if (written != nullptr) written->push_back(texturesBase + ".ovl");
    dependencies.push_back(kItemTexturesFile);
  }
  PackWriterOutput out;
  if (!CompileObjectPack(source, out, &why, dependencies)) return Fail(error, base + ": " + why);
  if (!out.WriteFiles(base)) return Fail(error, "cannot write " + base + ".ovl");
  if (written != nullptr) written->push_back(base + ".ovl");
  return true;
}

}  // namespace

bool CompileItemSetFile(const std::string& sourcePath, const std::string& outputRoot, std::vector<std::string>* written,
                        std::string* error) {
  std::ifstream file(sourcePath, std::ios::binary);
  if (!file) return Fail(error, "cannot read " + sourcePath);
  std::stringstream text;
  text << file.rdbuf();
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(oStringA(text.str().c_str()), &parseError)) {
    return Fail(error, sourcePath + ": " + parseError.Text());
  }
  const XmlElementRef root = document.GetRootRef();
  if (std::string(root.GetName().Text()) != "ItemSet") return Fail(error, sourcePath + ": the root is not <ItemSet>");
  const std::string set = std::filesystem::path(sourcePath).stem().string();
  const std::string items = outputRoot + "/Win32/Items/";
  for (uint32_t i = 0; i < root.CountChildren(nullptr); ++i) {
    const XmlElementRef section = root.GetChild(i);
    const std::string kind = section.GetName().Text();
    std::string base;
    if (kind == "Instance") {
      base = items + set + "_Instance";
    } else if (kind == "Balancing") {
      base = items + set + "_Balancing";
    } else if (kind == "Data") {
      const std::string name = section.GetAttributeString("folder", oStringA()).Text();
      if (name.empty() || name.find("..") != std::string::npos) {
        return Fail(error, sourcePath + ": <Data> without a usable folder");
      }
      base = items + name + "/Data";
    } else {
      return Fail(error, sourcePath + ": unknown section <" + kind + ">");
    }
    if (!WriteSection(section, base, kind == "Data", written, error)) return false;
  }
  return true;
}

bool CompileItemSetFolder(const std::string& folder, const std::string& outputRoot, std::vector<std::string>* written,
                          std::string* error) {
  std::vector<std::string> sources;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    if (entry.path().extension() == ".xml") sources.push_back(entry.path().string());
  }
  if (code) return Fail(error, "cannot list " + folder);
  std::sort(sources.begin(), sources.end());
  for (const std::string& source : sources) {
    if (!CompileItemSetFile(source, outputRoot, written, error)) return false;
  }
  return true;
}

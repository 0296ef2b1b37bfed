#include "tools/objects/item_set_compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/objects/texture_source.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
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
      if (!ReadTextureElement(child, &texture, why)) return false;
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

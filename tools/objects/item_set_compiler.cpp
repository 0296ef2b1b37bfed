#include "tools/objects/item_set_compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/objects/object_pack_compiler.h"

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The section's children as an object source.
std::string SectionSource(const XmlElementRef& section) {
  oStringA text("<ObjectPack>");
  for (uint32_t i = 0; i < section.CountChildren(nullptr); ++i) {
    section.GetChild(i).Element()->WriteToText(text, XmlWriteCompact);
  }
  text.AppendCString("</ObjectPack>");
  return text.Text();
}

bool WriteSection(const XmlElementRef& section, const std::string& base, std::vector<std::string>* written,
                  std::string* error) {
  PackWriterOutput out;
  std::string why;
  if (!CompileObjectPack(SectionSource(section), out, &why)) return Fail(error, base + ": " + why);
  std::error_code code;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path(), code);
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
    if (!WriteSection(section, base, written, error)) return false;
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

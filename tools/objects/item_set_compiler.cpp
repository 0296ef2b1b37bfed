/*
 * Turns an item set source into packs on disk: the root's sections are taken in order, and each is
 * checked, rewritten as an <ObjectPack> text and handed to CompileObjectPack. A data section first
 * gives up its textures and models, which become packs of their own in the same folder and are
 * passed on as dependencies. CompileItemSetFolder calls CompileItemSetFile for each source, that
 * calls WriteSection for each section, and the first failure ends the run. Sections are written
 * one at a time, so the files of earlier sections stay when a later one fails.
 */
#include "tools/objects/item_set_compiler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/objects/texture_source.h"
#include "tools/standin_models/standin_models.h"
#include "tools/texturewriter/texture_writer.h"

namespace {

// Returns false so that a caller can set the text and leave in one statement; a null `error` drops
// the text.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// The model writer's elements a <Models> element may hold.
constexpr const char* kModelKinds[] = {"Hull", "Rig", "Crate", "Bubble", "Rock", "Label"};

// A data section's own resources beside its object records.
struct SectionExtras {
  std::vector<TextureWriterDesc> textures;
  // The model writer's description ("<StandInModels>..."), empty without
  // a <Models> element.
  std::string models;
};

// Checks a <Models> element and appends its children to the description:
// only the model writer's elements, each named, no model or set name given
// twice (they would be one resource in the unit's scope).
bool ReadModels(const XmlElementRef& element, std::string* description, std::string* why) {
  // The description is assigned only at the end, and never as an empty text, so a filled one means
  // that an earlier <Models> element was read.
  if (!description->empty()) {
    *why = "two <Models> elements";
    return false;
  }
  oStringA text("<StandInModels>");
  std::vector<std::string> names, sets;
  const uint32_t count = element.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef child = element.GetChild(i);
    const std::string kind = child.GetName().Text();
    if (std::find(std::begin(kModelKinds), std::end(kModelKinds), kind) == std::end(kModelKinds)) {
      *why = "<Models> holds an unknown <" + kind + ">";
      return false;
    }
    const std::string name = child.GetAttributeString("name", oStringA()).Text();
    // Without a set attribute the model's own name is its set, so a model "a" and a model "b" with
    // set="a" clash over the set "a".
    const std::string set = child.GetAttributeString("set", oStringA(name.c_str())).Text();
    if (name.empty()) {
      *why = "a model <" + kind + "> without a name";
      return false;
    }
    // Resources are looked up as "<name>:<tag>", such as "<model>:mdl2", so a colon within the
    // name would blur where the tag begins.
    if (name.find(':') != std::string::npos || set.find(':') != std::string::npos) {
      *why = "model \"" + name + "\": names hold no colon";
      return false;
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      *why = "two models named \"" + name + "\"";
      return false;
    }
    if (std::find(sets.begin(), sets.end(), set) != sets.end()) {
      *why = "two model sets named \"" + set + "\"";
      return false;
    }
    names.push_back(name);
    sets.push_back(set);
    child.Element()->WriteToText(text, XmlWriteCompact);
  }
  if (count == 0) {
    *why = "<Models> holds no model";
    return false;
  }
  text.AppendCString("</StandInModels>");
  *description = text.Text();
  return true;
}

// The section's children as an object source; a data unit's <Texture> and
// <Models> children go to its extras instead.
bool SectionSource(const XmlElementRef& section, std::string* source, SectionExtras* extras, std::string* why) {
  oStringA text("<ObjectPack>");
  for (uint32_t i = 0; i < section.CountChildren(nullptr); ++i) {
    const XmlElementRef child = section.GetChild(i);
    const std::string kind = child.GetName().Text();
    // Without extras, in instance and balancing sections, both elements stay in the object source,
    // where the object compiler takes a <Texture> itself and refuses <Models>.
    if (extras != nullptr && kind == "Texture") {
      TextureWriterDesc texture;
      if (!ReadTextureElement(child, &texture, why)) return false;
      for (const TextureWriterDesc& other : extras->textures) {
        if (other.name == texture.name) {
          *why = "two textures named \"" + texture.name + "\"";
          return false;
        }
      }
      extras->textures.push_back(texture);
      continue;
    }
    if (extras != nullptr && kind == "Models") {
      if (!ReadModels(child, &extras->models, why)) return false;
      continue;
    }
    child.Element()->WriteToText(text, XmlWriteCompact);
  }
  text.AppendCString("</ObjectPack>");
  *source = text.Text();
  return true;
}

// Builds up to three packs in memory, then writes textures, models and last the section's own.
// `base` is the output path without ".ovl"; `written` may be null and gains a path only after its
// file is written.
bool WriteSection(const XmlElementRef& section, const std::string& base, bool dataUnit,
                  std::vector<std::string>* written, std::string* error) {
  std::string source;
  SectionExtras extras;
  std::string why;
  if (!SectionSource(section, &source, dataUnit ? &extras : nullptr, &why)) return Fail(error, base + ": " + why);
  // Everything is built before anything is written: a section refused
  // leaves no file behind.
  const std::filesystem::path folder = std::filesystem::path(base).parent_path();
  std::vector<std::pair<std::string, PackWriterOutput>> packs;
  // A data unit's textures and models: their own packs beside it, which
  // the unit names as its dependencies (so the unit's scope finds
  // "<name>:tex" and "<model>:mdl2").
  std::vector<std::string> dependencies;
  if (!extras.textures.empty()) {
    const std::string texturesBase = (folder / kItemTexturesFile).generic_string();
    PackWriterOutput pack;
    if (!WriteTexturePack(extras.textures, pack, &why)) return Fail(error, texturesBase + ": " + why);
    packs.emplace_back(texturesBase, std::move(pack));
    // Pushed in the same order as the packs, textures before models. The name has no folder, since
    // a dependency is given relative to the unit.
    dependencies.push_back(kItemTexturesFile);
  }
  if (!extras.models.empty()) {
    const std::string modelsBase = (folder / kItemModelsFile).generic_string();
    standin_models::Sources models;
    modelblocks::ModelPackParams params;
    PackWriterOutput pack;
    // Each step feeds the next, from text to sources to parameters to pack; the first that fails
    // ends the chain and leaves its reason in `why`.
    if (!standin_models::ReadSources(extras.models, &models, &why) ||
        !standin_models::BuildPack(models, &params, &why) || !modelblocks::WriteModelPack(params, pack, &why)) {
      return Fail(error, modelsBase + ": " + why);
    }
    packs.emplace_back(modelsBase, std::move(pack));
    dependencies.push_back(kItemModelsFile);
  }
  PackWriterOutput out;
  if (!CompileObjectPack(source, out, &why, dependencies)) return Fail(error, base + ": " + why);
  std::error_code code;
  // `code` keeps this call from throwing; a folder that could not be made shows up as a failed
  // WriteFiles below.
  std::filesystem::create_directories(folder, code);
  for (const auto& [packBase, pack] : packs) {
    if (!pack.WriteFiles(packBase)) return Fail(error, "cannot write " + packBase + ".ovl");
    if (written != nullptr) written->push_back(packBase + ".ovl");
  }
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
  // A source "sets/ships.xml" has the stem "ships", so its <Instance> goes to
  // "Win32/Items/ships_Instance.ovl" under the output root.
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
      // The folder becomes part of the output path. Two dots are refused anywhere in it, so "a..b"
      // fails just like "../a".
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
  // With an error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the test after the loop reports it.
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
    if (entry.path().extension() == ".xml") sources.push_back(entry.path().string());
  }
  if (code) return Fail(error, "cannot list " + folder);
  // Directory order is unspecified; sorting makes the order of compiling, and with it the first
  // error reported, the same on each run.
  std::sort(sources.begin(), sources.end());
  for (const std::string& source : sources) {
    if (!CompileItemSetFile(source, outputRoot, written, error)) return false;
  }
  return true;
}

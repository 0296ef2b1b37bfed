/*
 * Brings up a complete galaxy, either by writing its blocks in memory or by loading packed files,
 * and looks up systems in it by text. Both ways build the generation tables first, bind the
 * density map and the star data, prepare the name tables, and end in one shared step that binds
 * and indexes regions and overrides. The bound pointers are views, so the images and files behind
 * them are kept in two owning lists for the life of the world. A failing step stops the work and
 * leaves the members bound before it as they are.
 */
#include "tools/standin_galaxy/standin_world.h"

#include <cstdlib>
#include <filesystem>

#include "galaxy/generatordata/percentile_tables.h"
#include "galaxy/generatordata/star_class_tables.h"
#include "galaxy/sectors/system_names.h"
#include "tools/standin_galaxy/hipparcos_catalogue.h"
#include "tools/standin_galaxy/massive_star_writer.h"
#include "tools/standin_galaxy/milky_way.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/standin_catalogue.h"

namespace standin {

// Only the star class tables report failure; the other three builders return nothing to check.
bool BuildGalaxyTables() {
  BuildAgeTables();
  BuildLevelTables();
  BuildCompositionTables();
  return BuildStarClassTables();
}

// The fixture's text rows are first written out as package sources and then run through the
// converter, so its stars take the same path as real package data. `written` is set only after the
// conversion succeeds.
bool AddFixtureCatalogue(const std::string& sourceFolder, std::vector<CatalogueStar>* catalogue,
                         HipparcosSources* written, std::string* error) {
  std::vector<HipparcosFixtureStar> fixture;
  if (!ReadHipparcosFixture(sourceFolder + "/hipparcos_fixture.tsv", &fixture, error)) return false;
  const HipparcosSources sources = WriteHipparcosFixture(fixture);
  HipparcosReport report;
  if (!ConvertHipparcos(sources, catalogue, &report, error)) return false;
  if (written != nullptr) *written = sources;
  return true;
}

ArenaImage* StandInWorld::Place(const BlockBuilder& block, std::string* error) {
  // The image joins the list before it is filled and stays there even if placing fails. Holding it
  // by unique_ptr keeps its address fixed when the list grows, so earlier returned pointers remain
  // valid.
  images_.push_back(std::make_unique<ArenaImage>());
  if (!images_.back()->Place(block)) {
    *error = "the resource arena cannot hold the stand-in galaxy";
    return nullptr;
  }
  return images_.back().get();
}

bool StandInWorld::Build(const std::string& sourceFolder, const std::vector<CatalogueStar>& extraStars,
                         std::string* error) {
  if (!BuildGalaxyTables()) {
    *error = "the star class tables cannot be built";
    return false;
  }
  MilkyWayParameters parameters;
  if (!ReadMilkyWayParameters(sourceFolder + "/milky_way.tsv", &parameters, error)) return false;
  NameTablesSource names;
  if (!ReadNameTables(sourceFolder + "/name_parts.tsv", &names, error)) return false;
  oStringA bindError;
  BlockBuilder mapBlock;
  WriteMilkyWay(parameters, &mapBlock);
  ArenaImage* image = Place(mapBlock, error);
  if (image == nullptr) return false;
  density = GalaxyDensityMap::Bind(image->Data(), image->Size(), &bindError);
  if (density == nullptr) {
    *error = bindError.Text();
    return false;
  }
  // Order matters: the star writer keeps catalogue order within a cell, so Sol must come first to
  // be the first record of its own.
  std::vector<CatalogueStar> catalogue = {MakeSol()};
  catalogue.insert(catalogue.end(), extraStars.begin(), extraStars.end());
  if (!AddFixtureCatalogue(sourceFolder, &catalogue, nullptr, error)) return false;
  // Needs the finished catalogue, so it follows the fixture's stars; called earlier, it would miss
  // them.
  massiveStars = WriteMassiveStarList(catalogue);
  StarDataLayout layout;
  for (int i = 0; i < 3; ++i) layout.reference[i] = kReferencePosition[i];
  BlockBuilder starBlock;
  WriteStarData(catalogue, names, layout, &starBlock);
  image = Place(starBlock, error);
  if (image == nullptr) return false;
  stars = StarData::Bind(image->Data(), image->Size(), &bindError);
  if (stars == nullptr) {
    *error = bindError.Text();
    return false;
  }
  stars->PrepareNameTables();
  BlockBuilder regionBlock;
  WriteGalaxyRegions(StandInRegions(), &regionBlock);
  ArenaImage* regionImage = Place(regionBlock, error);
  if (regionImage == nullptr) return false;
  BlockBuilder overrideBlock;
  WriteSystemOverrides(StandInOverrides(), &overrideBlock);
  ArenaImage* overrideImage = Place(overrideBlock, error);
  if (overrideImage == nullptr) return false;
  return BindRegionsAndOverrides(regionImage->Data(), regionImage->Size(), overrideImage->Data(), overrideImage->Size(),
                                 error);
}

bool StandInWorld::BindRegionsAndOverrides(const uint8_t* regionRoot, size_t regionSize, const uint8_t* overrideRoot,
                                           size_t overrideSize, std::string* error) {
  oStringA bindError;
  // A null root means there is nothing to bind, and the matching member and index stay as they
  // were. Load uses this for files that do not exist.
  if (regionRoot != nullptr) {
    regions = GalaxyRegions::Bind(regionRoot, regionSize, &bindError);
    // The index is built only if binding succeeded; the message then tells the two failures apart
    // by testing the pointer again.
    if (regions == nullptr || !regionIndex.Build(*regions)) {
      *error = regions == nullptr ? bindError.Text() : "the region index cannot be built";
      return false;
    }
  }
  if (overrideRoot != nullptr) {
    // The bound root is not kept as a member: lookups go through the `overrides` index.
    const SystemOverrides* root = SystemOverrides::Bind(overrideRoot, overrideSize, &bindError);
    if (root == nullptr || !overrides.Add(*root)) {
      *error = root == nullptr ? bindError.Text() : "the override index cannot be built";
      return false;
    }
  }
  return true;
}

const LoadedPackedFile* StandInWorld::LoadFile(const std::string& path, std::string* error) {
  files_.push_back(std::make_unique<LoadedPackedFile>());
  oStringA loadError;
  if (!files_.back()->LoadFile(path.c_str(), &loadError)) {
    *error = loadError.Text();
    return nullptr;
  }
  return files_.back().get();
}

const uint8_t* StandInWorld::ItemData(const LoadedPackedFile& file, const std::string& path, const char* item,
                                      const char* tag, size_t* size, std::string* error) {
  const LoadedPackedFile::Item* found = file.FindItem(item, tag);
  // An item that is listed but has data offset 0 counts as absent and gives the same message.
  if (found == nullptr || found->dataOffset == 0) {
    *error = path + ": no item \"" + item + "\"";
    return nullptr;
  }
  *size = found->dataSize;
  return file.Data(*found);
}

bool StandInWorld::Load(const std::string& galaxiesFolder, const std::string& name, std::string* error) {
  if (!BuildGalaxyTables()) {
    *error = "the star class tables cannot be built";
    return false;
  }
  const std::string galaxyPath = galaxiesFolder + "/" + name + ".ovl";
  const LoadedPackedFile* galaxyFile = LoadFile(galaxyPath, error);
  if (galaxyFile == nullptr) return false;
  size_t size = 0;
  oStringA bindError;
  const uint8_t* root = ItemData(*galaxyFile, galaxyPath, "MilkyWay", "gdm", &size, error);
  if (root == nullptr) return false;
  density = GalaxyDensityMap::Bind(root, size, &bindError);
  if (density == nullptr) {
    *error = bindError.Text();
    return false;
  }
  root = ItemData(*galaxyFile, galaxyPath, "StarData", "sdbx", &size, error);
  if (root == nullptr) return false;
  // StarData::Bind takes writable bytes, while ItemData returns const ones, hence the cast.
  stars = StarData::Bind(const_cast<uint8_t*>(root), size, &bindError);
  if (stars == nullptr) {
    *error = bindError.Text();
    return false;
  }
  stars->PrepareNameTables();
  const std::string regionFile = galaxiesFolder + "/" + name + "/GalaxyRegions/GalaxyRegions.ovl";
  const std::string overrideFile = galaxiesFolder + "/" + name + "/Overrides/Overrides.ovl";
  size_t regionSize = 0, overrideSize = 0;
  const uint8_t* regionRoot = nullptr;
  const uint8_t* overrideRoot = nullptr;
  // Existence is tested before loading because a missing file is allowed, whereas one that exists
  // but cannot be loaded or lacks its item fails the whole load.
  if (std::filesystem::exists(regionFile)) {
    const LoadedPackedFile* file = LoadFile(regionFile, error);
    regionRoot = file != nullptr ? ItemData(*file, regionFile, "GalaxyRegions", "grx", &regionSize, error) : nullptr;
    if (regionRoot == nullptr) return false;
  }
  if (std::filesystem::exists(overrideFile)) {
    const LoadedPackedFile* file = LoadFile(overrideFile, error);
    overrideRoot =
        file != nullptr ? ItemData(*file, overrideFile, "Overrides", "overridex", &overrideSize, error) : nullptr;
    if (overrideRoot == nullptr) return false;
  }
  const std::string massiveFile = galaxiesFolder + "/" + name + "/MassiveStars/MassiveStars.ovl";
  // Cleared first so that a world without this file ends with an empty list, whatever it held
  // before.
  massiveStars.clear();
  if (std::filesystem::exists(massiveFile)) {
    const LoadedPackedFile* file = LoadFile(massiveFile, error);
    size_t massiveSize = 0;
    const uint8_t* data =
        file != nullptr ? ItemData(*file, massiveFile, "MassiveStars", "str", &massiveSize, error) : nullptr;
    if (data == nullptr) return false;
    // These bytes are copied, unlike the other items, which are used in place in the loaded file.
    massiveStars.assign(data, data + massiveSize);
  }
  return BindRegionsAndOverrides(regionRoot, regionSize, overrideRoot, overrideSize, error);
}

bool StandInWorld::FindSystem(const std::string& text, SystemAddress* address) const {
  char* end = nullptr;
  // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. The text
  // counts as a number only if all of it is consumed. Empty text must be excluded, since it too
  // leaves `end` at the terminator. The mask keeps just the system bits, and no check is made that
  // the system exists.
  const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  if (!text.empty() && end != nullptr && *end == '\0') {
    *address = SystemAddress(static_cast<uint64_t>(number) & BodyAddress::kSystemMask);
    return true;
  }
  // Numbers are resolved without star data; the name lookups below need it.
  if (stars == nullptr) return false;
  SystemAddress found = stars->FindByName(text.c_str(), true);
  if (found.IsNull()) found = stars->FindCatalogueDesignation(text.c_str());
  // Tried last, so a catalogue name or designation wins over a procedural reading of the same
  // text. A null region index is passed when no regions are bound. If this fails too, `address`
  // receives the null address.
  if (found.IsNull()) found = SystemNames(regions ? &regionIndex : nullptr, stars).ParseSystemName(text.c_str());
  *address = found;
  return !found.IsNull();
}

}  // namespace standin

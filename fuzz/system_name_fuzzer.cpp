// Fuzzes the parsers of procedural names (ParseSystemName, ParseSectorName,
// DecodeWord) over fixed stand-in name tables and regions; the input is the
// text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "galaxy/data/star_data.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/system_names.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "tools/standin_galaxy/arena_image.h"
#include "tools/standin_galaxy/region_writer.h"
#include "tools/standin_galaxy/star_data_writer.h"

namespace {
// Stays null when the name tables can't be placed or bound; the fuzz target then returns at once
// for each input.
StarData* gRoot = nullptr;
RegionIndex* gRegions = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(64);
  standin::NameTablesSource names;
  names.parts[0] = {{"Br", 3}, {"K", 2}, {"A", 2}, {"Eo", 1}};
  names.parts[1] = {{"n", 2}, {"st", 1}, {"ry", 1}};
  names.parts[2] = {{"a", 2}, {"ei", 1}};
  names.parts[3] = {{"n", 1}, {"th", 1}, {"x", 1}};
  names.parts[4] = {{"a", 1}, {"io", 1}};
  BlockBuilder block;
  standin::WriteStarData({}, names, standin::StarDataLayout(), &block);
  // Static because gRoot is bound to this image's bytes, which must outlive the initializer.
  static ArenaImage image;
  if (image.Place(block)) gRoot = StarData::Bind(image.Data(), image.Size(), nullptr);
  if (gRoot != nullptr) gRoot->PrepareNameTables();
  BlockBuilder regionBlock;
  standin::WriteGalaxyRegions(standin::StandInRegions(), &regionBlock);
  static ArenaImage regionImage;
  const GalaxyRegions* regions =
      regionImage.Place(regionBlock) ? GalaxyRegions::Bind(regionImage.Data(), regionImage.Size(), nullptr) : nullptr;
  // If the regions fail to bind, gRegions stays null and is passed on as null, so the inputs still
  // run.
  if (regions != nullptr) {
    gRegions = new RegionIndex;
    gRegions->Build(*regions);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gRoot == nullptr || size > 4096) return 0;
  // The copy adds a terminating zero. ParseSystemName gets no length, so a zero byte inside the
  // input can end the text early for it, while the sector and word parsers are told the full size.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t length = static_cast<uint32_t>(size);
  const uint32_t sector = gRoot->ParseSectorName(text.c_str(), length);
  gRoot->DecodeWord(text.c_str(), length);
  const oStringA again = gRoot->SectorName(sector);
  // Round trip: a sector parsed from the input, once spelled by SectorName, must parse back to the
  // same number. The spelling may differ from the input, so only the numbers are compared. A
  // result of 0 is left out of the check.
  if (sector != 0 && gRoot->ParseSectorName(again.Text(), again.Length()) != sector) __builtin_trap();
  const SystemNames names(gRegions, gRoot);
  const SystemAddress address = names.ParseSystemName(text.c_str());
  // The built name is dropped; the call is here to run the builder on addresses that came from
  // arbitrary text.
  if (!address.IsNull()) {
    oStringA name;
    names.BuildSystemName(&name, address, 0, 0, 0);
  }
  return 0;
}

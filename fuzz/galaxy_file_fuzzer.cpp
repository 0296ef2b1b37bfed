// libFuzzer target for the galaxy files as the galaxy components load them:
// the input is a packed resource file on an in-memory device, loaded by the
// resource system into a node; every resource that loads is then read by
// the view of its tag (density map, catalogue, regions with their index,
// overrides with theirs, authored star systems, the generator data tables,
// the metadata and the colour swatches) with the bytes of its block. Nothing
// read may reach outside the arena, and the arena gets its bytes back.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "galaxy/data/galaxy_density_map.h"
#include "galaxy/data/star_data.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/compound_table.h"
#include "galaxy/generatordata/nebula_database.h"
#include "galaxy/generatordata/periodic_table.h"
#include "galaxy/generatordata/reaction_table.h"
#include "galaxy/generatordata/station_names.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/sectors/galaxy_regions.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/system_overrides.h"
#include "galaxy/service/authored_star_system.h"
#include "galaxy/service/galaxy_module.h"
#include "galaxy/service/galaxy_resource_file.h"
#include "galaxy/service/generator_data_components.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_visitor.h"
#include "tests/support/memory_file_device.h"

namespace {

// Start-up mounts one in-memory device and registers the resource types once, and every run reuses
// them. A run swaps the device's bytes, mounts the file as an overlay on a fresh node and
// processes the manager's queue so that the load finishes. Collector then flattens the node's
// resources into a list, and Read hands each entry to the reader that fits its tag. Unmounting, a
// second pass over the queue and the node's release come last, before the arena's free bytes are
// compared with the count from the start.
test_support::MemoryFileDevice* gDevice = nullptr;
GalaxyModule* gModule = nullptr;

// Stands in for the game's faction list and accepts every name: "Vx" gives 2, while "x", an empty
// name and null give 1. No record is therefore turned away here for an unknown faction.
class Factions final : public FactionLookup {
 public:
  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override { return name != nullptr && name[0] == 'V' ? 2 : 1; }
};

// Borrows its pointers from the mounted overlay, so a list of these is only good until the overlay
// is unmounted.
struct Resource {
  const char* name;
  const char* tag;
  BoundResource bound;
};

class Collector final : public ResourceVisitor {
 public:
  bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo*) override {
    BoundResource bound;
    // Data with no loaded block behind it is skipped. Null names and tags become empty strings,
    // because Is passes the tag straight to strcasecmp, which needs a real string.
    if (FindLoadedData(data, &bound)) found.push_back({name != nullptr ? name : "", tag != nullptr ? tag : "", bound});
    return true;
  }
  std::vector<Resource> found;
};

bool Is(const char* tag, const char* wanted) { return strcasecmp(tag, wanted) == 0; }

// The tables outlive the loop, so several resources with one tag add to the same table. Order in
// the file counts too: a compound is read against the elements visited before it, and one that
// comes first meets an empty element table.
void Read(const std::vector<Resource>& resources) {
  PeriodicTable elements;
  CompoundTable compounds;
  ReactionTable reactions;
  StationQuantTable quantities;
  StationNames names;
  NebulaDatabase nebulae;
  SystemMetaDataTable metadata;
  ColourSwatchCollection swatches;
  RegionIndex regions;
  SystemOverrideIndex overrides;
  std::vector<oStringA> notes;
  Factions factions;
  for (const Resource& r : resources) {
    // Clamped rather than cut off: a plain cast would turn a size of 0x100000000 into 0.
    const uint32_t size = static_cast<uint32_t>(r.bound.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : r.bound.size);
    const RecordView contents = BlockContents(r.bound);
    oStringA error;
    if (Is(r.tag, "gdm")) {
      GalaxyDensityMap::Bind(r.bound.data, r.bound.size, &error);
    } else if (Is(r.tag, "sdbx")) {
      if (StarData* stars = StarData::Bind(const_cast<uint8_t*>(r.bound.data), r.bound.size, &error)) {
        stars->PrepareNameTables();
      }
    } else if (Is(r.tag, "grx")) {
      // The index is built only from a root that passed Bind; a refused block leaves it as it was.
      if (const GalaxyRegions* root = GalaxyRegions::Bind(r.bound.data, r.bound.size, &error)) regions.Build(*root);
    } else if (Is(r.tag, "overridex")) {
      if (const SystemOverrides* root = SystemOverrides::Bind(r.bound.data, r.bound.size, &error)) overrides.Add(*root);
    } else if (Is(r.tag, "system")) {
      authored_star_system::SystemName(r.bound);
      authored_star_system::WalkNames(r.bound, [](const char* name) {
        // Holds WalkNames to its side of the contract: the callback is never given a null name.
        if (name == nullptr) std::abort();
      });
    } else if (Is(r.tag, "element")) {
      elements.VisitElement(r.name, contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "compound")) {
      compounds.VisitCompound(contents, r.bound.offset, size, elements, &notes);
    } else if (Is(r.tag, "reaction")) {
      reactions.VisitReaction(r.name, contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "station")) {
      quantities.VisitTable(r.name, contents, r.bound.offset, size, factions, &notes);
    } else if (Is(r.tag, "snames")) {
      // VisitNames takes no faction lookup, so it is handed over here, before the names of each
      // such resource.
      names.BeginResource(factions);
      names.VisitNames(r.name, contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "nebulae")) {
      nebulae.VisitDatabase(r.name, contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "sysmeta")) {
      metadata.ReadTable(contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "sysDesc")) {
      metadata.ReadDescriptions(contents, r.bound.offset, size, &notes);
    } else if (Is(r.tag, "csc")) {
      swatches.Read(contents, r.bound.offset, size, &error);
    }
  }
  // Runs once after the loop, when no further compound can arrive, and also when there were none.
  compounds.SortList();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  oFileSystem::StartUp(false);
  gDevice = new test_support::MemoryFileDevice("Mem:\\");
  gDevice->readOnly = true;
  // Set-up failures abort, since runs without a device or registered types would load nothing and
  // still seem to pass.
  if (!oFileSystem::AddMount(gDevice)) std::abort();
  if (!ResourceSystem::Init(256)) std::abort();
  // The galaxy's and the generator data's resource types.
  gModule = new GalaxyModule();
  if (!gModule->Register()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gDevice->SetBytes(data, size);
  ResourceArena* arena = ResourceArena::Get();
  // Taken before the node and overlay exist, so that whatever they and the load take from the
  // arena is part of the comparison at the end.
  const size_t freeBefore = arena->FreeBytes();
  ResourceOverlayNode* node = ResourceSystem::NewOverlayNode(1);
  ResourceOverlay* overlay = MountOverlay(node, 0, "Mem:\\f");
  ResourceManager* manager = ResourceManager::Get();
  manager->ProcessQueue();
  // State 2 is handled as loaded and -1 as refused, which is a normal result for arbitrary bytes.
  // Any other state means the load had not settled after the queue was processed, and aborts.
  if (overlay->GetLoadState() == 2) {
    Collector collector;
    node->Visit(&collector);
    // Must come before the unmount, while the collected blocks are still held.
    Read(collector.found);
  } else if (overlay->GetLoadState() != -1) {
    std::abort();
  }
  UnmountOverlay(node, 0, &overlay);
  // The unmount's queued work is carried out here, before the node goes and the arena is measured.
  manager->ProcessQueue();
  node->Release();
  // The match must be exact: a block kept and a block given back twice would both shift the count.
  if (arena->FreeBytes() != freeBefore) {
    std::fprintf(stderr, "arena %zu -> %zu\n", freeBefore, arena->FreeBytes());
    std::abort();
  }
  return 0;
}

// libFuzzer target for the station item records: the input is a block and
// its relocations (see relocated_block_input.h; a target with its top bit
// set names a text outside the block), bound as an item's fitting record
// and read as a station module's record (its motion and what the layout
// reads of it) and as a station's record. No list may pass its cap, every
// speed read must be finite, and every text handed out must be a text the
// data holds (or the outside one).
//
//   cmake --build build-fuzz --target station_records_fuzzer
//   build-fuzz/fuzz/station_records_fuzzer -max_total_time=30 corpus/
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/relocated_block_input.h"
#include "game/interfaces/item_database.h"
#include "game/stations/modules/station_item_record.h"
#include "game/stations/modules/station_layout.h"
#include "game/stations/modules/station_module_record.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The scope the item's fitting record is bound through: every name finds
// the one entry, which names the laid block.
struct FittingScope final : ResourceObject {
  ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
  ResourceEntry entry;
};

uint32_t gOutsideText = 0;
volatile uint32_t gSink = 0;

void Sink(const char* text) {
  Check(text != nullptr);
  gSink = gSink + static_cast<uint32_t>(std::strlen(text));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  ResourceArena* arena = ResourceArena::Get();
  auto* text = static_cast<char*>(arena->Allocate(8));
  if (text == nullptr) std::abort();
  std::memcpy(text, "Outside", 8);
  gOutsideText = arena->OffsetOf(text);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relocated_block_input::Block laid;
  if (!relocated_block_input::Lay(data, size, &laid, gOutsideText)) return 0;
  const uint32_t bytes = laid.span.size & ~3u;

  auto* scope = new FittingScope();
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(laid.bytes);
  {
    ItemEntry entry;
    entry.name = "FuzzStationModule";
    entry.key = ItemKeyOfName("FuzzStationModule");
    entry.fitting = ResourceRef(oStringA("Fittable_FuzzStationModule:fittable"), scope);
    entry.fittingWords = bytes / 4;
    const ItemHandle item = ItemHandle::FromEntry(&entry);

    StationModuleMotion motion;
    if (ReadStationModuleMotion(item, &motion)) {
      Sink(motion.rigName.Text());
      Check(!motion.rotates || std::isfinite(motion.revolutionsPerMinute));
    }
    StationModuleInfo info;
    if (ReadStationModuleInfo(item, &info)) {
      Check(info.tags.size() <= kMaxListEntries);
      Check(info.connections.size() <= kMaxListEntries);
      Check(info.attachPoints.size() <= kMaxListEntries);
      for (const std::string& tag : info.tags) gSink = gSink + static_cast<uint32_t>(tag.size());
      for (const StationModuleConnection& connection : info.connections) {
        Check(connection.filter.tags.size() <= kMaxListEntries);
      }
      // A layout of modules of this kind stays within its caps.
      const std::vector<StationModuleInfo> modules{info};
      StationLayoutPlanner planner(modules);
      MersenneTwister random;
      random.Seed(1);
      const uint32_t target = StationLayoutPlanner::TargetCount(random, 3, 5);
      Check(planner.Build(random, target).size() <= StationLayoutPlanner::kMaxModules);
    }
    StationItemValues station;
    if (ReadStationItem(item, &station)) {
      Check(station.controlNames.size() <= StationItemLayout::kMaxControls);
      Check(!station.rotates || std::isfinite(station.revolutionsPerMinute));
      for (const oStringA& name : station.controlNames) Sink(name.Text());
      for (const oStringA& name : station.listedNames) Sink(name.Text());
      Sink(station.defaultFaction.Text());
    }
    entry.fitting = ResourceRef();
  }
  scope->Release();
  ResourceArena::Get()->Free(laid.bytes);
  return 0;
}

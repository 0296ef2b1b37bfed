// libFuzzer target for the module resource tables as the rack and the hit
// layouts read them: the input is a block and its relocations (see
// relocated_block_input.h), checked, as the resource directory checks what
// it files, as a named loadout, a hit layout and a default-prototype
// table. What passes is found through ModuleResourceTables and read whole:
// every entry of the loadout with its names, the default prototype of
// every listed mask, and the hit layout given to ModuleHitLayout, which
// binds modules to its entries and picks among them. Every name read must
// end inside the block, and every pick must answer a module bound to it.
//
//   cmake --build build-fuzz --target module_tables_fuzzer
//   build-fuzz/fuzz/module_tables_fuzzer -max_total_time=30 corpus/
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/replication/net_object_context.h"
#include "engine/startup_resources/resource_directory.h"
#include "engine/startup_resources/startup_tables.h"
#include "fuzz/relocated_block_input.h"
#include "game/ship_modules/module_hit_layout.h"
#include "game/ship_modules/module_resource_tables.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

volatile uint32_t gSink = 0;

// The directory as it stands once the block's tables have been filed.
class FiledTables final : public IResourceDirectory {
 public:
  const char* FindModuleDefaultPrototype(uint64_t key) const override {
    for (const auto& [mask, name] : defaults) {
      if (mask == key) return name;
    }
    return nullptr;
  }
  const void* FindModuleHitLayout(const char* name) const override {
    return std::strcmp(name, "fuzz_external") == 0 ? hitLayout : nullptr;
  }
  const void* FindModuleLoadout(const char* name) const override {
    return std::strcmp(name, "fuzzloadout") == 0 ? loadout : nullptr;
  }
  const void* FindRingCellModel(const char*) const override { return nullptr; }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }

  std::vector<std::pair<uint64_t, const char*>> defaults;
  const void* hitLayout = nullptr;
  const void* loadout = nullptr;
};

ArenaBlockSpan gSpan;

// A name the tables hand out: null, or ending inside the block.
void CheckName(const char* name) {
  if (name == nullptr) return;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t at = arena->OffsetOf(name);
  Check(at >= gSpan.start && at < gSpan.start + gSpan.size);
  const size_t room = gSpan.start + gSpan.size - at;
  const size_t length = strnlen(name, room);
  Check(length < room);
  gSink = gSink + static_cast<uint32_t>(length);
}

oNetObjectContext* gContext = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  gContext = new oNetObjectContext();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relocated_block_input::Block laid;
  if (!relocated_block_input::Lay(data, size, &laid)) return 0;
  gSpan = laid.span;
  ResourceArena* arena = ResourceArena::Get();
  const auto* base = reinterpret_cast<const uint8_t*>(arena->Base());
  const uint32_t record = laid.span.start;

  FiledTables filed;
  oStringA error;
  if (StartupTables::ValidateModuleLoadout(base, laid.span.start, laid.span.size, record, &error)) {
    filed.loadout = laid.bytes;
  } else {
    Check(!error.IsEmpty());
  }
  error = oStringA();
  if (StartupTables::ValidateModuleHitLayout(base, laid.span.start, laid.span.size, record, &error)) {
    filed.hitLayout = laid.bytes;
  } else {
    Check(!error.IsEmpty());
  }
  error = oStringA();
  std::vector<uint64_t> masks;
  if (StartupTables::ValidateModuleDefaultPrototypes(base, laid.span.start, laid.span.size, record, &error)) {
    const auto* table = reinterpret_cast<const StartupTable<ModuleDefaultPrototypeRecord>*>(laid.bytes);
    const ModuleDefaultPrototypeRecord* records = table->records.Get();
    for (uint32_t i = 0; i < table->count; ++i) {
      filed.defaults.push_back({records[i].key, records[i].name.Get()});
      masks.push_back(records[i].key);
    }
  } else {
    Check(!error.IsEmpty());
  }

  const ModuleResourceTables tables(&filed);
  // A loadout found by its name in any letter case, read whole.
  const ModuleLoadoutRecord* loadout = tables.FindLoadout("FuzzLoadout");
  Check(loadout == filed.loadout);
  std::vector<const char*> slotNames;
  if (loadout != nullptr) {
    const ModuleLoadoutEntry* entries = loadout->entries.Get();
    for (uint32_t i = 0; i < loadout->entryCount; ++i) {
      CheckName(entries[i].slotName.Get());
      CheckName(entries[i].itemName.Get());
      CheckName(entries[i].ammunitionName.Get());
      slotNames.push_back(entries[i].slotName.Get());
    }
    gSink = gSink + loadout->listenerValue;
  }
  for (uint64_t mask : masks) CheckName(tables.DefaultPrototype(mask));
  if (slotNames.size() > 128) slotNames.resize(128);

  // The hit layout, as external and as internal layout: modules named after
  // its entries (and the loadout's slots) bind, register again, go, and
  // the picks answer only bound modules.
  const auto* layoutRecord = static_cast<const ModuleHitLayoutRecord*>(tables.FindHitLayout("Fuzz_External"));
  Check(layoutRecord == filed.hitLayout);
  if (layoutRecord != nullptr) {
    ModuleHitLayout layout;
    layout.SetLayout(ModuleHitLayout::kExternal, layoutRecord);
    layout.SetLayout(ModuleHitLayout::kInternal, layoutRecord);
    const ModuleHitLayoutEntry* entries = layoutRecord->entries.Get();
    const uint32_t count = std::min<uint32_t>(layoutRecord->count, 64);
    std::vector<GameObjectHandle> modules;
    for (uint32_t i = 0; i < count; ++i) {
      CheckName(entries[i].name.Get());
      slotNames.push_back(entries[i].name.Get());
    }
    for (size_t i = 0; i < slotNames.size(); ++i) {
      const GameObjectHandle module = gContext->FindOrCreateRecord(0x0000000200000001ull + i, false);
      modules.push_back(module);
      const oStringA name(slotNames[i] != nullptr ? slotNames[i] : "");
      const oVector4 centre = layout.RegisterModule(module, name);
      if (i % 3 == 0) layout.RegisterModule(module, name);  // again: its entries are freed first
      gSink = gSink + static_cast<uint32_t>(std::isfinite(centre.x()));
    }
    Check(layout.SphereCount(ModuleHitLayout::kExternal) <= layoutRecord->count);
    auto bound = [&](const GameObjectHandle& pick) {
      return !pick.IsSet() || std::find(modules.begin(), modules.end(), pick) != modules.end();
    };
    for (uint32_t i = 0; i < count; ++i) {
      const oVector4 at(entries[i].centre[0], entries[i].centre[1], entries[i].centre[2], 1.0f);
      Check(bound(layout.PickModuleAtPoint(at)));
      Check(bound(layout.PickModuleAlongSegment(oVector4::Zero(), at)));
    }
    Check(bound(layout.PickRandomModule()));
    for (size_t i = 0; i < modules.size(); i += 2) layout.UnregisterModule(modules[i]);
    Check(bound(layout.PickRandomModule()));
    for (size_t i = 0; i < modules.size(); ++i) layout.UnregisterModule(modules[i]);
    Check(layout.SphereCount(ModuleHitLayout::kExternal) == 0);
  }
  arena->Free(laid.bytes);
  return 0;
}

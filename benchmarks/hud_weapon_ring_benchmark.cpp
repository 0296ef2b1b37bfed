// Two budgets of the cockpit HUD.
//
// The weapons panel's every-frame work on the weapon ring for 20 weapons:
// each weapon's display state, side, range factor and status read-out,
// and the two change lists. Ten projectile guns (one firing and spending
// a round every frame), five capacitor weapons (the capacitor draining),
// three timed utilities and two scanners, all deployed and in the current
// fire group. The ring movie is absent, so the lists are built but not
// sent. The budget is 0.05 ms a frame (0.3 % of 16.7 ms).
// WeaponRingFrame20Weapons/1 adds the gunsight markers as the hook runs
// them: the convergence point, each weapon's lead points (the guns lead a
// target crossing 1 km ahead, the capacitor weapons point at it, the
// scanners show their charge), the markers placed through a pinhole view,
// merged, their ids kept and their changes sent to a marker panel that
// drops them. Fifteen weapons and two scanners have gunsights (the guns
// and capacitor weapons a target marker too); the target moves every
// frame, so the markers move and merge anew.
//
// The 30 Hz status and weapons updates: the status panel on its cargo tab
// with 40 cargo groups listed anew every update and 30 missions read and
// compared, with the missions, fines and vouchers list of 30 missions and
// 10 fines built each update; the weapons panel with 20 weapons showing
// its module list (a row and a read-out per module every update); the
// options panel on its functions tab, its whole list sent once to a movie
// that is never opened, then every row read and compared each update.
// The other movies are absent, so nothing else is sent. The budget is
// 0.3 ms an update.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "game/hud/gunsight_markers.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_options_panel.h"
#include "game/hud/hud_status_panel.h"
#include "game/hud/missions_list.h"
#include "game/hud/weapon_states.h"
#include "game/hud/weapons_display.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/indicator_panel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/game/hud/ring_module_fake.h"

namespace {

using hud_test::RingModule;

class AllInGroup final : public IFireGroups {
 public:
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return true; }
  int32_t GetCurrentAssignment(uint32_t slot) const override { return slot % 2 == 0 ? 1 : 2; }
};

class CapacitorPlant final : public IPowerPlant {
 public:
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  GameObjectHandle GetDistributorModule() const override { return module; }
  GameObjectHandle module;
};

// A rack of the given modules in slot order, every slot of one definition.
class BenchRack final : public IModuleProvider {
 public:
  uint32_t SlotCount() const override { return static_cast<uint32_t>(modules.size()); }
  const ModuleSlotDefinition* SlotDefinition(uint32_t) const override { return &definition; }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < modules.size() ? modules[index] : GameObjectHandle();
  }
  void AddListener(IModuleListener*) override {}
  void RemoveListener(IModuleListener*) override {}
  ModuleSlotDefinition definition;
  std::vector<GameObjectHandle> modules;
};

// A marker panel that hands out ids and drops what it is sent.
class DroppingMarkers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t, int32_t* ids, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) ids[i] = next++;
  }
  void PlaceIndicator(int32_t, const oVector3d&, bool) override { ++placed; }
  void UpdateIndicator(const UIValueRef&) override {}
  void RemoveIndicator(int32_t) override {}
  void ReleaseIndicators(const int32_t*, uint32_t) override {}
  void UpdateIndicatorsList(const UIValueRef&) override { ++lists; }
  int32_t next = 1;
  uint64_t placed = 0;
  uint64_t lists = 0;
};

// A pinhole view, the screen 0 to 1 across and down, for points ahead.
class PinholeView final : public IHudView {
 public:
  bool Project(oVector4 p, float* x, float* y) const override {
    if (p.z() <= 0.0f) return false;
    *x = 0.5f + p.x() / p.z();
    *y = 0.5f - p.y() / p.z();
    return *x >= 0.0f && *x <= 1.0f && *y >= 0.0f && *y <= 1.0f;
  }
};

void BM_WeaponRingFrame20Weapons(benchmark::State& state) {
  using namespace hud_test::ring_faces;
  const bool withMarkers = state.range(0) != 0;
  if (oSymbolTable::Acquire() == nullptr || !UIValuePool::Create(256) ||
      ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no symbol table, value pool or arena");
    return;
  }
  {
    ComponentType<RingModule> type("HudBenchRingModule", 32);
    LocalIdBlockSource blocks;
    ServiceRegistry global;
    oNetObjectContext context;
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem system(context);
    system.SetGlobalFinder(&global);
    ObjectFactory factory(system);
    ObjectPrototype prototype("RingModule");
    const char byte = 0;
    prototype.AddComponent("HudBenchRingModule", &byte, 1);
    auto make = [&](uint32_t faces) {
      RingModule::nextFaces = faces;
      GameObjectHandle handle = factory.CreateFromPrototype(prototype, true, GameObjectHandle());
      GameObject::FromHandle(handle)->GoLive();
      for (int i = 0; i < 20 && !handle.IsLive(); ++i) system.RunPass(0.016f);
      return std::make_pair(handle, RingModule::last);
    };

    BenchRack rack;
    AllInGroup groups;
    CapacitorPlant plant;
    std::vector<RingModule*> guns, energy;
    const auto capacitor = make(kDistributor);
    plant.module = capacitor.first;
    for (int i = 0; i < 20; ++i) {
      uint32_t faces = kStatus | kHardpoint | kPower | kHealth;
      if (i < 10) faces |= kClip | kReserve | kAmmo | kFiring;
      if (i >= 15 && i < 18) faces |= kTimer;
      if (i >= 18) faces |= kScanner;
      const auto [handle, module] = make(faces);
      module->bits = i < 10 ? 0x40 : i < 15 ? 0x1 : i < 18 ? 0x100 : 0x400;
      module->withDefinition = i >= 10 && i < 15;
      module->clipSize = 30;
      module->loaded = 30;
      module->reserve = 240;
      module->range = 3000.0f;
      module->remaining = 10.0f;
      rack.modules.push_back(handle);
      (i < 10 ? guns : energy).push_back(module);
    }
    WeaponStates::Sources sources;
    sources.rack = &rack;
    sources.fireGroups = &groups;
    sources.readouts.rack = &rack;
    sources.readouts.plant = &plant;
    oArray<WeaponEntry> entries;
    for (int32_t slot = 0; slot < 20; ++slot) {
      WeaponEntry entry;
      entry.slot = slot;
      if (withMarkers) {
        // Guns kind 2, capacitor weapons kind 0, scanners kind 3; the
        // utilities have none.
        entry.gunsightKind = slot < 10 ? 2 : slot < 15 ? 0 : slot >= 18 ? 3 : -1;
        entry.hasTargetMarker = slot < 15;
      }
      entries.Append(entry);
    }

    // The ship at the origin facing +z, the eye 1 m up; the weapons spread
    // over the hull, each pointing at the target.
    DroppingMarkers markers;
    PinholeView view;
    GunsightMarkers gunsight;
    if (withMarkers) gunsight.Bind(&markers);
    const oMatrix44 own = oMatrix44::Identity();
    const oVector4 eye(0.0f, 1.0f, 0.0f);
    std::vector<Gunsight::LeadInputs> leads(20);
    for (int i = 0; i < 20; ++i) {
      Gunsight::LeadInputs& in = leads[static_cast<size_t>(i)];
      in.eye = eye;
      in.weaponPosition = oVector4(static_cast<float>(i % 5 - 2) * 4.0f, -2.0f * static_cast<float>(i / 5), 6.0f);
      in.aimHasLocation = true;
      in.aimVelocity = oVector4(100.0f, 0.0f, 0.0f);
      in.hasProjectile = i < 10;
      in.shotSpeed = i < 10 ? 1000.0f : 0.0f;
      in.hasScanner = i >= 18;
      in.charge = i >= 18 ? 0.05f : 0.0f;
    }
    std::unique_ptr<bool[]> updated(new bool[entries.Count() + 1]());
    for (uint32_t i = 0; i < entries.Count(); ++i) updated[i] = true;

    uint32_t frame = 0;
    for (auto _ : state) {
      RingModule* firing = guns[frame % guns.size()];
      firing->busy = !firing->busy;
      firing->loaded = firing->loaded > 0 ? firing->loaded - 1 : 30;
      capacitor.second->charge = static_cast<float>(frame % 100) * 0.01f;
      const oVector4 target(-200.0f + static_cast<float>(frame % 400), 0.0f, 1000.0f);
      ++frame;
      if (withMarkers) gunsight.BeginFrame(eye, own, true, target);
      WeaponStates::Update(&entries, 0.0f, sources, nullptr);
      if (!withMarkers) continue;
      for (uint32_t i = 0; i < entries.Count(); ++i) {
        Gunsight::LeadInputs& in = leads[i];
        in.aimPosition = target;
        in.weaponForward = Normalise3(target - in.weaponPosition);
        const float percent = in.hasScanner ? 0.5f : 0.0f;
        gunsight.Place(&entries[i], Gunsight::Lead(in), percent, false, &view);
      }
      gunsight.Finish(&entries, updated.get());
    }
    benchmark::DoNotOptimize(entries[0].current.state);
    if (withMarkers) {
      gunsight.ReleaseEntries(&entries);
      gunsight.Unbind();
      state.counters["placed"] =
          benchmark::Counter(static_cast<double>(markers.placed), benchmark::Counter::kAvgIterations);
      state.counters["lists"] =
          benchmark::Counter(static_cast<double>(markers.lists), benchmark::Counter::kAvgIterations);
    }
    entries.Clear();
  }
  ResourceArena::Stop();
  UIValuePool::Destroy();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_WeaponRingFrame20Weapons)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class ThirtyMissions final : public MissionPanelEntrySource {
 public:
  uint32_t GetEntryCount() const override { return 30; }
  void FillEntry(uint32_t index, MissionPanelRow* row) const override {
    row->id = 30 - index;
    row->label = oStringA("$MISSION_Delivery_name;");
    row->location = oStringA("Somewhere");
    row->time = oStringA("$TIME_HOURS_MINUTES:#value=3600;");
  }
};

void BM_HudStatusAndWeaponsUpdates(benchmark::State& state) {
  using namespace hud_test::ring_faces;
  if (oSymbolTable::Acquire() == nullptr || !UIValuePool::Create(256) ||
      ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no symbol table, value pool or arena");
    return;
  }
  {
    ComponentType<RingModule> type("HudBenchListModule", 32);
    LocalIdBlockSource blocks;
    ServiceRegistry global;
    oNetObjectContext context;
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem system(context);
    system.SetGlobalFinder(&global);
    ObjectFactory factory(system);
    ObjectPrototype prototype("ListModule");
    const char byte = 0;
    prototype.AddComponent("HudBenchListModule", &byte, 1);

    BenchRack rack;
    for (int i = 0; i < 20; ++i) {
      RingModule::nextFaces = kStatus | kHardpoint | kClip | kReserve | kPower | kHealth;
      GameObjectHandle handle = factory.CreateFromPrototype(prototype, true, GameObjectHandle());
      GameObject::FromHandle(handle)->GoLive();
      for (int pass = 0; pass < 20 && !handle.IsLive(); ++pass) system.RunPass(0.016f);
      RingModule::last->bits = 0x40;
      RingModule::last->clipSize = 30;
      RingModule::last->loaded = 20;
      RingModule::last->reserve = 200;
      rack.modules.push_back(handle);
    }
    WeaponsDisplay::Sources weaponSources;
    weaponSources.rack = &rack;
    WeaponsDisplay weapons(weaponSources);
    weapons.Bind(nullptr, nullptr);
    weapons.SetPage(WeaponsDisplay::kModuleListPage);

    // 40 groups: 120 units of 40 courier missions.
    hud_test::CargoHoldFake hold;
    for (uint64_t unit = 1; unit <= 120; ++unit) hold.Add(unit, "Gold", 0, unit % 40);
    hold.mass = 120.0f;
    hold.capacity = 128;
    ThirtyMissions missions;
    HudStatusSources sources;
    sources.cargoList.cargo = &hold;
    sources.cargo = &hold;
    sources.missions = &missions;
    HudStatusPanel status(sources);
    status.Bind(HudPanelProxies());
    status.Records().internalTab = CargoList::kCargoTab;
    status.Records().externalTab = MissionsList::kMissionsTab;

    FinesMap fines;
    for (int i = 0; i < 10; ++i) {
      FineGroup group;
      group.amount = 100u * static_cast<uint32_t>(i + 1);
      group.expiry = 5000;
      fines.Insert(oStringA::FromFormat("Faction %d", i), group);
    }
    const VouchersMap vouchers;
    std::vector<MissionPanelRow> rows(30);
    for (uint32_t i = 0; i < 30; ++i) missions.FillEntry(i, &rows[i]);

    UIMovieDefinition definition;
    definition.name = InternalDataPanelProxy::kPanelName;
    UIMovieInterface movie(1, &definition, 0, nullptr);
    InternalDataPanelProxy internal(&movie);
    HudPanelProxies optionProxies;
    optionProxies.internal = &internal;
    HudOptionsPanel options{HudOptionsPanel::Sources()};
    options.Bind(optionProxies);
    options.Page()->OnInternalOnPanel(HudOptionsPanel::kFunctionsTab);

    for (auto _ : state) {
      hold.Notify();
      status.Update(1.0f / 30.0f);
      benchmark::DoNotOptimize(MissionsList::BuildList(rows, fines, vouchers, 1000));
      weapons.Update(1.0f / 30.0f);
      options.Update(1.0f / 30.0f);
    }
    options.Unbind();
    status.Unbind();
    weapons.Unbind();
  }
  ResourceArena::Stop();
  UIValuePool::Destroy();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_HudStatusAndWeaponsUpdates)->Unit(benchmark::kMicrosecond);

}  // namespace

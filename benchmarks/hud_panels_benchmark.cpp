// The cockpit HUD's 30 Hz panel updates, headless (no movie is bound, so
// what is measured is the panels' own reading, comparing and building).
// TargetUpdate/<reset>: the selected-target step for a fully scanned ship
// with six shield entries. LocationUpdate/<reset>: the location panel on
// its navigation tab over 60 destinations (20 places of the system, 40
// systems), five places in view. With reset 0 nothing changes between
// updates; with reset 1 the caches are reset before every update, so
// everything is rebuilt. Goal: at most 0.3 ms an update, and the
// unchanged update at least 5x cheaper than the reset one.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/ui/ui_value.h"
#include "galaxy/model/system_address.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/hud_location_panel.h"
#include "game/hud/selected_target.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/system_locations.h"
#include "src/core/text/symbol.h"

namespace {

bool StartValues() {
  static const bool started = oSymbolTable::Acquire() != nullptr && UIValuePool::Create(4096);
  return started;
}

class BenchTarget final : public ISelectedTargetSource {
 public:
  BenchTarget() {
    facts.type = oStringA("$Cobra;");
    facts.name = oStringA("Pilot");
    facts.rankText = oStringA("$Rank_4;");
    facts.rankIndex = 4;
    facts.hasFaction = true;
    facts.factionName = oStringA("Guild");
    facts.present = true;
    facts.hull = 0.75f;
    for (int i = 0; i < 6; ++i) facts.shields.push_back({0.5f, i});
    facts.bountyClass = 4;
    facts.relationship = 2;
    facts.distance = 2500.0f;
  }
  uint64_t Target() const override { return 77; }
  bool IsLocalWakeInSupercruise() const override { return false; }
  bool HardpointsDeployed() const override { return false; }
  float ScanProgress() const override { return 1.0f; }
  int32_t ScanLevel() const override { return 3; }
  void Gather(TargetFacts* out) const override { *out = facts; }
  void CruiseData(LocationInfo*, CruiseRecord*) const override {}
  void TellAudioTarget(uint64_t) override {}
  TargetFacts facts;
};

void TargetUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchTarget source;
  SelectedTarget step;
  HudCruiseInfo cruise;
  step.Reset();
  step.Update(1.0f / 30.0f, 1, false, source, nullptr, nullptr, nullptr, nullptr, &cruise);
  for (auto _ : state) {
    if (reset) step.Reset();
    step.Update(1.0f / 30.0f, 1, false, source, nullptr, nullptr, nullptr, nullptr, &cruise);
  }
}
BENCHMARK(TargetUpdate)->Arg(0)->Arg(1);

constexpr uint64_t kHome = 0x4321;

class BenchDestinations final : public ISystemLocations {
 public:
  BenchDestinations() {
    for (uint32_t i = 0; i < 60; ++i) {
      LocationRecord& r = records[12000 + i];
      r.id = 12000 + i;
      const bool system = i >= 20;
      r.bodyKey = system ? 0x100000 + i : BodyAddress::Make(SystemAddress(kHome), i + 1).Value();
      r.kind = system ? 0 : 5;
      r.systemFlag = system ? 2 : 1;
      r.name = oStringA("Place");
      distance[r.id] = system ? (1.0 + i * 0.3) * HudLocationPanel::kLightYear : 1000.0 * (i + 1);
    }
    for (uint32_t i = 0; i < 5; ++i) inView.push_back(12000 + i);
  }
  bool IsKnownLocation(uint32_t id) const override { return records.count(id) != 0; }
  const LocationRecord* GetLocation(uint32_t id) const override {
    auto it = records.find(id);
    return it != records.end() ? &it->second : nullptr;
  }
  const LocationRecord* FindSystemLocation(uint64_t) const override { return nullptr; }
  const LocationRecord* FindByBody(const SystemBody*) const override { return nullptr; }
  bool IsInCurrentSystem(uint32_t) const override { return true; }
  void SelectLocation(uint32_t) override {}
  void ClearSelection() override {}
  bool HasSelection() const override { return true; }
  const LocationRecord* GetSelectedLocation() const override { return GetLocation(12003); }
  int32_t GetSelectedId() const override { return 12003; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  const std::vector<uint32_t>& GetInView() const override { return inView; }
  uint32_t GetRevision() const override { return 1; }
  void GetRecords(std::vector<const LocationRecord*>* out) const override {
    out->clear();
    for (const auto& [id, r] : records) out->push_back(&r);
  }
  bool GetBearing(uint32_t id, oVector3d* direction, double* d) const override {
    auto it = distance.find(id);
    if (it == distance.end()) return false;
    *direction = oVector3d{0.0, 0.0, 1.0};
    *d = it->second;
    return true;
  }
  std::map<uint32_t, LocationRecord> records;
  std::map<uint32_t, double> distance;
  std::vector<uint32_t> inView;
};

class BenchDrive final : public IFrameShiftDrive {
 public:
  void SetSetupFlag(uint32_t) override {}
  float GetCurrentRange() const override { return 8.0f; }
  float GetMaxRange() const override { return 14.0f; }
  float GetFuelLevel() const override { return 16.0f; }
  float FuelForDistance(float lightYears) const override { return lightYears * 0.5f; }
};

class BenchExploration final : public IExplorationData {
 public:
  bool TracksBodyKind(uint32_t) const override { return true; }
  bool FindBody(uint64_t, ExplorationBodyRecord* out) const override {
    *out = ExplorationBodyRecord{true, true};
    return true;
  }
};

void LocationUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchDestinations destinations;
  BenchDrive drive;
  BenchExploration exploration;
  HudLocationSources sources;
  sources.destinations = &destinations;
  sources.drive = &drive;
  sources.exploration = &exploration;
  HudLocationPanel panel(std::move(sources));
  panel.Bind(nullptr, nullptr, nullptr);
  panel.PageRecords().tab = 1;
  panel.Update();
  for (auto _ : state) {
    if (reset) {
      panel.Unbind();
      panel.Bind(nullptr, nullptr, nullptr);
      panel.PageRecords().tab = 1;
    }
    panel.Update();
  }
  panel.Unbind();
}
BENCHMARK(LocationUpdate)->Arg(0)->Arg(1);

}  // namespace

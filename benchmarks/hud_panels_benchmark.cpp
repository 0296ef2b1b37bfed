// The cockpit HUD's 30 Hz panel updates, headless (no movie is bound, so
// what is measured is the panels' own reading, comparing and building;
// where a panel is handed a proxy, its movie interface is never opened:
// the values are built, queued and dropped).
// TargetUpdate/<reset>: the selected-target step for a fully scanned ship
// with six shield entries. TargetPanelUpdate/<reset>: the whole target
// panel on its details tab with 100 fully scanned contacts in the list,
// the requested one and the target each with six shield entries, four
// modules and twenty cargo units. LocationUpdate/<reset>: the location
// panel on its navigation tab over 60 destinations (20 places of the
// system, 40 systems), five places in view. AlertsUpdate/<reset>: the
// alert lamps with every source present and the oxygen running down.
// DockingUpdate/<reset>: approaching a pad with a timer shown.
// HudUpdate/<reset>: the target, location, alerts and docking updates one
// after the other, as one 30 Hz refresh runs them. With reset 0 nothing
// changes between updates; with reset 1 the caches are reset (the panels
// bound again) before every update, so everything is rebuilt. Goal: at
// most 0.3 ms an update, and the unchanged update at least 5x cheaper than
// the reset one.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "galaxy/model/system_address.h"
#include "game/hud/hud_alerts_panel.h"
#include "game/hud/hud_cruise_info.h"
#include "game/hud/hud_docking_panel.h"
#include "game/hud/hud_location_panel.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_target_panel.h"
#include "game/hud/selected_target.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_timers.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/g_force.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/ship_danger_state.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_locations.h"
#include "src/core/text/symbol.h"

namespace {

// The function-local static runs this once per process, although the benchmark library may enter a
// benchmark function several times while it settles on an iteration count. The symbol table comes
// first; if it fails, the && skips the pool. The outcome is remembered, so after a failure every
// later benchmark skips itself too. Call it before building a fixture.
bool StartValues() {
  static const bool started = oSymbolTable::Acquire() != nullptr && UIValuePool::Create(4096);
  return started;
}

// A target that never changes: the facts are filled once here and handed out again on every
// Gather, so with reset 0 the step has nothing new to find. Its id, 77, lies outside the contacts'
// ids of 5000 to 5099, so BenchContacts::Details returns false for it.
class BenchTarget final : public ISelectedTargetSource {
 public:
  BenchTarget() {
    facts.type = oStringA("$Crane;");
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
  // Copies the whole record, shield list included. That copy falls inside the timed step whether
  // or not the caches are reset.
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
  // This first update runs before the timed loop and fills the caches from empty. Without it the
  // first iteration with reset 0 would include a full build.
  step.Update(1.0f / 30.0f, 1, false, source, nullptr, nullptr, nullptr, nullptr, &cruise);
  for (auto _ : state) {
    // The reset sits inside the loop, so its own cost counts towards the reset 1 figure.
    if (reset) step.Reset();
    step.Update(1.0f / 30.0f, 1, false, source, nullptr, nullptr, nullptr, nullptr, &cruise);
  }
}
BENCHMARK(TargetUpdate)->Arg(0)->Arg(1);

// A panel movie's interface that is never opened, and its typed proxy:
// each call is built and handed over, then dropped.
template <class Proxy>
struct ClosedMovie {
  // Static, because the constructor calls it in its initialiser list to fill the definition,
  // before the movie and proxy exist.
  static UIMovieDefinition Definition() {
    UIMovieDefinition d;
    d.name = Proxy::kPanelName;
    return d;
  }
  ClosedMovie() : definition(Definition()), movie(1, &definition, 0, nullptr), proxy(&movie) {}
  // Keep this order. Members are built as declared, and the movie is handed the definition's
  // address, then the proxy the movie's. For the same reason the object has to stay where it was
  // built.
  UIMovieDefinition definition;
  UIMovieInterface movie;
  Proxy proxy;
};

// The system address from which the 20 places make their body keys.
constexpr uint64_t kHome = 0x4321;

// Sixty records with ids 12000 to 12059, filled once in the constructor and not changed
// afterwards. The maps keep them in id order, and a map entry does not move, so the record
// pointers handed out stay valid as long as this object lives.
class BenchDestinations final : public ISystemLocations {
 public:
  BenchDestinations() {
    for (uint32_t i = 0; i < 60; ++i) {
      LocationRecord& r = records[12000 + i];
      r.id = 12000 + i;
      const bool system = i >= 20;
      // The first 20 entries get body numbers 1 to 20 in the home system; the other 40 get plain
      // keys from 0x100014 (i = 20) to 0x10003B (i = 59), so no two systems share one.
      r.bodyKey = system ? 0x100000 + i : BodyAddress::Make(SystemAddress(kHome), i + 1).Value();
      r.kind = system ? 0 : 5;
      r.systemFlag = system ? 2 : 1;
      r.name = oStringA("Place");
      // Places lie 1000 to 20000 away. Systems start at 1 + 20 * 0.3 = 7 light years and end at 1
      // + 59 * 0.3 = 18.7, which puts them on both sides of the two ranges BenchDrive reports.
      distance[r.id] = system ? (1.0 + i * 0.3) * HudLocationPanel::kLightYear : 1000.0 * (i + 1);
    }
    // Ids 12000 to 12004, which are all places and include the selected 12003.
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
  // Has to name the same record as GetSelectedId, or the panel would be told of two different
  // selections.
  const LocationRecord* GetSelectedLocation() const override { return GetLocation(12003); }
  int32_t GetSelectedId() const override { return 12003; }
  int32_t GetCurrentId() const override { return -1; }
  void SetExternalLocations(const std::vector<ExternalLocation>&) override {}
  uint32_t AddLocation(uint64_t, const oMatrix44d&) override { return 0; }
  void RemoveLocation(uint32_t) override {}
  const std::vector<uint32_t>& GetInView() const override { return inView; }
  // Constant, because the records do not change after construction. A caller that compares
  // revisions sees the same list at every update.
  uint32_t GetRevision() const override { return 1; }
  // Clears first, so a vector that the caller reuses stays at 60 entries instead of growing by 60
  // a call. The pointers refer to this object's own records.
  void GetRecords(std::vector<const LocationRecord*>* out) const override {
    out->clear();
    for (const auto& [id, r] : records) out->push_back(&r);
  }
  // An unknown id returns false and leaves both outputs untouched. Known ids all lie in the same
  // direction and differ just in distance.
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

// Taken as light years, the ranges of 8 and 14 split the 40 systems three ways: 4 lie within 8
// (7.0 to 7.9), 20 between 8 and 14 (8.2 to 13.9) and 16 beyond (14.2 to 18.7). At 0.5 fuel per
// light year the farthest needs 9.35 of the 16 held.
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

// The location panel over its 60 destinations, bound on its navigation
// tab.
struct BenchLocation {
  // Runs in the constructor's initialiser list and takes the addresses of members, so the fixture
  // must not be moved or copied while its panel is in use.
  static HudLocationSources Sources(BenchLocation* self) {
    HudLocationSources sources;
    sources.destinations = &self->destinations;
    sources.drive = &self->drive;
    sources.exploration = &self->exploration;
    return sources;
  }
  BenchLocation() : panel(Sources(this)) { Bind(); }
  // The destructor body runs before the members are destroyed, so the panel lets go while its
  // sources still exist.
  ~BenchLocation() { panel.Unbind(); }
  // The tab is written after every Bind, so a rebound panel is measured on the same tab as a
  // freshly built one.
  void Bind() {
    panel.Bind(nullptr, nullptr, nullptr);
    panel.PageRecords().tab = 1;
  }
  void Rebind() {
    panel.Unbind();
    Bind();
  }

  // The sources are declared before the panel, so they are built before it and destroyed after it.
  // A new source belongs above the panel as well.
  BenchDestinations destinations;
  BenchDrive drive;
  BenchExploration exploration;
  HudLocationPanel panel;
};

void LocationUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchLocation location;
  // Untimed first build, so that the loop with reset 0 starts from filled caches.
  location.panel.Update();
  for (auto _ : state) {
    // Unbinding and binding are timed together with the update that follows.
    if (reset) location.Rebind();
    location.panel.Update();
  }
}
BENCHMARK(LocationUpdate)->Arg(0)->Arg(1);

// One hundred contacts in the sensors' list, all fully scanned, each with
// a pilot, rank and faction; every one has six shield entries.
class BenchContacts final : public IContactListSource {
 public:
  static constexpr uint64_t kFirst = 5000;
  static constexpr uint32_t kCount = 100;
  // Builds the list anew at every call but with the same contents, so the caller pays for reading
  // 100 contacts even when nothing has changed.
  void Listed(std::vector<ListedContact>* out) const override {
    out->clear();
    for (uint32_t i = 0; i < kCount; ++i) {
      ListedContact c;
      c.id = kFirst + i;
      c.scanLevel = 3;
      // True for i = 0, 7, ... 98, so 15 of the 100 contacts carry a bounty.
      c.bounty = i % 7 == 0 ? 1200 : 0;
      // False for multiples of 3, so 34 contacts lack a rig and 66 have one.
      c.hasRig = i % 3 != 0;
      // Radii cycle through 10 to 22, which gives neighbouring entries different values.
      c.radius = static_cast<float>(10 + i % 13);
      out->push_back(c);
    }
  }
  ContactEntryTexts Describe(uint64_t) const override {
    ContactEntryTexts t;
    t.texture = oStringA("StandInShipTexture");
    t.prototype = oStringA("$Crane;");
    t.relationship = 2;
    t.pilotName = oStringA("Pilot Name");
    t.rank = oStringA("$Rank_4;");
    t.hasFaction = true;
    t.factionName = oStringA("Guild of Pilots");
    return t;
  }
  // Answers for ids 5000 to 5099. Any other id returns false with the outputs untouched.
  bool Details(uint64_t id, int32_t* scanLevel, ContactDetails* out) const override {
    if (id < kFirst || id >= kFirst + kCount) return false;
    *scanLevel = 3;
    out->present = true;
    out->hull = 0.8f;
    // Needed because the caller may pass the same record again: without it a second call would
    // leave twelve shield entries instead of six.
    out->shields.clear();
    // The six levels are 0, 0.25, 0.5, 0.75, 0 and 0.25, so empty shields occur too.
    for (int i = 0; i < 6; ++i) out->shields.push_back({0.25f * static_cast<float>(i % 4), i});
    return true;
  }
};

// The target's modules and hold as the targeting reads them.
class BenchTargetShip final : public ITargetModuleSource, public ITargetCargoSource {
 public:
  BenchTargetShip() {
    // Ids 900 to 903. PickedObject answers 901, so the second module is the picked one; keep the
    // two in step.
    for (uint64_t i = 0; i < 4; ++i) modules.push_back(900 + i);
    // Five kinds, 0x1000 to 0x1004, with four units each. Units of a kind are five apart, so their
    // flag alternates: kind 0x1000 has i = 0, 5, 10 and 15, giving true, false, true, false. That
    // makes ten different pairs of kind and flag, two units in each.
    for (uint32_t i = 0; i < 20; ++i) units.push_back({0x1000u + i % 5, i % 2 == 0});
  }
  bool HasTarget() const override { return true; }
  int32_t TargetScanLevel() const override { return 3; }
  uint64_t PickedObject() const override { return 901; }
  const std::vector<uint64_t>& Modules() const override { return modules; }
  TargetModuleFacts Describe(uint64_t module) const override {
    TargetModuleFacts facts;
    // The id doubles as the type key, so the four modules count as four types although they share
    // a label.
    facts.typeKey = module;
    facts.label = oStringA("$Module_Drive;");
    facts.powerOn = true;
    facts.present = true;
    facts.hull = 0.9f;
    return facts;
  }
  bool HasListableHold() const override { return true; }
  int32_t ScanState() const override { return 2; }
  // Matches the 20 entries in the units list; change both together.
  float Total() const override { return 20.0f; }
  void Units(std::vector<TargetCargoUnit>* out) const override { *out = units; }

  std::vector<uint64_t> modules;
  std::vector<TargetCargoUnit> units;
};

// The whole target panel on its details tab.
struct BenchTargetPanel {
  static HudTargetSources Sources(BenchTargetPanel* self) {
    HudTargetSources sources;
    sources.contactList = &self->contacts;
    sources.target = &self->target;
    sources.modules = &self->ship;
    sources.cargo = &self->ship;
    return sources;
  }
  BenchTargetPanel() : panel(Sources(this)) { Bind(); }
  void Bind() {
    panel.Bind(&external.proxy, &gauge.proxy);
    panel.PageRecords().currentTab = ContactList::kDetailsTab;
    // Contact 5003, which by the rules in Listed has no bounty, no rig and a radius of 13. Like
    // the tab, it is set again after every Bind.
    panel.PageRecords().requestedContact = BenchContacts::kFirst + 3;
  }
  void Rebind() {
    panel.Unbind();
    Bind();
  }

  // The panel comes last because it is given the addresses of these sources and, in Bind, of the
  // two proxies.
  BenchContacts contacts;
  BenchTarget target;
  BenchTargetShip ship;
  ClosedMovie<ExternalDataPanelProxy> external;
  ClosedMovie<GaugePanelProxy> gauge;
  HudTargetPanel panel;
};

void TargetPanelUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchTargetPanel target;
  target.panel.Update(1.0f / 30.0f);
  for (auto _ : state) {
    if (reset) target.Rebind();
    target.panel.Update(1.0f / 30.0f);
  }
}
BENCHMARK(TargetPanelUpdate)->Arg(0)->Arg(1);

class BenchWarnings final : public IProximityWarnings {
 public:
  oVector3d GetObstructionPoint() const override { return oVector3d{0.0, 0.0, 0.0}; }
  int32_t GetObstructionState() const override { return 1; }
  int32_t GetProximityState() const override { return 2; }
};
class BenchGForce final : public IGForce {
 public:
  bool IsActive() const override { return true; }
  int32_t GetWarningLevel() const override { return 0; }
};
class BenchDanger final : public IShipDangerState {
 public:
  bool IsInDanger() const override { return true; }
};
class BenchOxygen final : public IOxygenSupply {
 public:
  int32_t GetState() const override { return 0; }
  // Held at 240 seconds, so updates with reset 0 read the same figure every time.
  float GetRemainingSeconds() const override { return 240.0f; }
};

// The alert lamps with every source present and the life support failing.
struct BenchAlerts {
  static HudAlertSources Sources(BenchAlerts* self) {
    HudAlertSources sources;
    sources.alertLevels = &self->warnings;
    sources.gForce = &self->gForce;
    sources.danger = &self->danger;
    // A callable rather than a pointer: the oxygen supply is looked up when the panel calls it. It
    // captures the fixture's address, and the cast makes the lambda return the interface type.
    sources.lifeSupport = [self] { return static_cast<const IOxygenSupply*>(&self->oxygen); };
    return sources;
  }
  // Just the info panel's proxy is supplied; the other two are null here and in Rebind, so both
  // paths bind alike.
  BenchAlerts() : panel(Sources(this)) { panel.Bind(nullptr, nullptr, &info.proxy); }
  ~BenchAlerts() { panel.Unbind(); }
  void Rebind() {
    panel.Unbind();
    panel.Bind(nullptr, nullptr, &info.proxy);
  }

  BenchWarnings warnings;
  BenchGForce gForce;
  BenchDanger danger;
  BenchOxygen oxygen;
  ClosedMovie<InfoPanelProxy> info;
  HudAlertsPanel panel;
};

void AlertsUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchAlerts alerts;
  alerts.panel.Update(1.0f / 30.0f);
  for (auto _ : state) {
    if (reset) alerts.Rebind();
    alerts.panel.Update(1.0f / 30.0f);
  }
}
BENCHMARK(AlertsUpdate)->Arg(0)->Arg(1);

// Every answer is fixed, the position and the time left included, so the approach stands still
// between updates.
class BenchDocking final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return true; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return 2; }
  uint8_t GetAssignedPadIndex() const override { return 4; }
  int32_t GetDockingMode() const override { return 2; }
  float GetApproachTimeLeft() const override { return 600.0f; }
  void GetApproachFigures(float* speed, float* share) const override {
    *speed = 40.0f;
    *share = 0.5f;
  }
  void GetPadPosition(float out[3]) const override {
    out[0] = 1.0f;
    out[1] = 2.0f;
    out[2] = 3.0f;
  }
};
class BenchTimers final : public IDockingTimers {
 public:
  // Three timer slots, 0 to 2; index 3 and up returns false. Slots 1 and 2 exist but come back as
  // default entries, so one timer is active. Resetting the entry first keeps values from an
  // earlier slot out of a reused record.
  bool GetTimer(uint32_t index, DockingTimerEntry* out) const override {
    if (index >= 3) return false;
    *out = DockingTimerEntry();
    if (index == 0) {
      out->active = true;
      out->level = 1;
      out->key = oStringA("$DOCKING_timer;");
      out->remaining = 412.0f;
    }
    return true;
  }
};
class BenchPilotStatus final : public IDockingComputer {
 public:
  int32_t GetStatus() const override { return 2; }
};

// Approaching the assigned pad, with a timer shown.
struct BenchDockingPanel {
  static HudDockingSources Sources(BenchDockingPanel* self) {
    HudDockingSources sources;
    sources.docking = &self->docking;
    sources.timers = &self->timers;
    sources.pilotStatus = &self->status;
    return sources;
  }
  BenchDockingPanel() : panel(Sources(this)) { Bind(); }
  // All three proxies are supplied here, each over its own closed movie.
  void Bind() { panel.Bind(&info.proxy, &gauge.proxy, &services.proxy); }
  void Rebind() {
    panel.Unbind();
    Bind();
  }

  BenchDocking docking;
  BenchTimers timers;
  BenchPilotStatus status;
  ClosedMovie<InfoPanelProxy> info;
  ClosedMovie<GaugePanelProxy> gauge;
  ClosedMovie<ServicesPanelProxy> services;
  HudDockingPanel panel;
};

void DockingUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  BenchDockingPanel docking;
  docking.panel.Update();
  for (auto _ : state) {
    if (reset) docking.Rebind();
    docking.panel.Update();
  }
}
BENCHMARK(DockingUpdate)->Arg(0)->Arg(1);

void HudUpdate(benchmark::State& state) {
  if (!StartValues()) {
    state.SkipWithError("no value pool");
    return;
  }
  const bool reset = state.range(0) != 0;
  // Each fixture owns its sources and movies. The target and docking panels both use a gauge
  // proxy, but over separate interfaces, so they share no movie.
  BenchTargetPanel target;
  BenchLocation location;
  BenchAlerts alerts;
  BenchDockingPanel docking;
  // The warm-up and the timed loop run this same sequence, so the caches filled before the loop
  // are the ones the loop reads.
  auto update = [&] {
    target.panel.Update(1.0f / 30.0f);
    location.panel.Update();
    alerts.panel.Update(1.0f / 30.0f);
    docking.panel.Update();
  };
  update();
  for (auto _ : state) {
    // All four panels are rebound before the first of them updates, and the rebinding is timed
    // with the refresh.
    if (reset) {
      target.Rebind();
      location.Rebind();
      alerts.Rebind();
      docking.Rebind();
    }
    update();
  }
}
BENCHMARK(HudUpdate)->Arg(0)->Arg(1);

}  // namespace

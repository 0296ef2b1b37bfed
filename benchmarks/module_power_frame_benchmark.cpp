// One frame of the ship modules' update passes for ships of 30 modules,
// against a plain loop over packed structs doing the same arithmetic.
//
// The ships are written for the run beside the stock combat set: "Bench30"
// carries the stand-in plover's components and its fourteen slots (cockpit,
// two lasers, armour, power plant, thrusters, frame shift drive, life
// support, fuel tank, shield generator, sensors, two cargo racks and the
// distributor) with sixteen more life-support slots: 30 slots and 29
// modules (the cockpit is made for the local player's ship only), of which
// a ship's passes hold 21 power states, module healths and heats, two
// malfunctions and one each of plant, power source, generator, radiators,
// distributor and shield emitter (the counters name them). The fleet is
// made in the combat simulator's headless world and run until every module
// is live and two seconds more (booted, plants settled), then until every
// shield has reformed and filled; the measured frame then runs the ship's
// heat model (game phase A) and the module passes of the frame-update hub
// (power states, health and its mirrors, radiators, module heat, racks,
// power sources, plants, distributors, generators, malfunctions, shield
// emitters and banks), each list as its hub runs it, and the run is refused
// when a shield is no longer full at its end (the fleet drifted).
//
// The module classes' pools (128 healths, heats and consumers, 20 shields)
// hold six such ships (126 of each), not fifty: the world side runs six and
// the goal is read per ship (50 ships within 1.0 ms, 20 us a ship). A
// seventh ship's modules would go without health, heat or consumer (its
// shield never fills); the run refuses a fleet whose passes do not hold
// one health and heat for each power state. The packed side runs six and
// fifty; the ratio is taken at six, same run.
//
// The packed loop does the arithmetic of the fleet's frame as measured:
// for each of a ship's 21 modules with a power state, health and heat, the
// power state (destroyed, off, overheated, shed, boot progress) and its "on"
// parameter, the draw summed by priority, the heat step with dissipation
// and hysteresis and the malfunction roll's timer, the health's dose-batch
// timer, soak-window clock and corrosion; per ship the groups shed past the
// plant's capacity (each module told whether it is fed), the plant's heat,
// the three channels' recharge r x (pips x 0.125)^exponent x dt, the
// shield's batch timer, time since the last hit, recharge from its channel
// after the delay, fraction and rumble, and the bubble's 32 parameters set
// with change counters with the body's and bubble's placement. The goal:
// within three times the packed loop.
//
//   cmake --build build-bench --target module_power_frame_benchmark
//   taskset -c 2,3 build-bench/benchmarks/module_power_frame_benchmark --benchmark_repetitions=12
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "benchmarks/bench_combat_overlay.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "src/core/app/subscriber_hub.h"
#include "tools/combatsim/combat_world.h"
#include "tools/standin_combat/standin_combat.h"

namespace {

constexpr int kExtraLifeSupport = 16;
// The modules of a bench ship that carry a power state, health and heat:
// the packed loop runs as many (a fleet with other counts is refused).
constexpr int kPoweredModules = 21;
constexpr float kFrame = 1.0f / 60.0f;
// The most frames the fleet runs for its shields to fill (two minutes).
constexpr int kShieldGuardFrames = 7200;

std::string BenchShip() {
  std::string ship =
      "<Ship name=\"Bench30\">"
      "<Component key=\"0xBBF4AEC5\"/>"
      "<Component class=\"GenericParamsComponent\"><U8>0</U8><U8>0</U8><U8>0</U8><U8>0</U8></Component>"
      "<Component key=\"0xAAB9E340\"/>"
      "<Component class=\"ObjectIdSource\"/>"
      "<Component class=\"KinematicRig\" map=\"KinematicRig\"><ExchangeItem>StandInPlover</ExchangeItem>"
      "<Flags>2</Flags></Component>"
      "<Component class=\"FuelManager\"><U32>0</U32><U32>0</U32><F32>1.0</F32></Component>"
      "<Component key=\"0x6BEBD8DA\"><U32>0</U32><U32>0</U32><U8>0</U8><U8>0</U8><U8>0</U8><U8>0</U8></Component>"
      "<Component key=\"0x531FA1BF\"/>"
      "<Component key=\"0x9307B2A2\"><U32>0</U32><F32>0.0</F32><F32>0.0</F32></Component>"
      "<Component key=\"0x8531FBCE\"><U32>0</U32><U32>0</U32><F32>1.0</F32><I32>0</I32><Null/><I32>0</I32><Null/>"
      "</Component>"
      "<Component "
      "key=\"0x005CD8C4\"><U32>0</U32><U32>0</U32><U32>0</U32><Block><Text>Weapons</Text><Text>Engines</Text>"
      "<Text>Systems</Text></Block><U32>3</U32><F32>2.0</F32><F32>0.5</F32></Component>"
      "<Component key=\"0x57F21614\"><U32>0</U32><U32>0</U32><I32>0</I32><F32>0.5</F32><F32>0.5</F32><F32>10.0</F32>"
      "<F32>0.0</F32><F32>0.0</F32><F32>0.0</F32><F32>0.0</F32><F32>0.0</F32><F32>0.0</F32><F32>0.0</F32><Null/><Null/>"
      "</Component>"
      "<Slot name=\"Cockpit\" mask=\"0x1\" classes=\"0 9\" default=\"StandInCockpit\" part=\"Cockpit\"/>"
      "<Slot name=\"Hardpoint1\" mask=\"0x40\" classes=\"1 2\" default=\"StandInPulseLaser\" part=\"Hardpoint1\"/>"
      "<Slot name=\"Hardpoint2\" mask=\"0x40\" classes=\"1 2\" default=\"StandInPulseLaser\" part=\"Hardpoint2\"/>"
      "<Slot name=\"Armour\" mask=\"0x10\" classes=\"1 1\" default=\"StandInLightArmour\" part=\"Armour\"/>"
      "<Slot name=\"PowerPlant\" mask=\"0x200\" classes=\"1 3\" default=\"StandInPowerPlant\" part=\"PowerPlant\"/>"
      "<Slot name=\"MainEngines\" mask=\"0x200000\" classes=\"1 3\" default=\"StandInThrusters\" part=\"MainEngines\"/>"
      "<Slot name=\"FrameShiftDrive\" mask=\"0x100\" classes=\"0 3\" default=\"StandInFrameShiftDrive\" "
      "part=\"FrameShiftDrive\"/>"
      "<Slot name=\"LifeSupport\" mask=\"0x400000\" classes=\"1 2\" default=\"StandInLifeSupport\" "
      "part=\"LifeSupport\"/>"
      "<Slot name=\"FuelTank\" mask=\"0x400\" classes=\"1 3\" default=\"StandInLargeFuelTank\" part=\"FuelTank\"/>"
      "<Slot name=\"ShieldGenerator\" mask=\"0x8\" classes=\"1 2\" default=\"StandInShieldGenerator\" "
      "part=\"ShieldGenerator\"/>"
      "<Slot name=\"Radar\" mask=\"0x20\" classes=\"0 1\" default=\"StandInSensors_A\" part=\"Radar\"/>"
      "<Slot name=\"CargoRack1\" mask=\"0x10000000\" classes=\"0 3\" default=\"StandInCargoRack\" part=\"CargoRack1\"/>"
      "<Slot name=\"CargoRack2\" mask=\"0x10000000\" classes=\"0 3\" default=\"StandInCargoRack\" part=\"CargoRack2\"/>"
      "<Slot name=\"PowerDistributor\" mask=\"0x80000\" classes=\"1 2\" default=\"StandInPowerDistributor\" "
      "part=\"PowerDistributor\"/>";
  for (int i = 1; i <= kExtraLifeSupport; ++i) {
    const std::string slot = "LifeSupport" + std::to_string(i);
    ship += "<Slot name=\"" + slot + "\" mask=\"0x400000\" classes=\"1 2\" default=\"StandInLifeSupport\" part=\"" +
            slot + "\"/>";
  }
  return ship + "</Ship>";
}

// Writes the bench ships' source and the overlay of both sources into a
// fresh folder; the overlay's base, or empty with the reason.
std::string WriteBenchOverlay(std::string* folder, std::string* error) {
  return bench_combat::WriteOverlay("module_power_bench", BenchShip(), STANDIN_COMBAT_SOURCE, folder, error);
}

using bench_combat::RemoveFolder;

// The module passes, by the class their pass runs (as the pass's type
// names it). The ship's heat model (in game phase A, before the frame
// update as the world runs them) takes the heat the modules add and sheds
// it: without it the fleet's heat only climbs, every heat module shuts down
// during the run and the shields break, so that the frame measured would
// not be the full fleet's.
constexpr const char* kShipHeatPass = "ShipHeatComponent";
constexpr const char* kModulePasses[] = {"ModulePowerStateComponent",
                                         "ModuleHealthComponent",
                                         "ModuleHealthMirrorComponent",
                                         "RadiatorPass",
                                         "ModuleHeatComponent",
                                         "ModuleRack",
                                         "PowerSourceComponent",
                                         "PowerPlantComponent",
                                         "PowerDistributorModule",
                                         "GeneratorComponent",
                                         "MalfunctionComponent",
                                         "ShieldEmitterModule",
                                         "ShieldBankModule"};

// Whether a list runs the pass of the class (length-prefixed as the
// mangled name spells it, so that one class's name never matches inside a
// longer one's).
bool RunsPassOf(const ComponentUpdateSystem& list, const char* pass) {
  const std::string spelled = std::to_string(std::strlen(pass)) + pass;
  return std::strstr(typeid(list.Key()).name(), spelled.c_str()) != nullptr;
}

// The module pass a list runs, or null for another list.
const char* ModulePassOf(const ComponentUpdateSystem& list) {
  for (const char* pass : kModulePasses) {
    if (RunsPassOf(list, pass)) return pass;
  }
  return nullptr;
}

// Every shield of the ships full: intact, no longer recharging, at its
// maximum.
bool ShieldsFull(const std::vector<GameObjectHandle>& ships) {
  for (const GameObjectHandle& ship : ships) {
    auto* rack = ship.GetInterfacePlain<IModuleProvider>();
    for (uint32_t slot = 0; rack != nullptr && slot < rack->SlotCount(); ++slot) {
      const GameObjectHandle module = rack->ModuleInSlot(slot);
      const auto* shield = module.IsLive() ? module.GetInterfacePlain<IShieldEmitter>() : nullptr;
      if (shield != nullptr &&
          (shield->IsBroken() || shield->IsRecharging() || shield->GetStrengthFraction() < 0.999f)) {
        return false;
      }
    }
  }
  return true;
}

void BM_ModulePassesFrame(benchmark::State& state) {
  std::string folder, error;
  const std::string base = WriteBenchOverlay(&folder, &error);
  {
    CombatWorld world;
    if (base.empty() || !world.Start(base, STANDIN_ITEMS_DATA, &error)) {
      state.SkipWithError(error.c_str());
      RemoveFolder(folder);
      return;
    }
    std::vector<GameObjectHandle> ships;
    for (int64_t i = 0; i < state.range(0); ++i) {
      const GameObjectHandle ship = world.Spawner()->CreateObject("Bench30", true, {});
      GameObject::FromHandle(ship)->GoLive();
      ships.push_back(ship);
    }
    auto allLive = [&] {
      for (const GameObjectHandle& ship : ships) {
        auto* rack = ship.GetInterfacePlain<IModuleProvider>();
        if (!ship.IsLive() || rack == nullptr || !rack->IsSettled()) return false;
        // The cockpit (slot 0) is made only for the local player's ship.
        for (uint32_t slot = 1; slot < rack->SlotCount(); ++slot) {
          if (!rack->ModuleInSlot(slot).IsLive()) return false;
        }
      }
      return true;
    };
    for (int i = 0; i < CombatWorld::kFrameGuard && !allLive(); ++i) world.Frame();
    if (!allLive()) {
      std::string why = "a ship did not go live";
      GameObjectHandle late;
      int ready = 0;
      for (const GameObjectHandle& ship : ships) {
        auto* rack = ship.GetInterfacePlain<IModuleProvider>();
        ++ready;
        bool live = ship.IsLive() && rack != nullptr && rack->IsSettled();
        for (uint32_t slot = 1; live && slot < rack->SlotCount(); ++slot) live = rack->ModuleInSlot(slot).IsLive();
        if (!live) {
          late = ship;
          break;
        }
      }
      why += " (ship " + std::to_string(ready) + ", " + CombatWorld::ReadinessOf(late) + ")";
      auto* rack = late.GetInterfacePlain<IModuleProvider>();
      if (rack != nullptr) {
        why += ": " + std::to_string(rack->SlotCount()) + " slots, settled " + std::to_string(rack->IsSettled());
        for (uint32_t slot = 0; slot < rack->SlotCount(); ++slot) {
          if (!rack->ModuleInSlot(slot).IsLive()) {
            why += ", slot " + std::to_string(slot) + " " + CombatWorld::ReadinessOf(rack->ModuleInSlot(slot));
          }
        }
      }
      state.SkipWithError(why.c_str());
    } else {
      // Two seconds more: the modules boot and the plants settle; then on
      // until every shield has reformed and filled (a shield starts broken
      // and empty, and waits out its reform delay first).
      for (int i = 0; i < 120; ++i) world.Frame();
      for (int i = 0; i < kShieldGuardFrames && !ShieldsFull(ships); ++i) world.Frame();
      if (!ShieldsFull(ships)) {
        state.SkipWithError("a shield did not fill");
        for (const GameObjectHandle& ship : ships) ship.KillObject(0);
        for (int i = 0; i < 20; ++i) world.Frame();
        RemoveFolder(folder);
        return;
      }
      std::vector<ComponentUpdateSystem*> lists;
      uint32_t entries = 0;
      for (SubscriberHub* hub = SubscriberHub::FirstHub(); hub != nullptr; hub = hub->NextHub()) {
        for (ComponentUpdateSystem* list = hub->FirstList(); list != nullptr; list = list->NextInHub()) {
          if (list->HasEntries() && RunsPassOf(*list, kShipHeatPass)) {
            lists.push_back(list);
            entries += list->LiveCount() + list->PendingCount();
            state.counters[kShipHeatPass] = static_cast<double>(list->LiveCount() + list->PendingCount());
          }
        }
      }
      for (ComponentUpdateSystem* list = gFrameUpdateHub.FirstList(); list != nullptr; list = list->NextInHub()) {
        const char* pass = list->HasEntries() ? ModulePassOf(*list) : nullptr;
        if (pass != nullptr) {
          lists.push_back(list);
          entries += list->LiveCount() + list->PendingCount();
          state.counters[pass] = static_cast<double>(list->LiveCount() + list->PendingCount());
        }
      }
      // Every powered module with its health and heat: no pool ran out.
      const double states = state.counters["ModulePowerStateComponent"];
      if (state.counters["ModuleHealthComponent"] != states || state.counters["ModuleHeatComponent"] != states) {
        state.SkipWithError("a module pool ran out");
      } else if (states != static_cast<double>(kPoweredModules * state.range(0))) {
        state.SkipWithError("the ships' powered modules are not the packed loop's");
      }
      const float dt = kFrame;
      for (auto _ : state) {
        for (ComponentUpdateSystem* list : lists) list->Key().Invoke(*list, &dt);
      }
      // The frame measured is the full fleet's only while it stays so.
      if (!ShieldsFull(ships)) state.SkipWithError("a shield went down during the run");
      // Each list's share: its pass run alone, in nanoseconds a frame
      // (counters "ns <pass>"; a class with lists in several hubs adds them).
      constexpr int kListRuns = 2000;
      for (ComponentUpdateSystem* list : lists) {
        const char* pass = RunsPassOf(*list, kShipHeatPass) ? kShipHeatPass : ModulePassOf(*list);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kListRuns; ++i) list->Key().Invoke(*list, &dt);
        const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.counters[std::string("ns ") + pass] += ns / kListRuns;
      }
      if (!ShieldsFull(ships)) state.SkipWithError("a shield went down while the lists ran alone");
      uint32_t modules = 0;
      auto* rack = ships.front().GetInterfacePlain<IModuleProvider>();
      for (uint32_t slot = 0; slot < rack->SlotCount(); ++slot) modules += rack->ModuleInSlot(slot).IsLive() ? 1 : 0;
      state.counters["slots"] = static_cast<double>(rack->SlotCount());
      state.counters["modules"] = static_cast<double>(modules);
      state.counters["lists"] = static_cast<double>(lists.size());
      state.counters["entries"] = static_cast<double>(entries);
    }
    for (const GameObjectHandle& ship : ships) ship.KillObject(0);
    for (int i = 0; i < 20; ++i) world.Frame();
  }
  RemoveFolder(folder);
}
BENCHMARK(BM_ModulePassesFrame)->Arg(6)->Unit(benchmark::kMicrosecond);

// The shield bubble's parameters the visual pass sets each frame.
constexpr int kBubbleParameters = 32;

struct PackedModule {
  float bootTime;
  float boot;
  float draw;
  int32_t priority;
  bool switchedOn;
  bool powered;
  bool isOn;
  float heat;
  float heatRate;
  bool overheated;
  int32_t healthState;
  float batchTimer;
  float regionClock;
  float corrosion;
  float rollTimer;
};

struct PackedParameter {
  float value;
  uint32_t changes;
};

struct PackedShip {
  float capacity;
  float plantHeat;
  float charge[3];
  float rate[3];
  int32_t pips[3];
  float exponent;
  float shield;
  float shieldMax;
  float shieldEnergyPerUnit;
  float regenDelay;
  float timeSinceHit;
  float batchTimer;
  float strengthFraction;
  float rumble;
  float visualTime;
  int32_t shed;
  bool overLimit;
  PackedParameter bubble[kBubbleParameters];
  float transform[16];
  float bodyPlace[16];
  float bubblePlace[16];
};

void SetPacked(PackedParameter& parameter, float value) {
  if (parameter.value == value) return;
  parameter.value = value;
  ++parameter.changes;
}

void BM_PackedLoopFrame(benchmark::State& state) {
  const int shipCount = static_cast<int>(state.range(0));
  std::vector<PackedShip> ships(shipCount);
  std::vector<PackedModule> modules(shipCount * kPoweredModules);
  for (int s = 0; s < shipCount; ++s) {
    ships[s] = PackedShip{12.0f,     0.3f, {4, 4, 4}, {0.6f, 0.4f, 0.5f},
                          {4, 4, 4}, 1.1f, 120.0f,    120.0f,
                          2.0f,      1.0f, 5.0f,      0.0f,
                          1.0f,      0.0f, 0.0f,      0,
                          false,     {},   {},        {},
                          {}};
    for (int k = 0; k < 16; ++k) ships[s].transform[k] = k % 5 == 0 ? 1.0f : 0.0f;
    for (int m = 0; m < kPoweredModules; ++m) {
      modules[s * kPoweredModules + m] = PackedModule{1.0f,
                                                      static_cast<float>(m % 3) * 0.4f,
                                                      0.2f + 0.02f * static_cast<float>(m),
                                                      1 + m % 5,
                                                      true,
                                                      true,
                                                      false,
                                                      0.4f,
                                                      0.05f,
                                                      false,
                                                      0,
                                                      0.0f,
                                                      0.0f,
                                                      0.0f,
                                                      2.0f};
    }
  }
  const float dt = kFrame;
  for (auto _ : state) {
    for (int s = 0; s < shipCount; ++s) {
      PackedShip& ship = ships[s];
      PackedModule* rack = &modules[s * kPoweredModules];
      float used[6] = {0, 0, 0, 0, 0, 0};
      for (int m = 0; m < kPoweredModules; ++m) {
        PackedModule& module = rack[m];
        // Power state: destroyed, off, overheated or shed, else booting
        // then on; the "on" parameter follows.
        const bool running = module.healthState != 3 && module.switchedOn && !module.overheated && module.powered;
        if (running && module.boot < module.bootTime) module.boot = std::min(module.boot + dt, module.bootTime);
        module.isOn = running && module.boot >= module.bootTime;
        const float draw = module.isOn ? module.draw : 0.0f;
        used[module.priority] += draw;
        // Heat with dissipation and hysteresis, and the malfunction roll's
        // timer while hot.
        module.heat = std::max(0.0f, module.heat + (draw * 0.1f - module.heatRate) * dt);
        if (module.heat > 1.2f) module.overheated = true;
        if (module.heat < 1.0f) module.overheated = false;
        if (module.heat >= 0.9f) module.rollTimer -= dt;
        // Health: the dose batch's timer, the soak window's clock and the
        // corrosion's fall.
        module.batchTimer += dt;
        if (module.batchTimer >= 0.2f) module.batchTimer -= 0.2f;
        module.regionClock += dt;
        module.corrosion = std::max(0.0f, module.corrosion - dt);
      }
      // Priority groups shed past the capacity; each module is told
      // whether it is fed.
      float total = 0.0f;
      int32_t shed = 0;
      for (int g = 1; g < 6; ++g) {
        total += used[g];
        if (ship.capacity - total <= 0.0f && shed == 0) shed = g;
      }
      for (int m = 0; m < kPoweredModules; ++m) {
        PackedModule& module = rack[m];
        module.powered = shed == 0 || module.priority < shed || module.draw <= 0.0f;
      }
      ship.overLimit = shed != 0 && ship.shed == 0;
      ship.shed = shed;
      ship.plantHeat += std::min(total, ship.capacity) / ship.capacity * 0.01f * dt;
      // Distributor channels.
      for (int c = 0; c < 3; ++c) {
        ship.charge[c] =
            std::min(8.0f, ship.charge[c] +
                               ship.rate[c] * std::pow(static_cast<float>(ship.pips[c]) * 0.125f, ship.exponent) * dt);
      }
      // Shield: its dose batch, the time since the last hit, the recharge
      // from the systems channel once the delay has passed, its fraction
      // and the rumble's fall.
      ship.batchTimer += dt;
      if (ship.batchTimer >= 0.2f) ship.batchTimer -= 0.2f;
      ship.timeSinceHit += dt;
      if (ship.timeSinceHit >= ship.regenDelay && ship.shield < ship.shieldMax) {
        const float want = std::min(ship.shieldMax - ship.shield, 1.0f * dt);
        const float energy = std::min(want * ship.shieldEnergyPerUnit, ship.charge[0]);
        ship.charge[0] -= energy;
        ship.shield += energy / ship.shieldEnergyPerUnit;
      }
      ship.strengthFraction = std::min(1.0f, ship.shield / std::max(ship.shieldMax, 1e-6f));
      ship.rumble = std::max(0.0f, ship.rumble - 0.5f * dt);
      // The bubble's parameters (set with change counters) and the body's
      // and bubble's placement at the ship.
      ship.visualTime += dt;
      SetPacked(ship.bubble[0], ship.strengthFraction);
      SetPacked(ship.bubble[1], ship.visualTime);
      for (int p = 2; p < kBubbleParameters; ++p) SetPacked(ship.bubble[p], 0.0f);
      std::memcpy(ship.bodyPlace, ship.transform, sizeof ship.transform);
      std::memcpy(ship.bubblePlace, ship.transform, sizeof ship.transform);
    }
    benchmark::DoNotOptimize(ships.data());
    benchmark::DoNotOptimize(modules.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PackedLoopFrame)->Arg(6)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

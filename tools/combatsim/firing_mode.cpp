// combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>]: the
// ship's weapons deployed and fired, their shots, clip and store, status
// and the ship's weapons channel and heat (see combat_modes.h).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "engine/replication/object_id.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/pulse_emitter.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_world.h"

namespace firing_mode {
namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

int64_t FrameAt(double seconds) { return std::llround(seconds / CombatWorld::kFrameSeconds); }

bool ParseSeconds(const std::string& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(*out) && *out >= 0.0 && *out <= 3600.0;
}

// One fitted weapon of the ship.
struct Weapon {
  std::string slot;
  GameObjectHandle object;
  IHardpoint* hardpoint = nullptr;
  IModuleActivation* trigger = nullptr;
  IMagazine* magazine = nullptr;
  IAmmoStore* store = nullptr;
  int64_t shots = 0;      // in all
  int64_t lastShots = 0;  // at the last report
  uint32_t lastStore = 0;
  int32_t reloads = 0;
};

// One fitted pulse emitter.
struct Pulse {
  std::string slot;
  IPulseEmitter* emitter = nullptr;
  bool emitted = false;
};

// The status bits a hardpoint holds, as one mask.
uint32_t StatusMask(const IHardpoint& hardpoint) {
  uint32_t mask = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (hardpoint.TestStatusFlags(1u << bit)) mask |= 1u << bit;
  }
  return mask;
}

}  // namespace

// The location's impact factory until impacts are made in the simulator:
// it counts each projectile by the hardpoint that fired it.
class StandInImpactRecorder final : public IImpactFactory {
 public:
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest&) override {
    ++shots_[context.source.GetId()];
  }
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest&) override {
    ++shots_[context.source.GetId()];
    return nullptr;
  }
  int64_t ShotsOf(const GameObjectHandle& source) const {
    const auto it = shots_.find(source.GetId());
    return it != shots_.end() ? it->second : 0;
  }

 private:
  std::map<ObjectId, int64_t> shots_;
};

}  // namespace firing_mode

int RunFiringMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  using namespace firing_mode;
  double seconds = 12.0, from = 1.0, to = 1e9, pulseFrom = -1.0, pulseTo = -1.0;
  bool good = !arguments.empty();
  for (size_t i = 1; good && i < arguments.size();) {
    if (arguments[i] == "--seconds" && i + 1 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &seconds) && seconds > 0.0;
      i += 2;
    } else if (arguments[i] == "--pulse" && i + 2 < arguments.size()) {
      good =
          ParseSeconds(arguments[i + 1], &pulseFrom) && ParseSeconds(arguments[i + 2], &pulseTo) && pulseTo > pulseFrom;
      i += 3;
    } else if (arguments[i] == "--trigger" && i + 2 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &from) && ParseSeconds(arguments[i + 2], &to) && to > from;
      i += 3;
    } else {
      good = false;
    }
  }
  if (!good) {
    *report += "usage: combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from> <to>]\n";
    return 1;
  }
  StandInImpactRecorder impacts;
  // The world outlives the recorder: it is withdrawn on every way out.
  struct Provided {
    CombatWorld& into;
    explicit Provided(CombatWorld& w, IImpactFactory* factory) : into(w) { into.ProvideImpactFactory(factory); }
    ~Provided() { into.ProvideImpactFactory(nullptr); }
    Provided(const Provided&) = delete;
    Provided& operator=(const Provided&) = delete;
  } provided(world, &impacts);
  std::string error;
  const GameObjectHandle ship = world.SpawnShip(arguments[0], &error);
  if (!ship.IsSet()) {
    *report += error + "\n";
    return 1;
  }
  auto* rack = ship.GetInterfacePlain<IModuleProvider>();
  auto* control = ship.GetInterfacePlain<IShipControl>();
  if (rack == nullptr || control == nullptr) {
    *report += Format("\"%s\" lacks%s%s\n", arguments[0].c_str(), rack == nullptr ? " a module rack" : "",
                      control == nullptr ? " a control block" : "");
    return 1;
  }
  *report += Format("ship %s: firing from %g s to %g s, %g s at 1/60 s\n", arguments[0].c_str(), from,
                    std::fmin(to, seconds), seconds);
  // A commander's ship with its hardpoints deployed.
  control->owned = false;
  control->hardpointsDeployed = true;
  std::vector<Weapon> weapons;
  std::vector<Pulse> pulses;
  const bool settled = world.RunUntil([&] {
    if (!rack->IsSettled()) return false;
    weapons.clear();
    pulses.clear();
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      const GameObjectHandle module = rack->ModuleInSlot(i);
      if (module.IsSet() && !module.IsLive()) return false;
      if (auto* emitter = module.IsSet() ? module.GetInterfacePlain<IPulseEmitter>() : nullptr) {
        pulses.push_back(Pulse{rack->SlotName(i).Text(), emitter, false});
      }
      auto* hardpoint = module.IsSet() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
      auto* magazine = hardpoint != nullptr ? module.GetInterfacePlain<IMagazine>() : nullptr;
      if (magazine == nullptr) continue;
      Weapon weapon;
      weapon.slot = rack->SlotName(i).Text();
      weapon.object = module;
      weapon.hardpoint = hardpoint;
      weapon.trigger = module.GetInterfacePlain<IModuleActivation>();
      weapon.magazine = magazine;
      weapon.store = module.GetInterfacePlain<IAmmoStore>();
      weapons.push_back(weapon);
    }
    return true;
  });
  if (!settled) {
    *report += "\"" + arguments[0] + "\" did not settle: " + CombatWorld::ReadinessOf(ship) + "\n";
    return 1;
  }
  if (weapons.empty()) {
    *report += "\"" + arguments[0] + "\" has no weapon\n";
    return 1;
  }
  for (Weapon& weapon : weapons) {
    weapon.lastStore = weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u;
    *report += Format("weapon %s: clip %d of %d, store %u\n", weapon.slot.c_str(), weapon.magazine->RoundsLoaded(),
                      weapon.magazine->ClipSize(), weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u);
  }
  const int64_t frames = FrameAt(seconds);
  const int64_t pullAt = FrameAt(from), releaseAt = FrameAt(to);
  const int64_t pulseAt = pulseFrom >= 0.0 ? FrameAt(pulseFrom) : -1, pulseEnd = pulseTo >= 0.0 ? FrameAt(pulseTo) : -1;
  for (int64_t frame = 0; frame < frames; ++frame) {
    const double now = static_cast<double>(frame) * CombatWorld::kFrameSeconds;
    if (frame == pullAt || frame == releaseAt) {
      const bool on = frame == pullAt;
      for (Weapon& weapon : weapons) {
        if (weapon.trigger != nullptr) weapon.trigger->SetTrigger(on);
      }
      *report += Format("t=%g pilot trigger %s\n", now, on ? "on" : "off");
    }
    // The pulse emitters' own activation in the ship's control block.
    if (frame == pulseAt || frame == pulseEnd) {
      control->pulseEmitterHeld = frame == pulseAt;
      *report += Format("t=%g pilot pulse %s\n", now, control->pulseEmitterHeld ? "on" : "off");
    }
    world.Frame();
    const double after = static_cast<double>(frame + 1) * CombatWorld::kFrameSeconds;
    for (Weapon& weapon : weapons) {
      weapon.shots = impacts.ShotsOf(weapon.object);
      // A reload takes its rounds from the store.
      const uint32_t store = weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u;
      if (store < weapon.lastStore) {
        ++weapon.reloads;
        *report += Format("t=%.3f %s reload took %u rounds, store %u\n", after, weapon.slot.c_str(),
                          weapon.lastStore - store, store);
      }
      weapon.lastStore = store;
    }
    for (Pulse& pulse : pulses) {
      const bool emitted = pulse.emitter->HasEmitted();
      if (emitted && !pulse.emitted) *report += Format("t=%.3f %s pulse emitted\n", after, pulse.slot.c_str());
      pulse.emitted = emitted;
    }
    if ((frame + 1) % 60 != 0) continue;
    const double second = static_cast<double>(frame + 1) / 60.0;
    for (Weapon& weapon : weapons) {
      *report +=
          Format("t=%g %s deploy %d shots %lld total %lld clip %d store %u status 0x%X\n", second, weapon.slot.c_str(),
                 weapon.hardpoint->GetDeployState(), static_cast<long long>(weapon.shots - weapon.lastShots),
                 static_cast<long long>(weapon.shots), weapon.magazine->RoundsLoaded(),
                 weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u, StatusMask(*weapon.hardpoint));
      weapon.lastShots = weapon.shots;
    }
    auto* plant = ship.GetInterfacePlain<IPowerPlant>();
    IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
    const auto* heat = ship.GetInterfacePlain<ShipHeatState>();
    *report += Format("t=%g %s weapons %s heat %s\n", second, arguments[0].c_str(),
                      distributor != nullptr ? Format("%.3f", distributor->Charge(0)).c_str() : "-",
                      heat != nullptr ? Format("%.3f", heat->GetHeatLevel()).c_str() : "-");
  }
  for (const Weapon& weapon : weapons) {
    *report += Format("weapon %s: %lld shots, %d reloads\n", weapon.slot.c_str(), static_cast<long long>(weapon.shots),
                      weapon.reloads);
  }
  return 0;
}

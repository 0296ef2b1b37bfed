// combatsim duel: a fighter's weapons against a freighter through the world's
// weapon system and physics world (see combat_modes.h).
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/munition_records.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "game/interfaces/weapon_objects.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/weapons/electronic_countermeasure.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_tally.h"
#include "tools/combatsim/combat_text.h"
#include "tools/combatsim/combat_world.h"
#include "tools/combatsim/shot_visuals.h"

namespace duel_mode {
namespace {

using combat_text::Format;
using combat_text::FrameAt;
using combat_text::ParseDouble;

constexpr float kRadarRange = 5000.0f;
// The mass the duel's ships are given (kg).
constexpr float kShipMass = 60000.0f;

// What a ship's message hub hears, stamped with the simulated time and
// the ship's part in the duel.
class Posts final : public IShipMessageListener {
 public:
  Posts(const char* who, const int64_t* frame, std::string* report) : who_(who), frame_(frame), report_(report) {}
  void OnShipMessage(int32_t channel, const oStringA& message) override {
    *report_ += Format("t=%.3f %s post %d %s\n", Seconds(), who_, channel, message.Text());
  }
  void OnShipNotice(const oStringA& key, const oStringA& itemName) override {
    *report_ += Format("t=%.3f %s notice %s %s\n", Seconds(), who_, key.Text(), itemName.Text());
  }

 private:
  double Seconds() const { return static_cast<double>(*frame_ + 1) * CombatWorld::kFrameSeconds; }
  const char* who_;
  const int64_t* frame_;
  std::string* report_;
};

// The munitions the fighter's weapons launch, as each goes live.
class Launches final : public IWeaponListener {
 public:
  void OnWeaponObject(const GameObjectHandle& object) override {
    if (object.GetInterfacePlain<IMunition>() != nullptr) fresh.push_back(object);
  }
  std::vector<GameObjectHandle> fresh;
  // Those in flight, each where it was last seen.
  struct Flying {
    GameObjectHandle munition;
    oVector4 at;
    int64_t number = 0;
    bool guided = false;
    GameObjectHandle target;
  };
  std::vector<Flying> flying;
};

// Where the object stands (the origin when it has no place).
oVector4 PlaceOf(const GameObjectHandle& object) {
  oMatrix44 m = oMatrix44::Identity();
  if (const auto* location = object.IsLive() ? object.GetInterfacePlain<ILocation>() : nullptr) {
    location->GetTransform(&m);
  }
  return m.translation;
}

// What a ship's shield holds and its hull's integrity (-1 for either it
// lacks).
struct Standing {
  float shield = -1.0f;
  float hull = -1.0f;
};

Standing StandingOf(const GameObjectHandle& ship, IShieldEmitter* shield) {
  Standing s;
  if (shield != nullptr) s.shield = static_cast<ShieldEmitterModule*>(shield)->Strength();
  const auto* hull = ship.IsLive() ? ship.GetInterfacePlain<IHullIntegrity>() : nullptr;
  if (hull != nullptr) s.hull = hull->GetIntegrity();
  return s;
}

// A placed ship of the duel and what the run reads of it.
struct Side {
  const char* who = "";
  std::string name;
  GameObjectHandle ship;
  IModuleProvider* rack = nullptr;
  IShipControl* control = nullptr;
  IShipMessages* messages = nullptr;
  IShieldEmitter* shield = nullptr;
  // The weapons' triggers (a module with a munition emitter) by slot.
  std::vector<std::pair<uint32_t, IModuleActivation*>> weapons;
  std::vector<IWeaponControl*> controls;
  // The countermeasures fitted: an ECM (its activation held over the
  // --ecm window) and a chaff launcher (deployed at the --chaff times).
  const ElectronicCountermeasure* ecm = nullptr;
  IModuleActivation* ecmTrigger = nullptr;
  uint8_t ecmState = ElectronicCountermeasure::kReady;
  IChaffLauncher* chaff = nullptr;
  std::string chaffState;
};

const char* EcmStateName(uint8_t state) {
  switch (state) {
    case ElectronicCountermeasure::kCharging:
      return "charging";
    case ElectronicCountermeasure::kCoolingDown:
      return "cooling down";
    default:
      return "ready";
  }
}

const char* ChaffStateName(const IChaffLauncher& launcher) {
  if (launcher.IsDeploying()) return "deploying";
  if (launcher.IsReloading()) return "reloading";
  return launcher.CanDeploy() ? "ready" : "held";
}

// The munition's target (empty without one).
GameObjectHandle TargetOf(const GameObjectHandle& munition) {
  const auto* record = munition.IsLive() ? munition.GetInterfacePlain<IMunition>() : nullptr;
  return record != nullptr ? record->GetTarget() : GameObjectHandle();
}

// Whether the munition still flies guided.
bool IsGuided(const GameObjectHandle& munition) {
  auto* steering = munition.IsLive() ? munition.GetInterfacePlain<IMunitionSteering>() : nullptr;
  return steering != nullptr && steering->Steering().guided;
}

// Every module live, and the shield's bubble with it; the weapons and the
// shield found.
bool Settled(Side& side) {
  if (!side.rack->IsSettled()) return false;
  side.shield = nullptr;
  side.weapons.clear();
  side.controls.clear();
  side.ecm = nullptr;
  side.ecmTrigger = nullptr;
  side.chaff = nullptr;
  for (uint32_t i = side.rack->FirstSlot(); i < side.rack->EndSlot(); ++i) {
    const GameObjectHandle module = side.rack->ModuleInSlot(i);
    if (!module.IsSet()) continue;
    if (!module.IsLive()) return false;
    if (auto* shield = module.GetInterfacePlain<IShieldEmitter>()) side.shield = shield;
    if (const auto* ecm =
            dynamic_cast<const ElectronicCountermeasure*>(module.GetInterfacePlain<IElectronicCountermeasure>())) {
      side.ecm = ecm;
      side.ecmTrigger = module.GetInterfacePlain<IModuleActivation>();
    }
    if (auto* chaff = module.GetInterfacePlain<IChaffLauncher>()) side.chaff = chaff;
    auto* trigger = module.GetInterfacePlain<IMunitionEmitter>() != nullptr
                        ? module.GetInterfacePlain<IModuleActivation>()
                        : nullptr;
    if (trigger != nullptr) side.weapons.emplace_back(i, trigger);
    if (auto* control = trigger != nullptr ? module.GetInterfacePlain<IWeaponControl>() : nullptr) {
      side.controls.push_back(control);
    }
  }
  return side.shield == nullptr || static_cast<ShieldEmitterModule*>(side.shield)->BubbleObject().IsLive();
}

// The ship's rig and its modules' rigs stand where the ship stands, and
// so does the rig's body, which the shots strike (the world's place does
// not move them). The body takes a ship's mass (not the stand-in rig's
// unit mass), so that what strikes it does not carry it away, and, with
// reportContacts, has the contacts of its pairs reported as a ship's
// physics has its rig body's, so that a munition striking it hears the
// contact. The fighter's are not: its munitions leave from inside its
// body, and its rig keeps the two from colliding only while it clears it.
void PlaceRigs(const Side& side, const float position[3], bool reportContacts) {
  oMatrix44 place = oMatrix44::Identity();
  place.translation = oVector4(position[0], position[1], position[2], 1.0f);
  for (uint32_t i = side.rack->FirstSlot(); i < side.rack->EndSlot(); ++i) {
    const GameObjectHandle module = side.rack->ModuleInSlot(i);
    if (auto* rig = module.IsSet() ? module.GetInterfacePlain<IKinematicRig>() : nullptr) rig->SetRootTransform(place);
  }
  auto* rig = side.ship.GetInterfacePlain<IKinematicRig>();
  if (rig == nullptr) return;
  rig->SetRootTransform(place);
  if (oPhysics::RigidBody* body = rig->GetRigBody()) {
    body->transform = place;
    // The contacts of its pairs are reported, as a ship's physics makes
    // its rig's body's (what strikes it, such as a munition, hears them).
    if (reportContacts) body->flags |= oPhysics::kBodyIslandSeed;
    // A ship's mass, not the stand-in rig's unit mass: what strikes it
    // does not carry it away.
    const oAabb& box = body->GetWorldBounds();
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromBox(&mass, kShipMass, oMatrix44::Identity(), box.max - box.min);
    body->SetMassProperties(mass);
    body->NotifyChanged();
  }
}

}  // namespace
}  // namespace duel_mode

int RunDuelMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  using namespace duel_mode;
  Side fighter, freighter;
  fighter.who = "fighter";
  freighter.who = "freighter";
  fighter.name = "StandInVireo";
  freighter.name = "StandInPlover";
  double range = 600.0, seconds = 60.0, from = 1.0, to = -1.0, ecmFrom = -1.0, ecmTo = -1.0;
  std::vector<double> chaffTimes;
  bool good = true;
  for (size_t i = 0; i < arguments.size() && good; ++i) {
    const std::string& a = arguments[i];
    const size_t left = arguments.size() - i - 1;
    if (a == "--fighter" && left >= 1) {
      fighter.name = arguments[++i];
    } else if (a == "--freighter" && left >= 1) {
      freighter.name = arguments[++i];
    } else if (a == "--range" && left >= 1) {
      good = ParseDouble(arguments[++i], &range) && range >= 50.0 && range <= 5000.0;
    } else if (a == "--seconds" && left >= 1) {
      good = ParseDouble(arguments[++i], &seconds) && seconds > 0.0 && seconds <= 600.0;
    } else if (a == "--trigger" && left >= 2) {
      good = ParseDouble(arguments[i + 1], &from) && ParseDouble(arguments[i + 2], &to) && from >= 0.0 && to > from;
      i += 2;
    } else if (a == "--ecm" && left >= 2) {
      good = ParseDouble(arguments[i + 1], &ecmFrom) && ParseDouble(arguments[i + 2], &ecmTo) && ecmFrom >= 0.0 &&
             ecmTo > ecmFrom;
      i += 2;
    } else if (a == "--chaff" && left >= 1) {
      double at = -1.0;
      good = ParseDouble(arguments[++i], &at) && at >= 0.0;
      chaffTimes.push_back(at);
    } else {
      good = false;
    }
  }
  if (!good) {
    *report +=
        "usage: combatsim duel [--fighter <ship>] [--freighter <ship>] [--range <50-5000 m>] [--seconds <n>] "
        "[--trigger <from> <to>] [--ecm <from> <to>] [--chaff <at>]...\n";
    return 1;
  }
  if (to < 0.0) to = seconds;
  std::string error;
  if (!world.StartImpacts(&error)) {
    *report += error + "\n";
    return 1;
  }
  // The freighter straight ahead of the fighter, which stands at the origin
  // facing +z with its radar; the local pilot flies the fighter, so that
  // its fire is counted on that pilot as the game counts it.
  const float freighterAt[3] = {0.0f, 0.0f, static_cast<float>(range)};
  freighter.ship = world.SpawnShipAt(freighter.name, freighterAt, 0.0f, &error);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (freighter.ship.IsSet()) fighter.ship = world.SpawnShipAt(fighter.name, origin, kRadarRange, &error);
  if (!freighter.ship.IsSet() || !fighter.ship.IsSet()) {
    *report += error + "\n";
    return 1;
  }
  for (Side* side : {&fighter, &freighter}) {
    side->rack = side->ship.GetInterfacePlain<IModuleProvider>();
    side->control = side->ship.GetInterfacePlain<IShipControl>();
    side->messages = side->ship.GetInterfacePlain<IShipMessages>();
    if (side->rack == nullptr || side->control == nullptr || side->messages == nullptr) {
      *report +=
          Format("\"%s\" lacks%s%s%s\n", side->name.c_str(), side->rack == nullptr ? " a module rack" : "",
                 side->control == nullptr ? " a control block" : "", side->messages == nullptr ? " a message hub" : "");
      return 1;
    }
    // A commander's ship, as the ship builder makes it.
    side->control->owned = false;
  }
  fighter.control->hardpointsDeployed = true;
  // The freighter's countermeasures work from deployed hardpoints.
  const bool defends = ecmFrom >= 0.0 || !chaffTimes.empty();
  if (defends) freighter.control->hardpointsDeployed = true;
  // The local pilot takes the fighter's seat once it stands.
  const GameObjectHandle pilot = world.SpawnLocalPilot();
  fighter.control->pilot = pilot;
  auto* tally = pilot.IsLive() ? dynamic_cast<CombatTally*>(pilot.GetInterfacePlain<ICombatStatistics>()) : nullptr;
  if (tally == nullptr) {
    *report += "the fighter's pilot keeps no tally\n";
    return 1;
  }
  *report += Format("duel: %s at 0 0 0 fires on %s at 0 0 %g m from %g s to %g s, %g s at 1/60 s\n",
                    fighter.name.c_str(), freighter.name.c_str(), range, from, std::fmin(to, seconds), seconds);
  if (auto* targeting = fighter.ship.GetInterfacePlain<ITargeting>()) {
    targeting->SetTarget(freighter.ship);
    const auto* selected = fighter.ship.GetInterfacePlain<IShipTargeting>();
    GameObjectHandle held;
    *report += Format(
        "target %s: %s\n", freighter.name.c_str(),
        selected != nullptr && selected->GetTarget(&held) && held == freighter.ship ? "selected" : "not selected");
  }
  const bool settled = world.RunUntil([&] { return Settled(fighter) && Settled(freighter); });
  if (!settled) {
    *report += "the duel's ships did not settle: " + CombatWorld::ReadinessOf(fighter.ship) + "; " +
               CombatWorld::ReadinessOf(freighter.ship) + "\n";
    return 1;
  }
  PlaceRigs(fighter, origin, false);
  PlaceRigs(freighter, freighterAt, true);
  // A shield comes up some seconds after its ship: the duel starts once the
  // freighter's has.
  if (freighter.shield != nullptr && !world.RunUntil([&] { return !freighter.shield->IsBroken(); })) {
    *report += "the freighter's shield did not come up\n";
    return 1;
  }
  if (ecmFrom >= 0.0 && (freighter.ecm == nullptr || freighter.ecmTrigger == nullptr)) {
    *report += "\"" + freighter.name + "\" has no ECM\n";
    return 1;
  }
  if (!chaffTimes.empty() && freighter.chaff == nullptr) {
    *report += "\"" + freighter.name + "\" has no chaff launcher\n";
    return 1;
  }
  if (freighter.ecm != nullptr && defends) {
    *report += Format("freighter ecm: range %g m\n", static_cast<double>(freighter.ecm->Range()));
  }
  if (freighter.chaff != nullptr && defends) {
    freighter.chaffState = ChaffStateName(*freighter.chaff);
    *report += "freighter chaff: " + freighter.chaffState + "\n";
  }
  for (const auto& weapon : fighter.weapons) {
    ItemHandle item;
    fighter.rack->ItemInSlot(weapon.first, &item);
    *report += Format("weapon %s: %s\n", fighter.rack->SlotName(weapon.first).Text(),
                      item.IsEmpty() ? "-" : item.GetName().Text());
  }
  if (fighter.weapons.empty()) {
    *report += "\"" + fighter.name + "\" has no weapon\n";
    return 1;
  }
  int64_t frame = 0;
  Posts fighterPosts("fighter", &frame, report), freighterPosts("freighter", &frame, report);
  fighter.messages->AddListener(&fighterPosts);
  freighter.messages->AddListener(&freighterPosts);
  Launches launches;
  for (IWeaponControl* control : fighter.controls) control->AddListener(&launches);
  int64_t launched = 0;
  const int64_t frames = FrameAt(seconds);
  const int64_t triggerOn = FrameAt(from), triggerOff = FrameAt(to);
  bool killed = false;
  // The munitions' items, and the hits each had before the frame: a blast
  // that dealt a dose counts one hit for its munition's item.
  std::set<std::string> munitionItems;
  for (frame = 0; frame < frames && !killed; ++frame) {
    const double now = static_cast<double>(frame) * CombatWorld::kFrameSeconds;
    std::map<std::string, int64_t> hitsBefore;
    for (const std::string& item : munitionItems) {
      const auto counts = tally->ByItem().find(item);
      hitsBefore[item] = counts != tally->ByItem().end() ? counts->second.hits : 0;
    }
    const Standing standingBefore = StandingOf(freighter.ship, freighter.shield);
    if (frame == triggerOn || frame == triggerOff) {
      const bool on = frame == triggerOn;
      for (const auto& weapon : fighter.weapons) weapon.second->SetTrigger(on);
      *report += Format("t=%g pilot trigger %s\n", now, on ? "on" : "off");
    }
    if (ecmFrom >= 0.0 && (frame == FrameAt(ecmFrom) || frame == FrameAt(ecmTo))) {
      const bool on = frame == FrameAt(ecmFrom);
      freighter.ecmTrigger->SetTrigger(on);
      *report += Format("t=%g freighter ecm %s\n", now, on ? "on" : "off");
    }
    for (double at : chaffTimes) {
      if (frame != FrameAt(at)) continue;
      freighter.chaff->RequestDeploy();
      *report += Format("t=%g freighter chaff\n", now);
    }
    world.Frame();
    const double after = static_cast<double>(frame + 1) * CombatWorld::kFrameSeconds;
    // Munitions out, and those that have gone (detonated, destroyed,
    // spent).
    for (const GameObjectHandle& munition : launches.fresh) {
      const auto* record = munition.GetInterfacePlain<IMunition>();
      *report += Format("t=%.3f munition %" PRId64 " launched, %s\n", after, ++launched,
                        record != nullptr && !record->GetItem().IsEmpty() ? record->GetItem().GetName().Text() : "-");
      launches.flying.push_back({munition, PlaceOf(munition), launched, IsGuided(munition), TargetOf(munition)});
      if (record != nullptr && !record->GetItem().IsEmpty()) munitionItems.insert(record->GetItem().GetName().Text());
    }
    launches.fresh.clear();
    // The blasts of the frame that dealt their dose, with what the
    // freighter's shield and hull lost over the frame (the guns' hits of
    // the same frame included).
    const Standing standing = StandingOf(freighter.ship, freighter.shield);
    for (const auto& [item, hits] : hitsBefore) {
      const int64_t blasts = tally->ByItem().at(item).hits - hits;
      if (blasts == 0) continue;
      *report += Format("t=%.3f blast %s %" PRId64 " hit%s %s: shield %.3f -> %.3f, hull %.4f -> %.4f\n", after,
                        item.c_str(), blasts, blasts == 1 ? "" : "s", freighter.name.c_str(),
                        static_cast<double>(standingBefore.shield), static_cast<double>(standing.shield),
                        static_cast<double>(standingBefore.hull), static_cast<double>(standing.hull));
    }
    // The freighter's countermeasures as they change.
    if (freighter.ecm != nullptr && defends && freighter.ecm->GetState() != freighter.ecmState) {
      freighter.ecmState = freighter.ecm->GetState();
      if (freighter.ecmState == ElectronicCountermeasure::kCoolingDown) {
        *report +=
            Format("t=%.3f freighter ecm pulse of %.0f m at charge %.3f\n", after,
                   static_cast<double>(freighter.ecm->LastPulse()), static_cast<double>(freighter.ecm->Charge()));
      }
      *report += Format("t=%.3f freighter ecm %s\n", after, EcmStateName(freighter.ecmState));
    }
    if (freighter.chaff != nullptr && defends && ChaffStateName(*freighter.chaff) != freighter.chaffState) {
      freighter.chaffState = ChaffStateName(*freighter.chaff);
      *report += Format("t=%.3f freighter chaff %s\n", after, freighter.chaffState.c_str());
    }
    // A munition that has gone ends where it was last seen: how far that
    // is from the freighter shows whether it got there.
    const oVector4 freighterPlace = PlaceOf(freighter.ship);
    for (size_t i = 0; i < launches.flying.size();) {
      Launches::Flying& flying = launches.flying[i];
      if (flying.munition.IsLive()) {
        flying.at = PlaceOf(flying.munition);
        // A seeker's target as its rescans leave it.
        if (const GameObjectHandle target = TargetOf(flying.munition); !(target == flying.target)) {
          flying.target = target;
          *report += Format("t=%.3f munition %" PRId64 " target %s\n", after, flying.number,
                            target == freighter.ship ? freighter.name.c_str()
                            : target.IsSet()         ? "another"
                                                     : "none");
        }
        // Made unguided (by a countermeasure, a lost lock): it flies on
        // without homing.
        if (flying.guided && !IsGuided(flying.munition)) {
          flying.guided = false;
          *report += Format("t=%.3f munition %" PRId64 " unguided %.0f m from %s\n", after, flying.number,
                            static_cast<double>(Length3f(flying.at - freighterPlace)), freighter.name.c_str());
        }
        ++i;
        continue;
      }
      *report += Format("t=%.3f munition gone %.0f m from %s\n", after,
                        static_cast<double>(Length3f(flying.at - freighterPlace)), freighter.name.c_str());
      launches.flying.erase(launches.flying.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The kill: the freighter's defence system has destroyed it (its death
    // sequence then runs on), or it is gone.
    const auto* defence = freighter.ship.IsLive()
                              ? dynamic_cast<const DefenceSystem*>(freighter.ship.GetInterfacePlain<IDefenceSystem>())
                              : nullptr;
    if (!freighter.ship.IsLive() || (defence != nullptr && defence->IsDestroyed())) {
      *report += Format("t=%.3f %s destroyed\n", after, freighter.name.c_str());
      killed = true;
    } else if ((frame + 1) % 60 == 0) {
      const CombatTally::Counts& total = tally->Total();
      *report += shields_mode::ShipStateLine(after, fighter.name, fighter.ship, *fighter.rack, fighter.shield) +
                 Format(" shots %" PRId64 " hits %" PRId64 " munitions %zu visuals %zu drawn %u\n", total.shots,
                        total.hits, launches.flying.size(), world.ShotVisuals().Live(), world.ShotVisuals().Drawn());
      *report +=
          shields_mode::ShipStateLine(after, freighter.name, freighter.ship, *freighter.rack, freighter.shield) + "\n";
    }
  }
  if (fighter.ship.IsLive()) {
    fighter.messages->RemoveListener(&fighterPosts);
    for (IWeaponControl* control : fighter.controls) control->RemoveListener(&launches);
  }
  if (freighter.ship.IsLive()) freighter.messages->RemoveListener(&freighterPosts);
  for (const auto& [item, counts] : tally->ByItem()) {
    *report += Format("fire %s: %" PRId64 " shots, %" PRId64 " hits\n", item.c_str(), counts.shots, counts.hits);
  }
  *report += Format("duel: %" PRId64 " shots, %" PRId64 " hits, %s %s\n", tally->Total().shots, tally->Total().hits,
                    freighter.name.c_str(), killed ? "destroyed" : "stands");
  return 0;
}

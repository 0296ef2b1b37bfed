// combatsim shields <ship> [--script <file>]: the ship's power, heat, shield
// and hull under a scripted attacker and a scripted pilot (see
// combat_modes.h).
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise_services.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/ship_modules/shield_zone.h"
#include "game/weapons/impacts/impact_contact.h"
#include "game/weapons/impacts/projectile_impact.h"
#include "tools/combatsim/bubble_view.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_text.h"
#include "tools/combatsim/combat_world.h"
#include "tools/combatsim/impact_recorder.h"

namespace shields_mode {
namespace {

using combat_text::Format;
using combat_text::FrameAt;
using combat_text::ParseDouble;

int32_t ChannelByName(const std::string& name) {
  if (name == "weapons") return 0;
  if (name == "engines") return 1;
  if (name == "systems") return 2;
  return -1;
}

int32_t KindByName(const std::string& name) {
  static const char* const kKinds[] = {"kinetic", "thermic", "explosive", "electromagnetic", "radiation", "chemical"};
  for (int32_t i = 0; i < static_cast<int32_t>(kDamageKindCount); ++i) {
    if (name == kKinds[i]) return i;
  }
  return -1;
}

}  // namespace

ShieldScript::Parsed ParseScript(const std::string& text) {
  ShieldScript::Parsed parsed;
  ShieldScript& script = parsed.script;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const auto fail = [&](const char* why) {
      parsed.error = Format("line %d: %s", number, why);
      return parsed;
    };
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    if (w[0] == "seconds") {
      if (w.size() != 2 || !ParseDouble(w[1], &a) || a <= 0.0 || a > 3600.0) return fail("seconds <1-3600>");
      script.seconds = static_cast<int32_t>(a);
    } else if (w[0] == "attack") {
      // attack <from> <to> <hits a second> <kind> <amount>
      ShieldScript::Attack attack;
      if (w.size() != 6 || !ParseDouble(w[1], &a) || !ParseDouble(w[2], &b) || !ParseDouble(w[3], &c) ||
          !ParseDouble(w[5], &d) || a < 0.0 || b <= a || c <= 0.0 || c > 60.0 || d < 0.0 || KindByName(w[4]) < 0) {
        return fail("attack <from> <to> <hits a second, at most 60> <damage kind> <amount>");
      }
      attack.from = a;
      attack.to = b;
      attack.rate = c;
      attack.kind = KindByName(w[4]);
      attack.amount = static_cast<float>(d);
      script.attacks.push_back(attack);
    } else if (w[0] == "at") {
      // at <second> <command> <arguments>
      ShieldScript::Command command;
      if (w.size() < 3 || !ParseDouble(w[1], &a) || a < 0.0) return fail("at <second> <command> ...");
      command.at = a;
      command.verb = w[2];
      command.arguments.assign(w.begin() + 3, w.end());
      const size_t n = command.arguments.size();
      const std::string first = n > 0 ? command.arguments[0] : std::string();
      bool good = false;
      if (command.verb == "pip") {
        good = n == 1 && (ChannelByName(first) >= 0 || first == "reset");
      } else if (command.verb == "toggle") {
        good = n == 1;
      } else if (command.verb == "priority") {
        good = n == 2 && ParseDouble(command.arguments[1], &b) && std::fabs(b) <= 4.0;
      } else if (command.verb == "buttonup" || command.verb == "overdrive" || command.verb == "trigger") {
        good = n == 1 && (first == "on" || first == "off");
      } else if (command.verb == "radiators") {
        good = n == 0;
      }
      if (!good) {
        return fail(
            "commands: pip <weapons|engines|systems|reset>, toggle <slot>, priority <slot> <step>, "
            "buttonup <on|off>, overdrive <on|off>, radiators, trigger <on|off>");
      }
      script.commands.push_back(command);
    } else {
      return fail("a line is seconds, attack or at");
    }
  }
  return parsed;
}

namespace {

// Every token the ship's message hub hears, what the cockpit's message
// channels show and the ship audio's cues, with the simulated time.
class PostRecorder final : public IShipMessageListener, public ICockpitMessages, public IShipAudio {
 public:
  explicit PostRecorder(const int64_t* frame) : frame_(frame) {}
  void ShowMessage(int32_t kind, const oStringA& text) override {
    lines_.push_back(Format("t=%.3f cockpit %d %s", Seconds(), kind, text.Text()));
  }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void PlayMalfunctionCue() override { lines_.push_back(Format("t=%.3f audio malfunction", Seconds())); }
  void HeatDamageCue() override { lines_.push_back(Format("t=%.3f audio heat damage", Seconds())); }
  void OnShipMessage(int32_t channel, const oStringA& message) override {
    lines_.push_back(Format("t=%.3f post %d %s", Seconds(), channel, message.Text()));
  }
  void OnShipNotice(const oStringA& key, const oStringA& itemName) override {
    lines_.push_back(Format("t=%.3f notice %s %s", Seconds(), key.Text(), itemName.Text()));
  }
  void OnShipMalfunction(int32_t type, const char* hardpointName) override {
    lines_.push_back(
        Format("t=%.3f malfunction %d %s", Seconds(), type, hardpointName != nullptr ? hardpointName : "-"));
  }
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  double Seconds() const { return static_cast<double>(*frame_) * CombatWorld::kFrameSeconds; }
  const int64_t* frame_;
  std::vector<std::string> lines_;
};

const char* ShieldState(const IShieldEmitter& shield) {
  if (shield.IsBroken()) return "broken";
  return shield.IsRecharging() ? "recharging" : "intact";
}

}  // namespace

// One line of the ship's state.
std::string ShipStateLine(double seconds, const std::string& name, const GameObjectHandle& ship, IModuleProvider& rack,
                          IShieldEmitter* shield) {
  std::string line = Format("t=%g %s", seconds, name.c_str());
  // Power: what the powered consumers draw against the plant's capacity,
  // and the priorities of the groups the plant shed.
  auto* plant = ship.GetInterfacePlain<IPowerPlant>();
  float used = 0.0f;
  std::set<uint32_t> shed;
  std::string damaged;
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    const GameObjectHandle module = rack.ModuleInSlot(i);
    if (!module.IsLive()) continue;
    const auto* state = module.GetInterfacePlain<IModulePowerState>();
    const auto* consumer = module.GetInterfacePlain<IPowerConsumer>();
    const auto* priority = module.GetInterfacePlain<IModulePriority>();
    if (state != nullptr && consumer != nullptr) {
      if (state->State() == IModulePowerState::kUnpowered) {
        shed.insert(priority != nullptr ? priority->GetPriority() : 0u);
      } else {
        used += consumer->Draw();
      }
    }
    if (const auto* health = module.GetInterfacePlain<IModuleHealth>();
        health != nullptr && health->GetHealth() < 1.0f) {
      damaged += Format("%s%s:%.3f", damaged.empty() ? "" : " ", rack.SlotName(i).Text(), health->GetHealth());
    }
  }
  std::string shedText;
  for (uint32_t p : shed) shedText += Format("%s%u", shedText.empty() ? "" : ",", p);
  line += Format(" power %.3f/%.3f shed [%s]", used, plant != nullptr ? plant->Capacity() : 0.0f,
                 shedText.empty() ? "-" : shedText.c_str());
  IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
  if (distributor != nullptr) {
    line += Format(" pips %u/%u/%u charges %.3f %.3f %.3f", distributor->HalfPips(0), distributor->HalfPips(1),
                   distributor->HalfPips(2), distributor->Charge(0), distributor->Charge(1), distributor->Charge(2));
  } else {
    line += " pips -/-/- charges - - -";
  }
  const auto* heat = ship.GetInterfacePlain<ShipHeatState>();
  line += heat != nullptr ? Format(" heat %.3f", heat->GetHeatLevel()) : std::string(" heat -");
  // The modules whose heat flag is up (they shut down while it is).
  std::string hot;
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    const GameObjectHandle module = rack.ModuleInSlot(i);
    const auto* moduleHeat = module.IsLive() ? module.GetInterfacePlain<IModuleHeat>() : nullptr;
    if (moduleHeat != nullptr && moduleHeat->IsOverheated())
      hot += (hot.empty() ? "" : ",") + std::string(rack.SlotName(i).Text());
  }
  line += " overheated [" + (hot.empty() ? std::string("-") : hot) + "]";
  if (auto* emitter = shield != nullptr ? static_cast<ShieldEmitterModule*>(shield) : nullptr) {
    line += Format(" shield %.3f/%.3f %s", emitter->Strength(), emitter->MaxStrength(), ShieldState(*shield));
  } else {
    line += " shield none";
  }
  const auto* hull = ship.GetInterfacePlain<IHullIntegrity>();
  line += hull != nullptr ? Format(" hull %.4f", hull->GetIntegrity()) : std::string(" hull -");
  line += " damaged [" + (damaged.empty() ? std::string("-") : damaged) + "]";
  return line;
}

namespace {

// One line of the ship's state and its weapons' shots.
std::string StatusLine(double seconds, const std::string& name, const GameObjectHandle& ship, IModuleProvider& rack,
                       IShieldEmitter* shield, const StandInImpactRecorder& impacts) {
  std::string line = ShipStateLine(seconds, name, ship, rack, shield);
  // The shots of the ship's weapons so far, for a ship that has any.
  bool armed = false;
  int64_t shots = 0;
  for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
    const GameObjectHandle module = rack.ModuleInSlot(i);
    if (module.IsLive() && module.GetInterfacePlain<IMunitionEmitter>() != nullptr) {
      armed = true;
      shots += impacts.ShotsOf(module);
    }
  }
  if (armed) line += Format(" shots %" PRId64, shots);
  return line;
}

// Carries out one of the pilot's commands through the ship's control block.
std::string Apply(const ShieldScript::Command& command, IShipControl& control, IModuleProvider& rack) {
  const std::string first = command.arguments.empty() ? std::string() : command.arguments[0];
  if (command.verb == "pip") {
    if (control.powerCommands.Count() >= IShipControl::kMaxPowerCommands) return "dropped: the queue is full";
    control.powerCommands.Append(
        IShipControl::PowerCommand{first == "reset" ? 0 : 2, first == "reset" ? -1 : ChannelByName(first)});
  } else if (command.verb == "toggle" || command.verb == "priority") {
    const int32_t slot = rack.SlotIndexByName(first.c_str());
    if (slot < 0) return "no such slot";
    if (command.verb == "toggle") {
      control.pilotModuleCommands.toggles.Append(static_cast<uint32_t>(slot));
    } else {
      control.pilotModuleCommands.prioritySteps.Append(
          ModulePriorityStep{static_cast<uint32_t>(slot), std::atoi(command.arguments[1].c_str())});
    }
  } else if (command.verb == "buttonup") {
    control.buttonUpHeld = first == "on";
  } else if (command.verb == "overdrive") {
    control.overdrive = first == "on";
  } else if (command.verb == "radiators") {
    control.heatRadiatorToggle = true;
  } else if (command.verb == "trigger") {
    // The hardpoints deploy with the trigger held and fold away when it is
    // let go; every weapon's trigger follows.
    const bool on = first == "on";
    bool armed = false;
    control.hardpointsDeployed = on;
    for (uint32_t i = rack.FirstSlot(); i < rack.EndSlot(); ++i) {
      const GameObjectHandle module = rack.ModuleInSlot(i);
      auto* trigger = module.IsLive() && module.GetInterfacePlain<IMunitionEmitter>() != nullptr
                          ? module.GetInterfacePlain<IModuleActivation>()
                          : nullptr;
      if (trigger == nullptr) continue;
      trigger->SetTrigger(on);
      armed = true;
    }
    if (!armed) return "no weapon";
  }
  return std::string();
}

// The attacker's line of fire, along the ship's axis from well ahead, and
// where a shot that meets nothing on it lands on the ship.
const oVector4 kShotFrom(0.0f, 0.0f, 1000.0f, 1.0f);
const oVector4 kShotTo(0.0f, 0.0f, -1000.0f, 1.0f);
const oVector4 kNose(0.0f, 0.0f, 60.0f, 1.0f);

// The shot along from-to as a weapon's impact on a shield bubble, cast
// with the weapons' probe filter: the first bubble's zone takes the dose;
// whether one was struck. The ship's own bodies are passed by (its rig's
// box reaches past the bubble): a shot that meets no bubble is the
// caller's hit on the nose.
bool StrikeAlong(oPhysics::World* world, const oVector4& from, const oVector4& to, const DamageInfo& dose,
                 oVector4* point) {
  if (world == nullptr) return false;
  oPhysics::RayHit hits[16];
  const int32_t count = world->RayCast(from, to, hits, 16, ProjectileImpact::kProbeFlags, 1);
  const float length = Length3f(to - from);
  for (int32_t i = 0; i < count; ++i) {
    const ImpactContact contact = ContactFromRayHit(hits[i], length);
    if (!PassesContactFilter(contact)) continue;
    const ContactReceiver found = FindContactReceiver(ContactOwner(contact), ContactSurface(contact));
    if (found.skip || dynamic_cast<ShieldZone*>(found.receiver) == nullptr) continue;
    oVector4 position, normal;
    found.receiver->ToLocal(contact.position, contact.normal, &position, &normal);
    found.receiver->ApplyDamage(position, normal, to - from, dose, DamageAmounts(), oStringA(), 0);
    *point = contact.position;
    return true;
  }
  return false;
}

}  // namespace
}  // namespace shields_mode

int RunShieldsMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  using namespace shields_mode;
  std::string scriptPath = std::string(STANDIN_COMBAT_SCRIPTS) + "/duel-shields.txt";
  if (arguments.size() == 3 && arguments[1] == "--script") {
    scriptPath = arguments[2];
    // A bare name is one of the stand-in scripts.
    if (scriptPath.find('/') == std::string::npos && !std::ifstream(scriptPath).good()) {
      scriptPath = std::string(STANDIN_COMBAT_SCRIPTS) + "/" + scriptPath;
    }
  } else if (arguments.size() != 1) {
    *report += "usage: combatsim shields <ship> [--script <file>]\n";
    return 1;
  }
  std::ifstream file(scriptPath);
  if (!file) {
    *report += "the script '" + scriptPath + "' cannot be read\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  const ShieldScript::Parsed parsed = ParseScript(text.str());
  if (!parsed.error.empty()) {
    *report += scriptPath + ": " + parsed.error + "\n";
    return 1;
  }
  const ShieldScript& script = parsed.script;
  std::string error;
  // The bubble's body is what the attacker's shots strike.
  if (!world.StartPhysics(&error)) {
    *report += error + "\n";
    return 1;
  }
  // At the world's origin, so that its bubble has a place to stand on.
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const GameObjectHandle ship = world.SpawnShipAt(arguments[0], origin, 0.0f, &error);
  if (!ship.IsSet()) {
    *report += error + "\n";
    return 1;
  }
  auto* rack = ship.GetInterfacePlain<IModuleProvider>();
  auto* control = ship.GetInterfacePlain<IShipControl>();
  auto* messages = ship.GetInterfacePlain<IShipMessages>();
  auto* defence = ship.GetInterfacePlain<IDefenceSystem>();
  if (rack == nullptr || control == nullptr || messages == nullptr) {
    *report += Format("\"%s\" lacks%s%s%s\n", arguments[0].c_str(), rack == nullptr ? " a module rack" : "",
                      control == nullptr ? " a control block" : "", messages == nullptr ? " a message hub" : "");
    return 1;
  }
  *report +=
      Format("ship %s: shields under %s, %d s at 1/60 s\n", arguments[0].c_str(), scriptPath.c_str(), script.seconds);
  // A commander's ship, as the ship builder makes it: not owned, so its
  // plant sheds what it cannot carry.
  control->owned = false;
  int64_t frame = 0;
  PostRecorder recorder(&frame);
  // The shots of the ship's weapons are counted where their impacts are
  // made.
  StandInImpactRecorder impacts;
  messages->AddListener(&recorder);
  // The recorder hears the cockpit and the audio while the mode runs.
  struct Provided {
    CombatWorld& into;
    Provided(CombatWorld& w, PostRecorder* recorder, IImpactFactory* impacts) : into(w) {
      into.ProvideCockpit(recorder, recorder);
      into.ProvideImpactFactory(impacts);
    }
    ~Provided() {
      into.ProvideCockpit(nullptr, nullptr);
      into.ProvideImpactFactory(nullptr);
    }
    Provided(const Provided&) = delete;
    Provided& operator=(const Provided&) = delete;
  } provided(world, &recorder, &impacts);
  // The commands of the first moment hold while the modules come up.
  std::vector<bool> done(script.commands.size(), false);
  for (size_t c = 0; c < script.commands.size(); ++c) {
    if (FrameAt(script.commands[c].at) > 0) continue;
    done[c] = true;
    std::string line = "t=0 pilot " + script.commands[c].verb;
    for (const std::string& a : script.commands[c].arguments) line += " " + a;
    const std::string problem = Apply(script.commands[c], *control, *rack);
    *report += line + (problem.empty() ? "" : " (" + problem + ")") + "\n";
  }
  // Every module is live, and the shield's bubble with it, before the clock
  // starts.
  IShieldEmitter* shield = nullptr;
  const bool settled = world.RunUntil([&] {
    if (!rack->IsSettled()) return false;
    shield = nullptr;
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      const GameObjectHandle module = rack->ModuleInSlot(i);
      if (module.IsSet() && !module.IsLive()) return false;
      if (auto* found = module.IsSet() ? module.GetInterfacePlain<IShieldEmitter>() : nullptr) shield = found;
    }
    return shield == nullptr || static_cast<ShieldEmitterModule*>(shield)->BubbleObject().IsLive();
  });
  if (!settled) {
    messages->RemoveListener(&recorder);
    *report += "\"" + arguments[0] + "\" did not settle: " + CombatWorld::ReadinessOf(ship) + "\n";
    return 1;
  }
  recorder.Take();
  const int64_t frames = FrameAt(script.seconds);
  // The bubble's frames drawn this second and the device's draws.
  BubbleView* bubbles = world.Bubbles();
  uint32_t bubbleFrames = 0, bubbleDraws = 0;
  for (frame = 0; frame <= frames; ++frame) {
    const double now = static_cast<double>(frame) * CombatWorld::kFrameSeconds;
    // The pilot's commands of this frame.
    for (size_t c = 0; c < script.commands.size(); ++c) {
      if (done[c] || FrameAt(script.commands[c].at) > frame) continue;
      done[c] = true;
      std::string line = Format("t=%g pilot %s", now, script.commands[c].verb.c_str());
      for (const std::string& a : script.commands[c].arguments) line += " " + a;
      const std::string problem = Apply(script.commands[c], *control, *rack);
      *report += line + (problem.empty() ? "" : " (" + problem + ")") + "\n";
    }
    // The attacker's hits of this frame, on the bubble while it has one,
    // else on the hull.
    for (const ShieldScript::Attack& attack : script.attacks) {
      const int64_t from = FrameAt(attack.from), to = FrameAt(attack.to);
      if (frame < from || frame >= to) continue;
      const auto hitsBy = [&](int64_t f) {
        return static_cast<int64_t>(
            std::floor(static_cast<double>(f - from) * CombatWorld::kFrameSeconds * attack.rate));
      };
      const int64_t hits = hitsBy(frame + 1) - hitsBy(frame);
      IDamageable* hull = ship.GetInterfacePlain<IDamageable>();
      for (int64_t h = 0; h < hits; ++h) {
        DamageInfo dose;
        dose.amounts[attack.kind] = attack.amount;
        // From ahead along the ship's axis: the shot strikes the bubble
        // while its body is in the world (the hit shows there, told through
        // the ship's defence system as a weapon's impact is), else it flies
        // on to the ship's nose.
        const oVector4 along(0.0f, 0.0f, -1.0f, 0.0f), back(0.0f, 0.0f, 1.0f, 0.0f);
        oVector4 struck;
        if (StrikeAlong(world.PhysicsWorld(), kShotFrom, kShotTo, dose, &struck)) {
          if (defence != nullptr) defence->HitShields(along, struck, attack.amount);
        } else if (hull != nullptr) {
          HitRecord hit;
          hull->ApplyDoseAt(kNose, along, back, dose, oSymbolTable::kInvalidSymbol, hit);
        }
      }
    }
    world.Frame();
    if (bubbles != nullptr) {
      const BubbleView::Drawn drawn = bubbles->Frame();
      if (drawn.draws > 0) ++bubbleFrames;
      bubbleDraws += drawn.draws;
    }
    for (const std::string& line : recorder.Take()) *report += line + "\n";
    if ((frame + 1) % 60 == 0 && ship.IsLive()) {
      *report += StatusLine(static_cast<double>(frame + 1) / 60.0, arguments[0], ship, *rack, shield, impacts) + "\n";
      if (bubbles != nullptr && frame + 1 == 60 && shield != nullptr) {
        const auto* emitter = static_cast<ShieldEmitterModule*>(shield);
        const auto* module = GameObjectHandle(emitter->GetOwnerHandle()).GetInterfacePlain<IModule>();
        *report += Format("bubble model \"%s\": %s\n", module != nullptr ? module->GetMountName().Text() : "",
                          emitter->BubbleInstance() == nullptr       ? "none"
                          : emitter->DistortionInstance() == nullptr ? "the bubble only"
                                                                     : "the bubble and its distortion pass");
      }
      if (bubbles != nullptr) {
        *report += Format("t=%g bubble drawn in %u frames, %u draws\n", static_cast<double>(frame + 1) / 60.0,
                          bubbleFrames, bubbleDraws);
      }
      bubbleFrames = bubbleDraws = 0;
    }
    if (!ship.IsLive()) {
      *report += Format("t=%g %s destroyed\n", static_cast<double>(frame + 1) / 60.0, arguments[0].c_str());
      break;
    }
  }
  if (ship.IsLive()) messages->RemoveListener(&recorder);
  return 0;
}

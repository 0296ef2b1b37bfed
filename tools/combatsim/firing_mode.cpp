// combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>]: the
// ship's weapons deployed and fired, their shots, clip and store, status,
// its heat sinks launched, and the ship's weapons channel, heat and posted
// tokens (see combat_modes.h).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_id.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/aiming_rig.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/electronic_countermeasure.h"
#include "game/weapons/incoming_scan_component.h"
#include "game/weapons/pulse_emitter.h"
#include "game/weapons/target_scanner.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_text.h"
#include "tools/combatsim/combat_world.h"
#include "tools/combatsim/impact_recorder.h"

namespace firing_mode {
namespace {

using combat_text::Format;
using combat_text::FrameAt;
using combat_text::ParseSeconds;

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
  // The module's values, where a spin-up gives its level.
  GenericParamTable* values = nullptr;
  IWeaponControl* control = nullptr;
  bool onTarget = false;
  // The slot's deployable mount and the weapon's aiming rig (null: none).
  IDeployableModuleMount* mount = nullptr;
  IAimingRig* aimingRig = nullptr;
};

// The angle (degrees) between the weapon's world aim and the line from its
// aim node (else its current firing point) to the target; false before the
// weapon has aimed or without a node or a placed target.
bool AimErrorDegrees(IWeaponControl& weapon, const GameObjectHandle& target, float* out) {
  const oVector4 aim = weapon.Aim().worldAim;
  if (!std::isfinite(aim.x()) || !std::isfinite(aim.y()) || !std::isfinite(aim.z())) return false;
  const KinematicOutput* node =
      weapon.GetAimNode() != nullptr ? weapon.GetAimNode() : weapon.GetCurrentFiringPointNode();
  oVector4 there;
  if (node == nullptr || !LocationPositionOf(target, &there)) return false;
  const oMatrix44 frame = KinematicOutputFrame(*node);
  const oVector4 line = there - frame.translation;
  const float lengths = Length3f(line) * Length3f(aim);
  if (!(lengths > 0.0f)) return false;
  const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Dot3f(line, aim) / lengths));
  *out = std::acos(cosine) * 57.2957795f;
  return true;
}

// The angle (degrees) between a frame's forward axis and the line from it
// to the target; false without a placed target.
bool FrameErrorDegrees(const oMatrix44& frame, const GameObjectHandle& target, float* out) {
  oVector4 there;
  if (!LocationPositionOf(target, &there)) return false;
  const oVector4 line = there - frame.translation;
  const float lengths = Length3f(line) * Length3f(frame.rows[2]);
  if (!(lengths > 0.0f)) return false;
  const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Dot3f(line, frame.rows[2]) / lengths));
  *out = std::acos(cosine) * 57.2957795f;
  return true;
}

// The angle (degrees) between the forward axis of the weapon's current
// firing point, which its shots leave along, and the line from it to the
// target; false without a firing point or a placed target.
bool MuzzleErrorDegrees(const IWeaponControl& weapon, const GameObjectHandle& target, float* out) {
  const KinematicOutput* node = weapon.GetCurrentFiringPointNode();
  return node != nullptr && FrameErrorDegrees(KinematicOutputFrame(*node), target, out);
}

// Where a mount or an aiming rig is: deployed, retracted or moving between.
template <class Rig>
const char* RigStateName(const Rig& rig) {
  if (rig.IsDeployed()) return "deployed";
  return rig.IsRetracted() ? "retracted" : "moving";
}

std::string PositionText(const oVector4& at) {
  return Format("(%.2f, %.2f, %.2f)", static_cast<double>(at.x()) + 0.0, static_cast<double>(at.y()) + 0.0,
                static_cast<double>(at.z()) + 0.0);
}

// A joint's angle for the report: "-" for a joint the weapon lacks (an
// angle that rounds to 0 prints as 0.000, whichever side it is on).
std::string JointText(const AimJoint* joint) {
  if (joint == nullptr) return "-";
  const double value = std::round(static_cast<double>(joint->value) * 1000.0) / 1000.0;
  return Format("%.3f", value + 0.0);
}

std::string JointRangeText(const AimJoint* joint) {
  return joint != nullptr
             ? Format("[%.3f, %.3f]", static_cast<double>(joint->minimum), static_cast<double>(joint->maximum))
             : std::string("-");
}

// A pip's channel by name (-1 resets the distribution; -2: no such name).
int32_t PipChannel(const std::string& name) {
  static const char* const kNames[] = {"weapons", "engines", "systems"};
  for (int32_t i = 0; i < 3; ++i) {
    if (name == kNames[i]) return i;
  }
  return name == "reset" ? -1 : -2;
}

// The stand-in radar's range on a ship that fires at a target.
constexpr float kRadarRange = 5000.0f;

bool ParseMetres(const std::string& text, float* out) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 1e6) return false;
  *out = static_cast<float>(value);
  return true;
}

// The value a weapon's spin-up keeps its level in.
constexpr const char* kSpinLevel = "SpinLevel";

// One fitted pulse emitter.
struct Pulse {
  std::string slot;
  IPulseEmitter* emitter = nullptr;
  bool emitted = false;
};

// One fitted heat sink launcher, launched by request at the script's
// times rather than on the weapons' trigger.
struct HeatSink {
  std::string slot;
  IHeatsinkLauncher* launcher = nullptr;
  IMagazine* magazine = nullptr;
  IAmmoStore* store = nullptr;
  bool deploying = false;
  int32_t launches = 0;
  uint32_t lastStore = 0;
};

// One fitted chaff launcher, deployed by request at the script's times.
struct Chaff {
  std::string slot;
  IChaffLauncher* launcher = nullptr;
  IMagazine* magazine = nullptr;
  IAmmoStore* store = nullptr;
  const char* state = "";
  int32_t deployments = 0;
};

// One fitted scanner, its activation held over the script's window.
struct ScannerDevice {
  std::string slot;
  const IScanner* scanner = nullptr;
  IModuleActivation* trigger = nullptr;
  int32_t state = Scanner::kIdle;
  int32_t scans = 0;
};

const char* ScanStateName(int32_t state) {
  switch (state) {
    case Scanner::kScanning:
      return "scanning";
    case Scanner::kScanComplete:
      return "complete";
    default:
      return "idle";
  }
}

// One fitted ECM, its activation held over the script's window.
struct Ecm {
  std::string slot;
  const ElectronicCountermeasure* ecm = nullptr;
  IModuleActivation* trigger = nullptr;
  uint8_t state = ElectronicCountermeasure::kReady;
  int32_t pulses = 0;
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

// What a chaff launcher is doing, in a word.
const char* ChaffState(const IChaffLauncher& launcher) {
  if (launcher.IsDeploying()) return "deploying";
  if (launcher.IsReloading()) return "reloading";
  return launcher.CanDeploy() ? "ready" : "held";
}

// Prints each token the ship posts, as it comes.
class TokenPrinter final : public IShipMessageListener {
 public:
  // who: "" for the firing ship, else the ship named before "token".
  TokenPrinter(std::string* report, std::string who) : report_(report), who_(std::move(who)) {}
  void OnShipMessage(int32_t channel, const oStringA& message) override;
  double now = 0.0;

 private:
  std::string* report_;
  std::string who_;
};

// Listens to a ship's message hub for as long as it lives.
class Listening {
 public:
  Listening(IShipMessages* messages, IShipMessageListener* listener) : messages_(messages), listener_(listener) {
    if (messages_ != nullptr) messages_->AddListener(listener_);
  }
  ~Listening() {
    if (messages_ != nullptr) messages_->RemoveListener(listener_);
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  IShipMessages* messages_;
  IShipMessageListener* listener_;
};

// The status bits a hardpoint holds, as one mask.
uint32_t StatusMask(const IHardpoint& hardpoint) {
  uint32_t mask = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (hardpoint.TestStatusFlags(1u << bit)) mask |= 1u << bit;
  }
  return mask;
}

void TokenPrinter::OnShipMessage(int32_t channel, const oStringA& message) {
  *report_ += Format("t=%.3f %s%stoken %d %s\n", now, who_.c_str(), who_.empty() ? "" : " ", channel, message.Text());
}

}  // namespace
}  // namespace firing_mode

int RunFiringMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  using namespace firing_mode;
  double seconds = 12.0, from = 1.0, to = 1e9, pulseFrom = -1.0, pulseTo = -1.0, ecmFrom = -1.0, ecmTo = -1.0,
         scanFrom = -1.0, scanTo = -1.0;
  std::vector<double> heatSinkTimes, chaffTimes, targetChaffTimes;
  std::string targetName;
  float targetAt[3] = {0.0f, 0.0f, 0.0f};
  // The pilot's pips: when, and to which channel (-1: reset).
  std::vector<std::pair<double, int32_t>> pips;
  bool good = !arguments.empty();
  for (size_t i = 1; good && i < arguments.size();) {
    if (arguments[i] == "--seconds" && i + 1 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &seconds) && seconds > 0.0;
      i += 2;
    } else if (arguments[i] == "--pulse" && i + 2 < arguments.size()) {
      good =
          ParseSeconds(arguments[i + 1], &pulseFrom) && ParseSeconds(arguments[i + 2], &pulseTo) && pulseTo > pulseFrom;
      i += 3;
    } else if (arguments[i] == "--heatsink" && i + 1 < arguments.size()) {
      double at = 0.0;
      good = ParseSeconds(arguments[i + 1], &at);
      heatSinkTimes.push_back(at);
      i += 2;
    } else if (arguments[i] == "--ecm" && i + 2 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &ecmFrom) && ParseSeconds(arguments[i + 2], &ecmTo) && ecmTo > ecmFrom;
      i += 3;
    } else if (arguments[i] == "--chaff" && i + 1 < arguments.size()) {
      double at = 0.0;
      good = ParseSeconds(arguments[i + 1], &at);
      chaffTimes.push_back(at);
      i += 2;
    } else if (arguments[i] == "--target-chaff" && i + 1 < arguments.size()) {
      double at = 0.0;
      good = ParseSeconds(arguments[i + 1], &at);
      targetChaffTimes.push_back(at);
      i += 2;
    } else if (arguments[i] == "--target" && i + 4 < arguments.size() && targetName.empty()) {
      targetName = arguments[i + 1];
      good = !targetName.empty() && ParseMetres(arguments[i + 2], &targetAt[0]) &&
             ParseMetres(arguments[i + 3], &targetAt[1]) && ParseMetres(arguments[i + 4], &targetAt[2]);
      i += 5;
    } else if (arguments[i] == "--scan" && i + 2 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &scanFrom) && ParseSeconds(arguments[i + 2], &scanTo) && scanTo > scanFrom;
      i += 3;
    } else if (arguments[i] == "--pip" && i + 2 < arguments.size()) {
      double at = 0.0;
      const int32_t channel = PipChannel(arguments[i + 2]);
      good = ParseSeconds(arguments[i + 1], &at) && channel >= -1;
      pips.emplace_back(at, channel);
      i += 3;
    } else if (arguments[i] == "--trigger" && i + 2 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &from) && ParseSeconds(arguments[i + 2], &to) && to > from;
      i += 3;
    } else {
      good = false;
    }
  }
  good = good && (targetChaffTimes.empty() || !targetName.empty());
  if (!good) {
    *report +=
        "usage: combatsim firing <ship> [--seconds <n>] [--trigger <from> <to>] [--pulse <from> <to>] "
        "[--heatsink <at>]... [--chaff <at>]... [--ecm <from> <to>] [--target <ship> <x> <y> <z>] [--pip <at> "
        "<weapons|engines|systems|reset>]... [--scan <from> <to>] [--target-chaff <at>]...\n";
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
  // With a target both ships are placed: the target where it was asked
  // for, the firing ship at the origin with its radar.
  GameObjectHandle target;
  if (!targetName.empty()) {
    // It hears the scans run on it.
    target = world.SpawnShipAt(targetName, targetAt, 0.0f, &error, {IncomingScanComponent::kClassKey});
    if (!target.IsSet()) {
      *report += error + "\n";
      return 1;
    }
  }
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const GameObjectHandle ship = target.IsSet() ? world.SpawnShipAt(arguments[0], origin, kRadarRange, &error)
                                               : world.SpawnShip(arguments[0], &error);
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
  if (target.IsSet()) {
    // The target is selected as the pilot selects it, and read back as the
    // ship's weapons see it.
    auto* targeting = ship.GetInterfacePlain<ITargeting>();
    const auto* selected = ship.GetInterfacePlain<IShipTargeting>();
    if (targeting == nullptr || selected == nullptr) {
      *report += "\"" + arguments[0] + "\" has no targeting\n";
      return 1;
    }
    targeting->SetTarget(target);
    GameObjectHandle held;
    const bool holds = selected->GetTarget(&held) && held == target;
    *report += Format(
        "target %s at %g %g %g m, %.1f m away, radar %g m: %s\n", targetName.c_str(), static_cast<double>(targetAt[0]),
        static_cast<double>(targetAt[1]), static_cast<double>(targetAt[2]),
        std::sqrt(static_cast<double>(targetAt[0]) * targetAt[0] + static_cast<double>(targetAt[1]) * targetAt[1] +
                  static_cast<double>(targetAt[2]) * targetAt[2]),
        static_cast<double>(kRadarRange), holds ? "selected" : "not selected");
  }
  // A scanner scans only for the local player: the pilot the world makes
  // for it flies the ship.
  if (scanFrom >= 0.0) {
    const GameObjectHandle pilot = world.SpawnLocalPilot();
    if (!pilot.IsSet()) {
      *report += "the local pilot could not be made\n";
      return 1;
    }
    control->pilot = pilot;
    *report += Format("pilot: the local player's\n");
  }
  // A commander's ship with its hardpoints deployed.
  control->owned = false;
  control->hardpointsDeployed = true;
  std::vector<Weapon> weapons;
  std::vector<Pulse> pulses;
  std::vector<HeatSink> heatSinks;
  std::vector<Chaff> chaffs;
  std::vector<Ecm> ecms;
  std::vector<ScannerDevice> scanners;
  const bool settled = world.RunUntil([&] {
    if (!rack->IsSettled()) return false;
    weapons.clear();
    pulses.clear();
    heatSinks.clear();
    chaffs.clear();
    ecms.clear();
    scanners.clear();
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      const GameObjectHandle module = rack->ModuleInSlot(i);
      if (module.IsSet() && !module.IsLive()) return false;
      if (auto* emitter = module.IsSet() ? module.GetInterfacePlain<IPulseEmitter>() : nullptr) {
        pulses.push_back(Pulse{rack->SlotName(i).Text(), emitter, false});
      }
      auto* hardpoint = module.IsSet() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
      if (const auto* scanner = hardpoint != nullptr ? module.GetInterfacePlain<IScanner>() : nullptr) {
        scanners.push_back(ScannerDevice{rack->SlotName(i).Text(), scanner,
                                         module.GetInterfacePlain<IModuleActivation>(), Scanner::kIdle, 0});
        continue;
      }
      auto* countermeasure = hardpoint != nullptr ? module.GetInterfacePlain<IElectronicCountermeasure>() : nullptr;
      if (const auto* ecm = dynamic_cast<const ElectronicCountermeasure*>(countermeasure)) {
        ecms.push_back(Ecm{rack->SlotName(i).Text(), ecm, module.GetInterfacePlain<IModuleActivation>(),
                           ElectronicCountermeasure::kReady, 0});
        continue;
      }
      auto* magazine = hardpoint != nullptr ? module.GetInterfacePlain<IMagazine>() : nullptr;
      if (magazine == nullptr) continue;
      if (auto* launcher = module.GetInterfacePlain<IHeatsinkLauncher>()) {
        heatSinks.push_back(HeatSink{rack->SlotName(i).Text(), launcher, magazine,
                                     module.GetInterfacePlain<IAmmoStore>(), false, 0, 0});
        continue;
      }
      if (auto* launcher = module.GetInterfacePlain<IChaffLauncher>()) {
        chaffs.push_back(
            Chaff{rack->SlotName(i).Text(), launcher, magazine, module.GetInterfacePlain<IAmmoStore>(), "", 0});
        continue;
      }
      Weapon weapon;
      weapon.slot = rack->SlotName(i).Text();
      weapon.object = module;
      weapon.hardpoint = hardpoint;
      weapon.trigger = module.GetInterfacePlain<IModuleActivation>();
      weapon.magazine = magazine;
      weapon.store = module.GetInterfacePlain<IAmmoStore>();
      weapon.values = module.GetInterfacePlain<GenericParamTable>();
      weapon.control = module.GetInterfacePlain<IWeaponControl>();
      weapon.mount = rack->MountInSlot(i);
      // A weapon hung on an aiming rig names that rig's object as its mount.
      const GameObjectHandle mountedOn = hardpoint->GetMountHandle();
      if (mountedOn.IsSet() && mountedOn != module) weapon.aimingRig = mountedOn.GetInterfacePlain<IAimingRig>();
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
  // The target's chaff launchers, deployed at the --target-chaff times.
  std::vector<Chaff> targetChaffs;
  if (const auto* targetRack = target.IsSet() ? target.GetInterfacePlain<IModuleProvider>() : nullptr) {
    const bool ready = world.RunUntil([&] {
      if (!targetRack->IsSettled()) return false;
      targetChaffs.clear();
      for (uint32_t i = targetRack->FirstSlot(); i < targetRack->EndSlot(); ++i) {
        const GameObjectHandle module = targetRack->ModuleInSlot(i);
        if (module.IsSet() && !module.IsLive()) return false;
        auto* launcher = module.IsSet() ? module.GetInterfacePlain<IChaffLauncher>() : nullptr;
        auto* magazine = launcher != nullptr ? module.GetInterfacePlain<IMagazine>() : nullptr;
        if (magazine == nullptr) continue;
        targetChaffs.push_back(
            Chaff{targetRack->SlotName(i).Text(), launcher, magazine, module.GetInterfacePlain<IAmmoStore>(), "", 0});
      }
      return true;
    });
    if (!ready) {
      *report += "\"" + targetName + "\" did not settle: " + CombatWorld::ReadinessOf(target) + "\n";
      return 1;
    }
  }
  for (Chaff& chaff : targetChaffs) {
    chaff.state = ChaffState(*chaff.launcher);
    *report += Format("target chaff %s: %s, loaded %d, store %u\n", chaff.slot.c_str(), chaff.state,
                      chaff.magazine->RoundsLoaded(), chaff.store != nullptr ? chaff.store->GetRounds(0) : 0u);
  }
  for (HeatSink& sink : heatSinks) {
    sink.lastStore = sink.store != nullptr ? sink.store->GetRounds(0) : 0u;
    *report += Format("heatsink %s: loaded %d, store %u, deploy time %g s\n", sink.slot.c_str(),
                      sink.magazine->RoundsLoaded(), sink.store != nullptr ? sink.store->GetRounds(0) : 0u,
                      static_cast<double>(sink.launcher->GetDeployTime()));
  }
  for (Chaff& chaff : chaffs) {
    chaff.state = ChaffState(*chaff.launcher);
    *report += Format("chaff %s: %s, loaded %d, store %u\n", chaff.slot.c_str(), chaff.state,
                      chaff.magazine->RoundsLoaded(), chaff.store != nullptr ? chaff.store->GetRounds(0) : 0u);
  }
  for (const Ecm& ecm : ecms) {
    *report += Format("ecm %s: range %g m\n", ecm.slot.c_str(), static_cast<double>(ecm.ecm->Range()));
  }
  for (const ScannerDevice& device : scanners) {
    const auto* scanner = dynamic_cast<const Scanner*>(device.scanner);
    if (scanner == nullptr) continue;
    const Scanner::Tuning& tuning = scanner->GetTuning();
    *report += Format("scanner %s: type %d, range %g m, cone %g deg, scan %g s, fall back %g s\n", device.slot.c_str(),
                      tuning.scanType, static_cast<double>(tuning.range), static_cast<double>(tuning.coneHalfAngle),
                      static_cast<double>(tuning.scanTime), static_cast<double>(tuning.fallBackTime));
  }
  // The tokens heard until the run ends; the listener leaves on every way
  // out.
  TokenPrinter tokens(report, "");
  const Listening listening(ship.GetInterfacePlain<IShipMessages>(), &tokens);
  // And what the target hears, such as being scanned.
  TokenPrinter targetTokens(report, "target");
  const Listening listeningToTarget(target.IsSet() ? target.GetInterfacePlain<IShipMessages>() : nullptr,
                                    &targetTokens);
  for (Weapon& weapon : weapons) {
    weapon.lastStore = weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u;
    *report += Format("weapon %s: clip %d of %d, store %u\n", weapon.slot.c_str(), weapon.magazine->RoundsLoaded(),
                      weapon.magazine->ClipSize(), weapon.store != nullptr ? weapon.store->GetRounds(0) : 0u);
    // A weapon that turns joints: its mount rig and their ranges (radians).
    const AimBlock* aim = weapon.control != nullptr ? &weapon.control->Aim() : nullptr;
    if (aim != nullptr && (aim->yaw != nullptr || aim->pitch != nullptr)) {
      const IKinematicRig* rig = weapon.hardpoint->GetMountRig();
      *report +=
          Format("weapon %s: rig %s, yaw %s, pitch %s\n", weapon.slot.c_str(), rig != nullptr ? rig->GetRigName() : "-",
                 JointRangeText(aim->yaw).c_str(), JointRangeText(aim->pitch).c_str());
    }
    // A weapon on a slot mount: the mount's rig and where it stands, and
    // the aiming rig the weapon hangs on.
    if (weapon.mount != nullptr) {
      const IKinematicRig* mountRig = weapon.mount->GetRig();
      const IKinematicRig* aimingRig = weapon.aimingRig != nullptr ? weapon.aimingRig->GetRig() : nullptr;
      *report += Format("weapon %s: mount %s at %s m, aiming rig %s\n", weapon.slot.c_str(),
                        mountRig != nullptr ? mountRig->GetRigName() : "-",
                        mountRig != nullptr ? PositionText(mountRig->GetWorldTransform().translation).c_str() : "-",
                        aimingRig != nullptr ? aimingRig->GetRigName() : "-");
    }
  }
  const int64_t frames = FrameAt(seconds);
  const int64_t pullAt = FrameAt(from), releaseAt = FrameAt(to);
  const int64_t ecmAt = ecmFrom >= 0.0 ? FrameAt(ecmFrom) : -1, ecmEnd = ecmTo >= 0.0 ? FrameAt(ecmTo) : -1;
  const int64_t scanAt = scanFrom >= 0.0 ? FrameAt(scanFrom) : -1, scanEnd = scanTo >= 0.0 ? FrameAt(scanTo) : -1;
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
    for (const double at : heatSinkTimes) {
      if (FrameAt(at) != frame) continue;
      for (HeatSink& sink : heatSinks) sink.launcher->RequestLaunch();
      *report += Format("t=%g pilot heatsink\n", now);
    }
    if (frame == ecmAt || frame == ecmEnd) {
      for (Ecm& ecm : ecms) {
        if (ecm.trigger != nullptr) ecm.trigger->SetTrigger(frame == ecmAt);
      }
      *report += Format("t=%g pilot ecm %s\n", now, frame == ecmAt ? "on" : "off");
    }
    for (const auto& [at, channel] : pips) {
      if (FrameAt(at) != frame) continue;
      static const char* const kNames[] = {"weapons", "engines", "systems"};
      if (control->powerCommands.Count() >= IShipControl::kMaxPowerCommands) {
        *report += Format("t=%g pilot pip dropped: the queue is full\n", now);
        continue;
      }
      control->powerCommands.Append(IShipControl::PowerCommand{channel < 0 ? 0 : 2, channel});
      *report += Format("t=%g pilot pip %s\n", now, channel < 0 ? "reset" : kNames[channel]);
    }
    if (frame == scanAt || frame == scanEnd) {
      for (ScannerDevice& device : scanners) {
        if (device.trigger != nullptr) device.trigger->SetTrigger(frame == scanAt);
      }
      *report += Format("t=%g pilot scan %s\n", now, frame == scanAt ? "on" : "off");
    }
    for (const double at : chaffTimes) {
      if (FrameAt(at) != frame) continue;
      for (Chaff& chaff : chaffs) chaff.launcher->RequestDeploy();
      *report += Format("t=%g pilot chaff\n", now);
    }
    for (const double at : targetChaffTimes) {
      if (FrameAt(at) != frame) continue;
      for (Chaff& chaff : targetChaffs) chaff.launcher->RequestDeploy();
      *report += Format("t=%g target chaff\n", now);
    }
    const double after = static_cast<double>(frame + 1) * CombatWorld::kFrameSeconds;
    tokens.now = after;
    targetTokens.now = after;
    world.Frame();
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
      // The weapon's lock, as it is won and lost.
      const bool onTarget = weapon.control != nullptr && weapon.control->Aim().onTarget;
      if (onTarget != weapon.onTarget) {
        *report += Format("t=%.3f %s %s\n", after, weapon.slot.c_str(), onTarget ? "on target" : "off target");
      }
      weapon.onTarget = onTarget;
    }
    for (HeatSink& sink : heatSinks) {
      const bool deploying = sink.launcher->IsDeploying();
      if (deploying != sink.deploying) {
        if (deploying) ++sink.launches;
        *report += Format("t=%.3f %s heatsink %s, loaded %d, store %u\n", after, sink.slot.c_str(),
                          deploying ? "deployed" : "ejected", sink.magazine->RoundsLoaded(),
                          sink.store != nullptr ? sink.store->GetRounds(0) : 0u);
      }
      sink.deploying = deploying;
      const uint32_t store = sink.store != nullptr ? sink.store->GetRounds(0) : 0u;
      if (store < sink.lastStore) {
        *report += Format("t=%.3f %s heatsink reload took %u, store %u\n", after, sink.slot.c_str(),
                          sink.lastStore - store, store);
      }
      sink.lastStore = store;
    }
    for (Ecm& ecm : ecms) {
      const uint8_t state = ecm.ecm->GetState();
      if (state == ecm.state) continue;
      if (state == ElectronicCountermeasure::kCoolingDown) {
        ++ecm.pulses;
        *report += Format("t=%.3f %s ecm pulse of %.0f m at charge %.3f\n", after, ecm.slot.c_str(),
                          static_cast<double>(ecm.ecm->LastPulse()), static_cast<double>(ecm.ecm->Charge()));
      }
      *report += Format("t=%.3f %s ecm %s\n", after, ecm.slot.c_str(), EcmStateName(state));
      ecm.state = state;
    }
    for (Chaff& chaff : chaffs) {
      const char* state = ChaffState(*chaff.launcher);
      if (state == chaff.state) continue;
      if (chaff.launcher->IsDeploying()) ++chaff.deployments;
      *report += Format("t=%.3f %s chaff %s, loaded %d, store %u\n", after, chaff.slot.c_str(), state,
                        chaff.magazine->RoundsLoaded(), chaff.store != nullptr ? chaff.store->GetRounds(0) : 0u);
      chaff.state = state;
    }
    for (Chaff& chaff : targetChaffs) {
      const char* state = ChaffState(*chaff.launcher);
      if (state == chaff.state) continue;
      *report += Format("t=%.3f target %s chaff %s\n", after, chaff.slot.c_str(), state);
      chaff.state = state;
    }
    for (ScannerDevice& device : scanners) {
      const int32_t state = device.scanner->GetSubState();
      if (state == device.state) continue;
      if (state == Scanner::kScanComplete) ++device.scans;
      *report += Format("t=%.3f %s scan %s, progress %.3f\n", after, device.slot.c_str(), ScanStateName(state),
                        static_cast<double>(device.scanner->GetProgress()));
      device.state = state;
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
      // Only a weapon given a target has a lock.
      // (The weapon's own target holds only within a frame: the one sent to
      // the peers stays.)
      const GameObjectHandle aimedAt =
          weapon.control != nullptr ? weapon.control->GetReplicatedTarget() : GameObjectHandle();
      if (aimedAt.IsSet()) {
        const AimBlock& aim = weapon.control->Aim();
        *report += Format("t=%g %s target %s lock %.3f %s\n", second, weapon.slot.c_str(),
                          aimedAt == target ? targetName.c_str() : "other", static_cast<double>(aim.aimLevel),
                          aim.onTarget ? "on" : "off");
        // A weapon that aims: the angle between where it points and where
        // the target is seen from its aim node (else its firing point).
        float aimError = 0.0f;
        if (AimErrorDegrees(*weapon.control, aimedAt, &aimError)) {
          *report += Format("t=%g %s aim error %.2f deg\n", second, weapon.slot.c_str(), static_cast<double>(aimError));
        }
        // A weapon whose aim turns its mount rig's joints: their angles
        // (radians) and how far off the target its firing point, which
        // the joints carry, points.
        float muzzleError = 0.0f;
        if ((aim.yaw != nullptr || aim.pitch != nullptr) &&
            MuzzleErrorDegrees(*weapon.control, aimedAt, &muzzleError)) {
          *report += Format("t=%g %s joints yaw %s pitch %s muzzle error %.2f deg\n", second, weapon.slot.c_str(),
                            JointText(aim.yaw).c_str(), JointText(aim.pitch).c_str(), static_cast<double>(muzzleError));
        }
      }
      // A weapon on a slot mount: the mount's and the aiming rig's state,
      // and where its firing point, which the aiming rig carries, stands.
      if (weapon.mount != nullptr) {
        const KinematicOutput* point =
            weapon.control != nullptr ? weapon.control->GetCurrentFiringPointNode() : nullptr;
        *report +=
            Format("t=%g %s mount %s aiming rig %s firing point %s m\n", second, weapon.slot.c_str(),
                   RigStateName(*weapon.mount), weapon.aimingRig != nullptr ? RigStateName(*weapon.aimingRig) : "-",
                   point != nullptr ? PositionText(KinematicOutputFrame(*point).translation).c_str() : "-");
        // Where its last shot left from, and how far off the target along.
        oMatrix44 shotFrom;
        float off = 0.0f;
        if (impacts.LastFiringPointOf(weapon.object, &shotFrom) && aimedAt.IsSet() &&
            FrameErrorDegrees(shotFrom, aimedAt, &off)) {
          *report += Format("t=%g %s last shot from %s m, %.2f deg off the target\n", second, weapon.slot.c_str(),
                            PositionText(shotFrom.translation).c_str(), static_cast<double>(off));
        }
      }
      // Only a weapon that spins up has the level.
      if (weapon.values != nullptr && weapon.values->Get(kSpinLevel)) {
        *report += Format("t=%g %s spin %.3f\n", second, weapon.slot.c_str(),
                          static_cast<double>(*weapon.values->GetOrInsertFloat(kSpinLevel)));
      }
    }
    for (const ScannerDevice& device : scanners) {
      *report +=
          Format("t=%g %s scan %s progress %.3f cone %.3f\n", second, device.slot.c_str(),
                 ScanStateName(device.scanner->GetSubState()), static_cast<double>(device.scanner->GetProgress()),
                 static_cast<double>(device.scanner->GetConeQuality()));
    }
    auto* plant = ship.GetInterfacePlain<IPowerPlant>();
    IPowerDistributor* distributor = plant != nullptr ? plant->GetDistributor() : nullptr;
    const auto* heat = ship.GetInterfacePlain<ShipHeatState>();
    // The distribution in half pips, once the pilot has moved a pip.
    const std::string split =
        pips.empty() || distributor == nullptr
            ? std::string()
            : Format(" pips %u/%u/%u", distributor->HalfPips(0), distributor->HalfPips(1), distributor->HalfPips(2));
    *report += Format("t=%g %s weapons %s heat %s%s\n", second, arguments[0].c_str(),
                      distributor != nullptr ? Format("%.3f", distributor->Charge(0)).c_str() : "-",
                      heat != nullptr ? Format("%.3f", heat->GetHeatLevel()).c_str() : "-", split.c_str());
  }
  for (const HeatSink& sink : heatSinks) {
    *report += Format("heatsink %s: %d launches\n", sink.slot.c_str(), sink.launches);
  }
  for (const Chaff& chaff : chaffs) {
    *report += Format("chaff %s: %d deployments\n", chaff.slot.c_str(), chaff.deployments);
  }
  for (const Ecm& ecm : ecms) {
    *report += Format("ecm %s: %d pulses\n", ecm.slot.c_str(), ecm.pulses);
  }
  for (const ScannerDevice& device : scanners) {
    *report += Format("scanner %s: %d scans\n", device.slot.c_str(), device.scans);
  }
  // What the target knows of the scans.
  if (const auto* scanned =
          target.IsSet() && !scanners.empty() ? target.GetInterfacePlain<IIncomingScans>() : nullptr) {
    *report += Format("target %s: being scanned %s, scanned by the ship %s\n", targetName.c_str(),
                      scanned->IsBeingScanned() ? "yes" : "no", scanned->HasCompletedScan(ship, 0) ? "yes" : "no");
  }
  for (const Weapon& weapon : weapons) {
    *report += Format("weapon %s: %lld shots, %d reloads\n", weapon.slot.c_str(), static_cast<long long>(weapon.shots),
                      weapon.reloads);
  }
  return 0;
}

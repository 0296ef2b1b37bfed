// combatsim cargo <ship>: the ship's cargo hatch and scoop in the combat
// world (see combat_modes.h).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_hatch.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_objects.h"
#include "game/ship/flight/drone_launcher_component.h"
#include "game/ship_modules/breathing_mask_module.h"
#include "game/ship_modules/cargo_hatch_component.h"
#include "game/ship_modules/cockpit_component.h"
#include "game/ship_modules/module_definition.h"
#include "game/weapons/drones/drone_component.h"
#include "src/core/text/symbol.h"
#include "tools/combatsim/combat_modes.h"
#include "tools/combatsim/combat_overlay.h"
#include "tools/combatsim/combat_text.h"
#include "tools/combatsim/combat_world.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/standin_session.h"

namespace cargo_mode {
namespace {

using combat_text::Format;
using combat_text::FrameAt;
using combat_text::ParseSeconds;

// Parses a whole decimal number from 0 to 10000. Text that does not begin with a number leaves end
// at its start, and trailing text such as the x in "7x" leaves it short of the terminator, so both
// are refused. A value too large for long is clamped by strtol and then fails the upper bound. On
// failure *out keeps its earlier value. Zero passes, so options that need at least one check that
// themselves.
bool ParseCount(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value < 0 || value > 10000) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Indexed directly by the value GetHatchState returns, so the order must follow the hatch's
// states. The names end up in the report word for word.
constexpr const char* kStateNames[] = {"DoorsClosed",  "DoorsSwungOpen",      "DoorsSlidOpen", "CargoScoopLowered",
                                       "DoorsLowered", "DockingTubeExtended", "Malfunction"};

// The seven names cover states 0 to 6; a value outside them, such as -1 or 7, gives "unknown"
// instead of reading past the table. The freighter's and the raider's reports share it.
const char* StateName(int32_t state) {
  return state >= 0 && state < static_cast<int32_t>(std::size(kStateNames)) ? kStateNames[state] : "unknown";
}

// Prints each token the ship posts, stamped with the end of its frame
// (after the prefix: "token", or "raider token" for the limpet's ship).
class TokenPrinter final : public IShipMessageListener {
 public:
  // Both pointers are borrowed: the report belongs to the caller of the mode, and the prefix must
  // outlive the printer, which holds for the string literals used here.
  explicit TokenPrinter(std::string* report, const char* prefix = "token") : report_(report), prefix_(prefix) {}
  void OnShipMessage(int32_t channel, const oStringA& message) override {
    *report_ += Format("t=%.3f %s %d %s\n", now, prefix_, channel, message.Text());
  }
  // The frame loop sets this before it runs the world's frame, because the messages arrive during
  // that frame and the listener has no clock of its own.
  double now = 0.0;

 private:
  std::string* report_;
  const char* prefix_;
};

// Adds the listener for as long as this object lives. A null message interface turns both ends
// into no-ops, which is how a run without a raider passes through the same code. It has to be
// declared after its printer, so that it is destroyed first and the ship is not left with a dead
// listener.
class Listening {
 public:
  Listening(IShipMessages* messages, IShipMessageListener* listener) : messages_(messages), listener_(listener) {
    if (messages_ != nullptr) messages_->AddListener(listener_);
  }
  ~Listening() {
    if (messages_ != nullptr) messages_->RemoveListener(listener_);
  }
  // A copy would remove the same listener a second time when it is destroyed.
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  IShipMessages* messages_;
  IShipMessageListener* listener_;
};

struct Ejection {
  // Seconds from the start of the run; FrameAt turns it into the frame on which the pilot acts.
  double at = 0.0;
  uint32_t count = 0;
};

// A scripted hit on the cockpit module (kinetic, an amount of health), or
// its repair in full (amount below 0).
struct CockpitHit {
  double at = 0.0;
  // The sign picks the action: the parser requires an amount above 0 for damage and writes -1 for
  // a repair.
  float amount = 0.0f;
};

// The ship's cockpit module ("ShipCockpit") with its breathing mask and
// the life support module beside it, as the run reports them.
struct CockpitView {
  // FindCockpit fills cockpit and health together or returns an empty view, so testing cockpit for
  // null is enough before health is used. The damageable and lifeSupport pointers can be null by
  // themselves and need their own checks.
  GameObjectHandle module;
  const CockpitComponent* cockpit = nullptr;
  IModuleHealth* health = nullptr;
  IDamageable* damageable = nullptr;
  const ILifeSupport* lifeSupport = nullptr;

  const CombatOverlay* Overlay() const {
    // The conditional yields a temporary handle, and binding it to a const reference keeps it
    // alive to the end of the function. The mask is looked up on each call, so a mask that goes
    // away later reads as no overlay.
    const GameObjectHandle& mask = cockpit != nullptr ? cockpit->MaskObject() : GameObjectHandle();
    auto* overlay = mask.IsGoingLiveOrLater() ? mask.GetInterfacePlain<IOverlayController>() : nullptr;
    return dynamic_cast<const CombatOverlay*>(overlay);
  }
  // The mask's fade (0 without a mask).
  float Fade() const {
    const GameObjectHandle& mask = cockpit != nullptr ? cockpit->MaskObject() : GameObjectHandle();
    const auto* breathing = mask.IsGoingLiveOrLater()
                                ? dynamic_cast<const BreathingMaskModule*>(mask.GetInterfacePlain<IBreathingMask>())
                                : nullptr;
    return breathing != nullptr ? breathing->Fade() : 0.0f;
  }
  // What the screen's overlay was last handed: "off", or its opacity.
  std::string OverlayText() const {
    const CombatOverlay* overlay = Overlay();
    // Three cases read as "off": no overlay to be had from the mask, an overlay that is disabled,
    // and one that has no data yet. Otherwise the opacity is given to three decimals, so 0.5
    // becomes "0.500".
    if (overlay == nullptr || !overlay->IsEnabled() || !overlay->HasData()) return "off";
    return Format("%.3f", static_cast<double>(overlay->Alpha()));
  }
  // Gives -1 without a life support module. That differs from the -2 that Watched starts with,
  // which means the atmosphere has not been read yet.
  int32_t Atmosphere() const { return lifeSupport != nullptr ? lifeSupport->GetAtmosphereState() : -1; }
  const char* StateName() const {
    // Reads cockpit without a null check, so it may be called only on a view whose cockpit was
    // found.
    return cockpit->IsBreached() ? CockpitComponent::kBreachedAtStart : CockpitComponent::kNormalAtStart;
  }
};

// Builds the view from the rack's named modules. An empty view means the ship has no usable
// cockpit: the module is missing or not live, is not a CockpitComponent, or has no health. Life
// support is optional and does not empty the view. It keeps no state, so a wait can call it again
// until the mask appears.
CockpitView FindCockpit(IModuleProvider& rack) {
  CockpitView view;
  view.module = rack.GetModuleByName("ShipCockpit");
  if (!view.module.IsLive()) return CockpitView();
  view.cockpit = dynamic_cast<const CockpitComponent*>(view.module.GetInterfacePlain<ICockpit>());
  view.health = view.module.GetInterfacePlain<IModuleHealth>();
  view.damageable = view.module.GetInterfacePlain<IDamageable>();
  if (view.cockpit == nullptr || view.health == nullptr) return CockpitView();
  const GameObjectHandle support = rack.GetModuleByName("LifeSupport");
  view.lifeSupport = support.IsLive() ? support.GetInterfacePlain<ILifeSupport>() : nullptr;
  return view;
}

// The limpet's ship stands on the freighter's vertical, this far above it by
// default, its hatch (which throws downwards) turned towards the freighter:
// below the freighter it is turned upside down.
constexpr float kRaiderHeight = 300.0f;
// This count goes into the raider's hold and, when the commander flies the raider, into the
// commander's stored cargo too, so that hold and server begin with the same number.
constexpr uint32_t kRaiderDrones = 2;
// Indexed by the launcher's state. ReportRaider checks the index against a literal 5, so a change
// in the number of names needs that bound changed with it.
constexpr const char* kLauncherStates[] = {"idle", "opening", "releasing", "cooling down", "disabled"};
// The steps of a limpet's cargo job, in the order the launcher gives them.
constexpr const char* kLimpetTasks[] = {"pursue", "approach", "hold", "siphon", "detach"};

// The limpet's ship and its launcher, and the limpet it launched.
struct Raider {
  // The fields at -1 have not been read yet. For the hatch, scoop phase, hold and clamp the first
  // reading is stored silently and only later changes are printed; the launcher's state is printed
  // from its first reading.
  GameObjectHandle ship;
  IModuleProvider* rack = nullptr;
  ICargoHatch* hatch = nullptr;
  ICargoContainer* hold = nullptr;
  IShipControl* control = nullptr;
  GameObjectHandle canister;  // the freighter's canister it targets
  int32_t hatchState = -1;
  int32_t phase = -1;
  int32_t held = -1;
  // 1 in the maw, 0 out of it, -1 while there is no canister to test. Since -1 matches neither
  // result, the first test of a canister is printed whichever way it goes.
  int32_t inMaw = -1;
  // The launcher and its trigger are taken from the same module. The launcher is held as its
  // concrete class because the run asks it for its drone counts, its data and its pending server
  // requests.
  DroneLauncherComponent* launcher = nullptr;
  IFireGroupTrigger* trigger = nullptr;
  GameObjectHandle limpet;
  int32_t launcherState = -1;
  int32_t task = -1;
  int32_t attached = -1;
  // Set once the limpet has finished or disappeared. From then on its tasks and distance are no
  // longer reported, while the launcher's state still is.
  bool gone = false;
};

// The limpet's place, and how far it is from the freighter.
float DistanceBetween(const GameObjectHandle& a, const GameObjectHandle& b) {
  oVector4 p, q;
  // When either object has no position the result is -1, which no real distance can be, and the
  // report prints it as -1.0 m.
  if (!LocationPositionOf(a, &p) || !LocationPositionOf(b, &q)) return -1.0f;
  return Length3f(q - p);
}

// The launcher's and the limpet's changes in this frame.
void ReportRaider(Raider& raider, const GameObjectHandle& freighter, double after, std::string* report) {
  // The launcher is used without a null check here; the frame loop makes this call only when a
  // launcher was found.
  const int32_t state = raider.launcher->Launcher().GetState();
  if (state != raider.launcherState) {
    *report += Format("t=%.3f launcher %s, %u drones, %u out\n", after,
                      state >= 0 && state < 5 ? kLauncherStates[state] : "unknown", raider.launcher->GetCarried(),
                      raider.launcher->GetActive());
  }
  raider.launcherState = state;
  // The first drone in the launcher's list is adopted, and only while no limpet is set, so the
  // report follows one limpet even if the launcher has others out.
  if (!raider.limpet.IsSet() && raider.launcher->Launcher().Drones().Count() > 0) {
    raider.limpet = raider.launcher->Launcher().Drones()[0];
    *report += Format("t=%.3f limpet launched, %.1f m from the freighter\n", after,
                      static_cast<double>(DistanceBetween(raider.limpet, freighter)));
  }
  if (!raider.limpet.IsSet() || raider.gone) return;
  const auto* drone = raider.limpet.IsGoingLiveOrLater()
                          ? dynamic_cast<const DroneComponent*>(raider.limpet.GetInterfacePlain<IDrone>())
                          : nullptr;
  // A limpet counts as gone when its object can no longer be reached as a DroneComponent, or when
  // its run state has reached kFinished. The line is printed once, because the gone flag ends the
  // function earlier from the next frame on.
  if (drone == nullptr || drone->RunStateValue() >= DroneComponent::kFinished) {
    *report += Format("t=%.3f limpet gone\n", after);
    raider.gone = true;
    return;
  }
  // Outside the running state the task is taken as -1, which is stored but not printed. A limpet
  // that stops running and then resumes the same task therefore has that task printed again.
  const int32_t task =
      drone->RunStateValue() == DroneComponent::kRunning ? static_cast<int32_t>(drone->CurrentTask()) : -1;
  if (task != raider.task && task >= 0) {
    *report += Format("t=%.3f limpet %s, %.1f m from the freighter\n", after, task < 5 ? kLimpetTasks[task] : "unknown",
                      static_cast<double>(DistanceBetween(raider.limpet, freighter)));
  }
  raider.task = task;
  const int32_t attached = drone->IsAttached() ? 1 : 0;
  // The first reading only sets the baseline, so a limpet that starts out free does not produce an
  // "unclamped" line.
  if (attached != raider.attached && raider.attached >= 0) {
    *report += Format("t=%.3f limpet %s\n", after, attached != 0 ? "clamped" : "unclamped");
  }
  raider.attached = attached;
}

// The raider's hatch, scoop and hold, and its canister in and out of its
// maw.
void ReportRaiderHatch(Raider& raider, uint32_t targetCanister, double after, std::string* report) {
  // Without a raider there is no hatch, so the frame loop can call this unconditionally. With one,
  // the setup has already refused a raider that lacks a hold, which is why the hold is read below
  // without a check.
  if (raider.hatch == nullptr) return;
  const int32_t state = raider.hatch->GetHatchState();
  if (state != raider.hatchState && raider.hatchState >= 0) {
    *report += Format("t=%.3f raider hatch %s\n", after, StateName(state));
  }
  raider.hatchState = state;
  const int32_t phase = raider.hatch->GetScoopPhase();
  if (phase != raider.phase && raider.phase >= 0) *report += Format("t=%.3f raider scoop phase %d\n", after, phase);
  raider.phase = phase;
  if (raider.canister.IsSet() && raider.canister.IsGoingLiveOrLater()) {
    CargoMawTest test;
    // TestMaw gives the verdict and also fills in the distance and relative speed. Only a change
    // of verdict is printed, with the numbers of the frame in which it changed.
    const int32_t inMaw = raider.hatch->TestMaw(raider.canister, &test) ? 1 : 0;
    if (inMaw != raider.inMaw) {
      *report += Format("t=%.3f raider maw %s, %.2f m, %.2f m/s\n", after, inMaw != 0 ? "in" : "out",
                        static_cast<double>(test.distance), static_cast<double>(test.relativeSpeed));
    }
    raider.inMaw = inMaw;
  } else if (raider.canister.IsSet() && raider.inMaw >= 0) {
    *report += Format("t=%.3f raider canister %u gone\n", after, targetCanister);
    // Going back to -1 makes the "gone" line appear once. A canister that was never tested while
    // it was there gets no such line.
    raider.inMaw = -1;
  }
  const int32_t held = raider.hold->GetUsedSlots();
  if (held != raider.held && raider.held >= 0) *report += Format("t=%.3f raider hold %d\n", after, held);
  raider.held = held;
}

// What the run watches change from frame to frame.
struct Watched {
  // The starting values lie outside what the run reads, so the first comparison can tell "not read
  // yet" from a change. The hatch state is printed on the first frame; the scoop phase, hold,
  // health, breach, atmosphere and fade store their first reading silently.
  int32_t hatch = -1;
  int32_t phase = -1;
  size_t canisters = 0;
  int32_t held = -1;
  int32_t inMaw = -1;
  float health = -1.0f;
  int32_t breached = -1;
  int32_t atmosphere = -2;
  int32_t fadeStep = -1;  // 0 off, 1-4 each quarter of the fade begun, 5 full
};

// The cargo requests the server answered since the last call, with their
// fields ("&qty=" for a merged batch) and statuses.
void ReportServer(webapi_standin::StandInSession& web, double at, size_t* served, std::string* report) {
  // The index in *served belongs to the caller and carries over between calls, so replies printed
  // by an earlier call are not printed again.
  const std::vector<webapi_standin::RecordedReply> replies = web.server.Replies();
  if (*served >= replies.size()) return;  // nothing answered since the last call
  const std::vector<webapi_standin::RecordedRequest> requests = web.server.Requests();
  for (; *served < replies.size(); ++*served) {
    const webapi_standin::RecordedReply& reply = replies[*served];
    // A match at position 0 means the path starts with this prefix. Other replies are skipped but
    // still counted as served. The first 11 characters, "1.5/vantor/", are cut off when the path
    // is printed, so a line reads "cargo/" and what follows; a change of prefix needs that offset
    // changed too.
    if (reply.path.rfind("1.5/vantor/cargo/", 0) != 0) continue;
    // Each request has its reply, in order.
    std::string fields;
    // Request and reply are paired by index, and the fields are printed only if the paths agree.
    // Otherwise the reply is still reported, just without fields.
    if (*served < requests.size() && requests[*served].path == reply.path) {
      for (const char* name : {"cmdrId", "commodityName", "canID", "finalQty", "ownerId", "legalCarrierId", "qty"}) {
        const auto found = requests[*served].fields.find(name);
        if (found != requests[*served].fields.end()) fields += Format(" %s=%s", name, found->second.c_str());
      }
    }
    *report += Format("t=%.3f server %s %s%s: %d\n", at, reply.method.c_str(), reply.path.c_str() + 11, fields.c_str(),
                      reply.status);
  }
}

// The world's clock waits for the server: the ship reads the reply in
// its next pass, however long the server took (the deadline guards a
// hang).
template <typename Awaits>
void WaitForServer(webapi_standin::StandInSession& web, const Awaits& awaits) {
  // This limit is in real time, not world time. When it runs out the function returns without an
  // error and the run goes on with the request still open. If nothing is awaited, the loop body
  // does not run at all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (awaits() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Updating with zero seconds lets the session deal with replies while no time passes for it,
    // however many times the loop turns.
    web.Update(0.0f);
  }
}

// The cockpit's changes in this frame: its health, its state, the life
// support's atmosphere and the mask's fade at each quarter it passes.
void ReportCockpit(const CockpitView& cockpit, double after, Watched* last, std::string* report) {
  // The view must hold a cockpit, since its cockpit and health pointers are used unchecked. The
  // health starts at -1 in Watched, so the first reading is stored without a line.
  const float health = cockpit.health->GetHealth();
  if (health != last->health && last->health >= 0.0f) {
    *report += Format("t=%.3f cockpit health %.3f\n", after, static_cast<double>(health));
  }
  last->health = health;
  const int32_t breached = cockpit.cockpit->IsBreached() ? 1 : 0;
  if (breached != last->breached && last->breached >= 0) {
    *report += Format("t=%.3f cockpit %s\n", after, cockpit.StateName());
  }
  last->breached = breached;
  const int32_t atmosphere = cockpit.Atmosphere();
  if (atmosphere != last->atmosphere && last->atmosphere > -2) {
    *report += Format("t=%.3f life support %s\n", after, atmosphere == 1 ? "breathable" : "unbreathable");
  }
  last->atmosphere = atmosphere;
  const float fade = cockpit.Fade();
  // Reduces the fade to six steps, so that a smooth fade prints a few lines and not one per frame.
  // A fade of 0.1 gives step 1, 0.3 gives 1 + floor(1.2) = 2, and 0.99 gives 1 + floor(3.96) = 4.
  // The two ends are split off first: 0 or less is step 0, and 1 or more is step 5.
  const int32_t step = fade <= 0.0f ? 0 : fade >= 1.0f ? 5 : 1 + static_cast<int32_t>(std::floor(fade * 4.0f));
  if (step != last->fadeStep && last->fadeStep >= 0) {
    *report +=
        Format("t=%.3f mask fade %.3f overlay %s\n", after, static_cast<double>(fade), cockpit.OverlayText().c_str());
  }
  last->fadeStep = step;
}

}  // namespace
}  // namespace cargo_mode

// Reads the options, starts the server if one is asked for, brings up the freighter and the
// optional raider, then steps the world frame by frame and writes what changed to the report. Each
// setup step relies on the ones before it: the server comes before any ship, and the raider after
// the freighter it targets. A setup that fails adds its reason to the report and returns 1.
int RunCargoMode(CombatWorld& world, const std::vector<std::string>& arguments, std::string* report) {
  using namespace cargo_mode;
  double seconds = 10.0;
  std::string commodity = "Water";
  uint32_t load = 4;
  std::vector<Ejection> ejections;
  // A negative time means the scoop was not asked for.
  double scoopFrom = -1.0, scoopTo = -1.0;
  uint32_t targetCanister = 0;  // the n-th canister thrown (0: none)
  std::vector<CockpitHit> cockpitHits;
  uint64_t commanderId = 0;  // a commander the stand-in web API keeps (0: none)
  // The commander flies the raider rather than the freighter.
  bool raiderCommander = false;
  std::string raiderName;  // the limpet's ship (empty: none)
  double limpetAt = 0.0;
  double raiderHeight = kRaiderHeight;
  double raiderScoopFrom = -1.0, raiderScoopTo = -1.0;
  uint32_t raiderCanister = 0;  // the freighter's n-th canister, the raider's target (0: none)
  // The first word has to be the ship's name; one that starts with "--" is taken as an option with
  // the ship left out.
  bool good = !arguments.empty() && arguments[0].rfind("--", 0) != 0;
  // The loop header does not advance i; each branch steps over its own option and values. The
  // first bad value clears good and ends the loop. An option that is unknown or has too few words
  // after it falls through to the last branch and is refused as well.
  for (size_t i = 1; good && i < arguments.size();) {
    if (arguments[i] == "--seconds" && i + 1 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &seconds) && seconds > 0.0;
      i += 2;
    } else if (arguments[i] == "--load" && i + 2 < arguments.size()) {
      commodity = arguments[i + 1];
      // A load of 0 is allowed and leaves the freighter's hold without cargo.
      good = ParseCount(arguments[i + 2], &load);
      i += 3;
    } else if (arguments[i] == "--eject" && i + 2 < arguments.size()) {
      Ejection ejection;
      good = ParseSeconds(arguments[i + 1], &ejection.at) && ParseCount(arguments[i + 2], &ejection.count) &&
             ejection.count > 0;
      ejections.push_back(ejection);
      i += 3;
    } else if (arguments[i] == "--scoop" && i + 2 < arguments.size()) {
      good =
          ParseSeconds(arguments[i + 1], &scoopFrom) && ParseSeconds(arguments[i + 2], &scoopTo) && scoopTo > scoopFrom;
      i += 3;
    } else if (arguments[i] == "--cockpit-damage" && i + 2 < arguments.size()) {
      CockpitHit hit;
      double amount = 0.0;
      // ParseSeconds serves here as a plain number parser for the amount. Zero is refused, and so
      // is anything negative, because a negative amount is how a repair is stored.
      good = ParseSeconds(arguments[i + 1], &hit.at) && ParseSeconds(arguments[i + 2], &amount) && amount > 0.0;
      hit.amount = static_cast<float>(amount);
      cockpitHits.push_back(hit);
      i += 3;
    } else if (arguments[i] == "--server" && i + 1 < arguments.size()) {
      uint32_t id = 0;
      // Requiring that no commander is set yet rules out a repeated --server and also --server
      // together with --raider-server, so one run has one commander at most.
      good = ParseCount(arguments[i + 1], &id) && id > 0 && commanderId == 0;
      commanderId = id;
      i += 2;
    } else if (arguments[i] == "--raider-server" && i + 1 < arguments.size()) {
      uint32_t id = 0;
      good = ParseCount(arguments[i + 1], &id) && id > 0 && commanderId == 0;
      commanderId = id;
      raiderCommander = true;
      i += 2;
    } else if (arguments[i] == "--cockpit-repair" && i + 1 < arguments.size()) {
      CockpitHit repair;
      good = ParseSeconds(arguments[i + 1], &repair.at);
      repair.amount = -1.0f;
      cockpitHits.push_back(repair);
      i += 2;
    } else if (arguments[i] == "--limpet" && i + 2 < arguments.size()) {
      raiderName = arguments[i + 1];
      good = !raiderName.empty() && raiderName.rfind("--", 0) != 0 && ParseSeconds(arguments[i + 2], &limpetAt);
      i += 3;
    } else if (arguments[i] == "--raider-at" && i + 1 < arguments.size()) {
      char* end = nullptr;
      raiderHeight = std::strtod(arguments[i + 1].c_str(), &end);
      // The height must be a complete, finite number, which shuts out "inf" and "nan", with a size
      // from 20 to 10000. The sign picks the side: 300 stands above the freighter and -300 below
      // it.
      good = end != arguments[i + 1].c_str() && *end == '\0' && std::isfinite(raiderHeight) &&
             std::fabs(raiderHeight) >= 20.0 && std::fabs(raiderHeight) <= 10000.0;
      i += 2;
    } else if (arguments[i] == "--raider-scoop" && i + 2 < arguments.size()) {
      good = ParseSeconds(arguments[i + 1], &raiderScoopFrom) && ParseSeconds(arguments[i + 2], &raiderScoopTo) &&
             raiderScoopTo > raiderScoopFrom;
      i += 3;
    } else if (arguments[i] == "--raider-target-canister" && i + 1 < arguments.size()) {
      good = ParseCount(arguments[i + 1], &raiderCanister) && raiderCanister > 0;
      i += 2;
    } else if (arguments[i] == "--target-canister" && i + 1 < arguments.size()) {
      good = ParseCount(arguments[i + 1], &targetCanister) && targetCanister > 0;
      i += 2;
    } else {
      good = false;
    }
  }
  // The raider's options need the raider. The local pilot flies one ship:
  // the raider as the commander's leaves the freighter unpiloted, without
  // the cockpit that only the local player's ship has.
  const bool raiderOptions =
      raiderHeight != kRaiderHeight || raiderScoopFrom >= 0.0 || raiderCanister > 0 || raiderCommander;
  if (good && raiderOptions && raiderName.empty()) good = false;
  // Cockpit hits need the local pilot aboard the freighter, and here the pilot is in the raider,
  // so the combination is refused before anything is spawned.
  if (good && raiderCommander && !cockpitHits.empty()) good = false;
  if (!good) {
    *report +=
        "usage: combatsim cargo <ship> [--seconds <n>] [--load <commodity> <n>] [--eject <at> <n>]... [--scoop "
        "<from> <to>] [--target-canister <n>] [--cockpit-damage <at> <amount>]... [--cockpit-repair <at>]... [--server "
        "<commander id>] [--limpet <ship> <at> [--raider-at <m>] [--raider-scoop <from> <to>] "
        "[--raider-target-canister <n>] [--raider-server <commander id>]]\n";
    return 1;
  }
  std::string error;
  // With a server the hold is the commander's as the stand-in web API
  // keeps it (the freighter's load, or the raider's drones), and the
  // commander's hatch asks it before each unit goes out or comes in, as
  // its drone launcher does before a limpet leaves.
  // The session goes before its store; the world keeps both until its
  // objects, whose requests hold the session's connection, are gone.
  struct Server {
    // Members are destroyed in reverse order, so web goes first while the store it points to still
    // exists. Swapping the two would break that.
    std::unique_ptr<standin_store::Store> store;
    std::unique_ptr<webapi_standin::StandInSession> web;
  };
  auto server = std::make_shared<Server>();
  // These are references into the shared object, not copies. Without a commander both stay null,
  // and the rest of the run tests web to know whether there is a server.
  std::unique_ptr<standin_store::Store>& store = server->store;
  std::unique_ptr<webapi_standin::StandInSession>& web = server->web;
  if (commanderId != 0) {
    standin_store::StoreData data;
    standin_store::StoredCommander commander;
    commander.id = commanderId;
    commander.name = raiderCommander ? "StandInRaiderPilot" : "StandInFreighterPilot";
    if (raiderCommander) {
      commander.cargo.push_back({"Drones", kRaiderDrones, commanderId, 0});
    } else if (load > 0) {
      commander.cargo.push_back({commodity, load, commanderId, 0});
    }
    data.commanders.push_back(commander);
    store = std::make_unique<standin_store::Store>(data);
    webapi_standin::StandIn::Options options;
    // The session gets a plain pointer, so the store has to be created first and must not be
    // replaced while the session lives.
    options.store = store.get();
    web = std::make_unique<webapi_standin::StandInSession>(options, "combatsim");
    if (!web->WaitForLogin()) {
      *report += "the stand-in web API did not log the commander in\n";
      return 1;
    }
    // The login service, the kept server and the commander's id are all in place before the first
    // ship is spawned, so no module comes up without them.
    world.ProvideService(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&web->login));
    world.Keep(server);
    world.SetLocalCommanderId(commanderId);
    *report += Format("server: commander %llu, %shold %u %s\n", static_cast<unsigned long long>(commanderId),
                      raiderCommander ? "the raider's " : "", raiderCommander ? kRaiderDrones : load,
                      raiderCommander ? "Drones" : commodity.c_str());
  }
  // A cockpit script or a server puts the local pilot aboard: only the
  // local player's ship has its cockpit module and breathing mask, and
  // only its hatch asks the server.
  // With a limpet both ships stand in the world: the freighter at the origin,
  // the limpet's ship above it.
  const bool piloted = !cockpitHits.empty() || (commanderId != 0 && !raiderCommander);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const GameObjectHandle ship = raiderName.empty() ? world.SpawnShip(arguments[0], &error, piloted)
                                                   : world.SpawnShipAt(arguments[0], origin, 0.0f, &error, {}, piloted);
  if (!ship.IsSet()) {
    *report += error + "\n";
    return 1;
  }
  // These three interfaces are needed throughout the run, so a ship that lacks one is refused
  // here, with the missing ones named, and later code uses them without checks.
  auto* rack = ship.GetInterfacePlain<IModuleProvider>();
  auto* control = ship.GetInterfacePlain<IShipControl>();
  auto* hold = ship.GetInterfacePlain<ICargoContainer>();
  if (rack == nullptr || control == nullptr || hold == nullptr) {
    *report += Format("\"%s\" lacks%s%s%s\n", arguments[0].c_str(), rack == nullptr ? " a module rack" : "",
                      control == nullptr ? " a control block" : "", hold == nullptr ? " a cargo hold" : "");
    return 1;
  }
  control->owned = false;
  ICargoHatch* hatch = nullptr;
  std::string hatchSlot;
  // Waits until the rack has settled, the modules in its slots are live and the hatch has power. A
  // ship without a hatch also ends the wait, so that it is reported as having none and not as
  // having failed to settle.
  const bool settled = world.RunUntil([&] {
    if (!rack->IsSettled()) return false;
    // Cleared on each try so that a pointer from an earlier pass cannot survive. If several
    // modules offer a hatch, the one in the last slot is used.
    hatch = nullptr;
    for (uint32_t i = rack->FirstSlot(); i < rack->EndSlot(); ++i) {
      const GameObjectHandle module = rack->ModuleInSlot(i);
      if (module.IsSet() && !module.IsLive()) return false;
      if (auto* found = module.IsSet() ? module.GetInterfacePlain<ICargoHatch>() : nullptr) {
        hatch = found;
        hatchSlot = rack->SlotName(i).Text();
      }
    }
    // The hatch runs once its power is on.
    return hatch == nullptr || hatch->IsOperational();
  });
  if (!settled || hatch == nullptr) {
    *report +=
        Format("\"%s\": %s\n", arguments[0].c_str(), !settled ? "its modules did not settle" : "has no cargo hatch");
    return 1;
  }
  const CargoHatchData* data = hatch->GetHatchData();
  *report += Format("ship %s: hatch %s, %u eject bones, interval %g s, maw %g m\n", arguments[0].c_str(),
                    hatchSlot.c_str(), data != nullptr ? data->ejectBoneCount : 0u,
                    data != nullptr ? static_cast<double>(data->ejectInterval) : 0.0,
                    data != nullptr ? static_cast<double>(data->mawRange) : 0.0);
  // The cockpit, once its breathing mask is live too.
  CockpitView cockpit;
  // The result of the wait is not used. A ship without a cockpit ends it at once, and a mask that
  // does not appear is reported as "none" in the line below.
  world.RunUntil([&] {
    cockpit = FindCockpit(*rack);
    return cockpit.cockpit == nullptr || cockpit.cockpit->GetBreathingMask() != nullptr;
  });
  if (cockpit.cockpit != nullptr) {
    const ModuleDefinition definition(cockpit.cockpit->Data(), cockpit.cockpit->DataBytes());
    *report += Format("cockpit ShipCockpit: threshold %g, health %.3f, %s, mask %s, life support %s\n",
                      static_cast<double>(definition.Float(CockpitComponent::kThresholdWord)),
                      static_cast<double>(cockpit.health->GetHealth()), cockpit.StateName(),
                      cockpit.cockpit->GetBreathingMask() != nullptr ? "ready" : "none",
                      cockpit.lifeSupport == nullptr ? "none"
                      : cockpit.Atmosphere() == 1    ? "breathable"
                                                     : "unbreathable");
  } else if (!cockpitHits.empty()) {
    *report += Format("\"%s\" has no cockpit module with a breathing mask\n", arguments[0].c_str());
    return 1;
  }
  // The commodity must exist even when the load is 0, since the lookup does not depend on the
  // count.
  const ItemHandle item = world.Items()->FindItem(commodity.c_str());
  if (item.IsEmpty()) {
    *report += Format("no commodity \"%s\"\n", commodity.c_str());
    return 1;
  }
  // The reservation is taken before the units are added and handed back straight after, and only
  // if it was granted. AddUnits returns how many units it accepted, so the report can show fewer
  // loaded than were asked for.
  CargoReservation reservation = CargoReservation::TryReserve(*hold);
  const uint32_t added = hold->AddUnits(item, load, 100, false, reservation);
  if (reservation.valid) reservation.Release();
  *report += Format("hold: %u of %u %s loaded, capacity %d\n", added, load, commodity.c_str(), hold->GetCapacity());

  Raider raider;
  if (!raiderName.empty()) {
    const float above[3] = {0.0f, static_cast<float>(raiderHeight), 0.0f};
    raider.ship = world.SpawnShipAt(raiderName, above, 0.0f, &error, {}, raiderCommander);
    raider.rack = raider.ship.IsSet() ? raider.ship.GetInterfacePlain<IModuleProvider>() : nullptr;
    if (raider.rack == nullptr) {
      *report += (raider.ship.IsSet() ? "\"" + raiderName + "\" has no module rack" : error) + "\n";
      return 1;
    }
    // The same wait as for the freighter, except that it does not ask for the hatch to have power.
    // The hatch, launcher and trigger are picked up along the way and checked together afterwards.
    const bool ready = world.RunUntil([&] {
      if (!raider.rack->IsSettled()) return false;
      for (uint32_t i = raider.rack->FirstSlot(); i < raider.rack->EndSlot(); ++i) {
        const GameObjectHandle module = raider.rack->ModuleInSlot(i);
        if (module.IsSet() && !module.IsLive()) return false;
        if (auto* found = module.IsSet() ? module.GetInterfacePlain<ICargoHatch>() : nullptr) raider.hatch = found;
        if (auto* found = module.IsSet() ? module.GetInterfacePlain<IDroneController>() : nullptr) {
          raider.launcher = dynamic_cast<DroneLauncherComponent*>(found);
          raider.trigger = module.GetInterfacePlain<IFireGroupTrigger>();
        }
      }
      return true;
    });
    // Its rig and its modules' rigs (the hatch's eject bones, which the
    // limpets leave from) stand where it stands.
    oMatrix44 place = oMatrix44::Identity();
    // The half turn negates the Y and Z rows and leaves X alone. The direction the hatch throws
    // in, (0, -1, 0), becomes (0, 1, 0), which from a raider at height -300 points up at the
    // freighter at the origin.
    if (raiderHeight < 0.0) {
      // Half a turn about its X axis.
      place.rows[1] = oVector4(0.0f, -1.0f, 0.0f, 0.0f);
      place.rows[2] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    }
    place.translation = oVector4(above[0], above[1], above[2], 1.0f);
    // Skipped when the modules did not settle; that case is reported by the check further down.
    // Modules without a rig of their own are passed over.
    for (uint32_t i = raider.rack->FirstSlot(); ready && i < raider.rack->EndSlot(); ++i) {
      const GameObjectHandle module = raider.rack->ModuleInSlot(i);
      if (auto* rig = module.IsSet() ? module.GetInterfacePlain<IKinematicRig>() : nullptr)
        rig->SetRootTransform(place);
    }
    if (auto* rig = raider.ship.GetInterfacePlain<IKinematicRig>()) rig->SetRootTransform(place);
    auto* raiderHold = raider.ship.GetInterfacePlain<ICargoContainer>();
    auto* raiderTargeting = raider.ship.GetInterfacePlain<ITargeting>();
    raider.hold = raiderHold;
    raider.control = raider.ship.GetInterfacePlain<IShipControl>();
    const ItemHandle drones = world.Items()->FindItem("Drones");
    // Everything the raider needs is checked in one place. The frame loop, the raider reports and
    // the summary rely on this and use the hold, launcher and hatch of a spawned raider freely.
    if (!ready || raider.launcher == nullptr || raider.trigger == nullptr || raiderHold == nullptr ||
        raiderTargeting == nullptr || drones.IsEmpty() || raider.hatch == nullptr || raider.control == nullptr) {
      *report += Format("\"%s\": %s\n", raiderName.c_str(),
                        !ready ? "its modules did not settle"
                               : "has no drone launcher, hold, hatch, control block, targeting or drones");
      return 1;
    }
    // Its pilot's ship, not one it is given: the drones it carries are
    // its pilot's (the commander's when the commander flies it).
    raider.control->owned = false;
    CargoReservation reserved = CargoReservation::TryReserve(*raiderHold);
    raiderHold->AddUnits(drones, kRaiderDrones, 100, false, reserved);
    if (reserved.valid) reserved.Release();
    // The raider starts with the freighter as its target. With --raider-target-canister the frame
    // loop later changes that to the chosen canister, once it has been thrown.
    raiderTargeting->SetTarget(ship);
    GameObjectHandle held;
    // The target is read back through the other targeting interface, so the report says what the
    // ship really holds and not merely what was asked.
    const auto* selected = raider.ship.GetInterfacePlain<IShipTargeting>();
    const DroneLauncherData& launch = raider.launcher->Data();
    *report += Format("raider %s: %u drones, at most %u out, range %g m, freighter %.0f m away: %s\n",
                      raiderName.c_str(), raider.launcher->GetCarried(), launch.maxDrones,
                      static_cast<double>(launch.range), static_cast<double>(DistanceBetween(raider.ship, ship)),
                      selected != nullptr && selected->GetTarget(&held) && held == ship ? "targeted" : "not targeted");
  }
  TokenPrinter tokens(report);
  // Declared after its printer so that it is destroyed before it, on the early returns below as
  // well.
  const Listening listening(ship.GetInterfacePlain<IShipMessages>(), &tokens);
  TokenPrinter raiderTokens(report, "raider token");
  const Listening raiderListening(raider.ship.IsSet() ? raider.ship.GetInterfacePlain<IShipMessages>() : nullptr,
                                  &raiderTokens);
  const int64_t frames = FrameAt(seconds);
  // An unset time becomes frame -1, which the loop, counting from 0, does not reach.
  const int64_t scoopAt = scoopFrom >= 0.0 ? FrameAt(scoopFrom) : -1, scoopEnd = scoopTo >= 0.0 ? FrameAt(scoopTo) : -1;
  Watched last;
  uint32_t thrown = 0;
  // The hatch's own view: its canisters and eject bones.
  auto* hatchAsks = dynamic_cast<CargoHatchComponent*>(hatch);
  const CargoHatchComponent* component = hatchAsks;
  if (component == nullptr) {
    *report += "the hatch is not a cargo hatch component\n";
    return 1;
  }
  auto* targeting = ship.GetInterfacePlain<ITargeting>();
  // Targeting is required only when a canister is to be targeted; other runs accept a ship without
  // it.
  if (targetCanister > 0 && targeting == nullptr) {
    *report += Format("\"%s\" has no targeting\n", arguments[0].c_str());
    return 1;
  }
  GameObjectHandle target;
  size_t served = 0;
  // A request of the commander's ship still out: the freighter's hatch, or
  // the raider's hatch and drone launcher.
  auto* raiderHatchAsks = dynamic_cast<CargoHatchComponent*>(raider.hatch);
  const auto awaitsServer = [&] {
    return hatchAsks->AwaitsServer() || (raiderHatchAsks != nullptr && raiderHatchAsks->AwaitsServer()) ||
           (raider.launcher != nullptr && raider.launcher->AwaitsServer());
  };
  // Each pass has a fixed order: the pilots' scripted actions, the server's answers to them, the
  // world's frame, the answers to what the frame sent, and then the report of what changed.
  // Actions are stamped with the start of the frame and changes with its end.
  for (int64_t frame = 0; frame < frames; ++frame) {
    const double now = static_cast<double>(frame) * CombatWorld::kFrameSeconds;
    for (const Ejection& ejection : ejections) {
      // An action fires on the one frame its time maps to. One scheduled at or after the end of
      // the run does not happen.
      if (FrameAt(ejection.at) != frame) continue;
      uint32_t asked = 0;
      for (const CargoEntry& unit : hold->GetContents()) {
        if (asked == ejection.count) break;
        // Asks for one unit per entry of the hold. A refused unit is passed over and not counted,
        // so "2 of 3" means the hold accepted two requests. The canisters themselves are counted
        // further down, when they appear.
        if (hold->EjectUnit(unit.line.unitId, 1)) ++asked;
      }
      *report += Format("t=%g pilot eject %u of %u\n", now, asked, ejection.count);
    }
    for (const CockpitHit& hit : cockpitHits) {
      if (FrameAt(hit.at) != frame) continue;
      if (hit.amount < 0.0f) {
        // The health pointer is known to be set here: a run with cockpit hits has already stopped
        // if the ship had no cockpit.
        cockpit.health->RepairFully();
        *report += Format("t=%g pilot cockpit repair\n", now);
      } else if (cockpit.damageable != nullptr) {
        // A direct hit on the module that passes its damage regions
        // untouched: the amount comes off its health as it is.
        DamageInfo dose = DamageInfo::Collision(hit.amount);
        dose.isDirect = true;
        HitRecord record;
        const oVector4 at(0.0f, 4.0f, 50.0f, 1.0f), along(0.0f, 0.0f, -1.0f, 0.0f), back(0.0f, 0.0f, 1.0f, 0.0f);
        cockpit.damageable->ApplyDoseAt(at, along, back, dose, oSymbolTable::kInvalidSymbol, record);
        *report += Format("t=%g pilot cockpit damage %g\n", now, static_cast<double>(hit.amount));
      }
    }
    // The trigger is pressed on the launch frame and let go on the next, so the launcher sees one
    // short press and not a trigger held down for the rest of the run.
    if (raider.trigger != nullptr && (frame == FrameAt(limpetAt) || frame == FrameAt(limpetAt) + 1)) {
      raider.trigger->Fire(frame == FrameAt(limpetAt));
      if (frame == FrameAt(limpetAt)) *report += Format("t=%g pilot launch limpet\n", now);
    }
    if (raider.control != nullptr && raiderScoopFrom >= 0.0 &&
        (frame == FrameAt(raiderScoopFrom) || frame == FrameAt(raiderScoopTo))) {
      // Assigning the comparison covers both frames: true on the starting frame lowers the scoop,
      // false on the ending frame raises it.
      raider.control->cargoScoopLowered = frame == FrameAt(raiderScoopFrom);
      *report += Format("t=%g raider pilot scoop %s\n", now, raider.control->cargoScoopLowered ? "lowered" : "raised");
    }
    if (frame == scoopAt || frame == scoopEnd) {
      control->cargoScoopLowered = frame == scoopAt;
      *report += Format("t=%g pilot scoop %s\n", now, frame == scoopAt ? "lowered" : "raised");
    }
    const double after = static_cast<double>(frame + 1) * CombatWorld::kFrameSeconds;
    tokens.now = after;
    raiderTokens.now = after;
    // The canisters as they stood before the frame; those in the later list and not in this one
    // were thrown during it.
    const std::vector<GameObjectHandle> before = component->Canisters();
    // A request the pilot's own action sent (a limpet's launch) is
    // answered before the frame, as one its frame sent is after it.
    if (web != nullptr) {
      // Replies that came in after the previous frame are printed here too, stamped with the end
      // of the present frame, in which the ship reads them. Those of the last frame are printed
      // after the loop.
      WaitForServer(*web, awaitsServer);
      ReportServer(*web, after, &served, report);
    }
    world.Frame();
    if (web != nullptr) {
      // The session gets the frame's time once, here; the waits add none, so its clock keeps pace
      // with the world's.
      web->Update(CombatWorld::kFrameSeconds);
      WaitForServer(*web, awaitsServer);
    }
    const int32_t state = hatch->GetHatchState();
    if (state != last.hatch) *report += Format("t=%.3f hatch %s\n", after, StateName(state));
    last.hatch = state;
    const int32_t phase = hatch->GetScoopPhase();
    if (phase != last.phase && last.phase >= 0) *report += Format("t=%.3f scoop phase %d\n", after, phase);
    last.phase = phase;
    // Each canister thrown out, with the eject bone it left from (the
    // hatch throws from one bone after another).
    const uint32_t bones = static_cast<uint32_t>(component->EjectBones().size());
    for (const GameObjectHandle& canister : component->Canisters()) {
      if (std::find(before.begin(), before.end(), canister) != before.end()) continue;
      // Counted before the comparisons below, so numbering starts at 1 and an option left at 0
      // matches no canister.
      ++thrown;
      // The bone it left from: the one it stands on as it is thrown.
      const ILocation* location = canister.GetInterface<ILocation>();
      oMatrix44 place = oMatrix44::Identity();
      if (location != nullptr) location->GetTransform(&place);
      std::string from = "no eject bone";
      for (uint32_t i = 0; i < bones; ++i) {
        oMatrix44 boneAt;
        // Compares positions with a tolerance of a thousandth, since floating-point places need
        // not match exactly. The first bone that is close enough is named; if none is, the text
        // stays "no eject bone".
        if (component->GetEjectBoneTransform(i, &boneAt) && Length3f(boneAt.translation - place.translation) < 1e-3f) {
          from = Format("EjectBone%u", i);
          break;
        }
      }
      *report += Format("t=%.3f canister %u from %s\n", after, thrown, from.c_str());
      // The raider is handed the canister in the same pass that first sees it, and its maw is
      // tested from then on.
      if (thrown == raiderCanister && raider.ship.IsLive()) {
        raider.canister = canister;
        auto* raiderTargeting = raider.ship.GetInterfacePlain<ITargeting>();
        if (raiderTargeting != nullptr) raiderTargeting->SetTarget(canister);
        GameObjectHandle held;
        const auto* selected = raider.ship.GetInterfacePlain<IShipTargeting>();
        *report +=
            Format("t=%.3f raider pilot target canister %u: %s\n", after, thrown,
                   selected != nullptr && selected->GetTarget(&held) && held == canister ? "selected" : "not selected");
      }
      if (thrown == targetCanister && targeting != nullptr) {
        target = canister;
        targeting->SetTarget(target);
        GameObjectHandle held;
        const auto* selected = ship.GetInterfacePlain<IShipTargeting>();
        *report +=
            Format("t=%.3f pilot target canister %u: %s\n", after, thrown,
                   selected != nullptr && selected->GetTarget(&held) && held == target ? "selected" : "not selected");
      }
    }
    // The targeted canister in and out of the maw, while it is there.
    if (target.IsSet() && target.IsGoingLiveOrLater()) {
      CargoMawTest test;
      const int32_t inMaw = hatch->TestMaw(target, &test) ? 1 : 0;
      if (inMaw != last.inMaw) {
        *report += Format("t=%.3f maw %s, %.2f m, %.2f m/s\n", after, inMaw != 0 ? "in" : "out",
                          static_cast<double>(test.distance), static_cast<double>(test.relativeSpeed));
      }
      last.inMaw = inMaw;
    } else if (target.IsSet() && last.inMaw >= 0) {
      *report += Format("t=%.3f canister %u gone\n", after, targetCanister);
      last.inMaw = -1;
    }
    const int32_t held = hold->GetUsedSlots();
    if (held != last.held && last.held >= 0) *report += Format("t=%.3f hold %d\n", after, held);
    last.held = held;
    if (cockpit.cockpit != nullptr) ReportCockpit(cockpit, after, &last, report);
    if (raider.launcher != nullptr) ReportRaider(raider, ship, after, report);
    ReportRaiderHatch(raider, raiderCanister, after, report);
    // A full status line every 60 frames, the first after frame 59, whether or not anything
    // changed. It reuses the state, phase and hold read above, so it agrees with the change lines
    // of the same frame.
    if ((frame + 1) % 60 == 0) {
      *report += Format("t=%.0f hold %d/%d hatch %s scoop %s phase %d ejecting %s canisters %zu\n", after, held,
                        hold->GetCapacity(), StateName(state), hatch->IsScoopDeployed() ? "deployed" : "stowed", phase,
                        hatch->IsEjecting() ? "yes" : "no", component->Canisters().size());
      if (raider.limpet.IsSet() && !raider.gone) {
        *report += Format("t=%.0f limpet %s %.1f m from the freighter\n", after,
                          raider.task >= 0 && raider.task < 5 ? kLimpetTasks[raider.task] : "waiting",
                          static_cast<double>(DistanceBetween(raider.limpet, ship)));
      }
      if (raider.hatch != nullptr && raider.hold != nullptr) {
        *report += Format("t=%.0f raider hold %d/%d hatch %s scoop %s phase %d\n", after, raider.hold->GetUsedSlots(),
                          raider.hold->GetCapacity(), StateName(raider.hatch->GetHatchState()),
                          raider.hatch->IsScoopDeployed() ? "deployed" : "stowed", raider.hatch->GetScoopPhase());
      }
      if (cockpit.cockpit != nullptr) {
        *report += Format("t=%.0f cockpit %s health %.3f atmosphere %d mask %.3f overlay %s\n", after,
                          cockpit.StateName(), static_cast<double>(cockpit.health->GetHealth()), cockpit.Atmosphere(),
                          static_cast<double>(cockpit.Fade()), cockpit.OverlayText().c_str());
      }
    }
  }
  if (web != nullptr) {
    // Prints the replies that arrived after the last frame, which no later pass of the loop is
    // there to report.
    ReportServer(*web, static_cast<double>(frames) * CombatWorld::kFrameSeconds, &served, report);
    // The commander found below points into this snapshot, so the snapshot has to stay in scope
    // until its cargo has been listed.
    const standin_store::StoreData kept = store->Snapshot();
    const standin_store::StoredCommander* commander = kept.FindCommander(commanderId);
    std::string lines;
    // A commander that is not found is treated as having no cargo, so the line reads "empty".
    // Printed next to the ship's own hold, this shows whether server and ship agree at the end.
    for (const standin_store::StoredCargo& line :
         commander != nullptr ? commander->cargo : std::vector<standin_store::StoredCargo>()) {
      lines += Format(" %s %u", line.commodity.c_str(), line.qty);
    }
    *report += Format("server hold:%s\n", lines.empty() ? " empty" : lines.c_str());
  }
  *report += Format("hold %d/%d, %u canisters thrown, %zu kept\n", hold->GetUsedSlots(), hold->GetCapacity(), thrown,
                    component->Canisters().size());
  if (raider.hold != nullptr) {
    std::string lines;
    for (const CargoEntry& unit : raider.hold->GetContents()) lines += Format(" %s", unit.line.itemName.Text());
    *report += Format("raider hold %d/%d:%s\n", raider.hold->GetUsedSlots(), raider.hold->GetCapacity(),
                      lines.empty() ? " empty" : lines.c_str());
  }
  // Zero means that the run was set up and went through its frames. It does not say that an
  // ejection, a scoop or a limpet succeeded; that has to be read from the report.
  return 0;
}

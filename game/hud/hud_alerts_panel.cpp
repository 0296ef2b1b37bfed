/*
 * Polls the ship's state and collects its messages, then turns both into calls on the info movie
 * and into sounds. FromShip gathers the interfaces, and Bind clears the cached states and
 * registers with the message hub. Update then runs StatePass, which compares fresh readings with
 * the caches, followed by QueuePass, which releases at most one message. Because of that order, a
 * message queued by a state change can go out in the same update. Messages from the hub and from
 * StatePass share one queue, filled through Push.
 */
#include "game/hud/hud_alerts_panel.h"

#include <algorithm>
#include <utility>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/game_services.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/audio_target_events.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/g_force.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_danger_state.h"
#include "game/interfaces/supercruise.h"
#include "src/core/diagnostics/report_channel.h"

namespace hud_alerts {

constexpr const char* kInfoSound = "MessageInfo_b";
constexpr const char* kWarningSound = "WarningMalfunction_b";
constexpr const char* kPositiveSound = "MessageInfoPositive_b";
constexpr const char* kMissileSound = "AlarmIncomingMissle_b";
// Life support at or below this many seconds is the urgent alarm.
constexpr float kLifeSupportUrgent = 30.0f;

// The position in the table is the malfunction type, so the order must not change: 3 gives jammed
// and 14 gives eject_random_cargo. Types outside 0 to 14, such as -1 or 15, fall back to the
// generic key, which type 13 also uses.
const char* MalfunctionKey(int32_t type) {
  static const char* const kKeys[] = {
      "MALFUNCTION_generic",
      "MALFUNCTION_disrupted",
      "MALFUNCTION_overheating",
      "MALFUNCTION_jammed",
      "MALFUNCTION_reduced_power",
      "MALFUNCTION_scrambling_power",
      "MALFUNCTION_eject_heatsink_early",
      "MALFUNCTION_misaligned",
      "MALFUNCTION_flight_assist_disabled",
      "MALFUNCTION_misfire",
      "MALFUNCTION_launcher_confused",
      "MALFUNCTION_pylon_jammed",
      "MALFUNCTION_intermitent_firing",
      "MALFUNCTION_generic",
      "MALFUNCTION_eject_random_cargo",
  };
  return type >= 0 && type < static_cast<int32_t>(sizeof kKeys / sizeof kKeys[0]) ? kKeys[type] : kKeys[0];
}

}  // namespace hud_alerts

// The sources hold plain pointers without owning them, so what they point to has to outlive the
// panel that uses them.
HudAlertSources HudAlertSources::FromShip(const GameObjectHandle& ship) {
  HudAlertSources sources;
  sources.params = ship.GetInterface<GenericParamTable>();
  sources.alertLevels = ship.GetInterface<IProximityWarnings>();
  sources.danger = ship.GetInterface<IShipDangerState>();
  sources.contacts = ship.GetInterface<ISensorContacts>();
  sources.gForce = ship.GetInterface<IGForce>();
  sources.messages = ship.GetInterface<IShipMessages>();
  sources.supercruise = ship.GetInterface<ISupercruise>();
  sources.cockpit = ship.GetInterface<ICockpit>();
  sources.conditions = ship.GetInterface<CockpitAlertConditions>();
  if (const GameObject* object = GameObject::FromHandle(ship)) {
    sources.input = object->ProvideInterface<IInputManager>();
    sources.audio = object->ProvideInterface<IAudioEvents>();
  }
  IModuleProvider* modules = ship.GetInterface<IModuleProvider>();
  // The module is looked up again on each call rather than once here, so a life support module
  // that is destroyed or replaced later is noticed. The provider pointer is captured and must stay
  // valid as long as the function is used.
  sources.lifeSupport = [modules]() -> const IOxygenSupply* {
    if (modules == nullptr) return nullptr;
    const GameObjectHandle module = modules->GetModuleByName("LifeSupport");
    return module.IsLive() ? module.GetInterface<IOxygenSupply>() : nullptr;
  };
  return sources;
}

HudAlertsPanel::HudAlertsPanel(HudAlertSources sources) : sources_(std::move(sources)) {}

// The hub holds a pointer to this listener, so it has to be removed before the panel goes away.
HudAlertsPanel::~HudAlertsPanel() {
  if (bound_) Unbind();
}

void HudAlertsPanel::Bind(InternalDataPanelProxy* internal, ExternalDataPanelProxy* external, InfoPanelProxy* info) {
  internal_ = internal;
  external_ = external;
  info_ = info;
  // No reading is expected to equal kUnknown, so the first StatePass sees a change everywhere and
  // sends each lamp. A missile already incoming at that point queues its warning again, while
  // "regained consciousness" is not queued, since that needs a cached 2.
  navigation_ = proximity_ = missile_ = gForce_ = flightAlert_ = lifeSupport_ = leavingScenario_ = danger_ = kUnknown;
  // The returned pointer is kept and read by each StatePass, so later changes to the parameter are
  // seen without another lookup. This relies on the table keeping the entry in place.
  scenarioBounds_ = sources_.params != nullptr ? sources_.params->GetOrInsertInt("ScenarioBoundsWarning", 0) : nullptr;
  flightAssist_ = sources_.input != nullptr ? sources_.input->GetControl("FlightAssistFinal") : InputControlRef();
  // Tests bound_ before it is set below, so a second Bind without an Unbind switches movies
  // without registering the listener twice.
  if (sources_.messages != nullptr && !bound_) sources_.messages->AddListener(this);
  bound_ = true;
  overflowLogged_ = false;
}

void HudAlertsPanel::Unbind() {
  if (sources_.messages != nullptr && bound_) sources_.messages->RemoveListener(this);
  flightAssist_ = InputControlRef();
  bound_ = false;
}

// Only the sound pointer is stored, not its text, so callers must pass strings that outlive the
// queue, as the constants above do. At 64 entries the front one goes first, so the size never
// passes 64.
void HudAlertsPanel::Push(int32_t priority, const oStringA& message, const oStringA& shortMessage, const char* sound) {
  if (queue_.size() >= kMaxQueued) {
    queue_.pop_front();
    if (!overflowLogged_) {
      overflowLogged_ = true;
      ReportToChannel(kReportWarning, 0,
                      oStringA::FromFormat("HUD messages: more than %u queued, the oldest dropped", kMaxQueued),
                      "HudAlertsPanel");
    }
  }
  queue_.push_back(Message{priority, message, shortMessage, sound});
}

// The kind serves both as the message's priority and as the index into the sound table, so the
// range check must come before the lookup.
void HudAlertsPanel::ShowMessage(int32_t kind, const oStringA& text) {
  static const char* const kSounds[5] = {hud_alerts::kInfoSound, hud_alerts::kWarningSound, hud_alerts::kWarningSound,
                                         hud_alerts::kPositiveSound, hud_alerts::kPositiveSound};
  if (kind < 0 || kind > 4) return;
  Push(kind, text, oStringA(), kSounds[kind]);
}

void HudAlertsPanel::ShowMalfunction(int32_t type, const char* hardpointName) {
  // A null name becomes empty text because it is formatted with %s below, which needs a valid
  // string. Type 3 with the name "A" gives "$MALFUNCTION_jammed:#hardpoint_name=A;".
  const char* name = hardpointName != nullptr ? hardpointName : "";
  Push(2, oStringA::FromFormat("$%s:#hardpoint_name=%s;", hud_alerts::MalfunctionKey(type), name),
       oStringA::FromFormat("$MALFUNCTION_generic:#hardpoint_name=%s;", name), hud_alerts::kWarningSound);
}

// Without an info movie the value is dropped, yet the callers still update their caches. It is
// then sent only after another change or the next Bind.
void HudAlertsPanel::SendInt(const char* method, int32_t value) {
  if (info_ != nullptr) info_->Invoke(method, UIValue::MakeInt(value));
}

void HudAlertsPanel::Update(float elapsed) {
  StatePass();
  QueuePass(elapsed);
}

// Each block reads a value, compares it with its cache and acts only on a difference. Navigation,
// proximity, missile and g-force are also passed on to the cockpit's alert conditions, whether or
// not a movie is bound.
void HudAlertsPanel::StatePass() {
  using namespace hud_alerts;
  // 1. Navigation level.
  const int32_t navigation = sources_.alertLevels != nullptr ? sources_.alertLevels->GetObstructionState() : 0;
  if (navigation != navigation_) {
    navigation_ = navigation;
    SendInt("SetNavigationAlert", navigation);
    if (sources_.conditions != nullptr) sources_.conditions->SetNavigationLevel(navigation);
  }
  // 2. Flight assist: never in supercruise.
  int32_t flightAlert = 0;
  // In supercruise the alert stays 0, so entering it with the control active switches the lamp
  // off, and leaving it switches the lamp on again.
  if (sources_.supercruise == nullptr || !sources_.supercruise->IsSupercruising()) {
    flightAlert = flightAssist_ && flightAssist_->value != 0.0f ? 1 : 0;
  }
  if (flightAlert != flightAlert_) {
    flightAlert_ = flightAlert;
    SendInt("SetFlightAlert", flightAlert);
  }
  // 3. Proximity level.
  const int32_t proximity = sources_.alertLevels != nullptr ? sources_.alertLevels->GetProximityState() : 0;
  if (proximity != proximity_) {
    proximity_ = proximity;
    SendInt("SetProximityAlert", proximity);
    if (sources_.conditions != nullptr) sources_.conditions->SetProximityLevel(proximity);
  }
  // 4. Incoming missile: the warning once, as it begins.
  const int32_t missile = sources_.contacts != nullptr && sources_.contacts->IsMissileIncoming() ? 2 : 0;
  if (missile != missile_) {
    if (missile == 2) Push(2, oStringA("$WARNING_missile;"), oStringA(), kMissileSound);
    missile_ = missile;
    SendInt("SetMissileAlert", missile);
    if (sources_.conditions != nullptr) sources_.conditions->SetMissileState(missile);
  }
  // 5. G-force: the lamp shows 1 for unconscious, 2 for over the limits.
  const int32_t gForce = sources_.gForce != nullptr ? sources_.gForce->GetWarningLevel() : 0;
  // The lamp's numbers are swapped against the source's levels: level 2 sends 1 and level 1 sends
  // 2. The cache and the cockpit conditions keep the source's level.
  if (gForce != gForce_) {
    if (gForce == 2) {
      Push(0, oStringA("PILOT LOST CONSCIOUSNESS"), oStringA(), kInfoSound);
      SendInt("SetGForceAlert", 1);
    } else if (gForce == 1) {
      Push(1, oStringA("EXCEEDING G-FORCE LIMITS"), oStringA(), kWarningSound);
      SendInt("SetGForceAlert", 2);
    } else if (gForce == 0) {
      SendInt("SetGForceAlert", 0);
    }
    // Must run before the cache is overwritten, as it needs the previous level. A change from 2 to
    // 1 queues both the limits warning and this message; from 2 to 0 queues only this one.
    if (gForce_ == 2) Push(0, oStringA("PILOT REGAINED CONSCIOUSNESS"), oStringA(), kInfoSound);
    gForce_ = gForce;
    if (sources_.conditions != nullptr) sources_.conditions->SetGForceState(gForce);
  }
  // 6. Life support: an alarm only while the oxygen runs down.
  const IOxygenSupply* oxygen = sources_.lifeSupport ? sources_.lifeSupport() : nullptr;
  int32_t lifeSupport = 0;
  float time = 0.0f;
  const bool breached = sources_.cockpit != nullptr && sources_.cockpit->IsBreached();
  // Oxygen counts as running down when the cockpit is breached or the supply's state is 0.
  // Otherwise alarm and time both stay 0, which clears the display.
  if (oxygen != nullptr && (breached || oxygen->GetState() == 0)) {
    time = oxygen->GetRemainingSeconds();
    // 45 s left gives alarm 1, while 30 s or less gives 2. Negative times also give 2 and are
    // shown as 0 by the next line, whose negated test catches a NaN as well.
    lifeSupport = time > kLifeSupportUrgent ? 1 : 2;
    if (!(time > 0.0f)) time = 0.0f;
  }
  // A new alarm level sends the level and the time together. While the level holds, the branch
  // below sends just the time whenever it differs, so the countdown keeps moving.
  if (lifeSupport != lifeSupport_) {
    lifeSupport_ = lifeSupport;
    lifeSupportTime_ = time;
    SendInt("SetLifeSupportAlarm", lifeSupport == 1 || lifeSupport == 2 ? lifeSupport : 0);
    if (info_ != nullptr) info_->Invoke("SetLifeSupportFailureIn", UIValue::MakeFloat(time));
  } else if (time != lifeSupportTime_) {
    lifeSupportTime_ = time;
    if (info_ != nullptr) info_->Invoke("SetLifeSupportFailureIn", UIValue::MakeFloat(time));
  }
  // 7. Leaving the scenario's bounds: a message, no lamp.
  const int32_t leaving = scenarioBounds_ != nullptr && *scenarioBounds_ == 1 ? 1 : 0;
  // Only the change to 1 queues the message; returning inside the bounds just updates the cache,
  // so leaving again warns again.
  if (leaving != leavingScenario_) {
    if (leaving == 1) Push(2, oStringA("$LEAVING_SCENARIO;"), oStringA(), kWarningSound);
    leavingScenario_ = leaving;
  }
  // 8. Danger.
  const int32_t danger = sources_.danger != nullptr && sources_.danger->IsInDanger() ? 1 : 0;
  if (danger != danger_) {
    danger_ = danger;
    if (info_ != nullptr) info_->Invoke("SetDangerIndicatorVisible", UIValue::MakeInt(danger));
  }
}

void HudAlertsPanel::QueuePass(float elapsed) {
  // A longer queue drains faster.
  if (countdown_ > 0.0f) countdown_ -= elapsed * static_cast<float>(std::max<size_t>(1, queue_.size()));
  if (countdown_ > 0.0f || queue_.empty()) return;
  // The message is taken out before anything is shown, so it is used up even when there is no
  // movie or the data object cannot be created. Its sound is still posted in those cases.
  const Message next = std::move(queue_.front());
  queue_.pop_front();
  if (info_ != nullptr) {
    UIRef<UIDataObject> object = UIDataObject3::Create();
    if (object) {
      object->SetIntField(0, "priority", next.priority);
      object->SetCountedStringField(1, "message", next.message);
      object->SetCountedStringField(2, "shortMessage", next.shortMessage);
      info_->AddMessage(object);
    }
  }
  if (sources_.audio != nullptr && next.sound != nullptr) {
    const bool other = next.priority == 2 || next.priority == 4;
    sources_.audio->PostOnTarget(next.sound, other ? "OtherData" : "InfoData");
  }
  countdown_ = kMessageInterval;
}

// HudAlertsPanel: the HUD's alert lamps and its queue of short messages on
// the "InfoPanel" movie. Every 30 Hz update compares the ship's navigation
// and proximity levels, flight-assist alert, incoming missile, g-force,
// life support, scenario bounds and danger with what it last sent and
// sends the changes; some changes queue a message. Other parts of the ship
// post messages and module malfunctions through the ship's message hub,
// where the panel listens while bound. Messages leave the queue one at a
// time, at most every 0.5 s (faster while more are queued), each with its
// sound on the "InfoData" or "OtherData" audio object.
//
// The queue keeps at most kMaxQueued messages: one more drops the oldest
// (logged once per binding). It survives unbinding; the next binding shows
// what is left.
//
// Every source may be missing: its lamp then reads 0. Game thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "game/interfaces/ship_messages.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class CockpitAlertConditions;
class GameObjectHandle;
class GenericParamTable;
class IAudioEvents;
class ICockpit;
class IGForce;
class IInputManager;
class IOxygenSupply;
class IProximityWarnings;
class ISensorContacts;
class IShipDangerState;
class ISupercruise;
class InfoPanelProxy;
class InternalDataPanelProxy;
class ExternalDataPanelProxy;

// What the panel reads and where it posts, as the ship offers them.
struct HudAlertSources {
  GenericParamTable* params = nullptr;
  IInputManager* input = nullptr;
  IAudioEvents* audio = nullptr;
  const IProximityWarnings* alertLevels = nullptr;
  const IShipDangerState* danger = nullptr;
  const ISensorContacts* contacts = nullptr;
  const IGForce* gForce = nullptr;
  IShipMessages* messages = nullptr;
  const ISupercruise* supercruise = nullptr;
  const ICockpit* cockpit = nullptr;
  CockpitAlertConditions* conditions = nullptr;
  // The oxygen of the live "LifeSupport" module; null when there is none.
  std::function<const IOxygenSupply*()> lifeSupport;

  // The ship's own (and the input manager and audio events of its
  // parents).
  static HudAlertSources FromShip(const GameObjectHandle& ship);
};

class HudAlertsPanel final : public IShipMessageListener {
 public:
  static constexpr uint32_t kMaxQueued = 64;
  static constexpr float kMessageInterval = 0.5f;
  // A cache value no state takes: every lamp is sent after a binding.
  static constexpr int32_t kUnknown = 3;

  explicit HudAlertsPanel(HudAlertSources sources);
  ~HudAlertsPanel();
  HudAlertsPanel(const HudAlertsPanel&) = delete;
  HudAlertsPanel& operator=(const HudAlertsPanel&) = delete;

  void Bind(InternalDataPanelProxy* internal, ExternalDataPanelProxy* external, InfoPanelProxy* info);
  // The state pass, then the queue pass; e is the time since the last.
  void Update(float elapsed);
  void Unbind();

  // Kinds 0-4 (other kinds are dropped).
  void ShowMessage(int32_t kind, const oStringA& text);
  // "$MALFUNCTION_<kind>:#hardpoint_name=<name>;" with the generic short
  // form.
  void ShowMalfunction(int32_t type, const char* hardpointName);

  void OnShipMessage(int32_t channel, const oStringA& message) override { ShowMessage(channel, message); }
  void OnShipMalfunction(int32_t type, const char* hardpointName) override { ShowMalfunction(type, hardpointName); }

  size_t QueuedCount() const { return queue_.size(); }

 private:
  struct Message {
    int32_t priority = 0;
    oStringA message;
    oStringA shortMessage;
    const char* sound = nullptr;
  };

  void Push(int32_t priority, const oStringA& message, const oStringA& shortMessage, const char* sound);
  void StatePass();
  void QueuePass(float elapsed);
  void SendInt(const char* method, int32_t value);

  HudAlertSources sources_;
  InfoPanelProxy* info_ = nullptr;
  InternalDataPanelProxy* internal_ = nullptr;
  ExternalDataPanelProxy* external_ = nullptr;
  bool bound_ = false;
  bool overflowLogged_ = false;
  InputControlRef flightAssist_;
  int32_t* scenarioBounds_ = nullptr;

  int32_t navigation_ = kUnknown;
  int32_t proximity_ = kUnknown;
  int32_t missile_ = kUnknown;
  int32_t flightAlert_ = kUnknown;
  int32_t gForce_ = kUnknown;
  int32_t lifeSupport_ = kUnknown;
  float lifeSupportTime_ = 0.0f;
  int32_t leavingScenario_ = kUnknown;
  int32_t danger_ = kUnknown;

  std::deque<Message> queue_;
  float countdown_ = 0.0f;
};

// HudStatusPanel: the cockpit HUD's second panel. It drives the right
// movie's cargo and status tabs, the left movie's missions tab, the gauge
// movie's gauges and the fuel scoop gauge. Each update runs its steps in
// this order: throttle, power distribution, the ship gauges (fuel,
// signature, heat, damage), the cargo list, the refinery, the commander
// status (over the local character's interfaces as it finds them then),
// the ship tab, the cargo scoop, the missions list, the deployables, the
// popup guard, mass lock and cooldown and the fuel scoop gauge; then the tab-opened flags are cleared and the elapsed
// time is added to the status page's time (unless that reads "never", half the largest float).
//
// The popup guard hides the cargo popup ("HidePopup" on the right movie,
// the chosen amount back to 0) once its group holds fewer units than were
// chosen, and the missions popup on the left movie in an update in which
// the missions list changed.
//
// Binding keeps the four movies, puts every step into the state that makes
// the next update send everything (the tabs, popups and status page back
// to 0), clears the gauge's docking text, takes the "FlightAssistFinal"
// control, puts the cargo page on the right movie and the missions page on
// the left one, and registers three listeners while bound: the hold's
// (the cargo list is due again), the refinery's (the refinery data are due
// again; its flag is the scoop's refinery event) and the cargo module's
// (the scoop's target latch). Binding leaves the cargo list's own changed
// flag as it is. Unbinding takes pages, control and listeners away again;
// the movies are kept until the next binding.
//
// Game thread: the cockpit HUD component binds, updates (at most 30 times
// a second) and unbinds it; the listeners only set flags.
#pragma once

#include <cstdint>
#include <memory>

#include "game/hud/cargo_list.h"
#include "game/hud/cargo_page.h"
#include "game/hud/cargo_scoop_display.h"
#include "game/hud/commander_status.h"
#include "game/hud/hud_panels.h"
#include "game/hud/missions_list.h"
#include "game/hud/power_distribution_display.h"
#include "game/hud/refinery_display.h"
#include "game/hud/ship_gauges.h"
#include "game/hud/throttle_gauge.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/refinery.h"

class GameObjectHandle;
class IInputManager;
class IPlayerService;
class IPowerPlant;

namespace oWeb {
class IServerTime;
class WebApiConnection;
}  // namespace oWeb

struct HudStatusSources {
  ThrottleGauge::Sources throttle;
  IPowerPlant* power = nullptr;
  CockpitAlertConditions* alerts = nullptr;
  ShipGauges::Sources gauges;
  CargoList::Sources cargoList;
  CargoScoopDisplay::Sources scoop;
  CargoPage::Sources page;
  IRefineryRegistry* refinery = nullptr;
  ICargoContainer* cargo = nullptr;         // the hold's listener
  ICargoHoldEvents* cargoModule = nullptr;  // the cargo module's listener
  CommanderStatus::Sources commander;
  MissionPanelEntrySource* missions = nullptr;
  oWeb::WebApiConnection* web = nullptr;
  oWeb::IServerTime* clock = nullptr;       // fine expiries
  const IPlayerService* players = nullptr;  // the local commander
  IInputManager* input = nullptr;           // "FlightAssistFinal"

  // The ship's own (and the item database, server clock, player service
  // and input manager of its parents); the missions and the connection are
  // the caller's.
  static HudStatusSources FromShip(const GameObjectHandle& ship);
};

class HudStatusPanel final : public IHudOtherPanel {
 public:
  static constexpr int32_t kCargoPopup = 3;
  static constexpr int32_t kMissionsPopup = 4;
  // The status page's time that reads "never": half the largest float.
  static constexpr float kNever = 1.7014117e38f;

  explicit HudStatusPanel(const HudStatusSources& sources);
  ~HudStatusPanel() override;

  void Bind(const HudPanelProxies& proxies) override;
  void Unbind() override;
  void Update(float elapsed) override;

  bool IsBound() const { return bound_; }
  StatusPageRecords& Records() { return records_; }
  const StatusPageRecords& Records() const { return records_; }
  bool MissionListChanged() const { return missionListChanged_; }
  const CargoList& Cargo() const { return cargoList_; }
  const CargoScoopDisplay& ScoopStep() const { return scoop_; }
  // Takes in the missions list's web replies that have come; whether one
  // is still out.
  bool AwaitsMissionReplies() { return missions_.AwaitsReplies(); }
  const CommanderStatus& CommanderStep() const { return commander_; }
  CargoPage& CargoPageListener() { return cargoPage_; }
  MissionsSidePage& MissionsPageListener() { return missionsPage_; }

 private:
  struct CargoListener final : ICargoListener {
    explicit CargoListener(HudStatusPanel* owner) : panel(owner) {}
    void OnCargoChanged() override { panel->cargoList_.MarkChanged(); }
    HudStatusPanel* panel;
  };
  struct RefineryListener final : IRefineryListener {
    explicit RefineryListener(HudStatusPanel* owner) : panel(owner) {}
    void OnRefineryChanged(uint32_t flag) override {
      panel->refinery_.MarkChanged();
      panel->scoop_.SetRefineryEventLatch(flag != 0);
    }
    HudStatusPanel* panel;
  };
  struct CargoModuleListener final : ICargoEventListener {
    explicit CargoModuleListener(HudStatusPanel* owner) : panel(owner) {}
    void OnCargoEvent() override { panel->scoop_.SetScoopTargetLatch(); }
    HudStatusPanel* panel;
  };

  void PopupGuard();
  void DropListeners();
  uint64_t CommanderId() const;
  CommanderInterfaces Commander() const;

  HudStatusSources sources_;
  StatusPageRecords records_;
  ThrottleGauge throttle_;
  PowerDistributionDisplay power_;
  ShipGauges gauges_;
  CargoList cargoList_;
  RefineryDisplay refinery_;
  CommanderStatus commander_;
  CargoScoopDisplay scoop_;
  MissionsList missions_;
  CargoPage cargoPage_;
  MissionsSidePage missionsPage_;
  CargoListener cargoListener_{this};
  RefineryListener refineryListener_{this};
  CargoModuleListener cargoModuleListener_{this};
  RefineryListenerSubscription refinerySubscription_;
  HudPanelProxies proxies_;
  bool missionListChanged_ = false;
  bool bound_ = false;
  bool cargoListening_ = false;
  bool cargoModuleListening_ = false;
};

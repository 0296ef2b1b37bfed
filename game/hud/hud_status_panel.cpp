/*
 * Collects a ship's interfaces into sources and drives the status display's steps (throttle,
 * power, gauges, cargo, refinery, commander, scoop, missions) in a fixed order on each update. The
 * steps and the two movie pages meet in records_, which holds the open tabs and popups, the
 * selections and pointers to the live lists. Bind resets the steps and records, attaches the pages
 * to their movies and registers the ship listeners; Unbind takes the pages and listeners off
 * again. Update must come after Bind, and it clears the one-update flags only after the steps have
 * read them.
 */
#include "game/hud/hud_status_panel.h"

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_value.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/commander_statistics.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_summary.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/targeting.h"

// An unset handle gives the sources as default-built. Interfaces that several steps need are
// fetched once and copied into each step's sources, so those steps work on the same object.
HudStatusSources HudStatusSources::FromShip(const GameObjectHandle& ship) {
  HudStatusSources s;
  if (!ship.IsSet()) return s;
  IShipControl* control = ship.GetInterface<IShipControl>();
  ICargoContainer* cargo = ship.GetInterface<ICargoContainer>();
  IRefineryRegistry* refinery = ship.GetInterface<IRefineryRegistry>();
  s.alerts = ship.GetInterface<CockpitAlertConditions>();
  const IItemDatabase* items = nullptr;
  // These services are asked for through the object with ProvideInterface, while the ship's own
  // interfaces come from the handle. If the handle yields no object, items stays null and is
  // passed on as null to the cargo list and the cargo page.
  if (const GameObject* object = GameObject::FromHandle(ship)) {
    s.input = object->ProvideInterface<IInputManager>();
    s.clock = object->ProvideInterface<oWeb::IServerTime>();
    s.players = object->ProvideInterface<IPlayerService>();
    items = object->ProvideInterface<IItemDatabase>();
    s.commander.location = object->ProvideInterface<ILocationInformation>();
    s.commander.factions = object->ProvideInterface<IFactionRegistry>();
    s.commander.permits = object->ProvideInterface<IPermitRegistry>();
  }
  s.commander.law = ship.GetInterface<ICrimeAndLaw>();
  // Has to follow the block above, which fills s.clock.
  s.commander.clock = s.clock;
  s.commander.control = control;

  s.throttle.flightState = ship.GetInterface<IOperationMode>();
  s.throttle.location = ship.GetInterface<ILocation>();
  s.throttle.physics = ship.GetInterface<IShipPhysics>();
  s.throttle.drive = ship.GetInterface<IDriveProperties>();
  s.throttle.control = control;
  s.throttle.supercruise = ship.GetInterface<ISupercruise>();
  s.throttle.cruiseModule = ship.GetInterface<ISupercruiseModule>();
  s.power = ship.GetInterface<IPowerPlant>();

  s.gauges.fuel = ship.GetInterface<IFuelManager>();
  s.gauges.drive = ship.GetInterface<IFrameShiftDrive>();
  s.gauges.navigation = ship.GetInterface<INavigationTargets>();
  s.gauges.heat = ship.GetInterface<ShipHeatState>();
  s.gauges.signature = ship.GetInterface<ISignature>();
  s.gauges.control = control;
  s.gauges.cargo = cargo;
  s.gauges.rack = ship.GetInterface<IModuleProvider>();
  s.gauges.ship = ship.GetInterface<ISpaceShip>();
  s.gauges.rig = ship.GetInterface<IKinematicRig>();
  s.gauges.damage = ship.GetInterface<IDamageSummary>();

  s.cargoList.cargo = cargo;
  s.cargoList.items = items;
  s.cargoList.control = control;

  s.scoop.scoop = ship.GetInterface<ICargoScoop>();
  s.scoop.targeting = ship.GetInterface<ITargeting>();
  s.scoop.cargo = cargo;
  s.scoop.refinery = refinery;
  s.scoop.alerts = s.alerts;

  s.page.items = items;
  s.page.control = control;
  s.page.docking = ship.GetInterface<IShipDocking>();
  s.page.cargo = cargo;
  s.page.refinery = refinery;

  s.refinery = refinery;
  s.cargo = cargo;
  s.cargoModule = ship.GetInterface<ICargoHoldEvents>();
  return s;
}

// The pages keep the address of records_, so that member is reset in place and never replaced by
// another object.
HudStatusPanel::HudStatusPanel(const HudStatusSources& sources)
    : sources_(sources),
      throttle_(sources.throttle),
      power_(sources.power, sources.alerts),
      gauges_(sources.gauges),
      cargoList_(sources.cargoList),
      refinery_(sources.refinery),
      commander_(sources.commander),
      scoop_(sources.scoop),
      missions_(sources.missions, sources.web),
      cargoPage_(&records_, sources.page),
      missionsPage_(&records_, sources.missions) {
  // The records point at the lists inside the steps rather than holding copies, so a reader sees
  // each list as its step last left it.
  records_.cargoGroups = &cargoList_.Groups();
  records_.hopper = &refinery_.Hopper();
  records_.missionRows = &missions_.Rows();
}

// If the panel is still bound, the movies and the ship's interfaces must still exist here, because
// Unbind calls them to remove pointers to this panel's members.
HudStatusPanel::~HudStatusPanel() { Unbind(); }

void HudStatusPanel::Bind(const HudPanelProxies& proxies) {
  // Unbind detaches through proxies_, so it must run before the new proxies overwrite the old
  // ones.
  if (bound_) Unbind();
  proxies_ = proxies;

  // Every step starts from the values that make the next update send.
  scoop_.Bind(proxies.gauge);
  power_.Bind(proxies.gauge);
  gauges_.Bind(proxies.gauge, proxies.internal, proxies.fuelScoop);
  cargoList_.Bind(proxies.internal);
  commander_.Bind(proxies.gauge, proxies.internal);
  missions_.Bind(proxies.external);
  missionListChanged_ = false;
  // These four values outlive a rebind; the other records return to their defaults.
  const uint64_t selectedFaction = records_.selectedFaction;
  const uint64_t pendingMission = records_.pendingMissionId;
  const int32_t cargoPopupGroup = records_.cargoPopupGroup;
  const int32_t cargoPopupQuantity = records_.cargoPopupQuantity;
  // The reset also wipes the three list pointers, which is why they are set again below.
  records_ = StatusPageRecords();
  records_.selectedFaction = selectedFaction;
  records_.pendingMissionId = pendingMission;
  records_.cargoPopupGroup = cargoPopupGroup;
  records_.cargoPopupQuantity = cargoPopupQuantity;
  records_.cargoGroups = &cargoList_.Groups();
  records_.hopper = &refinery_.Hopper();
  records_.missionRows = &missions_.Rows();

  if (proxies.gauge != nullptr) {
    proxies.gauge->SetDockingInfoText(UIValue::MakeBool(false), UIValue::MakeString(""), UIValue::MakeInt(0));
  }
  // Without an input manager the throttle step gets a default control reference.
  throttle_.Bind(proxies.gauge,
                 sources_.input != nullptr ? sources_.input->GetControl("FlightAssistFinal") : InputControlRef());

  // The page is given its movie before it starts listening, so a message that arrives once it is
  // attached finds the movie set.
  cargoPage_.SetMovie(proxies.internal);
  if (proxies.internal != nullptr) proxies.internal->Target()->AttachListener(&cargoPage_);
  missionsPage_.SetMovie(proxies.external);
  if (proxies.external != nullptr) proxies.external->Target()->AttachListener(&missionsPage_);

  if (sources_.cargo != nullptr) {
    sources_.cargo->AddListener(&cargoListener_);
    // Records that the listener was really added, so DropListeners removes only what Bind
    // registered.
    cargoListening_ = true;
  }
  // The scoop step and the cargo page both find the hatch through the
  // hold's eject module when they need it.
  refinery_.Bind(proxies.internal);
  // A subscription still held is released before the new one replaces it. After an Unbind the flag
  // is already false and this does nothing.
  if (refinerySubscription_.engaged) {
    refinerySubscription_.Release();
    refinerySubscription_.engaged = false;
  }
  if (sources_.refinery != nullptr) refinerySubscription_ = sources_.refinery->SubscribeListener(&refineryListener_);
  if (sources_.cargoModule != nullptr) {
    sources_.cargoModule->AddListener(&cargoModuleListener_);
    cargoModuleListening_ = true;
  }
  bound_ = true;
}

// Each registration has its own flag, cleared here, so a second call removes nothing twice.
void HudStatusPanel::DropListeners() {
  if (cargoListening_ && sources_.cargo != nullptr) sources_.cargo->RemoveListener(&cargoListener_);
  cargoListening_ = false;
  if (refinerySubscription_.engaged) {
    refinerySubscription_.Release();
    refinerySubscription_.engaged = false;
  }
  if (cargoModuleListening_ && sources_.cargoModule != nullptr) {
    sources_.cargoModule->RemoveListener(&cargoModuleListener_);
  }
  cargoModuleListening_ = false;
}

void HudStatusPanel::Unbind() {
  if (!bound_) return;
  if (proxies_.internal != nullptr) proxies_.internal->Target()->DetachListener(&cargoPage_);
  if (proxies_.external != nullptr) proxies_.external->Target()->DetachListener(&missionsPage_);
  throttle_.Unbind();
  DropListeners();
  bound_ = false;
}

// Looked up at each call, so a change of local character is picked up at the next missions update.
// A missing service, character or commander id gives kNoCommander.
uint64_t HudStatusPanel::CommanderId() const {
  if (sources_.players == nullptr) return MissionsList::kNoCommander;
  const GameObjectHandle character = sources_.players->GetLocalCharacter();
  const IPlayerCharacter* player = character.IsSet() ? character.GetInterface<IPlayerCharacter>() : nullptr;
  if (player == nullptr || !player->HasCommanderId()) return MissionsList::kNoCommander;
  return player->GetCommanderId();
}

// Fetched afresh for each update and not stored, so no pointer to an earlier character is kept.
// Without a player service or a local character the result is the default struct.
CommanderInterfaces HudStatusPanel::Commander() const {
  CommanderInterfaces commander;
  if (sources_.players == nullptr) return commander;
  const GameObjectHandle character = sources_.players->GetLocalCharacter();
  if (!character.IsSet()) return commander;
  commander.player = character.GetInterface<IPlayerCharacter>();
  commander.standing = character.GetInterface<IReputation>();
  commander.finance = character.GetInterface<IMarketStats>();
  commander.data = character.GetInterface<ICommanderStatistics>();
  return commander;
}

// Closes a popup whose subject has changed beneath it. For cargo, a requested quantity of 5 with 3
// units left in the group hides the popup; a group that has gone counts as 0 units, so any
// positive quantity closes it.
void HudStatusPanel::PopupGuard() {
  if (records_.internalPopup == kCargoPopup) {
    uint32_t units = 0;
    const oArray<CargoGroup>& groups = cargoList_.Groups();
    for (uint32_t i = 0; i < groups.Count(); ++i) {
      if (groups[i].id == records_.cargoPopupGroup) {
        units = groups[i].units.Count();
        break;
      }
    }
    // The test for a positive quantity comes first because the cast would turn -1 into a huge
    // unsigned number. Setting the quantity to 0 below keeps the next update from hiding the popup
    // again.
    if (records_.cargoPopupQuantity > 0 && units < static_cast<uint32_t>(records_.cargoPopupQuantity)) {
      if (proxies_.internal != nullptr) proxies_.internal->HidePopup();
      records_.cargoPopupQuantity = 0;
    }
  }
  // Any reported list change closes the missions popup, whichever mission it was opened for.
  if (records_.externalPopup == kMissionsPopup && missionListChanged_) {
    if (proxies_.external != nullptr) proxies_.external->HidePopup();
  }
}

void HudStatusPanel::Update(float elapsed) {
  throttle_.Update();
  power_.Update();
  gauges_.UpdateEarly();
  cargoList_.Update(records_.internalTab);
  refinery_.Update(records_.internalTab);
  commander_.Update(Commander(), records_, elapsed);
  gauges_.UpdateShipInfo(records_.internalTab);
  scoop_.Update();
  // The missions popup is hidden only in an update in which the list
  // changed, so the flag is fresh every update.
  missionListChanged_ = false;
  // On other tabs the missions step does not run and the flag stays false, so PopupGuard leaves
  // the missions popup alone.
  if (records_.externalTab == MissionsList::kMissionsTab) {
    // Without a server clock the missions step is given time 0.
    const uint64_t now = sources_.clock != nullptr ? sources_.clock->GetServerTime() : 0;
    missionListChanged_ = missions_.Update(records_.externalTab, records_.externalTabOpened, CommanderId(), now);
  }
  gauges_.UpdateLate();
  // Runs after the cargo and missions steps, so it judges the popups against this update's lists.
  PopupGuard();

  // The opened flags last for one update. Clearing them before the missions step would hide from
  // it that its tab had just been opened.
  records_.internalTabOpened = false;
  records_.externalTabOpened = false;
  // Added last, so the steps above see the time as of the previous update. A value at or above
  // kNever is left as it is and does not start counting.
  if (records_.statusPageTime < kNever) records_.statusPageTime += elapsed;
}

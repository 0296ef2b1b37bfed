/*
 * Builds the cockpit's HUD panels over the interfaces of its ship and the services around it,
 * binds them to the cockpit's movie proxies, and drives them from the frame pass. OnActivated
 * finds the ship, makes the panels if the ship is new, groups them in a HudPanels set and binds
 * it; OnDeactivated only unbinds. Update hands the frame to schedule_, which calls back through
 * IHudPanelSet to update the set. The panels are given raw pointers to sources owned here and to
 * the ship's interfaces, so the order of making and dropping them matters.
 */
#include "game/ship/cockpit/cockpit_hud_component.h"

#include "engine/objects/game_object.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/ship_control.h"
#include "game/audio/audio_condition.h"
#include "game/frontend/location_texts.h"
#include "game/gameflow_api/web_request_context.h"
#include "game/hud/hud_alerts_panel.h"
#include "game/hud/hud_docking_panel.h"
#include "game/hud/hud_location_panel.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_options_panel.h"
#include "game/hud/hud_status_panel.h"
#include "game/hud/hud_target_panel.h"
#include "game/hud/hud_throttle_panel.h"
#include "game/hud/hud_weapons_panel.h"
#include "game/hud/ship_contact_source.h"
#include "game/hud/ship_target_source.h"
#include "game/hud/standin_missions.h"
#include "game/interfaces/authority_handoff.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_timers.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/jump_stage.h"
#include "game/interfaces/location.h"
#include "game/interfaces/location_info_service.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_types.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/system_data_source.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/targeting.h"
#include "src/core/app/main_loop.h"

namespace cockpit_hud {

// A null proxy and a proxy of another type both give null.
template <class Proxy>
Proxy* As(UIMovieProxy* proxy) {
  return dynamic_cast<Proxy*>(proxy);
}

// An unset ship handle gives null for every interface, so the panels are built even for a cockpit
// without a ship.
template <class I>
I* ShipInterface(const GameObjectHandle& ship) {
  return ship.IsSet() ? ship.GetInterface<I>() : nullptr;
}

}  // namespace cockpit_hud

const UpdatePass<CockpitHudComponent, &CockpitHudComponent::slot_, float, &CockpitHudComponent::Update>
    CockpitHudComponent::kPass;

CockpitHudComponent::CockpitHudComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

// Leaving this to member destruction would free galaxyTexts_ before the panels that were given its
// pointer, since it is declared after them. DropPanels unbinds first and frees the sources after
// their users.
CockpitHudComponent::~CockpitHudComponent() { DropPanels(); }

// The search starts at the cockpit object itself and climbs through its parents. With no ship it
// gives an empty handle, which OnActivated can still compare and build with.
GameObjectHandle CockpitHudComponent::FindShip() const {
  for (const GameObject* object = GetOwner(); object != nullptr; object = object->Parent()) {
    if (object->QueryInterface(InterfaceIdFor<ISpaceShip>()) != nullptr) return object->Handle();
  }
  return GameObjectHandle();
}

// Makes each source before the panel that points to it and keeps it in a member so that it
// outlives this call. DropPanels must have run before when panels exist, because assigning over
// the members one by one would free sources still in use by older panels.
void CockpitHudComponent::MakePanels(const GameObjectHandle& ship) {
  using cockpit_hud::ShipInterface;
  // The cockpit's markers: the gunsight panel filed on this cockpit, else
  // the one its ship (or an object above it) offers.
  IIndicatorPanel* markers = LookupInterface<IIndicatorPanel>();
  HudWeaponsSources weapons = HudWeaponsSources::FromShip(ship);
  weapons.display.markers = markers;
  weapons_ = std::make_unique<HudWeaponsPanel>(weapons);
  HudStatusSources status = HudStatusSources::FromShip(ship);
  // Made before the status panel because two of its source fields point to this object.
  missions_ = std::make_unique<StandInMissionEntries>();
  status.missions = missions_.get();
  status.page.missions = missions_.get();
  status.web = WebRequestContext(this).GetConnection();
  status_ = std::make_unique<HudStatusPanel>(status);
  // Gives back the reference taken with GetConnection, and only after the constructor has run, so
  // the connection is held while the panel is built from it.
  if (status.web != nullptr) status.web->Release();
  GameObject* owner = GetOwner();
  auto* cockpit =
      owner != nullptr ? static_cast<ICockpitUI*>(owner->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  HudOptionsPanel::Sources options = HudOptionsPanel::Sources::FromShip(ship, cockpit);
  options.mouse.markers = markers;
  options_ = std::make_unique<HudOptionsPanel>(options);

  const IStationTypes* stationTypes = LookupInterface<IStationTypes>();
  galaxyTexts_ = std::make_unique<GalaxyLocationTextSource>(LookupInterface<SystemAccess>(),
                                                            LookupInterface<IKilnstar>(), stationTypes);
  // One bundle of text services, copied into the target source, the docking panel and the location
  // panel. Its galaxy pointer refers to galaxyTexts_, which therefore has to outlive all three.
  LocationTextServices texts;
  texts.galaxy = galaxyTexts_.get();
  texts.location = LookupInterface<ILocationInfoService>();
  texts.factions = LookupInterface<IFactionRegistry>();
  texts.systemData = LookupInterface<ISystemDataSource>();
  texts.stationTypes = stationTypes;

  ShipContactSources sensed;
  sensed.sensors = ShipInterface<ISensorContacts>(ship);
  sensed.targeting = ShipInterface<ITargeting>(ship);
  sensed.scanner = ShipInterface<IScannerState>(ship);
  contactList_ = std::make_unique<ShipContactListSource>(sensed);

  ShipTargetSources aimed;
  aimed.ship = ship;
  aimed.targeting = sensed.targeting;
  aimed.sensors = sensed.sensors;
  aimed.scanner = sensed.scanner;
  aimed.supercruise = ShipInterface<ISupercruise>(ship);
  aimed.location = ShipInterface<ILocation>(ship);
  aimed.combat = ShipInterface<IShipCombat>(ship);
  aimed.items = LookupInterface<IItemDatabase>();
  aimed.audio = LookupInterface<IAudioConditionData>();
  aimed.locations = ShipInterface<ISystemLocations>(ship);
  aimed.texts = texts;
  aimed.drive = ShipInterface<IFrameShiftDrive>(ship);
  aimed.cockpit = cockpit;
  targetSource_ = std::make_unique<ShipTargetSource>(aimed);

  HudTargetSources target;
  target.contactList = contactList_.get();
  // The same object answers for the target, the marked target, cargo, modules and compass, so
  // these five read one shared source.
  target.target = targetSource_.get();
  target.marked = targetSource_.get();
  target.cargo = targetSource_.get();
  target.modules = targetSource_.get();
  target.compass = targetSource_.get();
  target.markers = markers;
  target.messages = ShipInterface<IShipMessages>(ship);
  target.contacts = ShipInterface<ISensorContacts>(ship);
  target.control = ShipInterface<IShipControl>(ship);
  target.docking = ShipInterface<IShipDocking>(ship);
  target_ = std::make_unique<HudTargetPanel>(target);

  alerts_ = std::make_unique<HudAlertsPanel>(HudAlertSources::FromShip(ship));

  HudDockingSources docking;
  docking.docking = ShipInterface<IShipDocking>(ship);
  docking.timers = ShipInterface<IDockingTimers>(ship);
  docking.pilotStatus = ShipInterface<IDockingComputer>(ship);
  docking.control = ShipInterface<IShipControl>(ship);
  docking.time = LookupInterface<oWeb::IServerTime>();
  docking.preflight = ShipInterface<IPreflightCheck>(ship);
  const ILocation* place = ShipInterface<ILocation>(ship);
  // The function holds a bare pointer to the ship's interface, so it is usable only while that
  // ship exists. Without a location interface it is left unassigned.
  if (place != nullptr) docking.location = [place] { return place->GetLocation(); };
  ISystemLocations* locations = ShipInterface<ISystemLocations>(ship);
  if (locations != nullptr) {
    docking.currentLocationName = [locations] {
      const int32_t current = locations->GetCurrentId();
      // A negative id means no current location and must be caught before the cast, which would
      // turn -1 into 4294967295. The name is then empty.
      const LocationRecord* record = current >= 0 ? locations->GetLocation(static_cast<uint32_t>(current)) : nullptr;
      return record != nullptr ? record->name : oStringA();
    };
  }
  docking.texts = texts;
  docking_ = std::make_unique<HudDockingPanel>(docking);

  HudLocationSources location = HudLocationSources::FromShip(ship);
  location.markers = markers;
  location.texts = texts;
  location_ = std::make_unique<HudLocationPanel>(location);
  // Remembers which ship the panels were built over; OnActivated compares it to decide whether
  // they can be kept.
  ship_ = ship;
}

// Runs at every activation, since the throttle panel depends on the jump stage found at that time.
// The old set is unbound first because it still points to the throttle panel that the next line
// replaces.
void CockpitHudComponent::MakeSet() {
  if (set_ != nullptr) set_->Unbind();
  throttle_ = std::make_unique<HudThrottlePanel>(LookupInterface<IJumpStage>());
  HudPanelMembers members;
  members.weapons = weapons_.get();
  members.target = target_.get();
  members.status = status_.get();
  members.alerts = alerts_.get();
  members.docking = docking_.get();
  members.options = options_.get();
  members.location = location_.get();
  members.throttle = throttle_.get();
  set_ = std::make_unique<HudPanels>(members);
}

// Frees users before what they point to: the set before all panels, the target panel before its
// target and contact sources, the status panel before the missions, and the galaxy texts last.
// Keep this order when adding a panel or source.
void CockpitHudComponent::DropPanels() {
  if (set_ != nullptr) set_->Unbind();
  set_.reset();
  throttle_.reset();
  location_.reset();
  docking_.reset();
  alerts_.reset();
  target_.reset();
  targetSource_.reset();
  contactList_.reset();
  options_.reset();
  status_.reset();
  missions_.reset();
  weapons_.reset();
  galaxyTexts_.reset();
  ship_ = GameObjectHandle();
}

void CockpitHudComponent::OnAttached() { SubscriberSlot::MoveToList(slot_, kPass, kOrderKey); }

void CockpitHudComponent::OnActivated() {
  using cockpit_hud::As;
  GameObject* owner = GetOwner();
  auto* cockpit =
      owner != nullptr ? static_cast<ICockpitUI*>(owner->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  HudPanelProxies proxies;
  if (cockpit != nullptr) {
    proxies.external = As<ExternalDataPanelProxy>(cockpit->GetExternalDataPanel());
    proxies.internal = As<InternalDataPanelProxy>(cockpit->GetInternalDataPanel());
    proxies.ring = As<HUDRingProxy>(cockpit->GetHUDRing());
    proxies.gauge = As<GaugePanelProxy>(cockpit->GetGaugePanel());
    proxies.info = As<InfoPanelProxy>(cockpit->GetInfoPanel());
    proxies.fuelScoop = As<FuelScoopGaugeProxy>(cockpit->GetFuelScoopGauge());
    proxies.services = As<ServicesPanelProxy>(cockpit->GetServicesPanel());
  }
  const auto* location =
      owner != nullptr ? static_cast<const ILocation*>(owner->LookupInterface(InterfaceIdFor<ILocation>())) : nullptr;
  // Must come before Bind, which needs the mode chosen here. A cockpit with no location is treated
  // as kind 0.
  schedule_.Start(location != nullptr ? location->GetLocationKind() : 0);
  // The panels stay with their ship (the alerts queue outlives a binding);
  // the throttle panel follows the location's jump stage.
  const GameObjectHandle ship = FindShip();
  // The null test covers the first activation without a ship: the found handle and ship_ are then
  // both empty and compare equal, so the handles alone would not cause the panels to be made.
  if (target_ == nullptr || ship != ship_) {
    DropPanels();
    MakePanels(ship);
  }
  MakeSet();
  set_->Bind(schedule_.Mode(), proxies);
  // The holder is exposed only in the full HUD; in the reduced one callers of InfoPanelHolder get
  // null even if the cockpit has the panel.
  infoPanel_ = schedule_.Mode() == kReducedHud ? nullptr : proxies.info;
  // Subscribed last, so the first Update finds the schedule started and the set bound.
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

// Keeps the panels and the set object, so activating again with the same ship reuses the panels.
// The info panel pointer is cleared because the proxy belongs to the cockpit's interface, not to
// this component.
void CockpitHudComponent::OnDeactivated() {
  if (set_ != nullptr) set_->Unbind();
  infoPanel_ = nullptr;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

// Without a clock the game counts as running.
bool CockpitHudComponent::IsPaused() const {
  const auto* clock = static_cast<const ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
  return clock != nullptr && clock->IsPaused();
}

bool CockpitHudComponent::Update(float dt) {
  // Skips the frame but keeps the subscription, so updates resume if the cockpit object is live
  // again.
  if (!GetOwnerHandle().IsFullyLive()) return false;
  GameObject* owner = GetOwner();
  const auto* cockpit =
      owner != nullptr ? static_cast<const ICockpitUI*>(owner->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  // The schedule decides what is due and calls the IHudPanelSet methods below on this object. A
  // missing cockpit interface counts as unpowered.
  schedule_.Frame(dt, IsPaused(), cockpit != nullptr && cockpit->IsPowered(), *this);
  return false;
}

// This and the other three callbacks test set_, which is null until the first activation makes it.
void CockpitHudComponent::SetWeaponsHold(bool held) {
  if (set_ != nullptr) set_->SetWeaponsHold(held);
}

void CockpitHudComponent::UpdateFullPanels(float elapsed) {
  // Counted before the null test, so the number is of calls from the schedule, whether or not a
  // set was there to update.
  ++fullUpdates_;
  if (set_ != nullptr) set_->UpdateFullPanels(elapsed);
}

void CockpitHudComponent::TickPanels(float dt) {
  if (set_ != nullptr) set_->TickPanels(dt);
}

void CockpitHudComponent::UpdateThrottle() {
  if (set_ != nullptr) set_->UpdateThrottle();
}

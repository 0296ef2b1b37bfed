/*
 * Collects the ship's interfaces for the weapons display and joins the display and its page to the
 * right movie while bound. The bound_ flag gates Update, Tick and Unbind, whereas the hold flag
 * stops only Tick, so a held panel still updates its display.
 */
#include "game/hud/hud_weapons_panel.h"

#include "engine/objects/game_object.h"
#include "engine/ui/ui_movie_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/gunsight_markers.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/player_options.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"

// An unset handle returns with every source null.
HudWeaponsSources HudWeaponsSources::FromShip(const GameObjectHandle& ship) {
  HudWeaponsSources s;
  if (!ship.IsSet()) return s;
  s.fireGroups = ship.GetInterface<IFireGroups>();
  s.control = ship.GetInterface<IShipControl>();
  s.display.rack = ship.GetInterface<IModuleProvider>();
  s.display.fireGroups = s.fireGroups;
  s.display.control = s.control;
  s.display.targeting = ship.GetInterface<ITargeting>();
  s.display.ship = ship.GetInterface<ISpaceShip>();
  s.display.plant = ship.GetInterface<IPowerPlant>();
  s.display.scans = ship.GetInterface<IScannerState>();
  s.display.markers = ship.GetInterface<IIndicatorPanel>();
  if (const GameObject* object = GameObject::FromHandle(ship)) {
    s.display.options = object->ProvideInterface<IPlayerOptions>();
    // The shared pointer owns the view and display.view only borrows it. The panel's copy of the
    // sources keeps the view alive for the display.
    s.view = std::make_shared<HudPanelView>(object->ProvideInterface<IViewHeadTransform>(),
                                            object->ProvideInterface<ICameraStackService>());
    s.display.view = s.view.get();
  }
  return s;
}

// The page is given the address of display_, so display_ is declared before it and outlives it.
HudWeaponsPanel::HudWeaponsPanel(const HudWeaponsSources& sources)
    : sources_(sources), display_(sources.display), page_(&display_, sources.fireGroups, sources.control) {}

HudWeaponsPanel::~HudWeaponsPanel() { Unbind(); }

void HudWeaponsPanel::Bind(const HudPanelProxies& proxies) {
  // This must come before proxies_ is overwritten, because Unbind detaches the page from the movie
  // stored there.
  if (bound_) Unbind();
  proxies_ = proxies;
  display_.Bind(proxies.internal, proxies.ring);
  if (proxies.internal != nullptr) proxies.internal->Target()->AttachListener(&page_);
  bound_ = true;
}

void HudWeaponsPanel::Unbind() {
  // The movies stay in proxies_ after unbinding, so bound_, not a null proxy, tells whether there
  // is anything to undo. It also makes the destructor's call harmless after an explicit Unbind.
  if (!bound_) return;
  display_.Unbind();
  if (proxies_.internal != nullptr) proxies_.internal->Target()->DetachListener(&page_);
  bound_ = false;
}

void HudWeaponsPanel::Update(float elapsed) {
  if (bound_) display_.Update(elapsed);
}

void HudWeaponsPanel::Tick(float dt) {
  if (bound_ && !held_) display_.UpdateHardpointMarkers(dt);
}

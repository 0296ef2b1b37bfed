// HudWeaponsPanel: the cockpit HUD's first panel, the weapon ring and the
// right movie's module list and fire groups pages (WeaponsDisplay, with the
// movie's messages heard by WeaponsPage), and the gunsight markers.
//
// Binding keeps the right movie and the ring, puts every cache back to
// "nothing sent" (the weapon entries go without giving their marker ids
// back), takes the ship's cockpit eye object, hears the right movie's
// messages, listens to the rack's module changes, obtains the three
// boresight markers and builds the fire group section table. Unbinding
// gives the boresight markers back in one call, stops listening to the
// rack and to the movie and stops the every-frame hook; the movies are kept
// until the next binding. While the hold flag is set the hook does
// nothing.
//
// Game thread: the cockpit HUD component binds, updates (at most 30 times
// a second), ticks (every frame) and unbinds it.
#pragma once

#include <memory>

#include "game/hud/hud_panels.h"
#include "game/hud/weapons_display.h"
#include "game/hud/weapons_page.h"

class GameObjectHandle;
class IFireGroups;
class IShipControl;

struct HudWeaponsSources {
  WeaponsDisplay::Sources display;
  // The view the gunsight markers are placed through (the cockpit's
  // camera view when made from a ship).
  std::shared_ptr<IHudView> view;
  IFireGroups* fireGroups = nullptr;  // the page's group edits
  IShipControl* control = nullptr;    // the page's module switches

  // The ship's own (its indicator panel for the markers), the commander's
  // options and the camera view of its parents.
  static HudWeaponsSources FromShip(const GameObjectHandle& ship);
};

class HudWeaponsPanel final : public IHudOtherPanel {
 public:
  explicit HudWeaponsPanel(const HudWeaponsSources& sources);
  ~HudWeaponsPanel() override;

  void Bind(const HudPanelProxies& proxies) override;
  void Unbind() override;
  void Update(float elapsed) override;
  // The every-frame hook.
  void Tick(float dt) override;
  void SetHold(bool held) override { held_ = held; }

  bool IsBound() const { return bound_; }
  bool IsHeld() const { return held_; }
  WeaponsDisplay& Display() { return display_; }
  const WeaponsDisplay& Display() const { return display_; }
  WeaponsPage& Page() { return page_; }

 private:
  HudWeaponsSources sources_;
  WeaponsDisplay display_;
  WeaponsPage page_;
  HudPanelProxies proxies_;
  bool bound_ = false;
  bool held_ = false;
};

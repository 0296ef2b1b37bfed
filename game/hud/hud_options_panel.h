// HudOptionsPanel: the functions tab (4) of the right cockpit panel: the
// ship and pilot options the player toggles (faction, landing gear, cargo
// scoop, button-up input, lights, flight assist, rotation correction,
// pre-flight checks, turret weapon mode, crime reports against the pilot,
// interface dimming, gunsight mode, sensor scale) and the self-destruct
// button, with the faction choice and self-destruct confirmation popups.
//
// The first update on the tab after a binding sends the whole list
// ("SetOptionsList"); later updates send each row whose value changed
// ("UpdateOptionsList"). A row's id is its place in the list. Options that
// follow a toggled input read "in hold input mode" while the input is not
// bound as a toggle; flight assist, rotation correction and button-up
// read "cruise mode" (and do nothing when chosen) in supercruise.
//
// FunctionsPage is the panel's page on the right movie. The every-frame
// mouse control display is MouseControlDisplay.
//
// Game thread: the cockpit HUD binds it (to the right movie), updates it
// at 30 Hz (the elapsed time is not read), ticks it every frame and
// unbinds it.
#pragma once

#include <cstdint>

#include "game/hud/hud_panel_pages.h"
#include "game/hud/hud_panels.h"
#include "game/hud/mouse_control_display.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class GameObjectHandle;
class IControlBindings;
class IFactionRelations;
class IInputManager;
class IModuleProvider;
class IPlayerOptions;
class ISensorContacts;
class IShipControl;
class IShipDocking;
class ISupercruise;
class InternalDataPanelProxy;
class HudOptionsPanel;

class FunctionsPage final : public InternalPanelPage {
 public:
  explicit FunctionsPage(HudOptionsPanel* panel) : panel_(panel) {}

  void OnInternalOnPanel(int32_t tab) override;
  void OnInternalOnPopup(int32_t popup) override;
  void OnComboOptionSelected(int32_t row) override;
  void OnSliderOptionSelected(int32_t row, bool up) override;
  void OnNullOptionSelected(int32_t row) override;
  void OnInternalPopupRowSelected(int32_t row) override;

 private:
  HudOptionsPanel* panel_;
};

class HudOptionsPanel final : public IHudOtherPanel {
 public:
  enum Kind : int32_t { kChoice = 0, kSlider = 1, kButton = 2 };
  enum Popup : int32_t { kNoPopup = 0, kFactionPopup = 1, kSelfDestructPopup = 2 };
  enum Option : int32_t {
    kFaction = 0,
    kFlightAssist = 1,
    kRotationCorrection = 2,
    kGunsight = 3,
    kLights = 4,
    kLandingGear = 5,
    kPreflightChecks = 6,
    kReportCrimesDetected = 7,
    kReportCrimesAgainstMe = 8,
    kDimming = 9,
    kCargoScoop = 10,
    kSensorScale = 11,
    kTurretMode = 12,
    kButtonUp = 13,
    kDistressBeacon = 14,
    kSelfDestruct = 15,
    kOptionCount = 16,
  };
  static constexpr int32_t kFunctionsTab = 4;
  static constexpr int32_t kShownCount = 14;
  static constexpr int32_t kShown[kShownCount] = {0, 5, 10, 13, 4, 1, 2, 6, 12, 8, 9, 3, 11, 15};
  static constexpr float kDimmingStep = 0.1f;
  static constexpr const char* kTrailingGunsights = "Bindings_TrailingGunsights";
  static constexpr const char* kTraditionalGunsights = "Bindings_TraditionalGunsights";

  struct Sources {
    IInputManager* input = nullptr;
    IControlBindings* bindings = nullptr;
    IPlayerOptions* options = nullptr;
    IShipControl* control = nullptr;
    const ISupercruise* supercruise = nullptr;
    const IShipDocking* docking = nullptr;
    ISensorContacts* sensors = nullptr;
    IModuleProvider* rack = nullptr;
    IFactionRelations* factions = nullptr;
    // The mouse control display's markers, cockpit and ship.
    MouseControlDisplay::Sources mouse;

    // The ship's own (its indicator panel and place for the mouse
    // markers) and the input manager, control bindings and commander's
    // options of its parents, with the cockpit given.
    static Sources FromShip(const GameObjectHandle& ship, ICockpitUI* cockpit);
  };

  explicit HudOptionsPanel(const Sources& sources) : sources_(sources), page_(this) {}
  ~HudOptionsPanel() override;

  // Binds to the right movie (the proxies' internal panel).
  void Bind(const HudPanelProxies& proxies) override;
  void Update(float elapsed) override;
  void Tick(float dt) override;
  void Unbind() override;

  FunctionsPage* Page() { return &page_; }
  int32_t Tab() const { return tab_; }
  int32_t OpenPopup() const { return popup_; }
  const MouseControlDisplay& Mouse() const { return mouse_; }

  // The choice row's text and next state for a value ("" and 0 outside
  // the option's table).
  static oStringA ChoiceText(int32_t option, int32_t value, int32_t* next);

 private:
  friend class FunctionsPage;
  struct OptionState {
    int32_t kind = kChoice;
    int32_t value = 0;
    float slider = 0.0f;
  };

  bool ToggleBound(const char* action) const;
  void InvertToggle(const char* action);
  bool Supercruising() const;
  bool Docked() const;
  // The option's value now; false when it has none (the turret mode
  // without a turret) and keeps the stored one.
  bool ReadChoice(int32_t option, int32_t* value) const;
  float ReadDimming() const;
  UIValueRef BuildRow(int32_t position) const;
  oStringA FactionText() const;
  void SetTurretModes(int32_t mode);
  int32_t FirstTurretMode(bool* found) const;
  void ShowFactionPopup();

  // Page operations.
  void OnTab(int32_t tab);
  void OnPopup(int32_t popup) { popup_ = popup; }
  void OnCombo(int32_t row);
  void OnSlider(int32_t row, bool up);
  void OnNull(int32_t row);
  void OnPopupRow(int32_t row);

  Sources sources_;
  FunctionsPage page_;
  MouseControlDisplay mouse_;
  InternalDataPanelProxy* internal_ = nullptr;
  int32_t tab_ = 0;
  bool tabChanged_ = false;
  int32_t popup_ = kNoPopup;
  bool listSent_ = false;
  OptionState options_[kOptionCount];
  int32_t factionSelection_[2] = {-1, -1};
  uint32_t factionCandidates_ = 0;
  InputControlRef flightAssist_;
  InputControlRef rotationCorrect_;
  InputControlRef cargoScoop_;
  InputControlRef buttonUp_;
};

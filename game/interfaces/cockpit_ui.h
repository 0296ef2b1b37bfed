// ICockpitUI: the cockpit object's face to the panel movies: the panel
// registry with one typed movie proxy per panel name (null until the
// panel is registered and its movie offers every method of the panel's
// list), the displays' power, the display mode that follows the ship's
// drive, docking and operation state, the "CockpitUI" machine's state,
// the hand-over between cockpits and the screens' effects.
//
// Display modes: 0 no mode (operation mode above 3), 1 normal flight, 2
// supercruise, 3 departing through the frame shift drive, 4 combat, 5
// the station's welcome shows, 6 the pre-flight check runs.
//
// Screen effect kinds: 0 reboot, 1 glitch; others do nothing.
//
// The focus activities reach the panels' shared state by name (FindPanel:
// the panel's shown[0] is its request's active flag, its focusIndex the
// request's value), read the display mode (3 suspends the cockpit focus)
// and the focus lock (the focus keys' panel key is ignored while it is
// set), and bracket the panels a show activity drives with BeginShow and
// EndShow.
//
// Game thread: panels and shield displays are registered and removed
// between the cockpit's passes.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/symbol.h"

class CockpitPanel;
class ShieldDisplay;
class UIMovieProxy;

class ICockpitUI {
 public:
  static constexpr const char* kInterfaceName = "ICockpitUI";
  static constexpr int32_t kScreenReboot = 0;
  static constexpr int32_t kScreenGlitch = 1;

  virtual bool IsPowered() const = 0;
  virtual UIMovieProxy* GetExternalDataPanel() = 0;
  virtual UIMovieProxy* GetInternalDataPanel() = 0;
  virtual UIMovieProxy* GetInfoPanel() = 0;
  virtual UIMovieProxy* GetFuelScoopGauge() = 0;
  virtual UIMovieProxy* GetGaugePanel() = 0;
  virtual UIMovieProxy* GetHUDRing() = 0;
  virtual UIMovieProxy* GetServicesPanel() = 0;
  virtual int32_t GetDisplayMode() const = 0;
  virtual bool HasSelection() const = 0;
  virtual bool IsPopupOpen() const = 0;
  virtual void PowerOn() = 0;
  virtual void PowerOff() = 0;
  virtual bool ArePanelsPowered() const = 0;
  virtual void ShowGalaxyMap() = 0;
  virtual void ShowSystemMap() = 0;
  virtual CockpitPanel* FindPanel(const oSymbol& name) const = 0;
  virtual void RegisterPanel(CockpitPanel* panel) = 0;
  virtual void UnregisterPanel(CockpitPanel* panel) = 0;
  virtual void RegisterShieldDisplay(ShieldDisplay* display) = 0;
  virtual void TriggerScreenEffect(bool all, int32_t kind) = 0;
  virtual void SyncScreenMaterials() = 0;
  virtual const char* GetStateName() const = 0;
  virtual void RequestState(const char* name) = 0;
  virtual void TakeOverFrom(const GameObjectHandle& ship) = 0;
  virtual void SetMirrorTarget(const GameObjectHandle& cockpit) = 0;
  virtual void SetScreensEnabled(bool enabled) = 0;
  // The place the cockpit points the pilot at (world space) and its flag;
  // false for none.
  virtual bool GetTargetPosition(oVector3d* position, bool* flag) const {
    (void)position, (void)flag;
    return false;
  }
  virtual bool IsFocusLocked() const { return false; }
  virtual void BeginShow() {}
  virtual void EndShow() {}

 protected:
  ~ICockpitUI() = default;
};

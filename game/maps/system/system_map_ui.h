// SystemMapUI: the system map's dealings with the panel movie it shares
// with the galaxy map ("GalaxyMapUI"). While the map is prepared it shows a
// loading dialog in "DialogBox"; once the map is shown it hides the galaxy
// map's panels (and restores them when the map is left), keeps the date,
// time, balance and body popup current, turns a left click outside the
// movie into a pick on the map and the movie's "Exit" into leaving.
//
// The map's resources component owns it and drives it as the scene's panel
// controller. "Exit" arrives inside the movie's own message dispatch, so
// the leave is deferred to the next frame-end pass: the binding is never
// closed from inside its movie's call.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "game/frontend/panel_movie_calls.h"
#include "game/maps/system/system_map_info_panel.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/maths/matrix.h"

class ComponentBase;
class ScreenMovieBinding;
class SystemAddress;
class UIMovieProxy;

namespace system_map {

// What the panel movie needs of the map that owns it.
class ISystemMapUIHost {
 public:
  // The system the map shows (null when none is named).
  virtual const SystemAddress* MapAddress() const = 0;
  // The player clicked the map at a screen point (pixels).
  virtual void PickAtScreenPoint(float x, float y) = 0;

 protected:
  ~ISystemMapUIHost() = default;
};

class SystemMapUI final : public ISystemMapPanelController, public IUIMapEvents, public UIInterfaceListener {
 public:
  static constexpr const char* kMapMovie = "GalaxyMapUI";
  static constexpr const char* kDialogMovie = "DialogBox";
  static constexpr const char* kBackAction = "SystemMapBack";
  static constexpr const char* kPickAction = "MouseLeft";

  // services: the component whose object's interfaces are looked up.
  SystemMapUI(ComponentBase& services, ISystemMapUIHost& host);
  ~SystemMapUI();
  SystemMapUI(const SystemMapUI&) = delete;
  SystemMapUI& operator=(const SystemMapUI&) = delete;

  // The readiness step: the loading dialog shown once its movie is ready;
  // ready once the map movie is, else the wait on it is reported.
  bool WaitForMovies(ReadinessReporter& reporter);
  // The map opens: the two input actions, the pointer flag (0) and the
  // map movie's listener.
  void Start();
  // The view switches to the system: every panel off, selection cleared.
  void EnterSystemMap();
  // The galaxy map's panels back (ships off), the listener removed and the
  // map movie's binding closed.
  void Leave();
  void HideMovie();
  void HidePopup();
  // The frame update: clock, balance when marked, the popup's place and a
  // click on the map.
  bool Update(float seconds);
  // The deferred leave's pass: leaves once, then drops out.
  bool LeavePass(float seconds);

  // ISystemMapPanelController.
  void ClearPanels() override { EnterSystemMap(); }
  void ShowSystemPopup(const oVector4& position, const oStringA& name, const oStringA& title,
                       const oStringA& subtitle) override;
  void HideSystemInfoPopup() override { HidePopup(); }
  void ConfigurePanels(const UIValueRef& rows, const UIValueRef& ships) override;
  void ShowPanelMovie(bool shown) override;
  bool FirstPhase(ReadinessReporter& reporter) override { return WaitForMovies(reporter); }
  void Build() override { Start(); }
  // Leaves the frame update; when the map holds the movie, leaves it.
  void Stop() override;
  // The loading dialog's binding closed, the map movie's opened (the map
  // now holds it, its balance due), the frame update joined.
  void SwitchMovie() override;
  // "Show" on the map movie.
  void ShowMovie() override;

  bool IsExitRequested() const { return exitRequested_; }
  bool IsHoldingMovie() const { return holdingMovie_; }
  bool IsDialogShown() const { return dialogShown_; }
  bool IsPopupShown() const { return popupShown_; }
  const oVector4& PopupPosition() const { return popupPosition_; }
  float MouseIsOverGui() const { return mouseOverGui_; }
  void MarkBalanceDirty() { balanceDirty_ = true; }

  // IUIMapEvents: three messages are answered.
  void OnMouseOver() override { mouseOverGui_ = 1.0f; }
  void OnMouseOut() override { mouseOverGui_ = 0.0f; }
  void OnExit() override;
  void OnButtonStateChanged(int32_t, int32_t) override {}
  void OnVisualisationChangedTypeNone(int32_t, int32_t) override {}
  void OnVisualisationChangedTypeEnum(int32_t, int32_t, uint32_t) override {}
  void OnVisualisationChangedTypeScalar(int32_t, int32_t, float, float) override {}
  void OnRealisticViewToggle(bool) override {}
  void OnSelectLock() override {}
  void OnTextInputBegin() override {}
  void OnTextInputEnd() override {}
  void OnFindSystem(const oStringA&, bool) override {}
  void OnTradeCommodityFilterChange(uint32_t, bool) override {}
  void OnTradeCategoryFilterChange(uint32_t, bool) override {}
  void OnTradeEnabledChange(bool) override {}
  void OnSelectSystemInfoBtn(int32_t) override {}
  void OnCargoSliderChanged(float) override {}
  void OnShortestStateChanged(int32_t) override {}
  void OnLowFuelStateChanged(int32_t) override {}

  // UIInterfaceListener.
  const UIHandlerTable* Handlers() const override { return &handlers_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(static_cast<IUIMapEvents*>(this)); }

  SubscriberSlot frameSlot_;
  SubscriberSlot leaveSlot_;

 private:
  void MakeBindings();
  UIMovieProxy* MapProxy() const;
  void InvokeBare(const char* method);
  void SendPanelVisibility(bool galaxyPanels);
  void ShowLoadingDialog();
  void SendDateTime();
  void SendBalance();
  void FollowPopup();
  void PickOnClick();

  ComponentBase& services_;
  ISystemMapUIHost& host_;
  UIHandlerTable handlers_;
  std::unique_ptr<ScreenMovieBinding> map_;
  std::unique_ptr<ScreenMovieBinding> dialog_;
  InputControlRef back_;
  InputControlRef pick_;
  PanelCalls::DateTimeSender clock_;
  oVector4 popupPosition_ = oVector4::Zero();
  float mouseOverGui_ = 0.0f;
  bool exitRequested_ = false;
  bool holdingMovie_ = false;
  bool dialogShown_ = false;
  bool listening_ = false;
  bool popupShown_ = false;
  bool balanceDirty_ = false;

  static const UpdatePass<SystemMapUI, &SystemMapUI::frameSlot_, float, &SystemMapUI::Update> kFramePass;
  static const UpdatePass<SystemMapUI, &SystemMapUI::leaveSlot_, float, &SystemMapUI::LeavePass> kLeavePass;
};

}  // namespace system_map

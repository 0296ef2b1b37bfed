// GalaxyMapUIComponent (class name "GalaxyMapUI", key 0x86C51A7A): the
// galaxy map object's component that joins the 3D map to its panel movie
// "GalaxyMapUI". It opens the movie when the map is enabled and closes it
// when the map is disabled, takes the movie's messages (options, filters,
// the find box, the popup's buttons, the cargo slider, the route modes,
// "Exit"), sends the panels the options list, the filter fields, the jump
// range and the route's end points, and keeps the small state the view,
// the renderer and the panels ask for through IGalaxyMapUI (the route
// status line, the filter-change mailbox, the pointer over the panels, the
// focus, the highlighted system, the cargo value and the jump range).
//
// "Exit" and the system map button act from the input pass, not inside the
// movie's own message dispatch: they mark the controls "GalaxyMapBack" and
// "ToSystemMap" pressed once, and the map's controller answers those as it
// answers the player's keys.
//
// Readiness: at once when the view runs without its panels (direct system
// mode), else once the movie is ready.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/ui/ui_handler_sets.h"
#include "engine/ui/ui_interface_node.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/star_system.h"
#include "game/frontend/panel_movie_calls.h"
#include "game/galaxymap/galaxy_map_filters.h"
#include "game/galaxymap/galaxy_map_panels.h"
#include "game/galaxymap/map_system_search.h"
#include "game/interfaces/galaxy_map_ui.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class GalaxyMapView;
class IPlayerOptions;
class ScreenMovieBinding;
class UIMovieInterface;
class UIMovieProxy;

class GalaxyMapUIComponent final : public ComponentBase,
                                   public IGalaxyMapUI,
                                   public IUIMapEvents,
                                   public UIInterfaceListener {
 public:
  static constexpr const char* kClassName = "GalaxyMapUI";
  static constexpr uint32_t kClassKey = 0x86C51A7Au;
  static constexpr const char* kMovie = "GalaxyMapUI";
  static constexpr const char* kBackControl = "GalaxyMapBack";
  static constexpr const char* kSystemMapControl = "ToSystemMap";
  // Buttons of "ButtonStateChanged" above this are not options.
  static constexpr int32_t kLastOptionButton = 11;
  // The player options the map keeps.
  enum Option : uint32_t {
    kStarNames = 0,
    kRegionNames = 1,
    kTradeRoutes = 2,
    kConstellations = 3,
    kShowGrid = 4,
    kNavigationMarkers = 5,
    kRouteMode = 6,
    kNebulaNames = 8,
    kRealisticView = 9,
    kColourFilter = 10,
    kSizeFilter = 11,
  };
  // The slider's maximum when the ship tells no cargo capacity.
  static constexpr float kDefaultCargoMaximum = 100.0f;
  // The connection legend's keys: the jump range at the slider's cargo (in
  // grey at the laden route colour's alpha) and fully laden (in the laden
  // route colour, from the renderer's route line styles).
  static constexpr const char* kSliderValueKey = "$GALAXY_MAP_CONNECTION_KEY_SLIDER_VALUE;";
  static constexpr const char* kFullyLadenKey = "$GALAXY_MAP_CONNECTION_KEY_FULLY_LADEN;";
  static constexpr float kSliderValueGrey = 0.5f;

  // The route status line (operations 5 to 8).
  struct Status {
    int32_t mode = 0;
    float progress = 0.0f;
    oStringA from;
    oStringA to;
    int32_t jumps = 0;
  };

  GalaxyMapUIComponent(GameObject* owner, const void* data);
  ~GalaxyMapUIComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IGalaxyMapUI>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  // Once, with the description's size known: the filters' settings and
  // their seven colour ramps from the description (FilterSettingsRecord).
  void OnAttached() override;
  // The open hook and the stop hook.
  void OnActivated() override;
  void OnDeactivated() override;

  // The frame update: the pending search result, the route's end points,
  // the highlighted system and the popup's visibility. Always false.
  bool Update(float dt);
  // The input pass: "Exit" and the system map request as control presses.
  bool InputUpdate(float dt);

  // IGalaxyMapUI.
  void ClearStatus() override;
  void SetStatusProgress(float progress) override;
  void SetStatusTexts(const char* from, const char* to, int32_t jumps) override;
  void SetStatusTextsNotFound(const char* from, const char* to) override { SetStatusTexts(from, to, -1); }
  bool IsInfoPopupShown() const override { return popupShown_; }
  // The display flag is the interface's one-byte flag; its state N is
  // whether player option N is on (as IsOptionOn answers it), and so is its
  // state test (the map's input asks for state 4).
  bool GetDisplayFlag() const override { return flag_; }
  bool GetUiState(int32_t which) const override { return which >= 0 && IsOptionOn(static_cast<uint32_t>(which)); }
  bool IsInState(int32_t state) const override { return GetUiState(state); }
  void CancelTextInput() override;
  float GetJumpRange() const override { return jumpRange_; }
  bool IsPointerOverPanels() const override { return mouseOverGui_ > 0.0f; }
  // The filters' style of the star (the two flags are not read): its
  // metadata, its distance from the view's route origin, and whether the
  // player's trade route cache holds its routes.
  bool GetStarStyle(const SystemRequestRef& star, bool selected, bool pointed, float (&size)[3],
                    float (&colour)[4]) const override;

  // The rest of the interface's table.
  // Closes the movie when open (its listener removed); disabled either way.
  void Close();
  // The filter-change mailbox: bit (bit & 31) set or cleared (-1 when set,
  // else 0), the value stored; both raise the changed flag.
  int32_t SetFilterMaskBit(uint32_t bit, bool on);
  void SetFilterValue(uint32_t value);
  // Copies mask and value; answers the changed flag and clears it.
  bool TakeFilterChange(uint32_t* mask, uint32_t* value);
  void SetFlag(bool on) { flag_ = on; }
  bool GetFlag() const { return flag_; }
  // The keyed entries of the map's panels.
  void SetEntry(uint32_t key, uint32_t value) { entries_[key] = value; }
  const uint32_t* FindEntry(uint32_t key) const;
  void RemoveEntry(uint32_t key) { entries_.erase(key); }
  // False while the options are suppressed, else whether the option is set.
  bool IsOptionOn(uint32_t index) const;
  void SetOption(uint32_t index, int32_t value);
  // The panels' option switches: the option as 1 or 0; the realistic view;
  // the route mode as low fuel (1) or shortest (2) when the choice is 1,
  // else the default (0).
  void SetMapOption(uint32_t index, bool flag) { SetOption(index, flag ? 1 : 0); }
  void SetMapOption9(bool flag) { SetMapOption(kRealisticView, flag); }
  void SetMapOption6(int32_t choice) { SetOption(kRouteMode, choice == 1 ? 1 : 0); }
  void SetMapOption6Wide(int32_t choice) { SetOption(kRouteMode, choice == 1 ? 2 : 0); }
  void SuppressOptions() { optionsSuppressed_ = true; }
  void RestoreOptions() { optionsSuppressed_ = false; }
  // Stores the focus and sends "SetFocusOnGUI" with its negation, unless
  // the view runs without panels, the movie is not open or it is unchanged.
  void SetMapHasFocus(int32_t focus);
  int32_t GetMapFocus() const { return focus_; }
  // The realistic view is off.
  bool IsSchematicView() const override;
  const SystemRequestRef& GetHighlightedSystem() const { return highlighted_; }
  void RequestSystemMap() { systemMapRequested_ = true; }
  // The system can be shown on the system map (and targeted): resolved,
  // open to the player, and known to the commander's survey data.
  bool HasSystemMapData(const SystemRequestRef& system) const;
  bool CanTargetSystem(const SystemRequestRef& system) const { return HasSystemMapData(system); }
  // The popup's buttons on the highlighted system: 1 the system map, 2 the
  // trade routes asked of the player's trade route cache, 3 its
  // exploration data bought through the survey web client (only while no
  // purchase runs), 4 selected as the destination, 5 a route plotted to
  // it; others do nothing.
  void MapAction(int32_t action);
  // The exploration-data purchase: 0 idle, 1 offer list requested (from
  // the opening until the client's list is complete or has failed), 2
  // purchase sent (until the client reports it complete), 3 waiting for
  // the data (until the commander's survey data knows the system).
  enum Purchase : int32_t { kPurchaseIdle = 0, kOffersRequested = 1, kPurchaseSent = 2, kAwaitingData = 3 };
  int32_t PurchaseState() const { return purchaseState_; }
  SystemAddress PurchaseAddress() const { return purchaseAddress_; }
  // The panels must be rebuilt.
  void MarkRebuild() { popupDataDirty_ = true; }
  bool IsPopupDataDirty() const { return popupDataDirty_; }
  bool IsSelectedDataDirty() const { return selectedDataDirty_; }
  // The panel scale: 1 shown, 0 not.
  void SetPanelScaleOn() { panelScale_ = 1.0f; }
  void SetPanelScaleOff() { panelScale_ = 0.0f; }
  bool IsPanelShown() const { return panelScale_ > 0.0f; }
  // The connection legend's key colours: the slider's key grey at the
  // laden route colour's alpha, the fully laden key the laden route colour
  // of the renderer's route styles ((0, 0, 0, 0) without them).
  struct LegendColours {
    float sliderValue[4];
    float fullyLaden[4];
  };
  LegendColours ConnectionColours() const;
  float GetCargoValue() const { return cargo_; }
  float GetCargoMaximum() const { return cargoMaximum_; }
  // The ship's jump range at the cargo value; "SetJumpRange" while open.
  void RecomputeJumpRange();

  // The popup next to a star: when its world position projects onto the
  // screen, "SetSystemInfoPopupDataAndShow" there with the name, the info
  // line and the buttons; the popup then counts as shown and the position
  // is kept. Off screen nothing is sent and the kept position stays.
  bool ShowSystemPopup(const oVector4& world, const char* name, const char* info,
                       const std::vector<map_panels::PopupButton>& buttons, bool hasStoredShip, bool hasMission);
  const oVector4& PopupPosition() const { return popupPosition_; }
  // The popup last sent: its name, info line and buttons.
  const oStringA& PopupName() const { return popupName_; }
  const oStringA& PopupInfo() const { return popupInfo_; }
  const std::vector<map_panels::PopupButton>& PopupButtons() const { return popupButtons_; }
  // The panel movie while it is open (null otherwise): the map tool sends
  // it the messages a player's use of the panels would.
  UIMovieInterface* Movie() const;

  const Status& GetStatus() const { return status_; }
  bool IsOpen() const { return open_; }
  bool IsDisabled() const { return disabled_; }
  bool InPasses() const;
  GalaxyMapFilters& Filters() { return filters_; }
  const MapSystemSearch& Search() const { return search_; }

  // IUIMapEvents: the movie's messages.
  void OnButtonStateChanged(int32_t button, int32_t state) override;
  void OnVisualisationChangedTypeNone(int32_t slot, int32_t kind) override;
  void OnVisualisationChangedTypeEnum(int32_t slot, int32_t kind, uint32_t mask) override;
  void OnVisualisationChangedTypeScalar(int32_t slot, int32_t kind, float low, float high) override;
  void OnRealisticViewToggle(bool on) override { SetMapOption9(on); }
  void OnMouseOver() override { mouseOverGui_ = 1.0f; }
  void OnMouseOut() override { mouseOverGui_ = 0.0f; }
  void OnSelectLock() override {}
  void OnTextInputBegin() override;
  void OnTextInputEnd() override;
  void OnFindSystem(const oStringA& text, bool exact) override;
  void OnExit() override { exitRequested_ = true; }
  void OnTradeCommodityFilterChange(uint32_t commodity, bool on) override;
  void OnTradeCategoryFilterChange(uint32_t category, bool on) override;
  void OnTradeEnabledChange(bool on) override;
  void OnSelectSystemInfoBtn(int32_t button) override;
  void OnCargoSliderChanged(float value) override;
  void OnShortestStateChanged(int32_t state) override { SetMapOption6Wide(state); }
  void OnLowFuelStateChanged(int32_t state) override { SetMapOption6(state); }

  // UIInterfaceListener: the movie's messages reach the operations above.
  const UIHandlerTable* Handlers() const override { return &handlers_; }
  void* HandlerOwner() override { return static_cast<UIEventOwner*>(static_cast<IUIMapEvents*>(this)); }

 private:
  bool WithoutPanels() const;
  IPlayerOptions* Options() const;
  UIMovieProxy* Proxy() const;
  GameObjectHandle PlayerShip() const;
  void OpenMovie();
  void SendOptionData();
  void SendDataFields(bool dataServices);
  void TakeCargo();
  // "SetConnections": the route mode, the slider's maximum and cargo value
  // and the two legend keys in their colours.
  void SendConnections();
  void MarkPressed(InputControlRef& control);
  void SelectInView(const SystemRequestRef& system, bool commit);
  void SendDateTime();
  // The frame's first step: the survey web client advanced, then the
  // purchase state; each end marks the popup for a rebuild.
  void AdvancePurchase(float dt);
  void SendRouteEnds();
  void UpdateHighlight();
  // While the popup shows: on the highlighted star, or hidden once the
  // star leaves the screen.
  void FollowPopup();
  // Once the highlighted star's generated system is ready and the panels
  // are dirty: the side panel's rows and the popup built for it
  // (distance, buttons, balance).
  void BuildPopup();
  // The side panel's facts: the metadata's record, the catalogue numbers
  // and the generated system's stars.
  map_panels::SidePanelFacts SidePanelFactsOf(const SystemRequestRef& system, bool accepted, bool explored) const;
  map_panels::PopupFacts PopupFactsOf(const SystemRequestRef& system, float distance);
  bool Project(const oVector4& world, float* x, float* y) const;
  void InvokeBare(const char* method);

  UIHandlerTable handlers_;
  std::unique_ptr<ScreenMovieBinding> binding_;
  GalaxyMapFilters filters_;
  MapSystemSearch search_;
  std::unordered_map<uint32_t, uint32_t> entries_;
  Status status_;
  uint32_t mailboxMask_ = 0;
  uint32_t mailboxValue_ = 0;
  bool mailboxChanged_ = false;
  bool flag_ = false;
  bool optionsSuppressed_ = false;
  bool exitRequested_ = false;
  bool systemMapRequested_ = false;
  bool open_ = false;
  bool disabled_ = false;
  int32_t focus_ = 0;
  float mouseOverGui_ = 0.0f;
  float cargo_ = 0.0f;
  float cargoMaximum_ = kDefaultCargoMaximum;
  float jumpRange_ = 0.0f;
  float panelScale_ = 0.0f;
  GameObjectHandle character_;
  InputControlRef back_;
  InputControlRef toSystemMap_;
  // The route's end points last sent (0: none) and the highlight state.
  SystemAddress lastOrigin_{};
  SystemAddress lastDestination_{};
  SystemRequestRef highlighted_;
  int32_t purchaseState_ = kPurchaseIdle;
  SystemAddress purchaseAddress_;
  StarSystemRef highlightedSystem_;
  bool highlightedIsSelected_ = false;
  bool popupShown_ = false;
  bool selectedDataDirty_ = false;
  bool popupDataDirty_ = false;
  oVector4 popupPosition_ = oVector4::Zero();
  oStringA popupName_;
  oStringA popupInfo_;
  std::vector<map_panels::PopupButton> popupButtons_;
  oStringA systemPermitName_;
  oStringA regionPermitName_;

  PanelCalls::DateTimeSender clock_;

  SubscriberSlot frameSlot_;
  SubscriberSlot inputSlot_;
  static const UpdatePass<GalaxyMapUIComponent, &GalaxyMapUIComponent::frameSlot_, float, &GalaxyMapUIComponent::Update>
      kFramePass;
  static const UpdatePass<GalaxyMapUIComponent, &GalaxyMapUIComponent::inputSlot_, float,
                          &GalaxyMapUIComponent::InputUpdate>
      kInputPass;
};

// CockpitUIComponent: the cockpit object's join between its panel movies
// and the game (ICockpitUI). It keeps the registered panels and shield
// displays by name and hands out one typed movie proxy per panel name
// (null until the panel is registered and its movie offers every method
// of the panel's list; then the same proxy every time), attaches the
// external, internal and comms panels' handler tables while active,
// binds and starts the "CockpitUI" machine (in "Idle" for a new cockpit)
// and forwards state requests to it, registers the cockpit with its ship,
// switches the displays' power, answers the display mode (ICockpitUI)
// from the ship's operation mode, drive and docking, takes the state
// over from another ship's cockpit and mirrors its state to a successor.
//
// It also owns the cockpit screens (CockpitScreens): built from the
// settings when the second flag turns on (only with a graphics manager;
// headless no screen is built), advanced by the frame pass (the late
// hub), drawn into the cockpit's views while the displays are powered,
// heard through the audio pass; and the dimming of the GUI and
// the amber lights ("HyperspaceChargeDimGUI"), the cockpit glass effects'
// clock and ageing (entries finish after 5 s) and the shield displays'
// rotation values.
//
// Settings: CockpitUISettings (cockpit_ui_settings.h), checked before use.
// Class key 0xA9B62823, pool block 20. Game thread; the passes run in
// their hubs between the game thread's calls.
#pragma once

#include <cstdint>
#include <map>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_value.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/item_database.h"
#include "game/ship/cockpit/cockpit_screens.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class CockpitGlassEffects;
class IGraphicsManager;
class IRadarDisplay;
class RenderContext;
class UIInterfaceRef;

class CockpitUIComponent final : public ComponentBase, public ICockpitUI {
 public:
  static constexpr const char* kClassName = "CockpitUIComponent";
  static constexpr uint32_t kClassKey = 0xA9B62823u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kMachineName = "CockpitUI";
  static constexpr const char* kIdleState = "Idle";
  static constexpr const char* kAmberValue = "cockpitAmberLightIntensity";
  static constexpr const char* kDimValue = "HyperspaceChargeDimGUI";
  static constexpr const char* kVariantName = "pEnableRedComponent";
  static constexpr int32_t kFrameOrderKey = 12;
  static constexpr float kGlassEffectLife = 5.0f;
  static constexpr float kGlassClockWrap = 1e7f;

  CockpitUIComponent(GameObject* owner, const void* data);
  ~CockpitUIComponent() override;

  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase3(ReadinessReporter& reporter) override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnSecondaryOn() override { BuildScreens(); }
  void OnDeactivated() override;
  void OnSecondaryOff() override;

  // ICockpitUI.
  bool IsPowered() const override { return powerRequested_; }
  UIMovieProxy* GetExternalDataPanel() override;
  UIMovieProxy* GetInternalDataPanel() override;
  UIMovieProxy* GetInfoPanel() override;
  UIMovieProxy* GetFuelScoopGauge() override;
  UIMovieProxy* GetGaugePanel() override;
  UIMovieProxy* GetHUDRing() override;
  UIMovieProxy* GetServicesPanel() override;
  UIMovieProxy* GetCommsPanel();
  int32_t GetDisplayMode() const override;
  bool HasSelection() const override;
  bool IsPopupOpen() const override;
  void PowerOn() override { SetPower(true); }
  void PowerOff() override { SetPower(false); }
  bool ArePanelsPowered() const override { return powerApplied_; }
  void ShowGalaxyMap() override;
  void ShowSystemMap() override;
  CockpitPanel* FindPanel(const oSymbol& name) const override;
  void RegisterPanel(CockpitPanel* panel) override;
  void UnregisterPanel(CockpitPanel* panel) override;
  void RegisterShieldDisplay(ShieldDisplay* display) override;
  void TriggerScreenEffect(bool all, int32_t kind) override;
  void SyncScreenMaterials() override;
  const char* GetStateName() const override;
  void RequestState(const char* name) override;
  void TakeOverFrom(const GameObjectHandle& ship) override;
  void SetMirrorTarget(const GameObjectHandle& cockpit) override;
  void SetScreensEnabled(bool enabled) override { screensEnabled_ = enabled; }

  // The proxy of a panel name's list (the eight panel names; null for
  // another name, an unregistered panel or a movie lacking a method).
  UIMovieProxy* GetPanelProxy(const char* name);
  // The popup flags that the panels' handler messages set.
  void SetPopup(uint32_t which, bool open);

  // The passes (each answers false: it stays in its list).
  bool MirrorState(float dt);
  bool UpdateFrame(float dt);
  // The screens drawn into one view (only a cockpit view, bit 0 of its
  // flags, of this cockpit, while the displays are powered and the screens
  // enabled): the surfaces, the overlays the panel's visibility mask lets
  // through (an exclusive one only when no earlier one was drawn) and the
  // boot surface while booting. Answers the draws.
  uint32_t RenderScreensForView(const RenderContext& view);
  // The render pass (GamePhaseHubG, with the frame's FrameViewList or
  // null): the screens drawn into every entry that is a cockpit view of
  // this cockpit, under the same rules.
  bool RenderScreens(const void* views);
  bool UpdateAudio(float dt);

  // Builds the screens of the settings (none without a graphics manager);
  // `force` builds them without one, for a cockpit drawn elsewhere.
  void BuildScreens(bool force = false);
  // The dimming factor d and the values it sets.
  void ApplyDimming(bool guiToo);
  // One frame of the glass effects record.
  static void AdvanceGlassEffects(CockpitGlassEffects& effects, float dt);

  CockpitScreens& Screens() { return screens_; }
  bool ScreensEnabled() const { return screensEnabled_; }
  float AmberLightIntensity() const { return amber_ != nullptr ? *amber_ : 1.0f; }
  float GuiBrightness() const { return guiBrightness_; }
  uint32_t ScreenDrawCount() const { return screenDraws_; }
  const GameObjectHandle& MirrorTarget() const { return mirrorTarget_; }
  bool HandlerTablesAttached() const {
    return attachedTo_[0] != nullptr || attachedTo_[1] != nullptr || attachedTo_[2] != nullptr;
  }

 private:
  void SetPower(bool on);
  // The draws of one cockpit view of this cockpit (counted).
  uint32_t DrawScreens();
  IRadarDisplay* Radar() const;
  template <class I>
  I* OwnInterface() const;
  void AttachTables(bool attach);
  void UpdateShieldDisplays(UIMovieProxy* gauge);

  struct NamedPanel {
    oSymbol name;
    CockpitPanel* panel;
  };
  struct NamedShield {
    oSymbol name;
    ShieldDisplay* display;
  };

  UpdateSlot mirrorSlot_;
  UpdateSlot frameSlot_;
  UpdateSlot audioSlot_;
  UpdateSlot renderSlot_;
  IGraphicsManager* graphics_ = nullptr;
  BoundInterface machine_;
  ItemHandle item_;
  ItemDataRef itemData_;
  bool itemLooked_ = false;
  float* amber_ = nullptr;
  float* dim_ = nullptr;
  std::map<uint16_t, NamedPanel> panels_;
  std::map<uint16_t, NamedShield> shields_;
  UIMovieProxy* internalProxy_ = nullptr;
  UIMovieProxy* externalProxy_ = nullptr;
  UIMovieProxy* commsProxy_ = nullptr;
  // The external, internal and comms panels' handler owners and the
  // movies they are attached to.
  UIInterfaceListener* handlers_[3] = {nullptr, nullptr, nullptr};
  UIInterfaceNode* attachedTo_[3] = {nullptr, nullptr, nullptr};
  bool powerRequested_ = false;
  bool powerApplied_ = false;
  bool popups_[3] = {false, false, false};
  CockpitScreens screens_;
  std::vector<CheckedScreenDef> definitions_;
  bool screensEnabled_ = true;
  oStringA stateName_{kIdleState};
  GameObjectHandle mirrorTarget_;
  bool mirrorSubscribed_ = false;
  oSymbol variant_;
  bool alternateLayout_ = false;
  float guiBrightness_ = 1.0f;
  uint32_t screenDraws_ = 0;

  static const UpdatePass<CockpitUIComponent, &CockpitUIComponent::mirrorSlot_, float, &CockpitUIComponent::MirrorState>
      kMirrorPass;
  static const UpdatePass<CockpitUIComponent, &CockpitUIComponent::frameSlot_, float, &CockpitUIComponent::UpdateFrame>
      kFramePass;
  static const UpdatePass<CockpitUIComponent, &CockpitUIComponent::audioSlot_, float, &CockpitUIComponent::UpdateAudio>
      kAudioPass;
  static const UpdatePass<CockpitUIComponent, &CockpitUIComponent::renderSlot_, const void*,
                          &CockpitUIComponent::RenderScreens>
      kRenderPass;
};

// HudDockingPanel: the docking side of the cockpit. On "GaugePanel" the
// docking mode, the approach data while approaching and the docking texts
// (a shown timer, or the waiting, approved and leaving texts, re-sent
// every update so that their times count down); on "InfoPanel" the
// docking computer's central warning; on "ServicesPanel", while docked
// with services, the place, the clock, the date of the game's calendar
// (the calendar year plus 1286) and the service buttons, whose presses its
// page turns into requests of the ship. Each value is sent when it
// changes. Every source may be missing. Game thread.
#pragma once

#include <cstdint>
#include <functional>

#include "galaxy/systems/body_frame_location.h"
#include "game/frontend/location_texts.h"
#include "game/hud/hud_panel_pages.h"

class GaugePanelProxy;
class IDockingComputer;
class IDockingTimers;
class ILocationInfo;
class IPreflightCheck;
class IShipControl;
class IShipDocking;
class InfoPanelProxy;
class ServicesPanelProxy;
namespace oWeb {
class IServerTime;
}

struct HudDockingSources {
  IShipDocking* docking = nullptr;
  const IDockingTimers* timers = nullptr;
  const IDockingComputer* pilotStatus = nullptr;
  IShipControl* control = nullptr;
  oWeb::IServerTime* time = nullptr;
  IPreflightCheck* preflight = nullptr;
  // The commander's pre-flight-check option (unset: off).
  std::function<bool()> preflightChecksActive;
  // The ship's place, the name of the current location's record and the
  // item name of the station docked with ("" when there is none).
  std::function<BodyFrameLocation()> location;
  std::function<oStringA()> currentLocationName;
  std::function<oStringA()> stationName;
  LocationTextServices texts;
};

class HudDockingPanel final {
 public:
  explicit HudDockingPanel(HudDockingSources sources);
  ~HudDockingPanel();
  HudDockingPanel(const HudDockingPanel&) = delete;
  HudDockingPanel& operator=(const HudDockingPanel&) = delete;

  void Bind(InfoPanelProxy* info, GaugePanelProxy* gauge, ServicesPanelProxy* services);
  // Mode and data, services panel, docking texts, central warning.
  void Update();
  void Unbind();

  // The services movie's buttons: 0 services, 1 hangar, 2 surface, 3
  // undock (first the pre-flight check, while it is due).
  void ButtonPressed(int32_t button);

 private:
  class ServicesPage final : public ServicesPanelPage {
   public:
    explicit ServicesPage(HudDockingPanel* panel) : panel_(panel) {}
    void OnButtonPressed(int32_t button) override { panel_->ButtonPressed(button); }

   private:
    HudDockingPanel* panel_;
  };

  void UpdateMode();
  void UpdateServices();
  void UpdateDockingTexts();
  void UpdateCentralWarning();
  void ClearDockingText();

  HudDockingSources sources_;
  ServicesPage page_;
  InfoPanelProxy* info_ = nullptr;
  GaugePanelProxy* gauge_ = nullptr;
  ServicesPanelProxy* services_ = nullptr;
  bool listening_ = false;

  int32_t centralWarning_ = 0;
  int32_t mode_ = 0;
  int32_t servicesState_ = 3;
  bool dockingTextShown_ = false;
  uint32_t timeOfDay_ = 0;
  uint16_t dayOfMonth_ = 0xFFFF;
  oStringA locationTitle_;
};

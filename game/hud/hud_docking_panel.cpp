/*
 * Keeps three cockpit movies in step with the ship's docking by polling the sources on each Update
 * and comparing most of what it reads with what was last sent. Bind stores the movie proxies and
 * resets those remembered values, Update runs its parts in a fixed order, and Unbind takes back
 * the listener, the docking text and the warning. The other direction runs through the page
 * object: a button press reaches ButtonPressed, which calls the docking or pre-flight interface or
 * writes a request number into the ship control.
 */
#include "game/hud/hud_docking_panel.h"

#include <ctime>
#include <utility>

#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/ship_control.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/docking_timers.h"
#include "game/interfaces/preflight_check.h"
#include "game/interfaces/ship_docking.h"

namespace hud_docking {

// The game's calendar runs this many years ahead of the server's.
constexpr int32_t kCalendarOffset = 1286;

// The blank entry 0 lets the status serve directly as the index. Outside 1 to 6 the result is
// null, which the caller turns into an empty warning: 4 gives the slow-down text, 0 and 7 give
// null.
const char* CentralWarningText(int32_t status) {
  static const char* const kTexts[] = {"",
                                       "$INFO_docking_in_progress;",
                                       "$INFO_docking_under_attack;",
                                       "$INFO_docking_need_to_approach_entrance;",
                                       "$INFO_docking_slow_down;",
                                       "$INFO_docking_FAOff;",
                                       "$INFO_docking_waiting_in_queue;"};
  return status >= 1 && status <= 6 ? kTexts[status] : nullptr;
}

// Gives a null value when the object cannot be created. The id is the number that ButtonPressed
// later switches on, so the two must agree.
UIValueRef Button(int32_t id, const char* label) {
  UIRef<UIDataObject> button = UIDataObject2::Create();
  if (!button) return nullptr;
  button->SetIntField(0, "id", id);
  button->SetStringField(1, "label", label);
  return button;
}

}  // namespace hud_docking

// The page keeps a pointer back to this panel, which is why the panel can be neither copied nor
// assigned.
HudDockingPanel::HudDockingPanel(HudDockingSources sources) : sources_(std::move(sources)), page_(this) {}

// Only the listener is taken off here; shown texts are left to Unbind. If the panel is still
// listening, the services proxy must outlive it.
HudDockingPanel::~HudDockingPanel() {
  if (listening_ && services_ != nullptr) services_->Target()->DetachListener(&page_);
}

void HudDockingPanel::Bind(InfoPanelProxy* info, GaugePanelProxy* gauge, ServicesPanelProxy* services) {
  info_ = info;
  gauge_ = gauge;
  services_ = services;
  // The flag keeps a repeated Bind from attaching the page twice.
  if (services_ != nullptr && !listening_) {
    services_->Target()->AttachListener(&page_);
    listening_ = true;
  }
  // The remembered values go back to a starting state, and the next Update sends only what differs
  // from it. A warning status of 0 or a mode of 0 therefore sends nothing after a binding.
  centralWarning_ = 0;
  mode_ = 0;
  servicesState_ = 3;
  dockingTextShown_ = false;
  timeOfDay_ = 0;
  // No month has a day 65535, so the first date read after a binding is always sent.
  dayOfMonth_ = 0xFFFF;
  locationTitle_ = oStringA();
}

// The proxies must still be alive here, as the clearing values go through them. The flags and the
// warning status are reset on the way, so a second call in a row sends nothing.
void HudDockingPanel::Unbind() {
  if (listening_ && services_ != nullptr) services_->Target()->DetachListener(&page_);
  listening_ = false;
  if (dockingTextShown_) ClearDockingText();
  if (centralWarning_ != 0) {
    if (info_ != nullptr) {
      info_->SetCentralWarning(UIValue::MakeInt(0), UIValue::MakeFloat(0.0f), UIValue::MakeText(""));
    }
    centralWarning_ = 0;
  }
}

void HudDockingPanel::Update() {
  // Comes first because it refreshes mode_, which decides whether the services panel is updated at
  // all.
  UpdateMode();
  if (mode_ == 3) UpdateServices();
  UpdateDockingTexts();
  UpdateCentralWarning();
}

void HudDockingPanel::UpdateMode() {
  const int32_t mode = sources_.docking != nullptr ? sources_.docking->GetDockingMode() : 0;
  if (mode != mode_) {
    mode_ = mode;
    // The movie counts its modes from 0, so mode 3 goes out as 2. Mode 0 is remembered but not
    // sent.
    if (gauge_ != nullptr && mode >= 1 && mode <= 3) gauge_->SetDockingMode(UIValue::MakeInt(mode - 1));
  }
  // Mode 2 can only have come from the docking interface, so past this line sources_.docking is
  // not null.
  if (mode != 2 || gauge_ == nullptr) return;
  float speed = 0.0f;
  float share = 0.0f;
  sources_.docking->GetApproachFigures(&speed, &share);
  float pad[3];
  sources_.docking->GetPadPosition(pad);
  UIRef<UIDataObject> figures = UIDataObject2::Create();
  UIRef<UIDataObject> position = UIDataObject3::Create();
  UIRef<UIDataObject> data = UIDataObject2::Create();
  // With one object missing nothing is sent; the next update tries again, as these figures go out
  // every time while the mode is 2.
  if (!figures || !position || !data) return;
  figures->SetFloatField(0, "percent", share);
  // The sign is turned for display: a speed of -20 is shown as 20.
  figures->SetFloatField(1, "number", -speed);
  position->SetFloatField(0, "x", pad[0]);
  position->SetFloatField(1, "y", pad[1]);
  position->SetFloatField(2, "z", pad[2]);
  data->SetObjectField(0, "speed", figures);
  data->SetObjectField(1, "pos", position);
  gauge_->Invoke("SetDockingData", data);
}

void HudDockingPanel::UpdateServices() {
  if (services_ == nullptr) return;
  // The place, when its name changed.
  LocationInfo texts;
  BuildBodyLocationTexts(&texts, sources_.texts, sources_.location ? sources_.location() : BodyFrameLocation(),
                         nullptr);
  // Only the place's own name is compared. The current location and station names travel with it
  // and do not cause a send by themselves.
  if (!(texts.locationName == locationTitle_)) {
    locationTitle_ = texts.locationName;
    services_->SetLocation(
        UIValue::MakeString(texts.locationName),
        UIValue::MakeString(sources_.currentLocationName ? sources_.currentLocationName() : oStringA()),
        UIValue::MakeString(sources_.stationName ? sources_.stationName() : oStringA()));
  }
  // The clock and the date of the game's calendar.
  if (sources_.time != nullptr) {
    const time_t seconds = static_cast<time_t>(sources_.time->GetServerTime());
    std::tm fields{};
    // The time is split as UTC, so the clock does not depend on the player's time zone.
    if (gmtime_r(&seconds, &fields) != nullptr) {
      // Seconds since midnight: 13:05:09 gives (13 * 60 + 5) * 60 + 9 = 47109.
      const uint32_t timeOfDay = static_cast<uint32_t>((fields.tm_hour * 60 + fields.tm_min) * 60 + fields.tm_sec);
      if (timeOfDay != timeOfDay_) {
        timeOfDay_ = timeOfDay;
        services_->Invoke("SetTime", UIValue::MakeUInt(timeOfDay));
      }
      if (static_cast<uint16_t>(fields.tm_mday) != dayOfMonth_) {
        dayOfMonth_ = static_cast<uint16_t>(fields.tm_mday);
        // tm_year counts from 1900, so 2024 is 124 and gives 124 + 1900 + 1286 = 3310. tm_mon
        // counts from 0, so January asks for $MONTH_SHORT_0.
        services_->SetDate(UIValue::MakeString(
            oStringA::FromFormat("$DATE:#month=$MONTH_SHORT_%d;:#day=&%d:#year=&%d;", fields.tm_mon, fields.tm_mday,
                                 fields.tm_year + 1900 + hud_docking::kCalendarOffset)));
      }
    }
  }
  // The buttons of the services state.
  const int32_t state = sources_.docking != nullptr ? sources_.docking->GetServicesState() : 0;
  if (state != servicesState_) {
    servicesState_ = state;
    // There are three buttons in each state: services, one chosen by the state, and undock.
    UIRef<UIValueArray> buttons = UIValueArray::Create(3);
    if (!buttons) return;
    buttons->Append(hud_docking::Button(0, "$SERVICES_PANEL_services;"));
    if (state == 0 || state == 2) {
      buttons->Append(hud_docking::Button(1, "$SERVICES_PANEL_hangar;"));
    } else if (state == 1) {
      buttons->Append(hud_docking::Button(2, "$SERVICES_PANEL_surface;"));
    } else {
      // ButtonPressed has no case for id 4, so pressing this one does nothing.
      buttons->Append(hud_docking::Button(4, "$SERVICES_PANEL_please_wait;"));
    }
    buttons->Append(hud_docking::Button(3, "$SERVICES_PANEL_undock;"));
    services_->SetButtons(buttons);
  }
}

void HudDockingPanel::ClearDockingText() {
  if (gauge_ != nullptr) {
    gauge_->SetDockingInfoText(UIValue::MakeBool(false), UIValue::MakeText(""), UIValue::MakeInt(0));
  }
  dockingTextShown_ = false;
}

void HudDockingPanel::UpdateDockingTexts() {
  auto show = [this](const oStringA& text, int32_t kind) {
    if (gauge_ != nullptr) {
      gauge_->SetDockingInfoText(UIValue::MakeBool(true), UIValue::MakeString(text), UIValue::MakeInt(kind));
    }
    // Set even without a gauge movie, so the flag follows the docking state and not what was
    // really drawn.
    dockingTextShown_ = true;
  };
  // A shown timer wins.
  for (uint32_t i = 0; sources_.timers != nullptr && i < IDockingTimers::kTimerCount; ++i) {
    DockingTimerEntry timer;
    // Timers are tried in index order and the first active one of level 2 or more is shown; later
    // ones are not looked at.
    if (!sources_.timers->GetTimer(i, &timer) || !timer.active || timer.level < 2) continue;
    show(
        oStringA::FromFormat("$%s; - $TIME_MINUTES_SECONDS:#value=%.1f;",
                             timer.key.Text() != nullptr ? timer.key.Text() : "", static_cast<double>(timer.remaining)),
        1);
    // Leaving here keeps the docking state's text from overwriting the timer's.
    return;
  }
  const int32_t state = sources_.docking != nullptr ? sources_.docking->GetDockingState() : 0;
  switch (state) {
    case 2:
      show(oStringA("$DOCKING_waiting;"), 0);
      break;
    case 3: {
      const uint8_t pad = sources_.docking->GetAssignedPadIndex();
      // Pads are counted from 0 inside and from 1 on screen: index 0 reads as pad 1.
      show(oStringA::FromFormat("$DOCKING_approved; %u - $TIME_MINUTES_SECONDS:#value=%.1f;", pad + 1u,
                                static_cast<double>(sources_.docking->GetApproachTimeLeft())),
           0);
      break;
    }
    case 9:
      show(oStringA::FromFormat("$DOCKING_leaving; - $TIME_MINUTES_SECONDS:#value=%.1f;",
                                static_cast<double>(sources_.docking->GetLeaveTimeLeft())),
           0);
      break;
    // State 4 sends the clearing text at every update, while the default case sends it only once
    // after a text was shown.
    case 4:
      ClearDockingText();
      break;
    default:
      if (dockingTextShown_) ClearDockingText();
      break;
  }
}

void HudDockingPanel::UpdateCentralWarning() {
  const int32_t status = sources_.pilotStatus != nullptr ? sources_.pilotStatus->GetStatus() : 0;
  if (status == centralWarning_) return;
  // Stored before the movie is checked, so a status that arrives without an info movie counts as
  // handled.
  centralWarning_ = status;
  if (info_ == nullptr) return;
  const char* text = hud_docking::CentralWarningText(status);
  // A status without a text sends 0 and an empty string, which is the same call that clears the
  // warning in Unbind.
  info_->SetCentralWarning(UIValue::MakeInt(text != nullptr ? 2 : 0), UIValue::MakeFloat(0.0f),
                           UIValue::MakeText(text != nullptr ? text : ""));
}

void HudDockingPanel::ButtonPressed(int32_t button) {
  switch (button) {
    case 0:
      if (sources_.docking != nullptr) sources_.docking->RequestOpenServices(true);
      break;
    case 1:
      // The hangar, surface and undock requests are left as a number in the control's field, not
      // made as a call.
      if (sources_.control != nullptr) sources_.control->servicesRequest = 4;
      break;
    case 2:
      if (sources_.control != nullptr) sources_.control->servicesRequest = 3;
      break;
    case 3:
      // The pre-flight check comes first while it is asked for or not done.
      if (sources_.preflight != nullptr && ((sources_.preflightChecksActive && sources_.preflightChecksActive()) ||
                                            !sources_.preflight->IsStartComplete())) {
        // This press only starts the check. The undock requests below are reached by a press made
        // when the check is no longer due.
        sources_.preflight->StartPreflight();
        break;
      }
      if (sources_.docking != nullptr) sources_.docking->RequestOpenServices(false);
      if (sources_.control != nullptr) sources_.control->servicesRequest = 2;
      break;
    default:
      break;
  }
}

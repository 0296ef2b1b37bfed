// The movie calls station screens, menus, the new-commander screen, the
// pre-flight checklist and the maps make through their movie proxies: the
// wait indicator (sent only on change, or every time), panel switching,
// images, the name screen's cancel label and data, the system map's button
// states, the checklist and control information, the system information
// popup, and the cockpit clock's time of day and date (each only on
// change). Every call builds one value, invokes one method and lets its
// value go; a missing proxy sends nothing and answers false, as does a
// refused call.
//
// Game thread (the thread that owns the proxy).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/text/string.h"

class UIMovieProxy;

namespace PanelCalls {

// "SwitchPanel" with the panel as int.
bool SwitchPanel(UIMovieProxy* proxy, int32_t panel);
// "SetImage" with the path.
bool SetImage(UIMovieProxy* proxy, const oStringA& path);
// "SetNameScreenCancelLabel" with the label token.
bool SetNameScreenCancelLabel(UIMovieProxy* proxy, const oStringA& label);
// "SetButtonStates" with six {"buttonId", "state"} objects, ids 0 to 5:
// buttons 0 and 1 the two states unchanged, 2 to 5 the flags as 1 or 0.
bool SetButtonStates(UIMovieProxy* proxy, int32_t state0, int32_t state1, bool flag2, bool flag3, bool flag4,
                     bool flag5);
// "SetChecklistData" with the entries in order.
bool SetChecklistData(UIMovieProxy* proxy, const std::vector<UIValueRef>& entries);
// "SetControlInfoData" with {"inputName", "inputSemantic", "description"}.
bool SetControlInfoData(UIMovieProxy* proxy, const oStringA& inputName, const oStringA& inputSemantic,
                        const oStringA& description);

// The new-commander screen's ships and start packages.
struct NameScreenShip {
  oStringA label;
  oStringA description;
  oStringA icon;
  double iconScale = 1.0;
  oStringA manufacturer;
  oStringA manufacturerIcon;
};
struct NameScreenPackage {
  oStringA label;
  oStringA description;
  oStringA ship;
  oStringA location;
  oStringA credits;
  int32_t shipIndex = 0;  // into the ships
};
struct NameScreenRecord {
  oStringA defaultName;
  std::vector<NameScreenShip> ships;
  std::vector<NameScreenPackage> packages;
};
// {"defaultName", "ships": [{"label", "description", "icon", "iconScale"
// Number, "manufacturer", "manufacturerIcon"}], "packages": [{"label",
// "description", "ship", "location", "credits", "shipIndex" Int}]}.
UIValueRef MakeNameScreenData(const NameScreenRecord& record);
// "SetData" with the name screen's data.
bool SetNameScreenData(UIMovieProxy* proxy, const NameScreenRecord& record);

// "SetSystemInfoPopupDataAndShow" with {"pos", "label", "info",
// "wantedInfo", "hasStoredShip", "hasMission", "buttons"}.
bool SetSystemInfoPopupDataAndShow(UIMovieProxy* proxy, float x, float y, const char* label, const char* info,
                                   const char* wantedInfo, const std::vector<UIValueRef>& buttons, bool hasStoredShip,
                                   bool hasMission);

// The map panels' layout: "ConfigurePanelVisibility" with {"search",
// "routePlanning", "filters", "options" false, "info" = the selected
// system's rows are not empty, "ships" = the ships list is not empty}, then
// "SetSelectedData" with the rows and "SetShipsData" with the ships, each
// only when not empty (null counts as empty). False when the visibility
// call was not sent.
bool ConfigurePanels(UIMovieProxy* proxy, const UIValueRef& selected, const UIValueRef& ships);
// "SetBalance" with "$STATION_SERVICES_BALANCE:#ammount=<credits>;".
bool SetBalance(UIMovieProxy* proxy, uint64_t credits);

// The wait indicator of a screen: the last state sent, false at first.
class WaitIndicator {
 public:
  // When the state differs from the last sent: "SetTransparantWaitState"
  // (transparent) or "SetWaitState" with it; else nothing. True when sent.
  bool SetWaitState(UIMovieProxy* proxy, bool state, bool transparent);
  // "SetWaitState" every time; the remembered state stays as it was.
  static bool SendWaitState(UIMovieProxy* proxy, bool state);
  bool LastState() const { return last_; }

 private:
  bool last_ = false;
};

// A game time as the clock reads it: the year shown is the stored year plus
// 1286, the day counts from 0.
struct GameTimeRecord {
  uint16_t seconds = 0;
  uint16_t minutes = 0;
  uint16_t hours = 0;
  uint16_t day = 0;
  uint16_t month = 0;
  uint16_t year = 0;
};
// A server time (seconds since 1970, UTC) as the clock reads it; false when
// the calendar cannot hold it.
bool ServerTimeRecord(uint64_t seconds, GameTimeRecord* out);
// "$DATE:#month=$MONTH_SHORT_<month>;:#day=&<day + 1>:#year=&<year + 1286>;".
oStringA DateToken(uint16_t month, uint16_t dayFromZero, uint16_t storedYear);

// The cockpit clock: the last time of day (seconds, 0 at first) and day
// (65535, none, at first) sent.
class DateTimeSender {
 public:
  static constexpr uint16_t kNoDay = 65535;
  // "SetTime" with the seconds of the day as uint when they changed;
  // "SetDate" with the date token when the day number changed (a new month
  // or year on the same day number waits for the day to change).
  void SetDateTime(UIMovieProxy* proxy, const GameTimeRecord& time);

 private:
  uint32_t lastSeconds_ = 0;
  uint16_t lastDay_ = kNoDay;
};

}  // namespace PanelCalls

/*
 * Turns plain arguments and records into UI values and passes them to movie methods by name.
 * Sending goes through Send, so a builder that fails can return null and the call ends there as a
 * false result. WaitIndicator and DateTimeSender keep what they last passed on and compare against
 * it to drop repeats. Clock data runs from ServerTimeRecord through GameTimeRecord to DateToken,
 * which must agree on the offsets of day and year.
 */
#include "game/frontend/panel_movie_calls.h"

#include <ctime>
#include <utility>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_interface_ref.h"

namespace PanelCalls {
namespace {

using UIData::Fields;

// The shared exit to the movie. A null value is refused before Invoke, which lets callers pass a
// builder's result straight in without testing it.
bool Send(UIMovieProxy* proxy, const char* method, const UIValueRef& value) {
  if (proxy == nullptr || !value) return false;
  return proxy->Invoke(method, value);
}

// Null when the array cannot be created, which Send turns into false. Entries keep the vector's
// order.
UIValueRef ArrayOf(const std::vector<UIValueRef>& entries) {
  UIRef<UIValueArray> list = UIValueArray::Create(static_cast<uint32_t>(entries.size()));
  if (!list) return nullptr;
  for (const UIValueRef& entry : entries) list->Append(entry);
  return list;
}

}  // namespace

bool SwitchPanel(UIMovieProxy* proxy, int32_t panel) { return Send(proxy, "SwitchPanel", UIValue::MakeInt(panel)); }

bool SetImage(UIMovieProxy* proxy, const oStringA& path) { return Send(proxy, "SetImage", UIValue::MakeString(path)); }

bool SetNameScreenCancelLabel(UIMovieProxy* proxy, const oStringA& label) {
  return Send(proxy, "SetNameScreenCancelLabel", UIValue::MakeString(label));
}

bool SetButtonStates(UIMovieProxy* proxy, int32_t state0, int32_t state1, bool flag2, bool flag3, bool flag4,
                     bool flag5) {
  if (proxy == nullptr) return false;
  // The index in this table is the buttonId sent below, so the order matters: flag2 true gives
  // {"buttonId" 2, "state" 1}.
  const int32_t states[6] = {state0, state1, flag2 ? 1 : 0, flag3 ? 1 : 0, flag4 ? 1 : 0, flag5 ? 1 : 0};
  UIRef<UIValueArray> buttons = UIValueArray::Create(6);
  if (!buttons) return false;
  for (int32_t id = 0; id < 6; ++id) buttons->Append(Fields<2>().Int("buttonId", id).Int("state", states[id]).Done());
  return Send(proxy, "SetButtonStates", buttons);
}

bool SetChecklistData(UIMovieProxy* proxy, const std::vector<UIValueRef>& entries) {
  // Tested here as well as in Send, so that no array is built when there is nobody to receive it.
  if (proxy == nullptr) return false;
  return Send(proxy, "SetChecklistData", ArrayOf(entries));
}

bool SetControlInfoData(UIMovieProxy* proxy, const oStringA& inputName, const oStringA& inputSemantic,
                        const oStringA& description) {
  if (proxy == nullptr) return false;
  return Send(proxy, "SetControlInfoData",
              Fields<3>()
                  .String("inputName", inputName)
                  .String("inputSemantic", inputSemantic)
                  .String("description", description)
                  .Done());
}

UIValueRef MakeNameScreenData(const NameScreenRecord& record) {
  // Both arrays are created before either is filled, so a failure of one returns null and never
  // half a record.
  UIRef<UIValueArray> ships = UIValueArray::Create(static_cast<uint32_t>(record.ships.size()));
  UIRef<UIValueArray> packages = UIValueArray::Create(static_cast<uint32_t>(record.packages.size()));
  if (!ships || !packages) return nullptr;
  // Ships go out in record order because each package's shipIndex refers to a position in this
  // list. The index is passed on without a range check.
  for (const NameScreenShip& s : record.ships) {
    ships->Append(Fields<6>()
                      .String("label", s.label)
                      .String("description", s.description)
                      .String("icon", s.icon)
                      .Number("iconScale", s.iconScale)
                      .String("manufacturer", s.manufacturer)
                      .String("manufacturerIcon", s.manufacturerIcon)
                      .Done());
  }
  for (const NameScreenPackage& p : record.packages) {
    packages->Append(Fields<6>()
                         .String("label", p.label)
                         .String("description", p.description)
                         .String("ship", p.ship)
                         .String("location", p.location)
                         .String("credits", p.credits)
                         .Int("shipIndex", p.shipIndex)
                         .Done());
  }
  // The arrays are moved into the result, so neither may be used after this statement.
  return Fields<3>()
      .String("defaultName", record.defaultName)
      .Value("ships", std::move(ships))
      .Value("packages", std::move(packages))
      .Done();
}

bool SetNameScreenData(UIMovieProxy* proxy, const NameScreenRecord& record) {
  if (proxy == nullptr) return false;
  return Send(proxy, "SetData", MakeNameScreenData(record));
}

bool SetSystemInfoPopupDataAndShow(UIMovieProxy* proxy, float x, float y, const char* label, const char* info,
                                   const char* wantedInfo, const std::vector<UIValueRef>& buttons, bool hasStoredShip,
                                   bool hasMission) {
  if (proxy == nullptr) return false;
  // MakeContactEntry takes the two flags before the buttons, unlike this function. Both flags are
  // bool, so swapping them would still compile.
  return Send(proxy, "SetSystemInfoPopupDataAndShow",
              UIData::MakeContactEntry(x, y, label, info, wantedInfo, hasStoredShip, hasMission, buttons));
}

bool ConfigurePanels(UIMovieProxy* proxy, const UIValueRef& selected, const UIValueRef& ships) {
  // A null value, one that yields no array and an array of no entries all count as empty.
  auto filled = [](const UIValueRef& list) {
    const UIRef<UIValueArray> array = list ? list->AsArray() : UIRef<UIValueArray>();
    return array && array->Count() != 0;
  };
  const bool info = filled(selected), shipsShown = filled(ships);
  const UIValueRef visibility = Fields<6>()
                                    .Bool("search", false)
                                    .Bool("routePlanning", false)
                                    .Bool("filters", false)
                                    .Bool("options", false)
                                    .Bool("info", info)
                                    .Bool("ships", shipsShown)
                                    .Done();
  // Visibility goes first and decides the result. If it fails, no data follows; once it succeeds,
  // the answers of the two data calls are ignored.
  if (!Send(proxy, "ConfigurePanelVisibility", visibility)) return false;
  if (info) Send(proxy, "SetSelectedData", selected);
  if (shipsShown) Send(proxy, "SetShipsData", ships);
  return true;
}

bool SetBalance(UIMovieProxy* proxy, uint64_t credits) {
  // The movie gets a localisation token, not a number: 1500 credits become
  // "$STATION_SERVICES_BALANCE:#ammount=1500;". The cast matches %llu whatever type uint64_t is on
  // the platform.
  return Send(proxy, "SetBalance",
              UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%llu;",
                                                       static_cast<unsigned long long>(credits))));
}

bool WaitIndicator::SetWaitState(UIMovieProxy* proxy, bool state, bool transparent) {
  // Only the state is compared, so changing transparent alone sends nothing. False can therefore
  // mean "unchanged" as well as "not sent".
  if (state == last_) return false;
  last_ = state;
  return Send(proxy, transparent ? "SetTransparantWaitState" : "SetWaitState", UIValue::MakeBool(state));
}

bool WaitIndicator::SendWaitState(UIMovieProxy* proxy, bool state) {
  return Send(proxy, "SetWaitState", UIValue::MakeBool(state));
}

bool ServerTimeRecord(uint64_t seconds, GameTimeRecord* out) {
  const auto clock = static_cast<time_t>(seconds);
  std::tm fields{};
  // gmtime_r fills the local struct, not a shared static one, and reads the time as UTC. On
  // failure out is left untouched.
  if (gmtime_r(&clock, &fields) == nullptr) return false;
  out->seconds = static_cast<uint16_t>(fields.tm_sec);
  out->minutes = static_cast<uint16_t>(fields.tm_min);
  out->hours = static_cast<uint16_t>(fields.tm_hour);
  // tm_mday runs from 1 and tm_mon from 0, so the record holds days 0-30 but months 1-12. Second 0
  // gives day 0, month 1, year 1970.
  out->day = static_cast<uint16_t>(fields.tm_mday - 1);
  out->month = static_cast<uint16_t>(fields.tm_mon + 1);
  out->year = static_cast<uint16_t>(fields.tm_year + 1900);
  return true;
}

// Adds back the 1 taken off the day: day 0, month 1, year 1970 gives
// "$DATE:#month=$MONTH_SHORT_1;:#day=&1:#year=&3256;".
oStringA DateToken(uint16_t month, uint16_t dayFromZero, uint16_t storedYear) {
  return oStringA::FromFormat("$DATE:#month=$MONTH_SHORT_%u;:#day=&%u:#year=&%u;", static_cast<unsigned>(month),
                              static_cast<unsigned>(dayFromZero) + 1u, static_cast<unsigned>(storedYear) + 1286u);
}

void DateTimeSender::SetDateTime(UIMovieProxy* proxy, const GameTimeRecord& time) {
  // 01:02:03 gives 3 + 120 + 3600 = 3723.
  const uint32_t seconds = uint32_t{time.seconds} + 60u * time.minutes + 3600u * time.hours;
  if (seconds != lastSeconds_) {
    lastSeconds_ = seconds;
    Send(proxy, "SetTime", UIValue::MakeUInt(seconds));
  }
  // Tested apart from the time, so either can be sent without the other. kNoDay matches no day
  // ServerTimeRecord produces, so the first such record sends its date.
  if (time.day == lastDay_) return;
  lastDay_ = time.day;
  Send(proxy, "SetDate", UIValue::MakeString(DateToken(time.month, time.day, time.year)));
}

}  // namespace PanelCalls

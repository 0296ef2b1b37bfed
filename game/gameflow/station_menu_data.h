// What the station menu sends its movie, apart from the movie calls: the
// listed items of the menu data (entries without a label are left out, an
// entry of kind 3 with a condition only while its named flag is set, unless
// every item is shown; ids are the entries' data indexes, so they may have
// gaps), the credits text and the clock's time and date texts, each re-sent
// only when it changed.
//
// Pure apart from the flag look-up the caller passes; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "src/core/text/string.h"

struct StationMenuEntry {
  const char* label = nullptr;
  const char* description = nullptr;
  uint32_t kind = 0;
  const char* condition = nullptr;
};

struct StationMenuItem {
  oStringA label;
  int32_t id = 0;
  bool selectable = true;
  oStringA description;
};

namespace StationMenuData {
// The item objects of the menu. flag(name) answers a named flag (creating
// it false when missing).
std::vector<StationMenuItem> ListItems(const StationMenuEntry* entries, uint32_t count,
                                       const std::function<bool(const char*)>& flag, bool showAll);
// "$STATION_SERVICES_BALANCE:#ammount=<credits>;".
oStringA CreditsText(int64_t credits);
// "$DATE:#month=$MONTH_SHORT_<month>;:#day=&<day + 1>:#year=&<year + 1286>;"
// (the day of month counted from 0).
oStringA DateText(int32_t month, int32_t dayFromZero, int32_t year);
}  // namespace StationMenuData

// The clock of the menu's header: the first update sends both values.
class StationMenuClock {
 public:
  struct Update {
    bool sendTime = false;
    uint32_t secondsOfDay = 0;
    bool sendDate = false;
    oStringA date;
  };
  // The server clock's fields; day counted from 0.
  Update Step(int32_t second, int32_t minute, int32_t hour, int32_t dayFromZero, int32_t month, int32_t year);

 private:
  int64_t lastSeconds_ = -1;
  int64_t lastDay_ = -1;
};

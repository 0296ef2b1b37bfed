#include "game/gameflow/station_menu_data.h"

namespace StationMenuData {

std::vector<StationMenuItem> ListItems(const StationMenuEntry* entries, uint32_t count,
                                       const std::function<bool(const char*)>& flag, bool showAll) {
  std::vector<StationMenuItem> items;
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const StationMenuEntry& entry = entries[i];
    if (entry.label == nullptr) continue;
    if (entry.kind == 3 && entry.condition != nullptr && !showAll && !(flag && flag(entry.condition))) continue;
    StationMenuItem item;
    item.label = entry.label;
    item.id = static_cast<int32_t>(i);
    item.description = entry.description != nullptr ? entry.description : "";
    items.push_back(item);
  }
  return items;
}

oStringA CreditsText(int64_t credits) {
  return oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%lld;", static_cast<long long>(credits));
}

oStringA DateText(int32_t month, int32_t dayFromZero, int32_t year) {
  return oStringA::FromFormat("$DATE:#month=$MONTH_SHORT_%d;:#day=&%d:#year=&%d;", month, dayFromZero + 1, year + 1286);
}

}  // namespace StationMenuData

StationMenuClock::Update StationMenuClock::Step(int32_t second, int32_t minute, int32_t hour, int32_t dayFromZero,
                                                int32_t month, int32_t year) {
  Update update;
  const int64_t seconds =
      static_cast<int64_t>(second) + 60 * static_cast<int64_t>(minute) + 3600 * static_cast<int64_t>(hour);
  if (seconds != lastSeconds_) {
    lastSeconds_ = seconds;
    update.sendTime = true;
    update.secondsOfDay = static_cast<uint32_t>(seconds);
  }
  if (dayFromZero != lastDay_) {
    lastDay_ = dayFromZero;
    update.sendDate = true;
    update.date = StationMenuData::DateText(month, dayFromZero, year);
  }
  return update;
}

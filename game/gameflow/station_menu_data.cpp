/*
 * Turns the station menu's loaded data and the clock into what the movie shows, and the movie's
 * choices into state changes. An item's id is its position in the entry table, and ItemSelected
 * takes that same number, so listing and routing must index the table alike. StationMenuRoutes
 * reads the block through Word, which answers 0 outside it.
 */
#include "game/gameflow/station_menu_data.h"

#include <algorithm>

#include "engine/activities/activity.h"
#include "engine/activities/code_state_machine.h"
#include "src/core/memory/ptr32.h"

namespace StationMenuData {

std::vector<StationMenuItem> ListItems(const StationMenuEntry* entries, uint32_t count,
                                       const std::function<bool(const char*)>& flag, bool showAll) {
  std::vector<StationMenuItem> items;
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const StationMenuEntry& entry = entries[i];
    if (entry.label == nullptr) continue;
    // With showAll set the flag is not even asked, and without a flag function a conditional entry
    // counts as unset.
    if (entry.kind == 3 && entry.condition != nullptr && !showAll && !(flag && flag(entry.condition))) continue;
    StationMenuItem item;
    item.label = entry.label;
    // Skipped entries still use up a number: labels A, null, C give ids 0 and 2.
    item.id = static_cast<int32_t>(i);
    item.description = entry.description != nullptr ? entry.description : "";
    items.push_back(item);
  }
  return items;
}

const char* FactionName(const char* name) { return name != nullptr && name[0] != '\0' ? name : "none"; }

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
  // 01:02:03 gives 3 + 120 + 3600 = 3723. Midnight's 0 still differs from the starting -1, so a
  // first update at midnight is sent too.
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

// --- StationMenuRoutes --------------------------------------------------------------

uint32_t StationMenuRoutes::Word(uint32_t byteOffset) const {
  // Offset 36 is index 9, so a block of nine words or fewer reads it as 0.
  const uint32_t index = byteOffset / 4;
  return block_ != nullptr && index < words_ ? block_[index] : 0;
}

const StateRecord* StationMenuRoutes::StateAt(uint32_t byteOffset) const {
  return Ptr32<const StateRecord>::FromOffset(Word(byteOffset)).Get();
}

uint32_t StationMenuRoutes::ItemCount() const { return Items() != nullptr ? std::min(Word(12), kMaxEntries) : 0; }

const uint32_t* StationMenuRoutes::Items() const {
  // Clamped before the size is worked out, so the table asked for is at most 256 * 20 = 5120
  // bytes.
  const uint64_t count = std::min(Word(12), kMaxEntries);
  if (count == 0) return nullptr;
  return static_cast<const uint32_t*>(ActivityDataAt(data_, Word(8), count * kEntryWords * 4, alignof(uint32_t)));
}

void StationMenuRoutes::WelcomeFinished() {
  const StateRecord* welcome = StateAt(32);
  if (welcome != nullptr && machine_ != nullptr) machine_->GoToState(welcome);
}

void StationMenuRoutes::ItemSelected(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= ItemCount()) return;
  // ItemCount is 0 when the table is null, so Items is not null here. Index 2 starts at word 10,
  // and its state is word 14.
  const uint32_t* entry = Items() + static_cast<size_t>(index) * kEntryWords;
  if (movie_ != nullptr) {
    movie_->SetMenuItemToggled(true, index);
    movie_->SetSelection(-1);
  }
  const StateRecord* state = Ptr32<const StateRecord>::FromOffset(entry[4]).Get();
  if (state != nullptr && machine_ != nullptr) machine_->GoToState(state);
}

void StationMenuRoutes::BackRequested() {
  if (machine_ == nullptr) return;
  if ((Word(36) & 0xFFu) == 1) {
    machine_->GoToStateByName("Idle");
    return;
  }
  if (const StateRecord* back = StateAt(16)) machine_->GoToState(back);
}

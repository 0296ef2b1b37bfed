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

#include "engine/activities/activity_owner.h"
#include "src/core/text/string.h"

class ICodeStateMachine;
struct StateRecord;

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
// The header's faction name: "none" for a station without one (null or
// empty).
const char* FactionName(const char* name);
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

// What the station menu's choices do with the state machine. The menu data
// block (words after the machine's first word, byte offsets from the block's
// start): 8 the items (a pointer to 20-byte entries {label, description,
// kind, condition, state}) and 12 their count, 16 the back state, 32 the
// welcome state, 36 the hide-header code (a byte). Fields outside the block
// read as none, and so do the items unless their whole table lies inside
// the data the block was loaded in.
class IStationMenuMovie {
 public:
  virtual void SetMenuItemToggled(bool toggled, int32_t index) = 0;
  virtual void SetSelection(int32_t index) = 0;

 protected:
  ~IStationMenuMovie() = default;
};

class StationMenuRoutes {
 public:
  static constexpr uint32_t kEntryWords = 5;
  static constexpr uint32_t kMaxEntries = 256;

  StationMenuRoutes(const uint32_t* block, uint32_t words, const ActivityDataSpan& data, ICodeStateMachine* machine,
                    IStationMenuMovie* movie)
      : block_(block), words_(words), data_(data), machine_(machine), movie_(movie) {}

  // The welcome animation finished: to the welcome state, when set.
  void WelcomeFinished();
  // The item of that data index was chosen: marked toggled, the selection
  // cleared, then to its state when it names one. An index outside the
  // items does nothing.
  void ItemSelected(int32_t index);
  // Back: to "Idle" when the header is hidden (code 1), else to the back
  // state when set.
  void BackRequested();

  uint32_t ItemCount() const;
  // The items' table (ItemCount entries of kEntryWords words), or null.
  const uint32_t* Items() const;

 private:
  uint32_t Word(uint32_t byteOffset) const;
  const StateRecord* StateAt(uint32_t byteOffset) const;
  const uint32_t* block_;
  uint32_t words_;
  ActivityDataSpan data_;
  ICodeStateMachine* machine_;
  IStationMenuMovie* movie_;
};

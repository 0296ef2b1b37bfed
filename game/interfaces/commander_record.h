// The commander record: the commander as the server's commander document
// gives it and as a save captures it (identity, credits and debt, the
// exact position with the docked-state bytes of the save blob, systems and
// market, bounties, fines, ships, statistics text, ranks, start-up state,
// permits and the server's constants), with the summary of one owned ship.
// Filled by the commander document reader and the save capture
// (game/commander); a plain value object.
//
// The three event lists through which records reach the statistics: two
// hand a record whose text is merged into the table, one a record that
// receives the table's text.
//
// Game thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/replication/remote_method.h"
#include "src/core/text/string.h"

class ShipRecord;

// One of the commander's ships as the document lists it.
struct ShipSummary {
  oStringA name;
  uint64_t lastMarketId = 0;
  uint64_t lastSystemAddress = 0;
  uint32_t id = ~0u;
};

// A fine on the commander: its value, its expiry (server seconds) and a
// flag word.
struct CommanderFine {
  uint32_t value = 0;
  uint32_t expires = 0;
  uint32_t flag = 0;
};

struct CommanderRanks {
  uint32_t combat = 0;
  uint32_t trade = 0;
  uint32_t explore = 0;
};

struct CommanderRecord {
  // The start-up state of a record that has none.
  static constexpr uint32_t kNoStartupState = 0xFFFFFF;

  uint64_t id = ~0ull;
  oStringA name;  // plain text (hexadecimal in the document)
  int64_t credits = 0;
  int64_t debt = 0;
  // Last position: the frame key is the body address of the frame of
  // reference; origin NaN until known.
  DoubleTransform transform;
  uint64_t currentSystem = 0;
  uint64_t currentSystemKey = 0;
  bool docked = false;
  bool inDangerOrDead = false;
  uint64_t lastSystem = 0;
  uint64_t lastSystemKey = 0;
  uint64_t lastMarket = 0;
  // Faction id to value.
  std::map<uint64_t, uint32_t> activeBounties;
  std::map<uint64_t, uint32_t> inactiveBounties;
  std::map<uint64_t, CommanderFine> activeFines;
  std::map<uint64_t, CommanderFine> inactiveFines;
  std::shared_ptr<ShipRecord> currentShip;
  std::vector<ShipSummary> ships;
  oStringA statsText;  // carried unchanged and sent back
  CommanderRanks ranks;
  uint32_t startupState = kNoStartupState;
  std::vector<uint16_t> systemHyperspacePermits;
  std::vector<uint16_t> regionHyperspacePermits;
  std::map<oStringA, float> constants;
  std::vector<uint8_t> dockedState;  // opaque, carried in the save blob

  void SetStatsText(const oStringA& text) { statsText = text; }
};

class ICommanderStatsListener {
 public:
  // Answers true to leave the list.
  virtual bool OnCommanderStats(CommanderRecord& record) = 0;

 protected:
  ~ICommanderStatsListener() = default;
};

class CommanderStatsEvents {
 public:
  enum List : uint32_t { kRecordLoaded = 0, kRecordUpdated = 1, kRecordStoring = 2, kLists = 3 };

  static void Subscribe(List list, ICommanderStatsListener* listener) {
    if (list >= kLists || listener == nullptr) return;
    std::vector<ICommanderStatsListener*>& l = Lists()[list];
    if (std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
  }
  static void Unsubscribe(List list, ICommanderStatsListener* listener) {
    if (list >= kLists) return;
    std::vector<ICommanderStatsListener*>& l = Lists()[list];
    l.erase(std::remove(l.begin(), l.end(), listener), l.end());
  }
  static void Dispatch(List list, CommanderRecord& record) {
    if (list >= kLists) return;
    const std::vector<ICommanderStatsListener*> listeners = Lists()[list];
    for (ICommanderStatsListener* listener : listeners) {
      if (listener->OnCommanderStats(record)) Unsubscribe(list, listener);
    }
  }
  static uint32_t ListenerCount(List list) { return list < kLists ? static_cast<uint32_t>(Lists()[list].size()) : 0; }

 private:
  static std::vector<ICommanderStatsListener*>* Lists() {
    static std::vector<ICommanderStatsListener*> lists[kLists];
    return lists;
  }
};

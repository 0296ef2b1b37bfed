// The commander record as the statistics parameters see it (a stand-in
// declaration for the commander and social data subsystem to extend): its
// statistics text, read from the server's "commander" document ("stats"
// element) and written back from the statistics table; and the three
// event lists through which records reach the statistics: two hand a
// record whose text is merged into the table, one a record that receives
// the table's text.
//
// Game thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct CommanderRecord {
  oStringA statsText;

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

// CommanderStatus: the status panel's commander step. Every update it keeps
// the gauge movie's local legal status ("SetLocalLegalStatus": wanted when
// the controlling faction keeps laws and the local bounty, read signed, is
// above 0). While the right movie shows its status tab (5) it sends the
// commander summary ("SetPlayerInfo": the pilot, three ranks, the balance,
// rebuy cost, local bounty and local reputation rows), again only when one
// of those figures changes, and one of five detail pages
// ("SetDetailedPlayerInfo": reputation, system status, finance, player data,
// permits), rebuilt every 10 s, at once when the tab opens, when the page
// changes and on the first update after a binding; on the player data page
// also when the commander data come or go. The player data page asks the
// commander to renew its data when it is opened and polls the renewal once
// the page has been shown for half a second.
//
// The superpower table of the reputation page lists the stand-in factions'
// superpowers: two with a rank row ("$StandInRank_0_<rank>;" of rank 4,
// "$StandInRank_1_<rank>;" of rank 3), the third without.
//
// Server lists are bounded: at most 64 statistics groups of 64 lines and
// 256 permits of each kind are shown.
//
// Game thread: the status panel's update.
#pragma once

#include <cstdint>

#include "game/hud/cargo_page.h"

class GaugePanelProxy;
class ICommanderStatistics;
class ICrimeAndLaw;
class IFactionRegistry;
class ILocationInformation;
class IMarketStats;
class IPermitRegistry;
class IPlayerCharacter;
class IReputation;
class IShipControl;
class InternalDataPanelProxy;
namespace oWeb {
class IServerTime;
}  // namespace oWeb

// The commander's interfaces as one update finds them (each may be null).
struct CommanderInterfaces {
  const IPlayerCharacter* player = nullptr;
  const IReputation* standing = nullptr;
  const IMarketStats* finance = nullptr;
  ICommanderStatistics* data = nullptr;
};

class CommanderStatus {
 public:
  static constexpr int32_t kStatusTab = 5;
  static constexpr float kDetailInterval = 10.0f;
  static constexpr uint32_t kMaxGroups = 64;
  static constexpr uint32_t kMaxGroupLines = 64;
  static constexpr uint32_t kMaxPermits = 256;

  struct Superpower {
    const char* faction;
    const char* icon;
    const char* rankPrefix;  // null: no rank row
    uint32_t rankIndex;
  };
  static const Superpower kSuperpowers[3];

  struct Sources {
    const ICrimeAndLaw* law = nullptr;
    const ILocationInformation* location = nullptr;
    const IFactionRegistry* factions = nullptr;
    const IPermitRegistry* permits = nullptr;
    oWeb::IServerTime* clock = nullptr;
    const IShipControl* control = nullptr;  // the pilot's display name
  };

  explicit CommanderStatus(const Sources& sources) : sources_(sources) {}

  // The next update sends the legal status, the summary and the page.
  void Bind(GaugePanelProxy* gauge, InternalDataPanelProxy* internal);
  void Update(const CommanderInterfaces& commander, StatusPageRecords& records, float elapsed);

  float DetailCountdown() const { return countdown_; }

 private:
  struct Snapshot {
    int64_t balance = 0;
    uint64_t rebuy = 0;
    uint32_t localBounty = 0;
    float localStanding = 0.0f;
    bool wanted = false;
    uint32_t rankA = 0, rankB = 0, rankC = 0;
    bool operator==(const Snapshot&) const = default;
  };

  Sources sources_;
  GaugePanelProxy* gauge_ = nullptr;
  InternalDataPanelProxy* internal_ = nullptr;
  Snapshot snapshot_;
  bool stored_ = false;
  bool legalSent_ = false;
  bool lastWanted_ = false;
  float countdown_ = 0.0f;
  bool lastDataAvailable_ = false;
};

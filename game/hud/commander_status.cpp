/*
 * Feeds the commander's legal state, summary and detailed status pages to the cockpit movies.
 * Update first sends the wanted flag to the gauge when it changes, whichever tab is open; the rest
 * runs only while the status tab is shown. There a snapshot of the summary values decides whether
 * the summary is sent again, and a countdown decides when the selected page is rebuilt. Each page
 * builder reads the interfaces through one PageContext and appends rows to a fresh array. Bind
 * must come before the first useful Update and makes everything go out again.
 */
#include "game/hud/commander_status.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_value.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/value_keys.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/commander_statistics.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/reputation.h"

// Each entry holds the name for the registry lookup, the icon, the rank text prefix and the rank
// index. A null prefix means no rank row, and the index beside it is then not read.
const CommanderStatus::Superpower CommanderStatus::kSuperpowers[3] = {
    {"Rivirerovi", "StandInPowerIcon_Rivirerovi", "StandInRank_0_", 4},
    {"Vazodo", "StandInPowerIcon_Vazodo", "StandInRank_1_", 3},
    {"Reveduze", "StandInPowerIcon_Reveduze", nullptr, 0},
};

namespace commander_status {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint64_t kHourAgo = 3600;

// Turns a signed trend into the movie's code: 3 gives 2 (rising), -2 gives 1 (falling) and 0 gives
// 0. ReputationRow uses the same codes for its change mark.
int32_t Trend(int32_t t) {
  if (t >= 1) return 2;
  if (t < 0) return 1;
  return 0;
}

// {"type" 0, "label"}.
UIValueRef HeadingRow(const char* label) { return UIData::Fields<2>().Int("type", 0).Text("label", label).Done(); }

UIValueRef ValueRow(const char* label, const oStringA& value, bool isGood = true, int32_t change = 0) {
  return UIData::MakeStatusRow(oStringA(label), value, isGood, change);
}

oStringA Percent(float value) { return oStringA::FromFormat("$PERCENT:#value=%f;", value); }

// Expects a value already multiplied by 100; fractions must be scaled by the caller.
float ClampPercent(float value) { return std::clamp(value, 0.0f, 100.0f); }

// What one page build reads.
struct PageContext {
  const CommanderInterfaces& commander;
  const CommanderStatus::Sources& sources;
  StatusPageRecords& records;
  // Update resets its countdown before building, so this is the full refresh interval, not the
  // time left. The player data page uses it as its rounding step.
  float countdown;

  // The weak reference is locked here, so the record lives as long as the caller keeps the result.
  // Callers must expect null, also for ids that were just listed as present.
  FactionRecordRef Find(uint64_t id) const {
    return sources.factions != nullptr ? sources.factions->FindById(id).lock() : nullptr;
  }
  oStringA Icon(uint64_t id) const {
    return sources.factions != nullptr ? sources.factions->IconNameById(id) : oStringA();
  }
  uint64_t Now() const { return sources.clock != nullptr ? sources.clock->GetServerTime() : 0; }
  float Standing(uint64_t faction, uint64_t superpower) const {
    return commander.standing != nullptr ? commander.standing->GetStanding(faction, superpower)
                                         : FactionRelation::kUnknown;
  }
  // The faction's name, marked when the commander's active bounties with it
  // and with the superpower come to more than 0.
  oStringA Label(const FactionRecord& record, uint64_t superpower) const {
    oStringA label = record.name;
    const IPlayerCharacter* player = commander.player;
    if (player != nullptr) {
      uint64_t bounty = player->GetBounty(record.id, true);
      // The superpower headings pass the record's own id as the superpower; without this test
      // their bounty would be counted twice.
      if (superpower != record.id) bounty += player->GetBounty(superpower, true);
      if (bounty != 0) label += oStringA(" $INT_PANEL_wanted;");
    }
    return label;
  }
  // Empty without a location, which makes the pages leave out their list of local factions.
  std::vector<uint64_t> Present() const {
    return sources.location != nullptr ? sources.location->GetFactionsPresent() : std::vector<uint64_t>();
  }
  uint64_t ControllingId() const {
    if (sources.location == nullptr) return kFactionIdNone;
    const FactionRecordRef controlling = sources.location->GetControllingFaction().controlling.lock();
    return controlling != nullptr ? controlling->id : kFactionIdNone;
  }
};

// The row shows the present standing as text and marks its movement against the standing 3600
// earlier. A standing of 0.30 now against 0.25 then gives 2, the reverse gives 1, and a difference
// within kEpsilon counts as no change.
UIValueRef ReputationRow(const PageContext& c, const FactionRecord& record) {
  const float now = c.Standing(record.id, record.majorFaction);
  float ago = 0.0f;
  if (c.commander.standing != nullptr) {
    c.commander.standing->GetStandingAgo(&ago, record.id, record.majorFaction, kHourAgo);
  }
  const float difference = now - ago;
  const int32_t change = difference > kEpsilon ? 2 : (difference < -kEpsilon ? 1 : 0);
  return ValueRow("$INT_PANEL_tablekey_reputation;", FactionRelation(now).ToText(), now > FactionRelation::kHostile,
                  change);
}

// Adds at most one bounty row and one fine row for the faction, and nothing for a kind whose
// active and dormant parts are both 0.
void AppendBountyAndFine(const PageContext& c, UIValueArray& info, uint64_t faction) {
  const IPlayerCharacter* player = c.commander.player;
  if (player == nullptr) return;
  const uint64_t active = player->GetBounty(faction, true);
  const uint64_t dormant = player->GetBounty(faction, false);
  if (active + dormant != 0) {
    oStringA value = FormatPriceKeyU64(active + dormant);
    // The amount is the sum of both parts, but it is called dormant only when nothing is active:
    // 100 active and 50 dormant show as a plain 150 marked bad, while 0 and 50 show as a dormant
    // 50 marked good.
    if (active == 0) value = oStringA("$INT_PANEL_dormant_bounty; ") + value;
    info.Append(ValueRow("$INT_PANEL_tablekey_bounty;", value, active == 0));
  }
  const CharacterFine activeFine = player->GetFine(faction, true);
  const CharacterFine dormantFine = player->GetFine(faction, false);
  // Widened before adding, so two large 32-bit fines cannot wrap round to 0 and hide the row.
  const uint64_t fines = uint64_t{activeFine.value} + dormantFine.value;
  if (fines == 0) return;
  oStringA value;
  if (activeFine.value != 0) {
    const uint64_t expiry = std::min(activeFine.expiry, dormantFine.expiry);
    const uint64_t now = c.Now();
    // The subtraction is unsigned, so a time already past must give 0 here instead of a huge
    // remainder.
    const uint64_t remaining = expiry > now ? expiry - now : 0;
    value = FormatPriceKey(activeFine.value) +
            oStringA::FromFormat(" $TIME_HOURS_MINUTES:#value=%llu;", static_cast<unsigned long long>(remaining));
  } else {
    value = oStringA("$INT_PANEL_dormant_bounty; ") + FormatPriceKey(dormantFine.value);
  }
  info.Append(ValueRow("$INT_PANEL_tablekey_fine;", value));
}

void BuildReputation(const PageContext& c, UIValueArray& info) {
  for (const CommanderStatus::Superpower& power : CommanderStatus::kSuperpowers) {
    const FactionRecordRef record =
        c.sources.factions != nullptr ? c.sources.factions->FindByName(power.faction).lock() : nullptr;
    // A superpower the registry cannot find loses its whole block, heading included, so no rows
    // stand under the wrong heading.
    if (record == nullptr) continue;
    info.Append(UIData::MakeStatusPowerHeadingRow(oStringA(power.icon), c.Label(*record, record->id), oStringA(), 0));
    info.Append(ReputationRow(c, *record));
    if (power.rankPrefix != nullptr) {
      const uint32_t rank =
          c.commander.standing != nullptr ? static_cast<uint32_t>(c.commander.standing->GetRank(power.rankIndex)) : 0;
      // The text key is assembled from prefix and number: prefix P and rank 5 give "$P5;".
      info.Append(ValueRow("$INT_PANEL_status_rank;", oStringA::FromFormat("$%s%u;", power.rankPrefix, rank)));
    }
    AppendBountyAndFine(c, info, record->id);
  }
  const std::vector<uint64_t> present = c.Present();
  // Returning before the heading keeps an empty minor factions section off the page.
  if (present.empty()) return;
  info.Append(UIData::MakeStatusHeading(oStringA("$INT_PANEL_status_heading_minor_factions;")));
  const uint64_t controlling = c.ControllingId();
  for (uint64_t id : present) {
    const FactionRecordRef record = c.Find(id);
    if (record == nullptr) continue;
    const bool current = id == controlling;
    info.Append(UIData::MakeStatusIconRow(c.Label(*record, record->majorFaction), c.Icon(id), current));
    // The registry is used without a test because a record found above can only have come from it.
    info.Append(ValueRow("$GALAXY_MAP_FILTER_faction;", c.sources.factions->AllegianceById(id)));
    info.Append(ReputationRow(c, *record));
    AppendBountyAndFine(c, info, id);
  }
}

void BuildSystemStatus(const PageContext& c, UIValueArray& info) {
  const std::vector<uint64_t> present = c.Present();
  // A reference into the caller's records: clearing it below also ends the selection for later
  // updates, and the page falls back to the list of factions.
  uint64_t& selected = c.records.selectedFaction;
  if (selected != kFactionIdNone &&
      (std::find(present.begin(), present.end(), selected) == present.end() || c.Find(selected) == nullptr)) {
    selected = kFactionIdNone;
  }
  if (selected != kFactionIdNone) {
    const FactionRecordRef record = c.Find(selected);
    const int32_t state = record->states.GetKind3();
    // Sized for one entry per state, the upper limit of what the loop appends. When the array
    // cannot be made, the loop adds nothing and the detail row is still built.
    UIRef<UIValueArray> pending = UIValueArray::Create(static_cast<uint32_t>(record->states.entries.size()));
    for (const FactionStateEntry& entry : record->states.entries) {
      oStringA label = FactionStateText(entry.state);
      const bool critical = entry.phase == 2;
      if (critical) label += oStringA(" $FactionState_isCritical;");
      if (pending) pending->Append(UIData::MakePendingState(label, critical, Trend(entry.trend)));
    }
    // The detail row replaces the list: with a valid selection the page holds this single row.
    info.Append(UIData::MakeFactionDetailRow(selected, c.Icon(selected), c.Label(*record, record->majorFaction), false,
                                             record->influence, Trend(record->influenceTrend),
                                             record->DescriptionText(), FactionStateText(state),
                                             FactionStateDescText(state), std::move(pending)));
    return;
  }
  for (uint64_t id : present) {
    const FactionRecordRef record = c.Find(id);
    if (record == nullptr) continue;
    info.Append(UIData::MakeFactionRow(id, c.Icon(id), c.Label(*record, record->majorFaction), false, record->influence,
                                       Trend(record->influenceTrend), FactionStateText(record->states.GetKind3())));
  }
}

void BuildFinance(const PageContext& c, UIValueArray& info) {
  const IMarketStats* finance = c.commander.finance;
  const IPlayerCharacter* player = c.commander.player;
  const int64_t balance = finance != nullptr ? finance->GetCredits() : 0;
  info.Append(ValueRow("$INT_PANEL_status_balance;", FormatPriceKey64(balance)));
  info.Append(HeadingRow("$INT_PANEL_status_insurance;"));
  if (finance != nullptr && finance->HasLoanConstants()) {
    // The cargo constant is shown as it is, the ship constant as its complement: 0.25 for cargo
    // reads 25 percent, while 0.95 for the ship reads 5 percent.
    info.Append(ValueRow("$INT_PANEL_insurance_cargo_prop;",
                         Percent(ClampPercent(finance->GetLoanConstant(IMarketStats::kCargoInsurance) * 100.0f))));
    info.Append(
        ValueRow("$INT_PANEL_insurance_ship_prop;",
                 Percent(ClampPercent((1.0f - finance->GetLoanConstant(IMarketStats::kShipInsurance)) * 100.0f))));
  }
  const uint64_t rebuy = c.commander.data != nullptr ? c.commander.data->GetRebuyCost() : 0;
  info.Append(ValueRow("$INT_PANEL_status_resurrect_cost;", FormatPriceKeyU64(rebuy)));
  const int64_t loan = finance != nullptr ? finance->GetDebt() : 0;
  // A loan above 0 can only have come from a finance interface, so the block uses it without
  // another test. A loan of 0 leaves out the heading and all loan rows.
  if (loan > 0) {
    // The ceiling stays 0 until the player is ready and has a commander id.
    int64_t maximum = 0;
    if (player != nullptr && player->IsReady() && player->HasCommanderId()) {
      maximum = static_cast<int64_t>(finance->GetLoanConstant(IMarketStats::kLoanCeiling));
    }
    info.Append(HeadingRow("$INT_PANEL_loan;"));
    info.Append(ValueRow("$INT_PANEL_current_loan;", FormatPriceKey64(loan)));
    info.Append(ValueRow("$INT_PANEL_maximum_loan;", FormatPriceKey64(maximum)));
    // Never negative: a loan of 50000 under a ceiling of 200000 leaves 150000, and while the
    // ceiling is still 0 the row shows 0.
    info.Append(ValueRow("$INT_PANEL_remaining_loan;", FormatPriceKey64(std::max<int64_t>(maximum - loan, 0))));
    info.Append(ValueRow("$INT_PANEL_loan_tax_rate;", Percent(finance->GetLoanConstant(IMarketStats::kLoanTaxRate))));
  }
  const uint64_t bounty = c.sources.law != nullptr ? c.sources.law->GetTotalBounty() : 0;
  const uint32_t fines = player != nullptr ? player->GetFineTotal() : 0;
  // Leaves before the heading, so it never stands without a row below it.
  if (bounty == 0 && fines == 0) return;
  info.Append(HeadingRow("$INT_PANEL_fines_and_bounties;"));
  if (bounty != 0) info.Append(ValueRow("$INT_PANEL_total_bounty;", FormatPriceKeyU64(bounty)));
  if (fines != 0) info.Append(ValueRow("$INT_PANEL_total_fine;", FormatPriceKey(fines)));
}

void BuildPlayerData(const PageContext& c, UIValueArray& info) {
  ICommanderStatistics* data = c.commander.data;
  if (data != nullptr && data->HasData()) {
    // Rounds the age down to a whole number of refresh intervals. With an interval of 5, ages from
    // 10 up to just under 15 all read 10.
    const float age = std::floor(data->GetDataAge() / c.countdown) * c.countdown;
    info.Append(UIData::MakeStatusValueRow(oStringA::FromFormat("$INT_PANEL_status_last_update:#update=%f;", age)));
  } else {
    info.Append(UIData::MakeStatusValueRow(oStringA("$INT_PANEL_status_last_update_pending;")));
  }
  // Without the interface the page holds only the pending line written above.
  if (data == nullptr) return;
  const std::vector<StatGroup>& groups = data->GetStatisticsGroups();
  const size_t groupCount = std::min<size_t>(groups.size(), CommanderStatus::kMaxGroups);
  for (size_t g = 0; g < groupCount; ++g) {
    info.Append(UIData::Fields<2>().Int("type", 0).String("label", groups[g].title).Done());
    // Groups and lines are both capped, so the size of the page is bounded whatever the statistics
    // hold.
    const size_t lineCount = std::min<size_t>(groups[g].lines.size(), CommanderStatus::kMaxGroupLines);
    for (size_t i = 0; i < lineCount; ++i) {
      info.Append(UIData::MakeStatusRow(groups[g].lines[i].label, groups[g].lines[i].value, true, 0));
    }
  }
}

// Shared by region and system permits; lookup turns an id into its record and may return null. A
// missing list and an empty one both give the "no permits" row.
template <typename Lookup>
void AppendPermits(UIValueArray& info, const std::vector<uint16_t>* ids, Lookup lookup) {
  if (ids == nullptr || ids->empty()) {
    info.Append(UIData::MakeStatusValueRow(oStringA("$INT_PANEL_status_no_permits;")));
    return;
  }
  // The cap counts ids, not rows: an id without a record is skipped but still uses up one place.
  const size_t count = std::min<size_t>(ids->size(), CommanderStatus::kMaxPermits);
  for (size_t i = 0; i < count; ++i) {
    const PermitRecordRef record = lookup((*ids)[i]);
    if (record != nullptr) info.Append(UIData::MakeStatusValueRow(record->nameToken));
  }
}

void BuildPermits(const PageContext& c, UIValueArray& info) {
  const IPlayerCharacter* player = c.commander.player;
  const IPermitRegistry* permits = c.sources.permits;
  auto region = [permits](uint16_t id) { return permits != nullptr ? permits->FindRegionPermitById(id) : nullptr; };
  auto system = [permits](uint16_t id) { return permits != nullptr ? permits->FindSystemPermitById(id) : nullptr; };
  info.Append(HeadingRow("$INT_PANEL_status_region_permits;"));
  AppendPermits(info, player != nullptr ? player->GetRegionPermits() : nullptr, region);
  info.Append(HeadingRow("$INT_PANEL_status_system_permits;"));
  AppendPermits(info, player != nullptr ? player->GetSystemPermits() : nullptr, system);
}

// Indexed by page number, so the order must match the switch in CommanderStatus::Update, where the
// last label belongs to the default case.
constexpr const char* kPageLabels[5] = {
    "$INT_PANEL_status_heading_reputation;", "$INT_PANEL_status_heading_system_status;",
    "$INT_PANEL_status_heading_finance;",    "$INT_PANEL_status_heading_player_data;",
    "$INT_PANEL_status_heading_permits;",
};

}  // namespace commander_status

// Clearing the two flags makes the next Update send the legal status again and, once the status
// tab is open, the summary and the page too, even if no value changed. New movies would otherwise
// stay empty until something did.
void CommanderStatus::Bind(GaugePanelProxy* gauge, InternalDataPanelProxy* internal) {
  gauge_ = gauge;
  internal_ = internal;
  stored_ = false;
  legalSent_ = false;
}

void CommanderStatus::Update(const CommanderInterfaces& commander, StatusPageRecords& records, float elapsed) {
  // The controlling faction and whether it keeps laws.
  FactionRecordRef controlling;
  bool lawless = false;
  if (sources_.location != nullptr) {
    const ControllingFactionRecord record = sources_.location->GetControllingFaction();
    controlling = record.controlling.lock();
    // A controlling faction that keeps no laws suppresses the wanted flag, whatever the local
    // bounty is.
    lawless = controlling != nullptr && record.noLaws;
  }
  const uint32_t localBounty = sources_.law != nullptr ? sources_.law->GetLocalBounty() : 0;
  const bool wanted = !lawless && static_cast<int32_t>(localBounty) > 0;
  if (!legalSent_ || wanted != lastWanted_) {
    if (gauge_ != nullptr) gauge_->SetLocalLegalStatus(UIValue::MakeBool(wanted));
    // Marked as sent even without a gauge; Bind clears the mark when one arrives.
    legalSent_ = true;
    lastWanted_ = wanted;
  }
  // Nothing below runs on other tabs, so the countdown stands still there and the stored snapshot
  // stays as it was.
  if (records.internalTab != kStatusTab) return;

  Snapshot now;
  now.localStanding = controlling != nullptr && commander.standing != nullptr
                          ? commander.standing->GetStanding(controlling->id, controlling->majorFaction)
                          : FactionRelation::kUnknown;
  now.balance = commander.finance != nullptr ? commander.finance->GetCredits() : 0;
  now.rebuy = commander.data != nullptr ? commander.data->GetRebuyCost() : 0;
  now.localBounty = localBounty;
  now.wanted = wanted;
  if (commander.standing != nullptr) {
    // The order is deliberate to keep: rank 1 goes out as kind 0, rank 0 as kind 1 and rank 2 as
    // kind 2 when the player info is made below.
    now.rankA = static_cast<uint32_t>(commander.standing->GetRank(1));
    now.rankB = static_cast<uint32_t>(commander.standing->GetRank(0));
    now.rankC = static_cast<uint32_t>(commander.standing->GetRank(2));
  }
  // The first pass after Bind always sends; after that a single differing value resends the whole
  // summary.
  if (!stored_ || !(now == snapshot_)) {
    snapshot_ = now;
    UIRef<UIValueArray> rows = UIValueArray::Create(4);
    if (rows) {
      rows->Append(commander_status::ValueRow("$INT_PANEL_status_balance;", FormatPriceKey64(now.balance)));
      rows->Append(commander_status::ValueRow("$INT_PANEL_status_resurrect_cost;", FormatPriceKeyU64(now.rebuy)));
      rows->Append(commander_status::ValueRow("$INT_PANEL_status_bounty;", FormatPriceKey(now.localBounty),
                                              lawless || now.localBounty == 0));
      rows->Append(commander_status::ValueRow("$INT_PANEL_status_local_rep;",
                                              FactionRelation(now.localStanding).ToText(),
                                              now.localStanding > FactionRelation::kHostile));
    }
    const oStringA pilot = sources_.control != nullptr ? sources_.control->GetDisplayName() : oStringA();
    if (internal_ != nullptr) {
      internal_->SetPlayerInfo(UIData::MakePlayerInfo(pilot, UIData::MakeRankOfKind(0, now.rankA),
                                                      UIData::MakeRankOfKind(1, now.rankB),
                                                      UIData::MakeRankOfKind(2, now.rankC), false, std::move(rows)));
    }
  }

  // A page starts when the tab was just opened or when its time on display is still exactly 0.
  const bool pageStarts = records.internalTabOpened || records.statusPageTime == 0.0f;
  if (records.statusPage == 3 && commander.data != nullptr) {
    // Fresh statistics are requested once as page 3 starts and polled only after it has been up
    // for more than 0.5.
    if (pageStarts) commander.data->AskForRenewal();
    if (records.statusPageTime > 0.5f) {
      commander.data->PollRenewal();
      const bool available = commander.data->HasData();
      if (available != lastDataAvailable_) {
        lastDataAvailable_ = available;
        // When data arrives or goes away, the page is rebuilt in this same update instead of
        // waiting for the countdown.
        countdown_ = 0.0f;
      }
    }
  }
  if (!stored_ || pageStarts) {
    // A first pass or a page start skips the wait, so a newly chosen page never shows the former
    // page's rows for an interval.
    countdown_ = 0.0f;
  } else if (countdown_ > 0.0f) {
    countdown_ -= elapsed;
  }
  if (countdown_ <= 0.0f) {
    countdown_ = kDetailInterval;
    // Any number outside 0 to 4 shows the reputation page, which also keeps the label lookup
    // inside its table.
    const int32_t page = records.statusPage >= 0 && records.statusPage < 5 ? records.statusPage : 0;
    UIRef<UIValueArray> info = UIValueArray::Create();
    if (info) {
      // Holds references only and lives for this one build; the builders must not keep it.
      const commander_status::PageContext context{commander, sources_, records, countdown_};
      switch (page) {
        case 0:
          commander_status::BuildReputation(context, *info);
          break;
        case 1:
          commander_status::BuildSystemStatus(context, *info);
          break;
        case 2:
          commander_status::BuildFinance(context, *info);
          break;
        case 3:
          commander_status::BuildPlayerData(context, *info);
          break;
        default:
          commander_status::BuildPermits(context, *info);
          break;
      }
    }
    if (internal_ != nullptr) {
      // Sent even when the array could not be made; the section then carries its label and a null
      // list.
      internal_->SetDetailedPlayerInfo(
          UIData::MakeInfoSection(oStringA(commander_status::kPageLabels[page]), true, std::move(info)));
    }
  }
  // Set last, because both the summary test and the countdown test above must still see the first
  // pass as unstored.
  stored_ = true;
}

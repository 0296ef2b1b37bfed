#include "game/stationservices/missions_interaction.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "engine/activities/activity_owner.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/gameflow_api/web_request_parameters.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/station_voice.h"
#include "game/stationservices/law_offices.h"
#include "game/stationservices/station_requests.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr const char* kUnknown = "&unknown";
constexpr const char* kDecline = "$STATION_SERVICES_MISSIONS_decline;";
// Voice cues: 2 on an accept or hand-in, 3 on a decline.
constexpr uint32_t kCueAccept = 2;
constexpr uint32_t kCueDecline = 3;
// The summary shows the first two faction effects.
constexpr size_t kSummaryEffects = 2;

// "$" + the parts + ";".
oStringA Token(const oStringA& key, const char* part, const oStringA& parameter) {
  oStringA text("$");
  text.Append(key).AppendCString(part).Append(parameter).AppendChar(';');
  return text;
}

oStringA Token(const oStringA& key, const oStringA& parameter) { return Token(key, "", parameter); }

// The text of a child element; false when it is missing.
bool ChildText(const XmlElementRef& parent, const char* name, oStringA* out) {
  const XmlElementRef child = parent.FindChild(name);
  if (!child.IsValid()) return false;
  *out = child.GetText(oStringA());
  return true;
}

bool ChildI64(const XmlElementRef& parent, const char* name, int64_t* out) {
  oStringA text;
  return ChildText(parent, name, &text) && LawReplies::ReadI64(text.Text(), out);
}

// A finite float with nothing but blanks after it.
bool ChildFloat(const XmlElementRef& parent, const char* name, float* out) {
  oStringA text;
  if (!ChildText(parent, name, &text) || text.IsEmpty()) return false;
  const char* begin = text.Text();
  char* end = nullptr;
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return false;
  *out = value;
  return true;
}

// The units a mission's hand-in takes: its commodity (any case) carrying
// its mission id, owned by the commander, or by anyone else when the
// mission's ownership flag is set.
class MissionHandInCargo final : public CargoPredicate {
 public:
  MissionHandInCargo(const IMissionHandInOffer& mission, const GameObjectHandle& commander)
      : mission_(mission), commander_(commander) {}
  bool Accept(const CargoEntry& unit) const override {
    if (!oStringA::EqualsNoCase(unit.line.commodityName, mission_.Text5())) return false;
    if (unit.line.missionId != mission_.Value2()) return false;
    return (unit.ownerObject == commander_) != mission_.Flag();
  }

 private:
  const IMissionHandInOffer& mission_;
  GameObjectHandle commander_;
};

const FactionInfoEntry* FindFaction(const std::vector<FactionInfoEntry>& entries, int64_t id) {
  for (const FactionInfoEntry& entry : entries) {
    if (entry.factionId == id) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<FactionInfoEntry> ReadFactionInfoReply(const oStringA& reply) {
  std::vector<FactionInfoEntry> entries;
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return entries;
  const XmlElementRef root = document.GetRootRef();
  const uint32_t count = root.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = root.GetChild(i);
    if (!item.IsValid() || item.GetName() != oStringA("item")) continue;
    FactionInfoEntry entry;
    float reputation = 0.0f;
    if (!ChildI64(item, "factionID", &entry.factionId) || !ChildText(item, "factionName", &entry.name) ||
        !ChildFloat(item, "commanderReputation", &reputation) || !ChildFloat(item, "influence", &entry.influence) ||
        !ChildI64(item, "majorFactionID", &entry.majorFactionId)) {
      continue;
    }
    entry.reputation = FactionRelation(reputation);
    entries.push_back(std::move(entry));
  }
  return entries;
}

MissionsInteraction::MissionsInteraction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : StationScreen(owner, block, words), handlers_(this) {
  ArmListDeadline();
  if (IMissionBoard* board = Board()) board->FetchMissions();
}

// A hand-in whose verdict has not come must not tell this interaction once
// it has gone; the mission is asked only while the board still offers it.
MissionsInteraction::~MissionsInteraction() {
  if (handingIn_ == nullptr) return;
  IMissionBoard* board = Board();
  if (board == nullptr) return;
  const std::vector<IMissionHandInOffer*> active = board->ActiveMissions();
  if (std::find(active.begin(), active.end(), handingIn_) != active.end()) handingIn_->WithdrawHandIn(this);
}

IMissionBoard* MissionsInteraction::Board() const {
  return Owner() != nullptr ? Owner()->LookupInterface<IMissionBoard>() : nullptr;
}

GameObjectHandle MissionsInteraction::Commander() const { return LocalCommanderOf(Owner()); }

ICargoContainer* MissionsInteraction::Hold() const { return ship_.GetInterface<ICargoContainer>(); }

uint64_t MissionsInteraction::Now() const {
  auto* time = Owner() != nullptr ? Owner()->LookupInterface<oWeb::IServerTime>() : nullptr;
  return time != nullptr ? time->GetServerTime() : 0;
}

void MissionsInteraction::ArmListDeadline() { listDeadline_ = Now() + Param(kListWait); }

void MissionsInteraction::SetWait(bool waiting) {
  if (waitStateSent_ && waiting == waitState_) return;
  waitState_ = waiting;
  waitStateSent_ = true;
  SetWaitState(waiting);
}

void MissionsInteraction::Invoke(const char* method, UIValueRef value) {
  if (StationMenuProxy* screen = Screen()) screen->Invoke(method, value);
}

void MissionsInteraction::HideDetail() {
  if (UIMovieInterface* movie = Movie()) movie->Invoke("HideMissionDetail", nullptr);
}

void MissionsInteraction::OpenScreen() {
  const auto* character = Commander().GetInterface<IPlayerCharacter>();
  ship_ = character != nullptr ? character->GetCurrentShip() : GameObjectHandle();
  shipToo_ = ship_;
  Listen(&handlers_);
  Invoke("SetMissionsData", UIValueArray::Create());
  Invoke("SwitchPanel", UIValue::MakeInt(kPanel));
  SetWait(true);
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(kVoiceMode, true);
  }
  if (IMissionBoard* board = Board()) board->AddBoardListener(this);
}

void MissionsInteraction::CloseScreen() {
  StopListening(&handlers_);
  if (IStationVoice* voice = StationVoiceOf(Owner())) {
    voice->ServiceScreen(kVoiceMode, false);
  }
  if (IMissionBoard* board = Board()) board->RemoveBoardListener(this);
}

void MissionsInteraction::OnMissionBoardChanged(bool changed) {
  if (!changed) return;
  listShown_ = false;
  ArmListDeadline();
  HideDetail();
}

void MissionsInteraction::SetHandInResult(IMissionHandInOffer* offer, bool accepted,
                                          const std::vector<MissionReplyEntry>* reply) {
  (void)offer;
  handInArrived_ = true;
  handInResult_ = accepted ? kHandInSucceeded : kHandInFailed;
  if (!accepted) return;
  outcome_ = reply != nullptr ? *reply : std::vector<MissionReplyEntry>();
  outcomeStored_ = true;
}

// --- The list --------------------------------------------------------------------

UIValueRef MissionsInteraction::MakeMissionRow(int32_t id, const oStringA& label, const oStringA& contact,
                                               const oStringA& reward, int32_t icon) {
  return UIData::Fields<8>()
      .Int("type", 2)
      .Int("id", id)
      .String("label", label)
      .String("contact", contact)
      .String("reward", reward)
      .Bool("selectable", true)
      .Int("icon", icon)
      .Bool("isAcceptable", true)
      .Done();
}

UIRef<UIValueArray> MissionsInteraction::BuildRows() {
  UIRef<UIValueArray> rows = UIValueArray::Create();
  IMissionBoard* board = Board();
  if (!rows || board == nullptr) return rows;
  active_ = board->ActiveMissions();
  available_ = board->AvailableMissions();
  activeCount_ = static_cast<uint32_t>(active_.size());
  availableCount_ = static_cast<uint32_t>(available_.size());

  const auto heading = [&rows](const char* label) {
    rows->Append(UIData::Fields<2>().Int("type", 1).Text("label", label).Done());
  };
  const struct {
    uint8_t stage;
    const char* heading;
  } groups[] = {
      {kDeliverMessage, "$MISSION_deliverCourierMessageSubHeading;"},
      {kDeliverCargo, "$MISSION_deliverCargoSubHeading;"},
      {kReturnToEmployer, "$MISSION_returnToEmployerSubHeading;"},
  };
  for (const auto& group : groups) {
    bool headed = false;
    for (size_t i = 0; i < active_.size(); ++i) {
      const IMissionHandInOffer& mission = *active_[i];
      if (mission.KindByte() != group.stage) continue;
      if (!headed) heading(group.heading);
      headed = true;
      rows->Append(UIData::Fields<7>()
                       .Int("type", 3)
                       .Int("id", static_cast<int32_t>(i))
                       .String("label", Token(mission.Text1(), mission.Text4()))
                       .String("contact", Token(mission.Text3(), mission.Text4()))
                       .Text("reward", "")
                       .Bool("selectable", true)
                       .Int("icon", static_cast<int32_t>(mission.Value3()))
                       .Done());
    }
  }

  // Those the player can take now first, the blocked ones after; each
  // keeps its place within its part.
  std::vector<MissionTerms> terms;
  terms.reserve(available_.size());
  for (const MissionOffer& offer : available_) terms.push_back(board->TestTerms(offer.textParams));
  std::vector<size_t> order(available_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(), [&terms](size_t i) { return terms[i].allMet; });
  std::vector<MissionOffer> ordered;
  ordered.reserve(order.size());
  for (size_t i : order) ordered.push_back(available_[i]);
  available_ = std::move(ordered);

  bool takeableHeaded = false;
  bool blockedHeaded = false;
  for (size_t position = 0; position < order.size(); ++position) {
    const MissionOffer& offer = available_[position];
    const MissionTerms& offerTerms = terms[order[position]];
    if (offerTerms.allMet && !takeableHeaded) {
      heading("$MISSION_availableMissionsSubHeading;");
      takeableHeaded = true;
    } else if (!offerTerms.allMet && !blockedHeaded) {
      heading("$MISSION_availableButBlockedMissionsSubHeading;");
      blockedHeaded = true;
    }
    rows->Append(MakeMissionRow(static_cast<int32_t>(activeCount_ + position),
                                Token(offer.missionKey, "_Name_Vague", offer.keySuffix),
                                Token(offer.missionKey, "_Contact_Name", offer.keySuffix), offerTerms.rewardText, 0));
  }
  return rows;
}

void MissionsInteraction::ShowList() {
  UIRef<UIValueArray> rows = BuildRows();
  Invoke("SetMissionsData", rows);
  const auto* wallet = Commander().GetInterface<IMarketStats>();
  const int64_t balance = wallet != nullptr ? wallet->GetCredits() : 0;
  Invoke("SetCredits",
         UIValue::MakeString(oStringA::FromFormat("$STATION_SERVICES_BALANCE:#ammount=%" PRId64 ";", balance)));
  listShown_ = true;
}

// --- Details -----------------------------------------------------------------------

UIValueRef MissionsInteraction::MakeDetailRow(const oStringA& label, const oStringA& detail, bool criteriaNotMet,
                                              int32_t change, int32_t type) {
  return UIData::Fields<5>()
      .String("label", label)
      .String("detail", detail)
      .Bool("criteraNotMet", criteriaNotMet)
      .Int("change", change)
      .Int("type", type)
      .Done();
}

UIValueRef MissionsInteraction::MakeMissionDetail(int32_t id, int32_t type, const oStringA& contactName,
                                                  const oStringA& title, const oStringA& subtitle,
                                                  const oStringA& description, UIValueRef details,
                                                  const char* acceptLabel, const char* declineLabel, bool acceptEnabled,
                                                  bool acceptVisible) {
  return UIData::Fields<11>()
      .Int("id", id)
      .Int("type", type)
      .String("contactName", contactName)
      .String("title", title)
      .String("subtitle", subtitle)
      .String("description", description)
      .Value("details", std::move(details))
      .Text("acceptLabel", acceptLabel)
      .Text("declineLabel", declineLabel)
      .Bool("acceptEnabled", acceptEnabled)
      .Bool("acceptVisible", acceptVisible)
      .Done();
}

void MissionsInteraction::AddTermRows(UIValueArray& rows, const MissionTerms& terms) const {
  for (const MissionTextEntry& entry : terms.entries) {
    rows.Append(MakeDetailRow(entry.name, entry.text, !entry.satisfied, 0, 0));
  }
}

bool MissionsInteraction::HoldsCargoFor(const IMissionHandInOffer& mission) const {
  const ICargoContainer* hold = Hold();
  if (hold == nullptr) return false;
  const MissionHandInCargo predicate(mission, Commander());
  oArray<CargoEntry> units;
  hold->CollectUnits(predicate, units, false);
  return units.Count() >= mission.Value1();
}

UIValueRef MissionsInteraction::BuildDetail(uint32_t row) {
  IMissionBoard* board = Board();
  UIRef<UIValueArray> details = UIValueArray::Create();
  if (board == nullptr || !details) return nullptr;
  if (row < active_.size()) {
    const IMissionHandInOffer& mission = *active_[row];
    summaryIcon_ = mission.Value3();
    AddTermRows(*details, board->TestTerms(mission.TextParams()));
    const uint8_t stage = mission.KindByte();
    const char* accept = stage == kDeliverMessage     ? "$STATION_SERVICES_MISSIONS_deliver_message;"
                         : stage == kReturnToEmployer ? "$STATION_SERVICES_MISSIONS_finish;"
                                                      : "$STATION_SERVICES_MISSIONS_deliver_cargo;";
    const bool enabled =
        stage == kDeliverMessage || stage == kReturnToEmployer || (stage == kDeliverCargo && HoldsCargoFor(mission));
    return MakeMissionDetail(0, static_cast<int32_t>(mission.Value3()), Token(mission.Text3(), mission.Text4()),
                             Token(mission.Text1(), mission.Text4()), oStringA(),
                             Token(mission.Text2(), mission.Text4()), details, accept, kDecline, enabled, true);
  }
  const size_t position = row - active_.size();
  if (position >= available_.size()) return nullptr;
  const MissionOffer& offer = available_[position];
  const MissionTerms terms = board->TestTerms(offer.textParams);
  AddTermRows(*details, terms);
  const ICargoContainer* hold = Hold();
  const int64_t free = hold != nullptr ? static_cast<int64_t>(hold->GetCapacity()) - hold->GetUsedSlots() : 0;
  const bool enabled = free >= static_cast<int64_t>(terms.cargoNeed) && terms.allMet;
  const oStringA& type = offer.missionKey;
  const oStringA& parameter = offer.keySuffix;
  return MakeMissionDetail(0, static_cast<int32_t>(offer.firstWord), Token(type, "_Contact_Name", parameter),
                           Token(type, "_Name", parameter), Token(type, "_Name_Vague", parameter),
                           Token(type, "_Description", parameter), details, "$STATION_SERVICES_MISSIONS_accept;",
                           kDecline, enabled, true);
}

void MissionsInteraction::SelectMission(int32_t row) {
  if (row < 0) return;
  UIValueRef detail = BuildDetail(static_cast<uint32_t>(row));
  if (!detail) return;
  selectedRow_ = static_cast<uint32_t>(row);
  hasSelection_ = true;
  Invoke("ShowMissionDetail", detail);
}

void MissionsInteraction::AcceptSelected() {
  IMissionBoard* board = Board();
  if (!hasSelection_ || board == nullptr) return;
  IStationVoice* voice = StationVoiceOf(Owner());
  if (selectedRow_ < active_.size()) {
    IMissionHandInOffer* mission = active_[selectedRow_];
    const uint8_t stage = mission->KindByte();
    if (stage == kDeliverMessage || stage == kReturnToEmployer || (stage == kDeliverCargo && HoldsCargoFor(*mission))) {
      handInResult_ = kHandInPending;
      handingIn_ = mission;
      mission->HandIn(this);
    }
    HideDetail();
    SetWait(true);
    if (voice != nullptr) voice->ActiveMissionCue(kCueAccept);
    return;
  }
  const size_t position = selectedRow_ - active_.size();
  if (position >= available_.size()) return;
  board->AcceptMission(available_[position].firstId);
  HideDetail();
  SetWait(true);
  waitingForAcceptance_ = true;
  if (voice != nullptr) voice->AvailableMissionCue(kCueAccept);
}

void MissionsInteraction::DeclineMission(int32_t row) {
  HideDetail();
  IStationVoice* voice = StationVoiceOf(Owner());
  if (voice == nullptr) return;
  if (row >= 0 && static_cast<uint32_t>(row) < active_.size()) {
    voice->ActiveMissionCue(kCueDecline);
  } else {
    voice->AvailableMissionCue(kCueDecline);
  }
}

// --- The summary --------------------------------------------------------------------

int32_t MissionsInteraction::ChangeOf(uint8_t kind) {
  switch (kind) {
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 2;
    case 4:
      return 4;
    default:
      return 0;
  }
}

UIValueRef MissionsInteraction::BuildSummary() const {
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (!rows) return nullptr;
  const auto* factions = Owner() != nullptr ? Owner()->LookupInterface<IFactionRegistry>() : nullptr;
  const size_t shown = std::min(outcome_.size(), kSummaryEffects);
  for (size_t i = 0; i < shown; ++i) {
    const MissionReplyEntry& effect = outcome_[i];
    const FactionInfoEntry* faction = FindFaction(factionInfo_, static_cast<int64_t>(effect.id));
    oStringA name(kUnknown), affiliation(kUnknown), influence(kUnknown), reputation(kUnknown);
    if (faction != nullptr) {
      name = faction->name;
      affiliation = oStringA("&");
      if (factions != nullptr) affiliation.Append(factions->NameById(static_cast<FactionID>(faction->majorFactionId)));
      influence = oStringA::FromFormat("$MissionUtil_Interaction_Summary_InfluenceValue:#influence=%f;",
                                       static_cast<double>(faction->influence));
      reputation = faction->reputation.ToText();
    }
    rows->Append(MakeDetailRow(oStringA("$MissionUtil_Interaction_Summary_FactionName;"), name, false, 0, 0));
    rows->Append(MakeDetailRow(oStringA("$MissionUtil_Interaction_Summary_Affiliation;"), affiliation, false, 0, 0));
    for (const MissionNamedFlag& text : effect.names) {
      rows->Append(MakeDetailRow(oStringA("$MissionUtil_Interaction_Summary_Effect;"), text.name, false,
                                 ChangeOf(text.flag), 0));
    }
    rows->Append(MakeDetailRow(oStringA("$MissionUtil_Interaction_Summary_Influence;"), influence, false,
                               ChangeOf(effect.firstFlag), 0));
    rows->Append(MakeDetailRow(oStringA("$MissionUtil_Interaction_Summary_Reputation;"), reputation, false,
                               ChangeOf(effect.secondFlag), 1));
  }
  return MakeMissionDetail(-1, static_cast<int32_t>(summaryIcon_), oStringA(),
                           oStringA("$MISSIONUTIL_Interaction_Summary_Title;"), oStringA(), oStringA(), rows, "",
                           "$MISSIONUTIL_Interaction_Summary_Back;", false, false);
}

void MissionsInteraction::SendFactionRequest() {
  std::vector<uint64_t> ids;
  ids.reserve(outcome_.size());
  for (const MissionReplyEntry& effect : outcome_) ids.push_back(effect.id);
  const oStringA prefix = CommanderPrefixOf(Commander().GetInterface<IPlayerCharacter>());
  factionRequest_ = MakeStationRequest(Owner(), StationEndpoint::kStarSystemFactionInfo);
  factionRequest_->Send(WebRequestParams::StarSystemFactionInfo(prefix, ids));
}

void MissionsInteraction::FinishFactionRequest() {
  IMissionBoard* board = Board();
  if (board != nullptr && board->IsReady()) ShowList();
  SetWait(false);
  factionInfo_.clear();
  if (factionRequest_->Succeeded()) factionInfo_ = ReadFactionInfoReply(factionRequest_->GetReplyText());
  factionRequest_.reset();
  if (UIValueRef summary = BuildSummary()) Invoke("ShowMissionDetail", summary);
  // Its summary shown, the outcome is done with: the list shows again
  // after a later accept or a change on the board.
  outcomeStored_ = false;
  outcome_.clear();
}

bool MissionsInteraction::Update(float) {
  IMissionBoard* board = Board();
  if (!listShown_ && !outcomeStored_) {
    if (Now() <= listDeadline_) {
      if (board != nullptr && board->IsReady()) {
        ShowList();
        SetWait(false);
      }
    } else {
      SetWait(false);
      LeaveByEntry(kListTimeout);
    }
  }
  if (waitingForAcceptance_ && board != nullptr && !board->IsBusy()) {
    // The flag clears either way: an accepted mission is fetched once.
    waitingForAcceptance_ = false;
    if (board->AcceptanceReported()) {
      listShown_ = false;
      ArmListDeadline();
      board->FetchMissions();
    } else {
      LeaveByEntry(kRefused);
      SetWait(false);
    }
  }
  if (handInArrived_) {
    handInArrived_ = false;
    handingIn_ = nullptr;
    if (handInResult_ == kHandInSucceeded) {
      ShowList();
      handInResult_ = kHandInFailed;
      if (outcomeStored_) {
        SendFactionRequest();
      } else {
        SetWait(false);
      }
    } else if (handInResult_ == kHandInFailed) {
      LeaveByEntry(kRefused);
      ShowList();
      SetWait(false);
    }
  }
  if (factionRequest_ != nullptr && factionRequest_->Update()) FinishFactionRequest();
  return false;
}

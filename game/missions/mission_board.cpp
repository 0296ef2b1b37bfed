/*
 * Passes a station's missions on to the screen, keeping only what it must compare or remember: the
 * shown hand-in offers, the listeners and whether its own accept went out. Changes come in through
 * OnEntriesChanged and reach the listeners only when the distinct offers differ from shown_. An
 * accept goes the other way and is read back by polling IsBusy, then AcceptanceReported. The
 * hosting component replays its own listener list into each board it makes.
 */
#include "game/missions/mission_board.h"

#include <algorithm>
#include <utility>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/permit_registry.h"
#include "src/core/text/string.h"

namespace {

// The text parameter kind of the free cargo space a mission needs.
constexpr uint8_t kFreeCargoKind = 8;

}  // namespace

MissionBoard::MissionBoard(IStationMissions* station, const MissionTextContext& context)
    : station_(station), context_(context) {
  // A board without a station is a valid state, used for the idle board; the other methods test
  // for it.
  if (station_ == nullptr) return;
  shown_ = DistinctOffers();
  station_->AddListener(this);
}

MissionBoard::~MissionBoard() {
  if (station_ != nullptr) station_->RemoveListener(this);
}

const std::vector<MissionOffer>& MissionBoard::AvailableMissions() const {
  // Static because the method returns a reference, which must outlive the call.
  static const std::vector<MissionOffer> kNone;
  return station_ != nullptr ? station_->GetMissionList() : kNone;
}

bool MissionBoard::IsReady() const { return station_ != nullptr && station_->HasMissionList(); }

void MissionBoard::FetchMissions() {
  if (station_ != nullptr) station_->RequestMissionList();
}

void MissionBoard::AcceptMission(uint64_t missionId) {
  // One accept at a time: the one out keeps its answer.
  if (IsBusy()) return;
  // Cleared before the early returns. If mission 7 was granted and an unknown mission 9 is then
  // tried, AcceptanceReported turns false instead of repeating the answer for 7.
  sent_ = false;
  if (station_ == nullptr) return;
  const std::vector<MissionOffer>& offers = station_->GetMissionList();
  const auto offer =
      std::find_if(offers.begin(), offers.end(), [missionId](const MissionOffer& o) { return o.firstId == missionId; });
  if (offer == offers.end()) return;
  station_->SendRequest(offer->offerSpec);
  // When the station has nothing pending after the call, the accept counts as not sent.
  sent_ = station_->IsRequestPending();
}

bool MissionBoard::IsBusy() const { return station_ != nullptr && station_->IsRequestPending(); }

// False covers not sent, still out and refused alike; IsBusy tells the waiting case apart.
bool MissionBoard::AcceptanceReported() const { return sent_ && !IsBusy() && station_->WasRequestGranted(); }

void MissionBoard::AddBoardListener(MissionBoardListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void MissionBoard::RemoveBoardListener(MissionBoardListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void MissionBoard::TellListeners() {
  // Listeners may leave while they are told.
  const std::vector<MissionBoardListener*> listeners = listeners_;
  for (MissionBoardListener* listener : listeners) {
    // The loop runs over a copy, so changes to listeners_ cannot disturb it. With A, B and C,
    // where A removes B, B is skipped and C is still told; a listener added meanwhile waits for
    // the next change.
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
      listener->OnMissionBoardChanged(true);
    }
  }
}

std::vector<IMissionHandInOffer*> MissionBoard::DistinctOffers() const {
  std::vector<IMissionHandInOffer*> distinct;
  // Needs a station: the constructor tests for one first, and OnEntriesChanged comes from one.
  // Offers A, B, A give A, B.
  for (IMissionHandInOffer* offer : station_->GetHandInOffers()) {
    if (std::find(distinct.begin(), distinct.end(), offer) == distinct.end()) distinct.push_back(offer);
  }
  return distinct;
}

void MissionBoard::OnEntriesChanged(uint32_t) {
  // The station tells every add and remove, also those that change nothing
  // the board shows.
  std::vector<IMissionHandInOffer*> offers = DistinctOffers();
  // Compares pointers in order, so a reordering counts as a change but new content inside the same
  // offer does not.
  if (offers == shown_) return;
  // Stored before the listeners are told, so ActiveMissions already gives them the new list.
  shown_ = std::move(offers);
  TellListeners();
}

MissionTerms MissionBoard::TestTerms(const std::vector<MissionTextParameter>& parameters) const {
  MissionTerms terms;
  BuildMissionTextEntries(terms.entries, parameters, context_, &terms.allMet);
  // The reward text is made from an offer, so a temporary one carries just the parameters.
  MissionOffer offer;
  offer.textParams = parameters;
  terms.rewardText = GetMissionRewardText(offer);
  for (const MissionTextParameter& parameter : parameters) {
    if (parameter.kind != kFreeCargoKind) continue;
    terms.cargoNeed = ParseDecimalU32(parameter.value.Text());
    // Only the first such parameter counts: values "40" and then "12" give a need of 40.
    break;
  }
  return terms;
}

StationMissionBoard::StationMissionBoard(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StationMissionBoard::~StationMissionBoard() { board_.reset(); }

void StationMissionBoard::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMissionBoard>(registry, this, clearing);
}

void StationMissionBoard::OnActivated() {
  IStationMissions* station = LookupInterface<IStationMissions>();
  // Without a board, Board() falls back to the idle one.
  if (station == nullptr) return;
  MissionTextContext context;
  context.permits = LookupInterface<IPermitRegistry>();
  context.player = LookupInterface<IPlayerService>();
  context.serverTime = LookupInterface<oWeb::IServerTime>();
  context.items = LookupInterface<IItemDatabase>();
  board_ = std::make_unique<MissionBoard>(station, context);
  // Listeners may have registered before there was a board, or with an earlier one.
  for (MissionBoardListener* listener : listeners_) board_->AddBoardListener(listener);
}

void StationMissionBoard::OnDeactivated() { board_.reset(); }

void StationMissionBoard::AddBoardListener(MissionBoardListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
  listeners_.push_back(listener);
  if (board_ != nullptr) board_->AddBoardListener(listener);
}

void StationMissionBoard::RemoveBoardListener(MissionBoardListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  // Both lists hold the pointer; left in the board's, it would still be called.
  if (board_ != nullptr) board_->RemoveBoardListener(listener);
}

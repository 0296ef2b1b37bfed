#include "game/missions/mission_board.h"

#include <algorithm>

#include "src/core/text/string.h"

namespace {

// The text parameter kind of the free cargo space a mission needs.
constexpr uint8_t kFreeCargoKind = 8;

}  // namespace

MissionBoard::MissionBoard(IMissionRegistry* registry, uint64_t stationId, uint64_t systemAddress,
                           const MissionTextContext& context)
    : registry_(registry), stationId_(stationId), systemAddress_(systemAddress), context_(context) {}

MissionBoard::~MissionBoard() {
  if (registry_ == nullptr) return;
  if (fetching_) registry_->FinishListRequest(listSerial_);
  if (accepting_) registry_->RemovePendingAccept(this);
}

void MissionBoard::FetchMissions() {
  ready_ = false;
  if (registry_ == nullptr) return;
  FinishList();
  registry_->RequestMissionList(this, static_cast<uint32_t>(stationId_), static_cast<uint32_t>(stationId_ >> 32),
                                systemAddress_);
  listSerial_ = registry_->ListSerial();
  fetching_ = true;
}

void MissionBoard::FinishList() {
  if (!fetching_) return;
  fetching_ = false;
  registry_->FinishListRequest(listSerial_);
}

void MissionBoard::OnMissionList(const std::vector<MissionOffer>& offers) {
  offers_ = offers;
  ready_ = true;
  FinishList();
}

void MissionBoard::OnMissionListFailed() {
  ready_ = false;
  FinishList();
}

void MissionBoard::AcceptMission(uint64_t missionId) {
  accepted_ = false;
  if (registry_ == nullptr || accepting_) return;
  const auto offer = std::find_if(offers_.begin(), offers_.end(),
                                  [missionId](const MissionOffer& o) { return o.firstId == missionId; });
  if (offer == offers_.end()) return;
  accepting_ = true;
  registry_->AddPendingAccept(this, offer->offerSpec);
}

void MissionBoard::FinishAccept(bool accepted) {
  if (!accepting_) return;
  accepting_ = false;
  accepted_ = accepted;
  registry_->RemovePendingAccept(this);
}

void MissionBoard::OnMissionAccepted() { FinishAccept(true); }

void MissionBoard::OnMissionAcceptFailed() { FinishAccept(false); }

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
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
      listener->OnMissionBoardChanged(true);
    }
  }
}

void MissionBoard::AddHandInOffer(IMissionHandInOffer* offer) {
  if (std::find(handIns_.begin(), handIns_.end(), offer) != handIns_.end()) return;
  handIns_.push_back(offer);
  TellListeners();
}

void MissionBoard::RemoveHandInOffer(IMissionHandInOffer* offer) {
  const auto found = std::find(handIns_.begin(), handIns_.end(), offer);
  if (found == handIns_.end()) return;
  handIns_.erase(found);
  TellListeners();
}

MissionTerms MissionBoard::TestTerms(const std::vector<MissionTextParameter>& parameters) const {
  MissionTerms terms;
  BuildMissionTextEntries(terms.entries, parameters, context_, &terms.allMet);
  MissionOffer offer;
  offer.textParams = parameters;
  terms.rewardText = GetMissionRewardText(offer);
  for (const MissionTextParameter& parameter : parameters) {
    if (parameter.kind != kFreeCargoKind) continue;
    terms.cargoNeed = ParseDecimalU32(parameter.value.Text());
    break;
  }
  return terms;
}

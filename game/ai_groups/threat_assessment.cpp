/*
 * Feeds a ship's threat scoring with facts from the live objects around it. Attaching looks up the
 * interfaces and builds the logic from the parameter block; activation then subscribes the update
 * that expires the cached score. The logic does the summing and calls back through the view passed
 * as *this for modules, members and nearby ships. An interface that was not found gives a neutral
 * answer instead of an error.
 */
#include "game/ai_groups/threat_assessment.h"

#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<ThreatAssessment, &ThreatAssessment::slot_, float, &ThreatAssessment::Update> ThreatAssessment::kPass;

namespace threat_assessment_detail {

// An object without ISpaceShip counts as alive, since only a ship can report itself destroyed.
bool IsLiveAndAlive(const GameObjectHandle& object) {
  if (!object.IsFullyLive()) return false;
  const ISpaceShip* ship = object.GetInterface<ISpaceShip>();
  return ship == nullptr || !ship->IsDestroyed();
}

// A faction as two 32-bit words, the low one first.
uint64_t FactionOf(int32_t low, int32_t high) {
  // The low word goes through uint32_t first so that a negative value is not sign-extended over
  // the high word: low -2 with high 1 gives 0x00000001FFFFFFFE.
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}

}  // namespace threat_assessment_detail

// Zero limits hold until OnAttached has read the block.
ThreatAssessment::ThreatAssessment(GameObject* owner, const void* data)
    : ComponentBase(owner, data), logic_(ThreatAssessmentData{}) {}

ThreatAssessment::~ThreatAssessment() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

int32_t ThreatAssessment::CompareWith(const GameObjectHandle& object) {
  // An object that is not fully live becomes null here, which the logic answers with 1.
  IThreatAssessment* other = object.IsFullyLive() ? object.GetInterface<IThreatAssessment>() : nullptr;
  return logic_.CompareWith(*this, other);
}

uint32_t ThreatAssessment::StandingRating(int32_t a, int32_t b, int32_t c, int32_t d) {
  const uint32_t rating = facts_ != nullptr ? facts_->SecondRating() : 0;
  // The pairs (-1, -1) and (-2, -1), which are -1 and -2 as 64-bit values, keep the unadjusted
  // rating; only the first faction is tested this way.
  if (b == -1 && (a == -1 || a == -2)) return rating;
  if (control_ == nullptr || !control_->pilot.IsFullyLive()) return rating;
  const IReputation* standing = control_->pilot.GetInterface<IReputation>();
  if (standing == nullptr) return rating;
  using threat_assessment_detail::FactionOf;
  return ThreatStandingRating(rating, standing->GetStanding(FactionOf(a, b), FactionOf(c, d)));
}

// Neither reads nor fills the logic's cached score, so it can stay const and write its lines on
// every call.
float ThreatAssessment::ComputeThreatScore(oArray<oStringA>* lines) const {
  const std::vector<ThreatModuleFacts> modules = Modules();
  return ThreatScoreOf(BaseValue(), modules.data(), static_cast<uint32_t>(modules.size()), lines);
}

uint32_t ThreatAssessment::BaseValue() const { return facts_ != nullptr ? facts_->BaseValue() : 0; }

std::vector<ThreatModuleFacts> ThreatAssessment::Modules() const {
  return facts_ != nullptr ? facts_->Modules() : std::vector<ThreatModuleFacts>();
}

IThreatAssessment* ThreatAssessment::LinkedAssessment() const {
  if (contacts_ == nullptr) return nullptr;
  const GameObjectHandle group = contacts_->GetGroupObject();
  // Going live is enough for the group object here, a looser test than the fully live one used for
  // members and nearby ships.
  const IAIPilot* pilot = group.IsGoingLiveOrLater() ? group.GetInterface<IAIPilot>() : nullptr;
  if (pilot == nullptr) return nullptr;
  const GameObjectHandle& ship = pilot->ShipRef();
  return ship.IsSet() ? ship.GetInterface<IThreatAssessment>() : nullptr;
}

std::vector<IThreatAssessment*> ThreatAssessment::MemberAssessments() const {
  std::vector<IThreatAssessment*> members;
  const IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr;
  if (pilot == nullptr) return members;
  GameObjectHandle pilotObject;
  pilot->GetPilotObject(&pilotObject);
  const IGroupController* group = pilotObject.GetInterface<IGroupController>();
  if (group == nullptr) return members;
  const GameObjectHandle own = GetOwnerHandle();
  const int32_t count = group->GetMemberCount();
  for (int32_t i = 0; i < count; ++i) {
    const GameObjectHandle member = group->GetMemberObject(i);
    // The logic has already added this ship's own score, so listing it here would count it twice.
    if (member == own) continue;
    if (IThreatAssessment* theirs = AssessmentOf(member)) members.push_back(theirs);
  }
  return members;
}

std::vector<GameObjectHandle> ThreatAssessment::LocationShips() const {
  std::vector<GameObjectHandle> ships;
  if (admin_ != nullptr) admin_->GetShips(ships);
  const GameObjectHandle own = GetOwnerHandle();
  std::vector<GameObjectHandle> others;
  for (const GameObjectHandle& ship : ships) {
    // Leaves out this ship for the same reason; destroyed ships can still be in the result, and
    // AssessmentOf drops them later.
    if (ship != own && ship.IsFullyLive()) others.push_back(ship);
  }
  return others;
}

IThreatAssessment* ThreatAssessment::AssessmentOf(const GameObjectHandle& object) const {
  return threat_assessment_detail::IsLiveAndAlive(object) ? object.GetInterface<IThreatAssessment>() : nullptr;
}

bool ThreatAssessment::Update(float dt) {
  logic_.FramePass(dt);
  return false;
}

void ThreatAssessment::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IThreatAssessment>(registry, this, clearing);
}

void ThreatAssessment::OnAttached() {
  facts_ = LookupInterface<IShipThreatFacts>();
  unit_ = LookupInterface<IUnitController>();
  contacts_ = LookupInterface<ISensorContacts>();
  control_ = LookupInterface<IShipControl>();
  admin_ = LookupInterface<ISpaceLocationAdmin>();
  ThreatAssessmentData limits = {};
  const char* reason = nullptr;
  // Presence and size are checked before the copy, so a short block is never read past its end.
  if (Data() == nullptr || DataBytes() < sizeof(ThreatAssessmentData)) {
    reason = "the block is shorter than its 24 bytes";
  } else {
    std::memcpy(&limits, Data(), sizeof(limits));
    const float values[4] = {limits.compareLimit2, limits.compareLimit4, limits.compareLimit8, limits.compareLimit16};
    for (float v : values) {
      // One NaN or infinity rejects the whole block, so valid limits beside it are zeroed too.
      if (!std::isfinite(v)) reason = "a comparison limit is not finite";
    }
  }
  if (reason != nullptr) {
    ObjectLogFormat(0, "ThreatAssessment '%s': %s", Name().Text(), reason);
    limits = ThreatAssessmentData{};
  }
  // Assigning a new logic also discards its state, so a side set before attaching is lost.
  logic_ = ThreatAssessmentLogic(limits);
}

void ThreatAssessment::OnActivated() {
  // The slot needs its hub before it can subscribe.
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ThreatAssessment::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

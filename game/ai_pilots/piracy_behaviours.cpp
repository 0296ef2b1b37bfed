#include "game/ai_pilots/piracy_behaviours.h"

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/ai_pilots/pass_behaviours.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/serialisation/random.h"

namespace piracy_detail {

// RandomScalar over [0, 1).
float UnitDraw() { return RandomScalar(oVector4::Splat(1.0f)).x(); }

int32_t ParamInt(const Activity& activity, uint32_t n) { return static_cast<int32_t>(activity.Param(n)); }

// The tracker of the ship's current target (null without targeting).
ITargetState* NewTracker(ITargetCalculation* targeting) {
  return targeting != nullptr ? targeting->GetTargetState(1) : nullptr;
}

GameObjectHandle TrackedObject(const ITargetState* tracker) {
  return tracker != nullptr ? tracker->GetTargetObject() : GameObjectHandle();
}

}  // namespace piracy_detail

using piracy_detail::NewTracker;
using piracy_detail::ParamInt;
using piracy_detail::TrackedObject;
using piracy_detail::UnitDraw;

namespace piracy {

int32_t ValueFigure(const ItemHandle& item) {
  uint32_t value = 0;
  if (item.IsEmpty() || !item.ReadDefinitionWord(5, 0, &value)) return 0;
  return static_cast<int32_t>(value);
}

int32_t HoldValue(const ICargoContainer* hold, const IItemDatabase* items) {
  if (hold == nullptr || items == nullptr) return 0;
  int32_t sum = 0;
  for (const CargoEntry& entry : hold->GetContents()) sum += ValueFigure(items->FindItemByName(entry.line.itemName));
  return sum;
}

float SatisfactionThreshold(int32_t cargoValue, float temperament, float skill) {
  const float m = 0.25f * static_cast<float>(cargoValue);
  return m + m * temperament - m * skill;
}

DroppedCargo CountDroppedCargo(const ISensorContacts* contacts, const GameObjectHandle& dropper) {
  DroppedCargo out;
  const RadarContactMap* map = contacts != nullptr ? contacts->GetContactMap() : nullptr;
  if (map == nullptr || !dropper.IsSet()) return out;
  for (const auto* node = map->First(); node != nullptr; node = map->Next(node)) {
    if (!node->key.IsLive()) continue;
    const ICargoCanister* canister = node->key.GetInterface<ICargoCanister>();
    if (canister == nullptr || !(canister->GetEjectingShip() == dropper)) continue;
    const int32_t figure = ValueFigure(canister->GetCargoItem());
    out.sum += figure;
    if (figure < 1) continue;
    ++out.counted;
    out.kept.Append(node->key);
  }
  return out;
}

void MarkCargoToCollect(IAIKnowledge* knowledge, GenericParamTable* table, const DroppedCargo& dropped) {
  if (table != nullptr) {
    if (int32_t* count = table->GetOrInsertInt("AIPirate:CargoToCollect")) *count = dropped.counted;
  }
  if (knowledge == nullptr) return;
  for (const GameObjectHandle& canister : dropped.kept) knowledge->AddFlagged(canister, 1);
}

void ForgetValues(IAIKnowledge* knowledge, const GameObjectHandle& ship) {
  if (knowledge == nullptr) return;
  knowledge->SetValueC(ship, -1);
  knowledge->SetValueA(ship, -1);
  knowledge->SetValueB(ship, -1);
}

int32_t EntriesToDump(int32_t minimum, int32_t maximum) {
  return maximum > minimum ? RandomIntRange(minimum, maximum) : minimum;
}

void JettisonEntries(ICargoContainer* hold, const ILocationInformation* location, int32_t n, bool skipIllegal) {
  if (hold == nullptr || n <= 0) return;
  // Chosen first, ejected after: ejecting may change the hold's list.
  oArray<uint64_t> chosen;
  for (const CargoEntry& entry : hold->GetContents()) {
    if (static_cast<int32_t>(chosen.Count()) >= n) break;
    if (skipIllegal && location != nullptr && location->IsIllegalInCurrentPolity(entry.line.itemName)) continue;
    chosen.Append(entry.line.unitId);
  }
  for (const uint64_t unit : chosen) hold->EjectUnit(unit, 0);
}

}  // namespace piracy

// AIPiracyResponse: +4 flags, +8/+12 compliance chances, +16/+20 entries,
// +24 comply, +44 refuse.

AIPiracyResponse::AIPiracyResponse(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      comms_(OwnerService<IShipComms>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      law_(OwnerService<ICrimeAndLaw>(owner)),
      location_(OwnerService<ILocationInformation>(owner)) {}

AIPiracyResponse::~AIPiracyResponse() { Stop(); }

void AIPiracyResponse::Start() {
  JoinList();
  if (comms_ != nullptr && !listening_) {
    comms_->AddListener(this);
    listening_ = true;
  }
  const float minimum = ParamFloat(1);
  const float maximum = ParamFloat(2);
  const float temperament = pilot_ != nullptr ? pilot_->GetTemperament() : 0.0f;
  chance_ = minimum + temperament * (maximum - minimum);
}

void AIPiracyResponse::Stop() {
  LeaveList();
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

void AIPiracyResponse::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (kind != piracy::kDemandMessage) return;
  demanding_ = sender;
  const PilotResponse* comply = RecordResponse(*this, 24);
  const PilotResponse* refuse = RecordResponse(*this, 44);
  if (UnitDraw() < chance_) {
    DumpCargo(sender);
    if (pilot_ != nullptr && comply != nullptr) pilot_->RespondAt(*comply, sender);
  } else if (pilot_ != nullptr && refuse != nullptr) {
    pilot_->RespondAt(*refuse, sender);
  }
}

void AIPiracyResponse::DumpCargo(const GameObjectHandle& sender) {
  if (law_ == nullptr || law_->GetLinkedShip().IsSet()) return;
  piracy::JettisonEntries(hold_, location_, piracy::EntriesToDump(ParamInt(*this, 3), ParamInt(*this, 4)), true);
  if (pilot_ != nullptr) pilot_->AddCargoContact(sender);
}

// AIEjectCargo: +4 flags, +8 compliance chance, +12 shield and +16 hull
// thresholds, +20 comply.

AIEjectCargo::AIEjectCargo(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      comms_(OwnerService<IShipComms>(owner)),
      hold_(OwnerService<ICargoContainer>(owner)),
      damage_(OwnerService<IDamageStatus>(owner)),
      targeting_(OwnerService<ITargetCalculation>(owner)) {}

AIEjectCargo::~AIEjectCargo() { Stop(); }

void AIEjectCargo::Start() {
  JoinList();
  if (comms_ != nullptr && !listening_) {
    comms_->AddListener(this);
    listening_ = true;
  }
}

void AIEjectCargo::Stop() {
  LeaveList();
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

void AIEjectCargo::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (kind != piracy::kDemandMessage) return;
  demanding_ = sender;
  if ((Param(0) & 0x1u) == 0 || !(UnitDraw() < ParamFloat(1))) return;
  DumpCargo();
  const PilotResponse* comply = RecordResponse(*this, 20);
  if (pilot_ != nullptr && comply != nullptr) pilot_->RespondAt(*comply, sender);
}

bool AIEjectCargo::Update(float dt) {
  timer_ -= dt;
  if (!(timer_ < 0.0f)) return false;
  timer_ = kCheckInterval;
  if (damage_ == nullptr) return false;
  const uint32_t flags = Param(0);
  const float shieldDamage = damage_->GetAverageShieldDamage();
  const float hullDamage = 1.0f - damage_->GetHealth();
  if ((flags & 0x2u) != 0 && ParamFloat(2) > 1.0f - shieldDamage) DumpCargo();
  if ((flags & 0x4u) != 0 && ParamFloat(3) > 1.0f - hullDamage) DumpCargo();
  return false;
}

void AIEjectCargo::DumpCargo() {
  if (hold_ != nullptr) hold_->EjectAll();
  if (pilot_ == nullptr) return;
  if (demanding_.IsSet()) {
    pilot_->AddCargoContact(demanding_);
    return;
  }
  const GameObjectHandle target = TrackedObject(NewTracker(targeting_));
  if (target.IsSet()) pilot_->AddCargoContact(target);
}

// AICargoManagement: +4 flags, +8 minimum and +12 maximum level.

AICargoManagement::AICargoManagement(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), hold_(OwnerService<ICargoContainer>(owner)) {}

void AICargoManagement::Start() {
  JoinList();
  if (hold_ == nullptr) return;
  const uint32_t flags = Param(0);
  if ((flags & 0x1u) != 0) {
    // One removal an entry; a hold that keeps an entry it was asked to
    // give up stops the emptying rather than the game.
    for (uint32_t left = hold_->GetContents().Count(); left != 0 && hold_->GetContents().Count() != 0; --left) {
      hold_->RemoveUnitById(hold_->GetContents()[0].line.unitId);
    }
  }
  if ((flags & 0x2u) != 0) {
    const float minimum = ParamFloat(1);
    const float maximum = ParamFloat(2);
    const float level = maximum > minimum ? RandomFloatRange(minimum, maximum) : minimum;
    if ((flags & 0x8u) != 0) {
      const float b = RandomFloatRange(0.3f, 0.7f);
      hold_->SetInitialFill(level, 1.0f - b, b, 0.0f);
    } else {
      hold_->SetInitialFill(level, 1.0f, 0.0f, 0.0f);
    }
  }
}

// AIAttackTarget: +4 flags, +8 own ship as the attack's target.

AIAttackTarget::AIAttackTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      pilot_(OwnerService<IAIPilot>(owner)),
      tactics_(OwnerService<ITacticSets>(owner)),
      targeting_(OwnerService<ITargetCalculation>(owner)),
      contacts_(OwnerService<ISensorContacts>(owner)),
      knowledge_(OwnerService<IAIKnowledge>(owner)),
      chatter_(OwnerService<IChatterSpeaker>(owner)),
      items_(OwnerService<IItemDatabase>(owner)),
      group_(OwnerService<IGroupController>(owner)),
      table_(OwnerService<GenericParamTable>(owner)) {}

void AIAttackTarget::Start() {
  tracker_ = NewTracker(targeting_);
  const GameObjectHandle tracked = TrackedObject(tracker_);
  const GameObjectHandle ship = pilot_ != nullptr ? pilot_->ShipRef() : GameObjectHandle();
  const GameObjectHandle target = Param(1) != 0 ? ship : tracked;
  if (target.IsSet() && tactics_ != nullptr) tactics_->SetAttackParameters(2.0f, ship, target, 0, false);
  JoinList();
  cargoValue_ = piracy::HoldValue(tracked.GetInterface<ICargoContainer>(), items_);
  const float temperament = pilot_ != nullptr ? pilot_->GetTemperament() : 0.0f;
  const float skill = pilot_ != nullptr ? pilot_->GetSkill() : 0.0f;
  threshold_ = piracy::SatisfactionThreshold(cargoValue_, temperament, skill);
  dropped_ = 0;
}

void AIAttackTarget::Stop() {
  LeaveList();
  if (tactics_ != nullptr && pilot_ != nullptr) tactics_->ClearAttackSlot(pilot_->ShipRef(), 0);
}

bool AIAttackTarget::Update(float dt) {
  const GameObjectHandle target = TrackedObject(tracker_);
  if (!target.IsSet()) {
    if (pilot_ != nullptr) pilot_->EnterDefaultState();
    return true;
  }
  if (timer_ > 0.0f) {
    timer_ -= dt;
    return false;
  }
  timer_ = kCheckInterval;
  if (!(cargoValue_ > 0) || satisfied_ || (Param(0) & 0x1u) == 0) return false;
  const piracy::DroppedCargo dropped = piracy::CountDroppedCargo(contacts_, target);
  if (dropped.Satisfies(threshold_)) {
    if (chatter_ != nullptr) chatter_->Say("Pirate_OnSatisfactoryCargoDropped", target);
    piracy::ForgetValues(knowledge_, target);
    satisfied_ = true;
    if (group_ != nullptr) group_->DeclareHostile(target);
    if (tracker_ != nullptr) tracker_->SetTargetObject(GameObjectHandle());
    piracy::MarkCargoToCollect(knowledge_, table_, dropped);
    if (pilot_ != nullptr) pilot_->EnterDefaultState();
    return true;
  }
  if (dropped.sum > 0 && dropped.sum > dropped_ && chatter_ != nullptr) {
    chatter_->Say("Pirate_OnUnsatisfactoryCargoDropped", target);
  }
  dropped_ = dropped.sum;
  return false;
}

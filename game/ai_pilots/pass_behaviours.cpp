#include "game/ai_pilots/pass_behaviours.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/serialisation/random.h"

namespace {

template <class I>
I* Find(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

GameObjectHandle OwnObject(const Activity& activity) {
  GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  return object != nullptr ? object->Handle() : GameObjectHandle();
}

// The record's interval: +4 minimum and +8 maximum (f32, s); false when
// the record holds neither.
bool ReadInterval(const Activity& activity, float* minimum, float* maximum) {
  if (activity.ParamCount() < 2) return false;
  *minimum = activity.ParamFloat(0);
  *maximum = activity.ParamFloat(1);
  return true;
}

}  // namespace

const PilotResponse* RecordResponse(const Activity& activity, uint32_t byteOffset) {
  const uint32_t first = byteOffset / 4;
  const uint32_t words = sizeof(PilotResponse) / 4;
  if (byteOffset % 4 != 0 || first == 0 || activity.ParamCount() < first - 1 + words) return nullptr;
  return reinterpret_cast<const PilotResponse*>(activity.Block() + first);
}

AITimedStateChange::AITimedStateChange(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), pilot_(Find<IAIPilot>(owner)), tactics_(Find<ITacticSets>(owner)) {}

void AITimedStateChange::Start() {
  float minimum = 0.0f;
  float maximum = 0.0f;
  if (!ReadInterval(*this, &minimum, &maximum)) return;
  timer_ = RandomFloatRange(minimum, maximum);
  JoinList();
}

bool AITimedStateChange::Update(float dt) {
  if (tactics_ != nullptr && tactics_->IsAttacking(OwnObject(*this))) return false;
  timer_ -= dt;
  if (!(timer_ < 0.0f)) return false;
  const PilotResponse* response = RecordResponse(*this, 12);
  if (pilot_ != nullptr && response != nullptr) pilot_->Respond(*response);
  return true;
}

AIRandomChatter::AIRandomChatter(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words), chatter_(Find<IChatterSpeaker>(owner)) {}

void AIRandomChatter::Start() {
  float minimum = 0.0f;
  float maximum = 0.0f;
  if (!ReadInterval(*this, &minimum, &maximum)) return;
  timer_ = RandomFloatRange(minimum, maximum);
  if (ITargetCalculation* targeting = Find<ITargetCalculation>(Owner())) target_ = targeting->GetTargetState(1);
  JoinList();
}

bool AIRandomChatter::Update(float dt) {
  if (target_ != nullptr && target_->GetTargetObject().IsSet()) return false;
  timer_ -= dt;
  if (!(timer_ < 0.0f)) return false;
  const char* event = DataText(Param(2));
  if (chatter_ != nullptr && event != nullptr) chatter_->Say(event, GameObjectHandle());
  float minimum = 0.0f;
  float maximum = 0.0f;
  ReadInterval(*this, &minimum, &maximum);
  timer_ = RandomFloatRange(minimum, maximum);
  return false;
}

AICapitalShip::AICapitalShip(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : UpdatingActivity(owner, block, words),
      ship_(Find<ISpaceShip>(owner)),
      contacts_(Find<ISensorContacts>(owner)),
      control_(Find<IShipControl>(owner)) {}

bool AICapitalShip::Update(float) {
  if (ship_ != nullptr && ship_->IsDestroyed()) return false;
  if (contacts_ == nullptr || control_ == nullptr) return false;
  const RadarContactMap* contacts = contacts_->GetContactMap();
  if (contacts != nullptr && contacts->Count() != 0 && !control_->hardpointsDeployed) {
    control_->hardpointsDeployed = true;
  }
  return false;
}

AIRespondToTransmission::AIRespondToTransmission(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), pilot_(Find<IAIPilot>(owner)), comms_(Find<IShipComms>(owner)) {}

AIRespondToTransmission::~AIRespondToTransmission() { Stop(); }

void AIRespondToTransmission::Start() {
  if (comms_ == nullptr || listening_) return;
  comms_->AddListener(this);
  listening_ = true;
}

void AIRespondToTransmission::Stop() {
  if (comms_ == nullptr || !listening_) return;
  comms_->RemoveListener(this);
  listening_ = false;
}

void AIRespondToTransmission::OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char*) {
  if (ParamCount() < 2 || static_cast<int32_t>(Param(1)) != kind) return;
  const PilotResponse* response = RecordResponse(*this, 12);
  if (pilot_ != nullptr && response != nullptr) pilot_->RespondAt(*response, sender);
}

bool PirateMinCargoHandler::Apply(ServiceResolver*, const GameObjectHandle& ship, const void* record, uint32_t bytes) {
  return Store(ship.GetInterfacePlain<GenericParamTable>(), record, bytes);
}

bool PirateMinCargoHandler::Store(GenericParamTable* table, const void* record, uint32_t bytes) {
  if (record == nullptr || bytes < 8) {
    ObjectLogFormat(0, "PirateMinCargoHandler: a record of %u bytes holds no value", bytes);
    return false;
  }
  if (table == nullptr) return true;
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4, sizeof value);
  if (int32_t* stored = table->GetOrInsertInt(kParameter)) *stored = value;
  return true;
}

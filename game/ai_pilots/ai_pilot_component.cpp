/*
 * Ties an AIPilot to the object system: it offers the pilot's interfaces, fills its PilotServices
 * and passes on the life-cycle calls. Services arrive in two steps, the state machine in
 * RegisterVariables and the rest in OnAttached, and each step edits a copy of the current set and
 * binds it back. OnActivated hands the pilot to the ship's unit and subscribes the per-frame
 * watch; OnDeactivated undoes both. The unit and location pointers are kept between these calls
 * and may be null.
 */
#include "game/ai_pilots/ai_pilot_component.h"

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/record_text.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"

const UpdatePass<AIPilotComponent, &AIPilotComponent::slot_, float, &AIPilotComponent::Update> AIPilotComponent::kPass;

AIPilotComponent::AIPilotComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), pilot_(static_cast<const AIPilotData*>(data)) {}

// Repeats the unsubscribe of OnDeactivated, so that no hub keeps a slot inside a destroyed
// component when deactivation did not come first.
AIPilotComponent::~AIPilotComponent() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void AIPilotComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAIPilot>(registry, &pilot_, clearing);
  RegisterInterface<IPilotedShip>(registry, this, clearing);
}

void AIPilotComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  // Works on a copy of the current services, so whatever was bound before is kept when only the
  // state machine is added.
  PilotServices services = pilot_.Services();
  const auto* data = static_cast<const AIPilotData*>(Data());
  IStateMachineHost* machines = LookupInterface<IStateMachineHost>();
  const char* name = data != nullptr ? RecordText(data->stateMachineName) : nullptr;
  if (machines != nullptr && name != nullptr) machines->GetMachine(services.stateMachine, name);
  pilot_.BindServices(services);
  pilot_.RegisterReplicated(dispatcher);
}

void AIPilotComponent::GatherChangesAsAuthority() {
  if (MessageDispatcher* dispatcher = GetNetObjectService()) pilot_.MarkReplicatedChanged(*dispatcher);
}

void AIPilotComponent::OnAttached() {
  PilotServices services = pilot_.Services();
  services.pilotObject = GetOwnerHandle();
  services.shipLocation = LookupInterface<ILocation>();
  services.comms = LookupInterface<IShipComms>();
  services.chatter = LookupInterface<IChatterSpeaker>();
  if (ITargetCalculation* targeting = LookupInterface<ITargetCalculation>()) {
    services.targetState = targeting->GetTargetState(1);
  }
  pilot_.BindServices(services);
  // Needs the services bound just above and the state machine from RegisterVariables, because the
  // pilot enters the state through its own copy of them.
  pilot_.EnterDefaultState();
  ConfigureGroupMember();
  locationAdmin_ = LookupInterface<ISpaceLocationAdmin>();
  if (locationAdmin_ != nullptr) locationAdmin_->RegisterObject(GetOwnerHandle());
}

void AIPilotComponent::ConfigureGroupMember() {
  GenericParamTable* table = LookupInterface<GenericParamTable>();
  IGroupController* group = LookupInterface<IGroupController>();
  if (table == nullptr || group == nullptr) return;
  // The name is what makes a member configuration: without it nothing is set, even if the other
  // keys exist. A missing number is passed as -1 and a missing flag as false.
  const oStringA* name = PayloadOf<ParamText>(table->Get("CustomiseGroupMembers:Name").Get());
  if (name == nullptr) return;
  const int32_t* number = PayloadOf<ParamInt32>(table->Get("CustomiseGroupMembers:Number").Get());
  const bool* lowerOnly = PayloadOf<ParamBool>(table->Get("CustomiseGroupMembers:LowerOnly").Get());
  const bool* dontJump = PayloadOf<ParamBool>(table->Get("CustomiseGroupMembers:DontJump").Get());
  group->SetMemberConfiguration(name->Text(), number != nullptr ? *number : -1, lowerOnly != nullptr && *lowerOnly,
                                dontJump != nullptr && *dontJump);
}

void AIPilotComponent::OnActivated() {
  unit_ = LookupInterface<IUnitController>();
  if (unit_ != nullptr) unit_->SetPilot(&pilot_);
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  // Has to follow SetPilot and the subscription only by convention of this method; what matters is
  // that absent keys leave the pilot's present values alone.
  if (GenericParamTable* table = LookupInterface<GenericParamTable>()) ReadBlackboard(*table);
  // Pilots whose chatter is not lawful count as neutral in their faction.
  if (IFactionMember* faction = LookupInterface<IFactionMember>()) faction->SetNeutral(!pilot_.IsLawfulChatter());
}

void AIPilotComponent::ReadBlackboard(GenericParamTable& table) {
  if (const GameObjectHandle* station = PayloadOf<ParamHandle>(table.Get("CreatorStation").Get())) {
    pilot_.SetCreatorStation(*station);
  }
  if (const oStringA* chatter = PayloadOf<ParamText>(table.Get("CustomiseChatterTableName:ChatterName").Get())) {
    pilot_.SetChatterTable(chatter->Text());
  }
  if (const GameObjectHandle* interdictor = PayloadOf<ParamHandle>(table.Get("AIPilot:Interdictor").Get())) {
    pilot_.AddHostile(*interdictor);
  }
}

void AIPilotComponent::OnDeactivated() {
  if (unit_ != nullptr) unit_->ClearPilot();
  if (locationAdmin_ != nullptr) locationAdmin_->UnregisterObject(GetOwnerHandle());
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

void AIPilotComponent::OnAuthorityGained() {
  // An existing pilot is never replaced here. The unit pointer comes from OnActivated, so before
  // activation this step is skipped and just the default state is entered.
  if (unit_ != nullptr && unit_->GetPilot() == nullptr && GetOwnerHandle().IsLive()) unit_->SetPilot(&pilot_);
  pilot_.EnterDefaultState();
}

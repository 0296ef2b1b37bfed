/*
 * Turns the ship's flight state into what one drive object shows, sounds and heats. Construction
 * resolves the interfaces, attachment defines the machines and parameter aliases, readiness finds
 * the mount node and attaches to it, and activation requests the first states and subscribes the
 * two passes. After that the passes do the work: one adds heat and copies the power switch, the
 * other follows mode changes and passes thrust on. They share the thruster visual, so it is bound
 * before either pass is subscribed.
 */
#include "game/ship_modules/drive_module.h"

#include <cstring>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_wait.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/operation_mode.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/ship_modules/module_definition.h"

namespace {

// Each pass ties one slot to one method. Moving, subscribing and unsubscribing a slot must all
// name the same pass object.
const UpdatePass<DriveModule, &DriveModule::heatSlot_, float, &DriveModule::UpdateHeatAndPower> kDriveHeatPass;
const UpdatePass<DriveModule, &DriveModule::driveSlot_, float, &DriveModule::UpdateDrive> kDriveStatePass;

// The published flight values, by kind.
const char* const kDriveFloatValues[] = {"AbsoluteSpeed", "Prop_Of_MaxSpeed", "Prop_Of_AvailSpeed"};
constexpr const char* kBoostActivated = "BoostActivated";
constexpr const char* kBoostLevel = "BoostLevel";
constexpr const char* kPostfix = "KinematicRigPostfix";
constexpr const char* kRetroBone = "RetroThrusterBoneName";

// The plain name's value, shared under the module's qualified name.
void Publish(GenericParamTable& table, const IModule& module, const char* plain) {
  const oStringA qualified = module.QualifyName(plain);
  table.AddAlias(qualified.Text(), plain);
}

// The first float of the record that byte 36 of the module's item data
// points at (0 when it does not read).
float ThrustHeatRate(const IModule& module) {
  return ModuleItemRecord(module.GetItem()).BlockFloat(DriveModule::kHeatRecordByte, 0, 4);
}

}  // namespace

// Two references have the same interface type and differ only in where they are resolved: the
// ship's rig in the parents, the drive's own rig on the owner itself.
DriveModule::DriveModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  heatSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  driveSlot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  if (owner != nullptr) {
    owner->ResolveInParents(shipRig_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(machines_.ref);
    owner->Resolve(localTransform_.ref);
  }
}

DriveModule::~DriveModule() {
  // Repeats the unsubscribing of OnDeactivated for an object destroyed while still active; a slot
  // left in the hub would be called on a dead object.
  SubscriberSlot::UnsubscribeLocal(heatSlot_, kDriveHeatPass);
  SubscriberSlot::UnsubscribeLocal(driveSlot_, kDriveStatePass);
}

// The table belongs to the parent object, not to this one. The result is null without an owner, a
// parent or a table, so callers test it.
GenericParamTable* DriveModule::ShipParams() const {
  const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  return parent != nullptr ? parent->ProvideInterface<GenericParamTable>() : nullptr;
}

int32_t DriveModule::OperationMode() const {
  const auto* mode = LookupInterface<IOperationMode>();
  // Without the interface the mode reads as 0, which the passes treat like any mode other than 2.
  return mode != nullptr ? mode->GetMode() : 0;
}

void DriveModule::OnAttached() {
  // The heat pass's list phase, once the definition can be read (the slot
  // joins its list only when the object goes live).
  SubscriberSlot::MoveToList(heatSlot_, kDriveHeatPass,
                             static_cast<int32_t>(ModuleDefinition(Data(), DataBytes()).Word(kListWord)));
  lastDriveMode_ = OperationMode();
  const IModule* module = module_.Get();
  const oStringA item = module != nullptr && !module->GetItem().IsEmpty() ? module->GetItem().GetName() : oStringA();
  if (IStateMachineHost* machines = machines_.Get()) {
    machines->DefineFromNames(driveMachine_, kDriveMachine, item.Text(), item.Text(), kOff, nullptr);
    // The retro machine is optional. The flag set here gates both its later state requests and the
    // bone name written in ReadinessPhase2.
    if (machines->HasEntry(kRetroMachine)) {
      machines->DefineFromNames(retroMachine_, kRetroMachine, item.Text(), item.Text(), kOff, nullptr);
      hasRetro_ = true;
    }
  }
  GenericParamTable* table = ShipParams();
  // The machines are already defined by now, so a missing table or module costs only the published
  // values.
  if (table == nullptr || module == nullptr) return;
  for (const char* name : kDriveFloatValues) {
    // The plain entry is created before its alias, so that the qualified name has a value to refer
    // to.
    table->GetOrInsertFloat(name, 0.0f);
    Publish(*table, *module, name);
  }
  table->GetOrInsertBool(kBoostActivated, false);
  Publish(*table, *module, kBoostActivated);
  table->GetOrInsertFloat(kBoostLevel, 0.0f);
  Publish(*table, *module, kBoostLevel);
}

bool DriveModule::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!MainThreadSynced()) {
    return reporter.AddReason(oStringA::FromFormat("Waiting to synchronise with thread: %s", "Main"));
  }
  if (ownRig_.Get() == nullptr || !ownRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  return true;
}

bool DriveModule::ReadinessPhase2(ReadinessReporter& reporter) {
  IKinematicRig* shipRig = shipRig_.Get();
  // Nothing below runs until both rigs and the item data are ready: the mount name, the item name
  // and the node search depend on them.
  if (shipRig == nullptr || !shipRig->IsReady()) return AppendInterfaceWait(reporter, *this, shipRig_);
  if (ownRig_.Get() == nullptr || !ownRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, ownRig_);
  const IModule* module = module_.Get();
  if (module == nullptr || !module->IsItemDataReady()) return AppendInterfaceWait(reporter, *this, module_);
  oStringA name = module->GetMountName();
  nodeName_ = name;
  // Example: mount name "!Main" on ship item "ShipA" gives the node name "ShipA!Main", while the
  // local name becomes "Main" and the retro bone "MainRetro". Without a ship item the node name
  // stays "!Main". The full name is built before the mark is cut off.
  if (name.Text()[0] == '!') {
    const auto* ship = LookupInterface<ISpaceShip>();
    const ItemHandle shipItem = ship != nullptr ? ship->GetShipItem() : ItemHandle();
    nodeName_ = oStringA::FromFormat("%s%s", shipItem.IsEmpty() ? "" : shipItem.GetName().Text(), name.Text());
    name = oStringA(name.Text() + 1);
  }
  if (hasRetro_) {
    if (GenericParamTable* table = ShipParams()) {
      if (oStringA* bone = table->GetOrInsertText(module->QualifyName(kRetroBone).Text())) {
        *bone = oStringA::FromFormat("%sRetro", name.Text());
      }
    }
  }
  // A node that is not found does not hold up readiness: the object is then left unattached and
  // the phase still succeeds.
  attachNode_ = shipRig->FindOutput(nodeName_.Text());
  if (attachNode_ != nullptr) {
    auto* attach = LookupInterface<IKinematicAttach>();
    if (attach != nullptr && GetOwner() != nullptr) {
      attach->AttachTo(GameObject::ParentHandleOf(GetOwnerHandle()), attachNode_, nullptr,
                       IKinematicAttach::kOverrideNone);
    }
  }
  return true;
}

void DriveModule::RequestStates(const char* drive, const char* retro) {
  driveMachine_.Invoke(drive);
  if (hasRetro_) retroMachine_.Invoke(retro);
}

void DriveModule::OnActivated() {
  // Identity stands in when there is no local transform. The thrust axis is the negated third row,
  // so identity gives (0, 0, -1, 0).
  oMatrix44 local = oMatrix44::Identity();
  if (const ILocalTransform* transform = localTransform_.Get();
      transform != nullptr && transform->GetLocalTransform() != nullptr) {
    local = *transform->GetLocalTransform();
  }
  thrustOrigin_ = local.translation;
  thrustAxis_ = oVector4::Zero() - local.rows[2];
  const IModule* module = module_.Get();
  const GenericParamTable* table = ShipParams();
  const ParamValueRef postfix =
      table != nullptr && module != nullptr ? table->Get(module->QualifyName(kPostfix).Text()) : ParamValueRef();
  // A missing parameter, one that is not text and an empty text all select the plain active state.
  // The postfix affects the main drive only; the retro state is the same either way.
  const auto* text = postfix ? dynamic_cast<const TypedParamValue<ParamText>*>(postfix.Get()) : nullptr;
  driveActiveState_ = text != nullptr && !text->value.IsEmpty() ? kActiveFlip : kActive;
  retroActiveState_ = kActive;
  RequestStates(driveActiveState_, retroActiveState_);
  if (GetOwner() != nullptr)
    thrusterVisual_.Bind(GameObject::ParentHandleOf(GetOwnerHandle()), GetOwnerHandle(), local);
  SubscriberSlot::SubscribeLocal(heatSlot_, kDriveHeatPass);
  SubscriberSlot::SubscribeLocal(driveSlot_, kDriveStatePass);
  if (auto* input = LookupInterface<IInputManager>()) rumbleControl_ = input->GetControl("RumbleControl");
}

void DriveModule::OnDeactivated() {
  SubscriberSlot::UnsubscribeLocal(heatSlot_, kDriveHeatPass);
  SubscriberSlot::UnsubscribeLocal(driveSlot_, kDriveStatePass);
  rumbleControl_.Reset();
}

bool DriveModule::UpdateHeatAndPower(float dt) {
  if (GetOwner() == nullptr || !GetOwnerHandle().IsLive()) return false;
  thrusterVisual_.UpdateControlSurfaces(dt);
  const auto* control = LookupInterface<IShipControl>();
  const auto* cruise = LookupInterface<ISupercruise>();
  const auto* drive = LookupInterface<IDriveProperties>();
  const IModule* module = module_.Get();
  // Heating needs all three conditions, and a missing control or supercruise interface does not
  // prevent it. Example: dt 0.02, effort 0.5 and rate 10 add 0.1 heat.
  if (OperationMode() != 2 && (control == nullptr || !control->startFlag) &&
      (cruise == nullptr || !cruise->IsSupercruising())) {
    auto* heat = LookupInterface<IModuleHeat>();
    if (heat != nullptr && drive != nullptr && module != nullptr) {
      heat->AddHeat(dt * drive->GetThrustEffort() * ThrustHeatRate(*module));
    }
  }
  const GameObjectHandle owner = drive != nullptr ? drive->GetDriveModule() : GameObjectHandle();
  // The copy goes one way and is repeated on every pass, so a switch set here directly lasts only
  // until the next one. The pointer comparison skips the case where the main drive module's switch
  // is this module's own.
  if (owner.IsGoingLiveOrLater()) {
    const auto* theirs = owner.GetInterfacePlain<IModulePowerState>();
    auto* mine = LookupInterface<IModulePowerState>();
    if (theirs != nullptr && mine != nullptr && theirs != mine) mine->SetSwitch(theirs->IsOn());
  }
  return false;
}

bool DriveModule::UpdateDrive(float dt) {
  if (GetOwner() == nullptr || !GetOwnerHandle().IsLive()) return false;
  const int32_t mode = OperationMode();
  // States are requested on a change of mode only, not every frame. Going from 0 to 2 requests
  // "Off" once, going from 2 to 0 restores the states chosen at activation, and 0 to 1 requests
  // nothing. The old mode is therefore stored after both tests.
  if (lastDriveMode_ == 2 && mode != 2) RequestStates(driveActiveState_, retroActiveState_);
  if (lastDriveMode_ != 2 && mode == 2) RequestStates(kOff, kOff);
  lastDriveMode_ = mode;
  // These zeros are what the sound and the stored value receive while the visual is unbound.
  float value = 0.0f;
  oVector4 thrust = oVector4::Zero();
  if (thrusterVisual_.IsBound()) thrusterVisual_.UpdateThrust(dt, &value, &thrust);
  if (auto* drive = LookupInterface<IDriveProperties>()) {
    // Keeps the largest rise between two passes. With a last value of 0.2 and a new one of 0.7,
    // the rise of 0.5 replaces a peak of 0.3. The last value must be updated after this test, or
    // the rise would always be 0.
    if (float* peak = drive->LargestRise(); peak != nullptr && value - lastThrustValue_ > *peak) {
      *peak = value - lastThrustValue_;
    }
  }
  lastThrustValue_ = value;
  if (auto* audio = LookupInterface<IShipAudio>()) audio->SetThrust(thrust);
  return false;
}

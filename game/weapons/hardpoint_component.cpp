/*
 * Binds a hardpoint to its place on the ship, then decides each frame whether it fires, is shown
 * and should be deployed. The constructor resolves the interfaces, ReadinessPhase2 picks the mount
 * and attaches the rig, and OnActivated joins the module list and starts the two frame passes,
 * which OnDeactivated ends. PowerUpdate turns trigger, power and deploy state into firing_;
 * DeployUpdate works out the target and drives a state machine, which reports back through
 * SetDeployState. Both passes lean on deployState_, while statusFlags_ collects blocking bits from
 * several sources. Setters of replicated values mark the dispatcher dirty on a real change.
 */
#include "game/weapons/hardpoint_component.h"

#include <cstring>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/items/item_handle_variable.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

// A jam blocks firing as the other status bits do, and none of them is it.
static_assert((IWeaponState::kJammed & (HardpointStatusFlags::kSpinUp | HardpointStatusFlags::kEnergy |
                                        HardpointStatusFlags::kLineOfFire)) == 0);

namespace {

const UpdatePass<HardpointComponent, &HardpointComponent::powerSlot_, float, &HardpointComponent::PowerFrameUpdate>
    kPowerPass;
const UpdatePass<HardpointComponent, &HardpointComponent::deploySlot_, float, &HardpointComponent::DeployFrameUpdate>
    kDeployPass;

// Looked up at each use and not kept; callers must handle null.
IItemDatabase* Database(const ComponentBase& component) { return component.LookupInterface<IItemDatabase>(); }

}  // namespace

HardpointComponent::HardpointComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  // These interfaces sit on the hardpoint's own object; the ones resolved in the parents below
  // belong to the ship around it.
  owner->Resolve(module_.ref);
  owner->Resolve(weapon_.ref);
  owner->Resolve(consumer_.ref);
  owner->Resolve(powerState_.ref);
  owner->Resolve(heat_.ref);
  owner->Resolve(rig_.ref);
  owner->Resolve(overrides_.ref);
  owner->ResolveInParents(parentRig_.ref);
  owner->ResolveInParents(moduleList_.ref);
  owner->ResolveInParents(control_.ref);
  owner->ResolveInParents(provider_.ref);
  owner->ResolveInParents(supercruise_.ref);
  owner->ResolveInParents(drive_.ref);
  owner->ResolveInParents(ship_.ref);
  owner->ResolveInParents(deeds_.ref);
  const char* name = static_cast<const char*>(data);
  if (name != nullptr && name[0] != '\0') {
    // Ammunition named here takes precedence: BindItem leaves a non-empty ammunition_ alone and
    // does not look at the item's default.
    if (IItemDatabase* database = Database(*this)) SetAmmunition(database->FindItem(name));
  }
}

// The listed_ and subscribed_ flags make this a no-op when the component was already deactivated.
HardpointComponent::~HardpointComponent() { OnDeactivated(); }

void HardpointComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHardpoint>(registry, this, clearing);
  RegisterInterface<IModuleActivation>(registry, this, clearing);
  RegisterInterface<IAmmoConsumer>(registry, this, clearing);
  RegisterInterface<IWeaponState>(registry, this, clearing);
  RegisterInterface<IModuleStatus>(registry, this, clearing);
  RegisterInterface<IFireGroupTrigger>(registry, this, clearing);
  RegisterInterface<IWeaponFiring>(registry, this, clearing);
}

// A missing module gives the same empty handle as an empty hardpoint, so callers need just one
// test, HasItem.
ItemHandle HardpointComponent::Item() const {
  const IModule* module = module_.Get();
  return module != nullptr ? module->GetItem() : ItemHandle();
}

bool HardpointComponent::HasItem() const { return !Item().IsEmpty(); }

// Without an item the mask is 0, which fails every bit test made on it.
uint32_t HardpointComponent::GetKindBits() const {
  return HasItem() ? WeaponItemRecord(Item()).Hardpoint<uint32_t>(kHardpointKindBits) : 0;
}

// Can be called repeatedly until it returns true; ready_ then latches, so the attachment at the
// end is made once. Each failed step returns false and the next call starts again from the top.
bool HardpointComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (ready_) return true;
  // The comma operator records the missing interface and then yields false as the result.
  if (parentRig_.Get() == nullptr) return AppendInterfaceWait(reporter, *this, parentRig_), false;
  if (rig_.Get() == nullptr) return AppendInterfaceWait(reporter, *this, rig_), false;
  if (!rig_.Get()->ReportState()) {
    if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for IKinematicRig on the hardpoint");
    return false;
  }
  const IModule* module = module_.Get();
  if (module == nullptr) return AppendInterfaceWait(reporter, *this, module_), false;
  const int32_t slot = module->GetSlotIndex();
  // With slot -1 there is nothing to attach to: mount_ stays null and mountAttachment_ keeps -1.
  if (slot == -1) {
    ready_ = true;
    return true;
  }
  // The aiming rig's name is read from the item record further down, so the data has to be there
  // first.
  if (!module->IsItemDataReady()) {
    if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for the module's item data");
    return false;
  }
  IModuleProvider* provider = provider_.Get();
  mount_ = provider != nullptr ? provider->MountInSlot(static_cast<uint32_t>(slot)) : nullptr;
  if (mount_ != nullptr) {
    oStringA reason;
    mount_->AppendNotReadyReason(&reason);
    // The mount's readiness is judged by its text, where an empty reason means ready; the aiming
    // rig below is judged by its return value instead.
    if (!reason.IsEmpty()) {
      if (reporter.IsCollecting()) {
        reporter.AddReason(oStringA::FromFormat(
            "Waiting for IDeployableModuleMount on parent object module slot %d delayed by %s", slot, reason.Text()));
      }
      return false;
    }
    mountAttachment_ = mount_->AttachNodeIndex();
    const char* rigItem = ModuleItemRecord(Item()).BlockText(ModuleItemLayout::kHardpointRecord,
                                                             kHardpointAimingRigName, kHardpointAimingRigName + 4);
    // The IsSet test stops a second rig from being spawned when this runs again while waiting for
    // the first.
    if (rigItem != nullptr && rigItem[0] != '\0' && !aimingRigObject_.IsSet()) SpawnAimingRig(rigItem);
    if (aimingRig_ != nullptr) {
      oStringA rigReason;
      if (!aimingRig_->AppendNotReadyReason(&rigReason)) {
        if (reporter.IsCollecting()) {
          reporter.AddReason(
              oStringA::FromFormat("Waiting for IDeployableModuleMount on AimingRig delayed by %s", rigReason.Text()));
        }
        return false;
      }
      // The weapon sits on the aiming rig, so its node replaces the mount's node taken above.
      mountAttachment_ = aimingRig_->GetAttachmentNode();
    }
  } else {
    oStringA name = module->GetMountName();
    // The "!" itself stays in the name: for a ship item "hull" the mount name "!gun1" becomes
    // "hull!gun1". With no ship interface the name is searched for unchanged.
    if (name.Text()[0] == '!') {
      if (const ISpaceShip* ship = ship_.Get()) name = ship->GetItemName() + name;
    }
    uint32_t node = 0;
    // Takes the first node found; -1 stands for no such node.
    mountAttachment_ = parentRig_.Get()->FindNodesByName(name.Text(), &node, 1) > 0 ? static_cast<int32_t>(node) : -1;
  }
  ready_ = true;
  if (IKinematicRigOverrides* overrides = overrides_.Get()) {
    // A gimballed weapon hangs on its aiming rig, one on a slot mount on
    // the mount's rig (the attachment is a node of that rig), others on
    // the ship.
    GameObjectHandle on = module->GetShip();
    // The aiming rig has to be tested first, because a gimballed weapon on a slot mount has mount_
    // set as well.
    if (aimingRig_ != nullptr) {
      on = aimingRigObject_;
    } else if (mount_ != nullptr) {
      on = mount_->GetRigObject();
    }
    overrides->AttachTo(on, mountAttachment_, 0, 0);
  }
  return true;
}

// Null until readiness has finished, since before that the aiming rig may not have been spawned
// yet. GetMountHandle follows the same choice for the object.
IKinematicRig* HardpointComponent::GetMountRig() const {
  if (!ready_) return nullptr;
  if (aimingRigObject_.IsSet()) return aimingRigObject_.GetInterfacePlain<IKinematicRig>();
  return rig_.Get();
}

GameObjectHandle HardpointComponent::GetMountHandle() const {
  if (!ready_) return GameObjectHandle();
  return aimingRigObject_.IsSet() ? aimingRigObject_ : GetOwnerHandle();
}

// Creates the rig as a child of the hardpoint, gives it mount and item, and makes it live last,
// once it is set up and, when online, has joined the sessions. Without a spawner nothing is
// created, and aimingRig_ stays null.
void HardpointComponent::SpawnAimingRig(const char* rigItem) {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return;
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  // No game flow counts as offline.
  const bool online = flow != nullptr && flow->IsOnline();
  aimingRigObject_ = spawner->CreateObject(kAimingRigPrototype, !online, GetOwnerHandle());
  aimingRig_ = aimingRigObject_.IsSet() ? aimingRigObject_.GetInterfacePlain<IAimingRig>() : nullptr;
  if (aimingRig_ == nullptr) return;
  IItemDatabase* database = Database(*this);
  const ItemHandle item = database != nullptr ? database->FindItem(rigItem) : ItemHandle();
  aimingRig_->SetMount(mount_);
  aimingRig_->SetItem(item);
  if (auto* binding = aimingRigObject_.GetInterfacePlain<IRigItemBinding>()) binding->SetItem(item, oStringA());
  if (online && !aimingRigObject_.IsNullOrLocalOnly()) {
    const GameObjectHandle self = GetOwnerHandle();
    if (const std::vector<Session*>* sessions = self.GetEntryMember()) {
      // The rig joins each session the hardpoint is in. The list is copied first, so a change to
      // the hardpoint's own list during AddObject cannot invalidate the loop.
      const std::vector<Session*> joined = *sessions;
      for (Session* session : joined) session->AddObject(aimingRigObject_);
    }
  }
  if (GameObject* rig = GameObject::FromHandle(aimingRigObject_)) rig->GoLive();
}

// May run more than once: the state machine input is bound just while unbound, and the default
// ammunition is taken just while none is set.
void HardpointComponent::BindItem() {
  hasAuthority_ = GetOwnerHandle().HasLocalAuthority();
  if (!machine_.IsBound()) {
    if (auto* host = LookupInterface<IStateMachineHost>()) host->GetMachine(machine_, kMachineInput);
  }
  if (!ammunition_.IsEmpty()) return;
  const ItemHandle item = Item();
  if (item.IsEmpty()) return;
  const char* name = ModuleItemRecord(item).DefaultAmmunition();
  IItemDatabase* database = Database(*this);
  if (name != nullptr && name[0] != '\0' && database != nullptr) SetAmmunition(database->FindItem(name));
}

void HardpointComponent::OnActivated() {
  BindItem();
  if (!subscribed_) {
    SubscriberSlot::SubscribeFrameUpdate(powerSlot_, kPowerPass);
    SubscriberSlot::SubscribeFrameUpdate(deploySlot_, kDeployPass);
    subscribed_ = true;
  }
  // listed_ is kept apart from subscribed_ because the ship may have no module list; the frame
  // passes run regardless.
  if (IShipModuleList* list = moduleList_.Get(); list != nullptr && !listed_) {
    list->Add(GetOwnerHandle());
    listed_ = true;
  }
}

void HardpointComponent::OnDeactivated() {
  if (IShipModuleList* list = moduleList_.Get(); list != nullptr && listed_) list->Remove(GetOwnerHandle());
  listed_ = false;
  if (subscribed_) {
    SubscriberSlot::UnsubscribeFrameUpdate(powerSlot_, kPowerPass);
    SubscriberSlot::UnsubscribeFrameUpdate(deploySlot_, kDeployPass);
  }
  subscribed_ = false;
}

// The object goes to the pending list and does not show in GetDamagedNow until the next
// SwapDamageLists. Repeated hits on one object are added again each time.
void HardpointComponent::RecordDamageDealt(const GameObjectHandle& object) {
  damagedPending_.push_back(object);
  if (IDeedSink* deeds = deeds_.Get()) {
    HardpointDamageDealtDeed deed;
    deed.source = GetOwnerHandle();
    deed.target = object;
    deeds->QueueDeed(deed);
  }
}

// With no ship control found the ship counts as not owned, and authority alone decides.
bool HardpointComponent::IsEnabled() const {
  const IShipControl* control = control_.Get();
  return hasAuthority_ && !(control != nullptr && control->IsOwned());
}

void HardpointComponent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&ammunition_));
  dispatcher.AddVariable(MakeReplicatedVariable(&trigger_));
  dispatcher.AddVariable(&statusFlags_);
}

// Marks all three values whether or not they differ, so the full state goes out and not just the
// latest change.
void HardpointComponent::GatherChangesAsAuthority() {
  MessageDispatcher* dispatcher = GetNetObjectService();
  if (dispatcher == nullptr) return;
  dispatcher->MarkChanged(&ammunition_);
  dispatcher->MarkChanged(&trigger_);
  dispatcher->MarkChanged(&statusFlags_);
}

void HardpointComponent::OnVariablesReceived() {
  // Compared with the item last handled, so receiving the same item again does not raise the
  // change bit.
  if (!(ammunition_ == previousAmmunition_)) dirtyFlags_ |= 1u;
}

// The dispatcher is marked just when the word really changes, since callers repeat this every
// frame. Setting 4 on a word of 2 gives 6 and marks it; setting 4 again does nothing.
void HardpointComponent::SetStatusFlags(uint32_t bits) {
  const uint32_t before = statusFlags_;
  statusFlags_ |= bits;
  if (statusFlags_ != before) {
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
  }
}

// Other bits survive: clearing 2 from 6 leaves 4, and the weapon stays blocked by what remains.
void HardpointComponent::ClearStatusFlags(uint32_t bits) {
  const uint32_t before = statusFlags_;
  statusFlags_ &= ~bits;
  if (statusFlags_ != before) {
    if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
  }
}

// This stores the request alone; firing_ follows at the next PowerUpdate, which also needs power
// and the deployed state.
void HardpointComponent::SetTrigger(bool on) {
  if (!hasAuthority_ || trigger_ == on) return;
  trigger_ = on;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

// What was recorded since the last swap becomes current and the former current list is dropped.
// With nothing pending, damagedNow_ ends up empty.
void HardpointComponent::SwapDamageLists() {
  damagedNow_.swap(damagedPending_);
  damagedPending_.clear();
}

bool HardpointComponent::DeploysBySelf() const {
  return HasItem() && WeaponItemRecord(Item()).Hardpoint<uint16_t>(kHardpointDeploysBySelf) > 0;
}

int32_t HardpointComponent::WeaponCategory() const { return WeaponCategoryOf(GetKindBits()); }

// The result points into this component and is overwritten by the next call, so a caller that
// needs the old values must copy them.
const HardpointFiringDefinition* HardpointComponent::GetFiringDefinition() const {
  if (!HasItem()) return nullptr;
  const WeaponItemRecord record(Item());
  firingData_.ammunitionWord = record.Weapon<uint16_t>(kUsesAmmunition);
  firingDefinition_.charge = 0.0f;
  firingDefinition_.data = &firingData_;
  return &firingDefinition_;
}

// A missing munition record answers false, so absent data is not mistaken for guidance word 0.
bool HardpointComponent::FiresUnguidedMunition() const {
  const MunitionItemRecord record(ammunition_);
  return record.IsPresent() && record.Word(MunitionLayout::kGuidanceKind) == 0;
}

float HardpointComponent::WeaponRange() const {
  if (!HasItem()) return 0.0f;
  return WeaponRangeOf(GetKindBits(), WeaponItemRecord(Item()), WeaponItemRecord(ammunition_));
}

void HardpointComponent::SetAmmunition(const ItemHandle& item) {
  // Setting the same item again must not raise the change bit or cause replication.
  if (item == ammunition_) return;
  dirtyFlags_ |= 1u;
  ammunition_ = item;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void HardpointComponent::ClearAmmunition() {
  if (ammunition_.IsEmpty()) return;
  ammunition_ = ItemHandle();
  dirtyFlags_ |= 1u;
}

bool HardpointComponent::UsesAmmunition() const {
  return HasItem() && WeaponItemRecord(Item()).Weapon<uint16_t>(kUsesAmmunition) != 0;
}

// Both masks have to agree. Kind bits 0x6 on the weapon and 0x2 on the ammunition share 0x2 and
// pass. The second masks must then share a bit too, or both be 0: 0 against 4 is refused, 0
// against 0 is accepted.
bool HardpointComponent::IsAmmoCompatible(const ItemHandle& item) const {
  if (item.IsEmpty() || !HasItem() || item.GetData() == nullptr) return false;
  const WeaponItemRecord ammunition(item);
  // The whole mask is compared, so an item carrying a further category bit is refused too.
  if (ammunition.Record().CategoryMask() != kAmmunitionCategory) return false;
  const WeaponItemRecord hardpoint(Item());
  if ((ammunition.Ammunition<uint32_t>(kAmmoKindBits) & hardpoint.Hardpoint<uint32_t>(kHardpointKindBits)) == 0) {
    return false;
  }
  const uint32_t a = ammunition.Ammunition<uint32_t>(kAmmoSecondMask);
  const uint32_t w = hardpoint.Hardpoint<uint32_t>(kHardpointSecondMask);
  return (a & w) != 0 || (a == 0 && w == 0);
}

// The first matching case wins, so ammunition is reported just for a deployed weapon that is not
// overheated.
void HardpointComponent::AppendStatusText(oStringA* text) const {
  if (text == nullptr || !IsEnabled()) return;
  if (!HasItem()) {
    *text += "HARDPOINT EMPTY\n";
  } else if (deployState_ != kDeployActive) {
    *text += " - Inactive\n";
  } else if (const IModuleHeat* heat = heat_.Get(); heat != nullptr && heat->IsOverheated()) {
    *text += " - OVERHEATING!!\n";
  } else {
    *text += firing_ ? " **FIRING**\n" : " - Idle\n";
    if (ammunition_.IsEmpty()) {
      *text += "Out of Ammo\n";
    } else {
      *text += "Using Ammo: ";
      *text += ammunition_.GetNameKey();
      *text += "\n";
    }
  }
}

bool HardpointComponent::PowerFrameUpdate(float dt) {
  (void)dt;
  PowerUpdate();
  return false;
}

bool HardpointComponent::DeployFrameUpdate(float dt) {
  DeployUpdate(dt);
  return false;
}

void HardpointComponent::PowerUpdate() {
  const WeaponItemRecord record(Item());
  if (record.HasWeaponRecord()) {
    const IPowerConsumer* consumer = consumer_.Get();
    // A missing consumer counts as having no charge. firing_ still holds the previous frame's
    // value here, as it is not worked out again until below.
    if (consumer != nullptr && consumer->HasCharge(record.Weapon<float>(kEnergyPerShot))) {
      ClearStatusFlags(HardpointStatusFlags::kEnergy);
    } else if (!firing_) {
      SetStatusFlags(HardpointStatusFlags::kEnergy);
    }
  }
  const IModulePowerState* power = powerState_.Get();
  // The status bits are left out on purpose of this latch: firing_ can be true on a blocked
  // weapon, and IsFiring adds that test.
  firing_ = deployState_ == kDeployActive && power != nullptr && power->IsOn() && trigger_;

  const IModule* module = module_.Get();
  const bool spare = module != nullptr && module->GetSpareFlag();
  // A hardpoint without definition data is still shown while it is not fully folded; the spare
  // flag hides it in every case.
  const bool visible = module != nullptr && (module->HasDefinitionData() || deployState_ != kDeployFolded) && !spare;
  if (IKinematicRig* rig = rig_.Get()) rig->SetFlagWord(visible ? 1u : 0u);
  if (mount_ != nullptr) {
    const IShipControl* control = control_.Get();
    const bool piloted = control != nullptr && control->IsFlownByLocalPlayer();
    // For the local pilot the mount stays visible even when the weapon's rig is hidden, unless the
    // spare flag is set.
    mount_->SetVisible(spare ? 0u : ((visible || piloted) ? 1u : 0u));
  }
  if (aimingRig_ != nullptr) aimingRig_->SetVisible(visible ? 1u : 0u);
}

void HardpointComponent::DeployUpdate(float dt) {
  (void)dt;
  // Takes over the current ammunition as handled; until this runs, HasAmmunitionChanged reports
  // the change.
  if ((dirtyFlags_ & 1u) != 0) {
    previousAmmunition_ = ammunition_;
    dirtyFlags_ &= ~1u;
  }

  bool wanted;
  // The override is used by itself: supercruise, a jump, the power switch and forceDeploy_ are not
  // consulted.
  if (deployOverrideSet_) {
    wanted = deployOverride_;
  } else {
    const IShipControl* control = control_.Get();
    // Deploying by itself replaces just the pilot's switch; the other conditions below still
    // apply.
    const bool switched = DeploysBySelf() || (control != nullptr && control->hardpointsDeployed);
    const ISupercruise* supercruise = supercruise_.Get();
    const bool blockedBySupercruise =
        supercruise != nullptr && supercruise->IsSupercruising() &&
        WeaponItemRecord(Item()).Hardpoint<uint8_t>(kHardpointMayDeployInSupercruise) == 0;
    const IModulePowerState* power = powerState_.Get();
    const bool switchedOn = power != nullptr && power->IsSwitchedOn();
    const IFrameShiftDrive* drive = drive_.Get();
    const bool jumping = drive != nullptr && (drive->IsArriving() || drive->IsDeparting());
    // A forced deploy skips every condition in the brackets. Otherwise one failing condition is
    // enough to fold the hardpoint, for example an arrival from a jump with the switch still on.
    wanted = forceDeploy_ || (switched && !blockedBySupercruise && switchedOn && !jumping);
  }
  deployTarget_ = wanted ? kDeployActive : kDeployFolded;
  if (deployOverrideSet_ && deployOverride_ == wanted) ClearDeployOverride();

  // The state machine and the aiming rig move the hardpoint; they write
  // the deploy state back.
  if (deployTarget_ == kDeployActive && deployState_ != kDeployActive) {
    machine_.Invoke(kActiveEvent);
    // The aiming rig deploys once the state says the hardpoint is moving out; when folding it is
    // told at once, whatever the current state.
    if (deployState_ == kDeployMovingOut && aimingRig_ != nullptr) aimingRig_->SetDeployed(true);
  } else if (deployTarget_ == kDeployFolded && deployState_ != kDeployFolded) {
    machine_.Invoke(kFoldedEvent);
    if (aimingRig_ != nullptr) aimingRig_->SetDeployed(false);
  }
}

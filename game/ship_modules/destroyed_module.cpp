/*
 * The constructor ties the update slot to its hub and asks for the interfaces, and OnAttached
 * hands the module's item to the rig binding. ReadinessPhase2 then waits for the ship's rig and
 * the item data before it looks up the node. Between OnActivated and OnDeactivated the update pass
 * repeats Place. Interface references can be null, so they are tested before use.
 */
#include "game/ship_modules/destroyed_module.h"

#include "engine/objects/game_object.h"
#include "engine/objects/interface_wait.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship_modules/module_rig_placement.h"

namespace {

const UpdatePass<DestroyedModule, &DestroyedModule::slot_, float, &DestroyedModule::Update> kDestroyedModulePass;

}  // namespace

DestroyedModule::DestroyedModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.BindHub(LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
  SubscriberSlot::MoveToList(slot_, kDestroyedModulePass, kListId);
  if (owner != nullptr) {
    owner->ResolveInParents(shipRig_.ref);
    owner->ResolveInParents(ship_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(itemBinding_.ref);
    owner->Resolve(localTransform_.ref);
    owner->Resolve(ownRig_.ref);
    owner->Resolve(location_.ref);
  }
}

// The slot is a member, so a subscription that outlived the object would call Update on freed
// memory.
DestroyedModule::~DestroyedModule() { SubscriberSlot::UnsubscribeLocal(slot_, kDestroyedModulePass); }

void DestroyedModule::OnAttached() {
  const ItemHandle item = module_.Get() != nullptr ? module_.Get()->GetItem() : ItemHandle();
  if (IRigItemBinding* binding = itemBinding_.Get()) {
    binding->SetItem(item, item.IsEmpty() ? oStringA() : item.GetName());
  }
}

bool DestroyedModule::ReadinessPhase2(ReadinessReporter& reporter) {
  if (shipRig_.Get() == nullptr || !shipRig_.Get()->IsReady()) return AppendInterfaceWait(reporter, *this, shipRig_);
  if (module_.Get() == nullptr || !module_.Get()->IsItemDataReady()) {
    return AppendInterfaceWait(reporter, *this, module_);
  }
  const ItemHandle shipItem = ship_.Get() != nullptr ? ship_.Get()->GetShipItem() : ItemHandle();
  const oStringA node = module_rig::NodeNameForMount(module_.Get()->GetMountName(), shipItem);
  // The result is kept as a pointer into the ship's rig. When it is null, Place leaves the module
  // object where it is and still moves the module's own rig.
  attachNode_ = shipRig_.Get()->FindOutput(node.Text());
  Place();
  return true;
}

void DestroyedModule::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kDestroyedModulePass); }

void DestroyedModule::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kDestroyedModulePass); }

// The order matters: the module object moves first, and its place is read afterwards for the rig.
// The other way round the rig would get the place from before the move.
void DestroyedModule::Place() {
  if (attachNode_ != nullptr && shipRig_.Get() != nullptr && localTransform_.Get() != nullptr) {
    localTransform_.Get()->SetLocalTransform(
        module_rig::RelativeTo(module_rig::NodeWorld(*attachNode_), shipRig_.Get()->GetWorldTransform()));
  }
  if (ownRig_.Get() != nullptr && location_.Get() != nullptr) {
    oMatrix44 place;
    location_.Get()->GetTransform(&place);
    ownRig_.Get()->SetRootTransform(place);
  }
}

bool DestroyedModule::Update(float) {
  Place();
  return false;
}

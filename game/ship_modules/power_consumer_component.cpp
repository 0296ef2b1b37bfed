/*
 * Power settings flow from the module's item into this component, and from there to the plant. The
 * constructor binds the interfaces, OnAttached reads the item, OnActivated looks the channel up
 * again and registers, and OnDeactivated and the destructor unregister. Energy requests and charge
 * queries use the channel index and fetch the distributor anew on each call.
 */
#include "game/ship_modules/power_consumer_component.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "game/interfaces/module_item_layout.h"

PowerConsumerComponent::PowerConsumerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(plant_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(priority_.ref);
    owner->Resolve(state_.ref);
  }
}

PowerConsumerComponent::~PowerConsumerComponent() {
  if (link_.plant != nullptr && moduleHandle_ != GameObjectHandle()) link_.plant->UnregisterConsumer(moduleHandle_);
}

void PowerConsumerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPowerConsumer>(registry, this, clearing);
}

void PowerConsumerComponent::OnAttached() { ApplyItemData(); }

void PowerConsumerComponent::ApplyItemData() {
  const IModule* module = module_.Get();
  if (module == nullptr) return;
  moduleHandle_ = GetOwnerHandle();
  using namespace ModuleItemLayout;
  const ModuleItemRecord record(module->GetItem());
  const uint8_t* block = record.Block(kPowerBlock, kPowerBlockBytes);
  uint32_t defaultPriority = 0, flag = 0;
  // Reset before the block is read, so an item without a power block gives zero draw, priority 0
  // and a cleared flag instead of the previous item's values.
  baseDraw_ = 0.0f;
  if (block != nullptr) {
    std::memcpy(&baseDraw_, block + kPowerBaseDraw, 4);
    std::memcpy(&defaultPriority, block + kPowerPriority, 4);
    std::memcpy(&flag, block + kPowerOffWhenButtonedUp, 4);
  }
  offWhenButtonedUp_ = flag != 0;
  const char* name = record.BlockText(kPowerBlock, kPowerChannelName, kPowerBlockBytes);
  channelName_ = name != nullptr ? oStringA(name) : oStringA();
  // Must come before the registration below, which sorts the module by its priority.
  if (IModulePriority* priority = priority_.Get(); priority != nullptr && !priority->IsPrioritySet()) {
    priority->SetPriority(defaultPriority);
  }
  if (link_.plant != nullptr && moduleHandle_ != GameObjectHandle()) {
    // The local copy keeps the plant reachable for the second call, whatever unregistering does to
    // the link.
    IPowerPlant* plant = link_.plant;
    plant->UnregisterConsumer(moduleHandle_);
    plant->RegisterConsumer(moduleHandle_);
  }
  FindChannel();
}

void PowerConsumerComponent::FindChannel() {
  const IPowerPlant* plant = plant_.Get();
  channel_ = plant != nullptr && !channelName_.IsEmpty() ? plant->FindChannel(channelName_.Text()) : -1;
}

void PowerConsumerComponent::OnActivated() {
  // The plant resolves in the parents only once the object is set up.
  FindChannel();
  IPowerPlant* plant = plant_.Get();
  // The link test keeps a module that is already linked from being registered twice.
  if (plant != nullptr && link_.plant == nullptr) plant->RegisterConsumer(GetOwnerHandle());
}

void PowerConsumerComponent::OnDeactivated() {
  if (link_.plant != nullptr) link_.plant->UnregisterConsumer(GetOwnerHandle());
}

IPowerDistributor* PowerConsumerComponent::Distributor() const {
  IPowerPlant* plant = plant_.Get();
  return plant != nullptr ? plant->GetDistributor() : nullptr;
}

bool PowerConsumerComponent::ConsumeEnergy(float amount) {
  IPowerDistributor* distributor = Distributor();
  // Channel -1 is refused here, before it can reach the distributor as an index.
  return distributor != nullptr && channel_ >= 0 && distributor->Consume(channel_, amount);
}

bool PowerConsumerComponent::HasCharge(float amount) const {
  const IPowerDistributor* distributor = Distributor();
  // The comparison is strict: with a charge of 10, an amount of 10 answers false and 9.5 true.
  return distributor != nullptr && channel_ >= 0 && amount < distributor->Charge(channel_);
}

bool PowerConsumerComponent::HasShownCharge(float amount) const {
  const IPowerDistributor* distributor = Distributor();
  return distributor != nullptr && channel_ >= 0 && amount < distributor->ShownCharge(channel_);
}

/*
 * Runs the launch cycle as a small state machine over loaded_ and deploying_, stepped by Update. A
 * launch clears loaded_ and sets deploying_; while that lasts, calls to AbsorbHeat build up
 * absorbedTotal_. Once the timer passes deployTime_, LaunchHeatsink hands that total to a spawned
 * object and clears the state, so a later Update can take the next round from the store.
 * OnActivated reads the item's values and registers for frames, heat and signature; OnDeactivated
 * withdraws what the flags say was registered.
 */
#include "game/weapons/heatsink_launcher.h"

#include <cstring>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/session.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_objects.h"
#include "game/weapons/weapon_records.h"

using namespace WeaponLayout;

namespace {

const UpdatePass<HeatsinkLauncher, &HeatsinkLauncher::slot_, float, &HeatsinkLauncher::FrameUpdate> kHeatsinkPass;

}  // namespace

// References come from two places: the launcher's own object for the module's parts, its parents
// for the ship's. With no owner they stay unresolved, so the methods test what Get returns before
// using it.
HeatsinkLauncher::HeatsinkLauncher(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(module_.ref);
  owner->Resolve(hardpoint_.ref);
  owner->Resolve(activation_.ref);
  owner->Resolve(consumer_.ref);
  owner->Resolve(store_.ref);
  owner->Resolve(powerState_.ref);
  owner->Resolve(power_.ref);
  owner->ResolveInParents(plant_.ref);
  owner->ResolveInParents(shipHeat_.ref);
  owner->ResolveInParents(messages_.ref);
  owner->ResolveInParents(signature_.ref);
}

HeatsinkLauncher::~HeatsinkLauncher() { OnDeactivated(); }

void HeatsinkLauncher::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHeatsinkLauncher>(registry, this, clearing);
  RegisterInterface<IMagazine>(registry, this, clearing);
}

void HeatsinkLauncher::BindItem(const ItemHandle& item) {
  // Set before anything is read, so an item without the record still counts as bound: its record
  // values become zero and OnActivated does not read it again.
  bound_ = true;
  const WeaponItemRecord record(item);
  const uint8_t* r = record.Record().BlockArray(ModuleItemLayout::kHardpointRecord, kHardpointHeatsinkRecord,
                                                kHardpointHeatsinkRecord + 4, kHeatsinkRecordBytes);
  auto field = [r](uint32_t offset) {
    float value = 0.0f;
    if (r != nullptr) std::memcpy(&value, r + offset, 4);
    return value;
  };
  deployTime_ = field(kHeatsinkDeployTime);
  absorptionRate_ = field(kHeatsinkAbsorptionRate);
  energyPerSecond_ = field(kHeatsinkEnergyPerSecond);
  signatureFactor_ = field(kHeatsinkSignatureFactor);
  launchValues_[0] = field(kHeatsinkLaunchFirst);
  launchValues_[1] = field(kHeatsinkLaunchSecond);
  launchEnergy_ = record.Weapon<float>(kLaunchEnergy);
}

// May run more than once: each registration has its own flag, so a repeat adds no duplicate and
// one that did not succeed is tried again.
void HeatsinkLauncher::OnActivated() {
  if (!bound_) {
    if (const IModule* module = module_.Get()) BindItem(module->GetItem());
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kHeatsinkPass) != nullptr;
  if (IShipHeat* heat = shipHeat_.Get(); heat != nullptr && !absorberAdded_) absorberAdded_ = heat->AddAbsorber(this);
  if (ISignature* signature = signature_.Get(); signature != nullptr && !signatureAdded_) {
    signature->AddProvider(this);
    signatureAdded_ = true;
  }
}

void HeatsinkLauncher::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kHeatsinkPass);
  subscribed_ = false;
  if (IShipHeat* heat = shipHeat_.Get(); heat != nullptr && absorberAdded_) heat->RemoveAbsorber(this);
  absorberAdded_ = false;
  if (ISignature* signature = signature_.Get(); signature != nullptr && signatureAdded_) {
    signature->RemoveProvider(this);
  }
  signatureAdded_ = false;
}

// Takes as much heat as the pass still has room for and returns the rest. With a rate of 20 and dt
// 0.1 the limit is 2, so a first call with 3 returns 1 and sets rateFraction to 1, while a first
// call with 0.5 returns 0 and sets it to 0.25. taken carries over between calls until EndHeatPass
// clears it.
float HeatsinkLauncher::AbsorbHeat(float heat, float dt) {
  if (!deploying_) {
    rateFraction = 0.0f;
    return heat;
  }
  const float limit = Capacity() * dt;
  float left = 0.0f;
  if (heat >= limit - taken) {
    left = heat - (limit - taken);
    taken = limit;
  } else {
    taken += heat;
  }
  // A pass of no time (or no rate) has no limit to fill.
  rateFraction = limit > 0.0f ? taken / limit : 0.0f;
  absorbedTotal_ += taken;
  return left;
}

bool HeatsinkLauncher::CanLaunch() const {
  const IHardpoint* hardpoint = hardpoint_.Get();
  const IModulePowerState* power = powerState_.Get();
  const IPowerConsumer* consumer = power_.Get();
  return hardpoint != nullptr && hardpoint->GetDeployState() == kDeployActive && power != nullptr && power->IsOn() &&
         !deploying_ && loaded_ && consumer != nullptr && consumer->HasCharge(launchEnergy_);
}

void HeatsinkLauncher::Post(const char* token) {
  if (IShipMessages* messages = messages_.Get()) messages->Broadcast(0, oStringA(token));
}

bool HeatsinkLauncher::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void HeatsinkLauncher::Update(float dt) {
  IPowerConsumer* consumer = power_.Get();
  if (IHardpoint* hardpoint = hardpoint_.Get()) {
    if (consumer != nullptr && consumer->HasCharge(launchEnergy_)) {
      hardpoint->ClearStatusFlags(HardpointStatusFlags::kEnergy);
    } else {
      hardpoint->SetStatusFlags(HardpointStatusFlags::kEnergy);
    }
  }
  const IModuleActivation* activation = activation_.Get();
  const bool trigger = activation != nullptr && activation->GetFiring();
  // The order matters: CanLaunch proves the consumer non-null before it is used here, and
  // ConsumeEnergy comes last so that no energy is spent when another condition fails.
  if ((trigger || launchRequested_) && CanLaunch() && consumer->ConsumeEnergy(launchEnergy_)) {
    Post(kDeployStart);
    deploying_ = true;
    loaded_ = false;
    deployTimer_ = 0.0f;
  }
  if (deploying_) {
    deployTimer_ += dt;
    // The starting update already counts its dt. With deployTime_ 1 and steps of 0.5 the timer
    // reads 0.5, 1 and 1.5, and the strict comparison ejects on the third update.
    if (deployTimer_ > deployTime_) {
      Post(kDeployFinish);
      LaunchHeatsink();
    }
  } else if (!loaded_) {
    IAmmoStore* store = store_.Get();
    loaded_ = store != nullptr && store->TakeRounds(0, 1) == 1;
  }
  // Tested again because LaunchHeatsink above may have ended the deployment; the ejecting update
  // then feeds no energy back.
  if (deploying_) {
    if (IPowerPlant* plant = plant_.Get()) {
      if (IPowerDistributor* distributor = plant->GetDistributor()) distributor->AddCharge(0, energyPerSecond_ * dt);
    }
  }
  // A request lasts for one update: if the launch was not possible, it is dropped rather than kept
  // for later.
  launchRequested_ = false;
}

const char* HeatsinkLauncher::CanisterPrototype(const ItemHandle& ammunition) {
  if (ammunition.IsEmpty()) return nullptr;
  const ModuleItemRecord record(ammunition);
  const uint8_t* canister =
      record.BlockArray(ModuleItemLayout::kAmmunitionRecord, kAmmoHeatsinkResource, kAmmoHeatsinkResource + 4, 4);
  if (canister == nullptr) return nullptr;
  uint32_t name = 0;
  std::memcpy(&name, canister, sizeof name);
  return record.LinkedText(ModuleItemLayout::kAmmunitionRecord, name);
}

void HeatsinkLauncher::LaunchHeatsink() {
  // Also callable outside Update: a loaded launcher that is not deploying ejects at once, spending
  // no launch energy and carrying zero heat.
  if (!deploying_ && !loaded_) return;
  GameObject* owner = GetOwner();
  const GameObject* top = OwningShipOf(owner);
  const GameObjectHandle ship = top != nullptr ? top->Handle() : GameObjectHandle();
  if (!ship.IsLive()) {
    deploying_ = false;
    absorbedTotal_ = 0.0f;
    return;
  }
  const IAmmoConsumer* consumer = consumer_.Get();
  const ItemHandle ammunition = consumer != nullptr ? consumer->GetAmmunition() : ItemHandle();
  const char* resource = CanisterPrototype(ammunition);
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const bool online = flow != nullptr && flow->IsOnline();
  GameObjectHandle object;
  if (resource != nullptr && resource[0] != '\0' && spawner != nullptr) {
    object = spawner->CreateObject(resource, !online, GetOwnerHandle());
  }
  auto* munition = object.IsSet() ? object.GetInterfacePlain<IHeatsinkMunition>() : nullptr;
  if (munition == nullptr) {
    deploying_ = false;
    absorbedTotal_ = 0.0f;
    return;
  }
  munition->SetItem(ammunition);
  munition->SetHeat(absorbedTotal_);
  munition->SetHeatBudget(absorptionRate_ * deployTime_);
  munition->SetLauncher(ship, owner->Name());
  munition->SetLaunchValues(launchValues_[0], launchValues_[1]);
  if (online && !object.IsNullOrLocalOnly()) {
    if (const std::vector<Session*>* sessions = ship.GetEntryMember()) {
      // The loop runs over a copy, so it stays valid even if AddObject changes the ship's own
      // list.
      const std::vector<Session*> joined = *sessions;
      for (Session* session : joined) session->AddObject(object);
    }
  }
  // Goes live last, after its heat, launcher and sessions have been set.
  if (GameObject* spawned = GameObject::FromHandle(object)) spawned->GoLive();
  deploying_ = false;
  loaded_ = false;
  absorbedTotal_ = 0.0f;
}

/*
 * Feeds a ship's burners from a small reservoir that is topped up from the active tank whenever it
 * runs dry. The frame update asks each burner what it uses, drains that sum and then reports the
 * tank's fuel as mass. Two measures run through the code: stored fuel, which fractions and
 * capacities describe, and usable fuel, which is stored fuel times a fuel factor and is what
 * burners consume. The tank is reached through a handle, and state restored before a tank exists
 * waits until one is set.
 */
#include "game/kinematics/fuel_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/module_types.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_docking.h"

static_assert(FuelManager::kClassKey == 0x38DA772Cu);

struct FuelManagerPasses {
  using Update = UpdatePass<FuelManager, &FuelManager::updateSlot_, const float&, &FuelManager::UpdateEntry>;
};

namespace {

const FuelManagerPasses::Update kFuelUpdatePass;

// The reservoir capacity: the definition's third 32-bit word.
constexpr uint32_t kCapacityOffset = 8;
// A tank capacity at most this holds nothing worth adding to.
constexpr float kTankCapacityFloor = 1.1920929e-7f;

// A value that is not a number passes through unchanged, since both comparisons fail.
float FuelClamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

ModuleTypes& FuelManagerTypes() {
  static ModuleTypes types;
  return types;
}

}  // namespace

FuelManager::FuelManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void FuelManager::OnAttached() {
  // A definition of known size too short for the word leaves capacity 0.
  if (Data() != nullptr && (DataBytes() == 0 || DataBytes() >= kCapacityOffset + 4)) {
    // Copying the bytes avoids reading a float through a pointer that may not be aligned for one.
    std::memcpy(&capacity_, static_cast<const uint8_t*>(Data()) + kCapacityOffset, 4);
  }
}

FuelManager::~FuelManager() { OnDeactivated(); }

void FuelManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IFuelManager>(registry, this, clearing);
  RegisterInterface<IFuelTanks>(registry, this, clearing);
}

// Of the fuel values only the reservoir fraction is registered here; its factor and capacity are
// not.
void FuelManager::RegisterVariables(MessageDispatcher& dispatcher) { dispatcher.AddVariable(&reservoirFraction_); }

void FuelManager::GatherChangesAsAuthority() {
  // Marked on every call, with no comparison against the last value.
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkChanged(&reservoirFraction_);
}

void FuelManager::OnActivated() {
  if (const IShipControl* control = LookupInterface<IShipControl>(); control != nullptr && control->startFlag) {
    // OnDeactivated does not clear this, so it outlasts a deactivation.
    unlimited_ = true;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kFuelUpdatePass) != nullptr;
  // The entry starts at 0, and Update fills in the real mass each frame.
  if (IShipMass* registry = LookupInterface<IShipMass>()) fuelMass_ = registry->AddMassEntry(0.0f, kMassFuel);
}

void FuelManager::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kFuelUpdatePass);
  subscribed_ = false;
  fuelMass_.Reset();
}

// LiveTank answers null until the tank is live, so readiness is held back and the reporter is told
// what it waits for.
bool FuelManager::ReadinessPhase2(ReadinessReporter& reporter) {
  if (mainTank_.IsGoingLiveOrLater()) return true;
  reporter.AppendServiceWait(mainTank_);
  return false;
}

// Caches the interface lookup for the tank's object. The incarnation is compared as well as the
// address, because a new object can take the address of an old one. A lookup that finds nothing is
// cached too, until the object or incarnation changes.
IFuelTank* FuelManager::LiveTank() const {
  if (!mainTank_.IsGoingLiveOrLater() || !tank_.IsGoingLiveOrLater()) return nullptr;
  const void* object = tank_.GetObject();
  const uint32_t incarnation = tank_.GetIncarnation();
  if (object != bound_.object || incarnation != bound_.incarnation) {
    bound_.object = object;
    bound_.incarnation = incarnation;
    bound_.tank = object != nullptr ? tank_.GetInterfacePlain<IFuelTank>() : nullptr;
  }
  return bound_.tank;
}

// Unlike LiveTank this does not wait for the tank to go live, so SetActiveTank and Refuel can
// reach a tank that is still starting.
IFuelTank* FuelManager::TankObject() const { return tank_.GetInterfacePlain<IFuelTank>(); }

void FuelManager::Update(float dt) {
  // Written as a negation so that a dt that is not a number is refused as well; dt is a divisor
  // below.
  if (!(dt > 0.0f)) return;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  // Burners run only on the side with authority and away from a landing place. The mass below is
  // updated in either case.
  const bool drain = !(docking != nullptr && docking->IsLanded()) && GetOwnerHandle().HasLocalAuthority();
  if (drain) {
    const float initial = FuelAmount();
    float left = initial;
    // Each burner is offered what the earlier ones left, so the order of AddBurner is the order of
    // priority. With 10 to start and burns of 4 and 3, the second burner sees 6, and 7 is drained
    // in all.
    for (IFuelBurner* consumer : consumers_) left -= consumer->Burn(dt, left);
    float drained = initial - left;
    // Burners may report more than they were offered: 12 burned out of 10 counts as 10.
    if (drained > initial) drained = initial;
    // A factor of 0 (restored state, a bad item) drains at rate 0 rather
    // than an infinite one.
    const double rate = static_cast<double>(drained) / reservoirFactor_ / dt;
    drainRate_ = reservoirFactor_ != 0.0f && std::isfinite(rate) ? rate : 0.0;
    DrainReservoir(drained);
  }
  if (MassEntry* entry = fuelMass_.Entry()) {
    // Counts the tank's fuel only, not the reservoir's. The owner is notified after the new mass
    // is in place.
    entry->mass = ActiveTankCapacity() * GetMainTankFraction();
    if (entry->owner != nullptr) entry->owner->Notify(entry->id);
  }
}

// The quantity is usable fuel. Take capacity 10, fraction 0.5, factor 2 and a quantity of 14: the
// reservoir gives 10 and is empty, the tank refills it, and the remaining 4 lower the fraction
// from 1 to 1 - 4 / 2 / 10 = 0.8, if the tank's factor is 2 as well.
void FuelManager::DrainReservoir(float quantity) {
  if (unlimited_ || !(quantity > 0.0f)) return;
  float x = quantity;
  while (x > 0.0f) {
    float content = capacity_ * reservoirFraction_ * reservoirFactor_;
    if (!(content > 0.0f)) content = 0.0f;
    const float take = x <= content ? x : content;
    if (take > 0.0f) {
      reservoirFraction_ = FuelClamp01(reservoirFraction_ - take / reservoirFactor_ / capacity_);
      x -= take;
      if (!(x > 0.0f)) x = 0.0f;
    }
    // Tested even when the whole quantity has been met, so a reservoir that ends exactly at 0 is
    // refilled at once if the tank has fuel.
    if (!(reservoirFraction_ > 0.0f)) {
      if (IFuelTank* tank = LiveTank(); tank != nullptr && tank->GetFuel() > 0.0f) {
        RefillReservoir();
        continue;
      }
    }
    // Neither the reservoir nor the tank gives more: the rest is dropped.
    if (!(take > 0.0f)) break;
  }
}

// Overwrites the fraction and factor instead of mixing them, so it belongs to an empty reservoir,
// the one state in which DrainReservoir calls it.
void FuelManager::RefillReservoir() {
  IFuelTank* tank = LiveTank();
  if (tank == nullptr) return;
  const float stored = tank->GetFuel();
  if (stored >= capacity_) {
    tank->ConsumeFuel(capacity_);
    reservoirFraction_ = 1.0f;
  } else {
    // The tank holds less than one filling, so all of it moves over: 4 stored for a capacity of 10
    // gives 0.4 and leaves the tank at 0.
    const float fraction = capacity_ > 0.0f ? stored / capacity_ : 0.0f;
    reservoirFraction_ = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    tank->SetLevel(0.0f, 0.0f);
  }
  reservoirFactor_ = tank->GetFuelProperty1();
}

// The list holds plain pointers, so a burner must be removed before it is destroyed. One added
// twice burns twice a frame, and RemoveBurner takes out both entries. Burn must not change the
// list, as Update is walking it.
void FuelManager::AddBurner(IFuelBurner* burner) { consumers_.push_back(burner); }

void FuelManager::RemoveBurner(IFuelBurner* burner) {
  consumers_.erase(std::remove(consumers_.begin(), consumers_.end(), burner), consumers_.end());
}

void FuelManager::SetActiveTank(const GameObjectHandle& tank) {
  // Saved before it is overwritten, because RemoveTank recognises a replaced tank by this handle.
  previousTank_ = mainTank_;
  mainTank_ = tank;
  tank_ = tank;
  bound_ = TankBinding();
  // Values restored before there was a tank go to this one (a tank
  // registers itself before it goes live); without a tank object they keep
  // waiting.
  IFuelTank* live = TankObject();
  if (live != nullptr) {
    // A negative value means that nothing is waiting. With 0.5, 2 and -1 pending, the level and
    // first property are set and the second stays as the tank has it.
    if (!(pending_[0] < 0.0f)) live->SetLevelRaw(pending_[0]);
    if (!(pending_[1] < 0.0f)) live->SetFuelProperty1(pending_[1]);
    if (!(pending_[2] < 0.0f)) live->SetFuelProperty2(pending_[2]);
    pending_[0] = pending_[1] = pending_[2] = -1.0f;
    // A reservoir with no factor yet would count as no usable fuel, whatever its fraction, so it
    // borrows the tank's.
    if (!(reservoirFactor_ > 0.0f)) reservoirFactor_ = live->GetFuelProperty1();
  }
}

void FuelManager::RemoveTank(const GameObjectHandle& tank, float quantity, float fuelFactor, float secondaryFactor) {
  // Removing the replaced tank hands its fuel to the active one. Clearing the handle first means
  // the same tank is not credited again by a second call.
  if (previousTank_.IsSet() && tank == previousTank_) {
    previousTank_ = GameObjectHandle();
    if (IFuelTank* live = LiveTank()) {
      // Limited by the room left: with capacity 100, 80 stored and a quantity of 30, 20 move and
      // the other 10 are dropped without a report.
      const float moved = std::min(live->GetCapacity() - live->GetFuel(), quantity);
      live->AddFuel(moved, fuelFactor, secondaryFactor);
    }
  } else if (mainTank_.IsSet() && tank == mainTank_) {
    mainTank_ = GameObjectHandle();
    tank_ = GameObjectHandle();
    bound_ = TankBinding();
  }
}

// Usable fuel: capacity 10 at fraction 0.5 and factor 2 gives 10, and a tank storing 30 at factor
// 1.5 adds 45, so 55.
float FuelManager::FuelAmount() const {
  if (unlimited_) return kUnlimited;
  float available = capacity_ * reservoirFraction_ * reservoirFactor_;
  if (const IFuelTank* tank = LiveTank()) available += tank->GetFuel() * tank->GetFuelProperty1();
  return available;
}

float FuelManager::GetMainTankFraction() const {
  const IFuelTank* tank = LiveTank();
  return tank != nullptr ? tank->GetLevel() : 0.0f;
}

float FuelManager::ActiveTankCapacity() const {
  const IFuelTank* tank = LiveTank();
  return tank != nullptr ? tank->GetCapacity() : 0.0f;
}

void FuelManager::Refuel(const ItemHandle& fuel) {
  // The fuel item's two factors, where tanks read them.
  const uint8_t* factors =
      fuel.IsEmpty() ? nullptr : ModuleItemRecord(fuel).Block(ModuleItemLayout::kFuelProperties, 8);
  // An empty item, or one without the two factors, leaves the reservoir and the tank as they were.
  if (factors == nullptr) return;
  float f = 0.0f, s = 0.0f;
  std::memcpy(&f, factors, 4);
  std::memcpy(&s, factors + 4, 4);
  const float r = FuelClamp01(reservoirFraction_);
  reservoirFraction_ = r;
  // The new fuel fills the missing share, so it gets that weight: at fraction 0.25, a new factor
  // of 4 and an old one of 2 give 0.75 * 4 + 0.25 * 2 = 3.5. This has to come before the fraction
  // becomes 1, or the new fuel would weigh nothing.
  reservoirFactor_ = (1.0f - r) * f + r * reservoirFactor_;
  reservoirFraction_ = 1.0f;
  // The tank steps need a tank.
  IFuelTank* tank = TankObject();
  if (tank == nullptr) return;
  // Read before SetLevel fills the tank, for the same reason as above.
  const float t = tank->GetLevel();
  tank->SetFuelProperty1((1.0f - t) * f + t * tank->GetFuelProperty1());
  tank->SetFuelProperty2((1.0f - t) * s + t * tank->GetFuelProperty2());
  tank->SetLevel(1.0f, 0.01f);
}

// Fills the reservoir first: at capacity 10, fraction 0.7 and a quantity of 8, it takes 3 and
// offers 5 to the tank. What the tank has no room for is dropped.
void FuelManager::AddFuel(const ItemHandle& fuel, float quantity) {
  const float room = (1.0f - reservoirFraction_) * capacity_;
  const float taken = std::min(room, quantity);
  // With capacity 0 the division would be 0 / 0 and spoil the fraction.
  if (capacity_ > 0.0f) reservoirFraction_ += taken / capacity_;
  const float rest = quantity - taken;
  IFuelTank* tank = LiveTank();
  if (tank == nullptr || !(tank->GetCapacity() > kTankCapacityFloor)) return;
  const float tankRoom = (1.0f - tank->GetLevel()) * tank->GetCapacity();
  tank->AddFuelOfItem(fuel, std::min(tankRoom, rest));
}

void FuelManager::SetFuelLevel(float level, float rate) {
  // Without a live tank the request is lost; it is not kept pending as in SetState.
  if (IFuelTank* tank = LiveTank()) tank->SetLevel(level, rate);
}

void FuelManager::GetState(float* tankFraction, float* tankCapacity, float* tankProperty1, float* tankProperty2,
                           float* reservoirFraction, float* reservoirProperty) const {
  // Until the tank is live its four outputs are not written, so callers must give them starting
  // values. Any pointer may be null.
  if (mainTank_.IsGoingLiveOrLater()) {
    const IFuelTank* tank = LiveTank();
    if (tankFraction != nullptr) *tankFraction = tank != nullptr ? tank->GetLevel() : 0.0f;
    if (tankCapacity != nullptr) *tankCapacity = tank != nullptr ? tank->GetCapacity() : 0.0f;
    if (tankProperty1 != nullptr) *tankProperty1 = tank != nullptr ? tank->GetFuelProperty1() : 0.0f;
    if (tankProperty2 != nullptr) *tankProperty2 = tank != nullptr ? tank->GetFuelProperty2() : 0.0f;
  }
  if (reservoirFraction != nullptr) *reservoirFraction = reservoirFraction_;
  if (reservoirProperty != nullptr) *reservoirProperty = reservoirFactor_;
}

void FuelManager::SetState(float tankFraction, float tankProperty1, float tankProperty2, float reservoirFraction,
                           float reservoirProperty) {
  if (IFuelTank* tank = LiveTank()) {
    tank->SetLevelRaw(tankFraction);
    tank->SetFuelProperty1(tankProperty1);
    tank->SetFuelProperty2(tankProperty2);
  } else {
    // These wait for the next SetActiveTank that finds a tank object; going live does not apply
    // them by itself.
    pending_[0] = tankFraction;
    pending_[1] = tankProperty1;
    pending_[2] = tankProperty2;
  }
  // Stored as given, without a clamp, which is why Refuel clamps the fraction before mixing.
  reservoirFraction_ = reservoirFraction;
  reservoirFactor_ = reservoirProperty;
}

// Stored fuel without the factors, unlike FuelAmount: the example there gives 5 + 30 = 35.
// Unlimited fuel makes no difference here.
float FuelManager::GetTotalFuel() const {
  return GetMainTankFraction() * ActiveTankCapacity() + reservoirFraction_ * capacity_;
}

namespace FuelManagerModule {

void Register() {
  ModuleTypes& types = FuelManagerTypes();
  if (!types.Start()) return;
  types.MakeComponentType<FuelManager>(FuelManager::kPoolElements, FuelManager::kClassKey);
}

// Stop's answer can be ignored because the module keeps nothing else to release.
void Unregister() { FuelManagerTypes().Stop(); }

}  // namespace FuelManagerModule

/*
 * Ties one module to its ship's heat. Activation copies the item's heat record into record_, from
 * which the store, the source, the rolls and the overheat test take their limits. The subscribed
 * frame pass then reads the ship's level, runs the roll timer and reports a changed overheat flag
 * to the watcher. Deactivation ends the subscription and withdraws from the ship, but keeps the
 * record, stored heat and overheat state.
 */
#include "game/ship_modules/module_heat_component.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/game_object.h"
#include "game/ship_modules/module_power_state.h"
#include "src/core/serialisation/random.h"

namespace {

const UpdatePass<ModuleHeatComponent, &ModuleHeatComponent::slot_, float, &ModuleHeatComponent::FrameUpdate>
    kModuleHeatPass;

}  // namespace

ModuleHeatComponent::ModuleHeatComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(shipHeat_.ref);
    // Looked up in the parents because finding this component's own proxy_ would make the proxy's
    // getters call themselves endlessly.
    owner->ResolveInParents(shipLevel_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(malfunctions_.ref);
  }
}

ModuleHeatComponent::~ModuleHeatComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHeatPass);
  if (watcher_ != nullptr) watcher_->ForgetHeat(this);
}

void ModuleHeatComponent::WatchOverheat(ModulePowerStateComponent* watcher) {
  watcher_ = watcher;
  // Later calls come only on a change, so a new watcher gets the current flag here.
  if (watcher_ != nullptr) watcher_->TellOverheated(overheated_);
}

void ModuleHeatComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ShipHeatState>(registry, &proxy_, clearing);
  RegisterInterface<IModuleHeat>(registry, this, clearing);
}

void ModuleHeatComponent::OnActivated() {
  if (const IModule* module = module_.Get()) {
    if (const uint8_t* block = ModuleItemRecord(module->GetItem())
                                   .Block(ModuleItemLayout::kHeatRecord, ModuleItemLayout::kHeatRecordBytes)) {
      std::memcpy(record_, block, sizeof record_);
      hasRecord_ = true;
    }
  }
  if (IShipHeat* ship = shipHeat_.Get(); ship != nullptr && hasRecord_) {
    // The record must be copied before this, as ConstantHeatOutput reads it. An add that returns
    // false is tried again at the next activation.
    if (!storeAdded_) storeAdded_ = ship->AddStore(this);
    if (!sourceAdded_ && ConstantHeatOutput() != 0.0f) sourceAdded_ = ship->AddSource(this);
  }
  rollTimer_ = NextRollInterval();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kModuleHeatPass) != nullptr;
}

void ModuleHeatComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kModuleHeatPass);
  subscribed_ = false;
  if (IShipHeat* ship = shipHeat_.Get()) {
    if (storeAdded_) ship->RemoveStore(this);
    if (sourceAdded_) ship->RemoveSource(this);
  }
  storeAdded_ = false;
  sourceAdded_ = false;
}

void ModuleHeatComponent::AddHeat(float amount) {
  if (IShipHeat* ship = shipHeat_.Get()) ship->AddHeat(amount, kHeatSourceName);
}

// Takes what fits and lowers remaining by just that: with capacity 100 and 90 stored, an amount of
// 30 stores 10. A negative amount releases heat, at most what is stored, and raises remaining. The
// inner max keeps the clamp's bounds in order if the capacity is negative.
void ModuleHeatComponent::Absorb(float amount, float& remaining) {
  const float stored = std::clamp(stored_ + amount, 0.0f, std::max(StoreCapacity(), 0.0f));
  remaining -= stored - stored_;
  stored_ = stored;
}

float ModuleHeatComponent::StoreThreshold() const {
  const float fraction = Field(ModuleItemLayout::kHeatOverheatOff);
  return fraction >= 0.0f ? StoreCapacity() * fraction : StoreCapacity();
}

// With levels 0.5 and 1.0 and chances 0.1 and 0.5, h = 0.75 gives 0.3. Below the lower level the
// result is the lower chance, not 0, so Update tests the level first.
float ModuleHeatComponent::MalfunctionChance(float h) const {
  const float low = Field(ModuleItemLayout::kHeatMalfunctionLow);
  const float high = Field(ModuleItemLayout::kHeatMalfunctionHigh);
  // Equal levels: the upper chance from the level on.
  const float ratio = high > low ? std::clamp((h - low) / (high - low), 0.0f, 1.0f) : (h >= high ? 1.0f : 0.0f);
  const float chanceLow = Field(ModuleItemLayout::kHeatChanceLow);
  return chanceLow + ratio * (Field(ModuleItemLayout::kHeatChanceHigh) - chanceLow);
}

float ModuleHeatComponent::NextRollInterval() const {
  return RandomFloatRange(Field(ModuleItemLayout::kHeatRollMin), Field(ModuleItemLayout::kHeatRollMax));
}

bool ModuleHeatComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void ModuleHeatComponent::Update(float dt) {
  if (!hasRecord_) return;
  // The ship's level as the proxy gives it, read without going through it.
  const ShipHeatState* ship = shipLevel_.Get();
  const float h = ship != nullptr ? ship->GetHeatLevel() : 0.0f;
  if (IMalfunctions* malfunctions = malfunctions_.Get();
      malfunctions != nullptr && Field(ModuleItemLayout::kHeatMalfunctionLow) <= h) {
    rollTimer_ -= dt;
    // At most one roll a frame, however long dt was. Below the malfunction level the timer keeps
    // its remaining time.
    if (!(rollTimer_ > 0.0f)) {
      if (RandomUnit() < MalfunctionChance(h)) malfunctions->RollMalfunctions(IMalfunctions::kHeat, 1.0f, false);
      rollTimer_ = NextRollInterval();
    }
  }
  if (OverheatOnLevel() >= 0.0f) {
    if (overheatState_ == 0 && h > OverheatOnLevel()) {
      overheatState_ = 1;
    } else if (overheatState_ == 1 && h < OverheatOffLevel()) {
      overheatState_ = 0;
    }
  }
  // Disabling heat drops the flag but not overheatState_, so enabling it again between the off and
  // on levels restores the flag at the next update.
  const bool overheated = enabled_ && overheatState_ == 1;
  if (overheated != overheated_) [[unlikely]]
    SetOverheated(overheated);
}

void ModuleHeatComponent::SetOverheated(bool overheated) {
  // Stored first, so a watcher that asks IsOverheated during the call gets the new value.
  overheated_ = overheated;
  if (watcher_ != nullptr) watcher_->TellOverheated(overheated);
}

float ModuleHeatComponent::LevelProxy::GetHeat() const {
  const ShipHeatState* ship = heat_.shipLevel_.Get();
  return ship != nullptr ? ship->GetHeat() : 0.0f;
}

float ModuleHeatComponent::LevelProxy::GetHeatLevel() const {
  const ShipHeatState* ship = heat_.shipLevel_.Get();
  return ship != nullptr ? ship->GetHeatLevel() : 0.0f;
}

float ModuleHeatComponent::LevelProxy::GetHeatCapacity() const {
  const ShipHeatState* ship = heat_.shipLevel_.Get();
  return ship != nullptr ? ship->GetHeatCapacity() : 0.0f;
}

/*
 * Offers one generator's output to the ship's power plant through a record the plant holds by
 * pointer. The item's figures fill the record on attach, activation hands its address to the
 * plant, and deactivation takes it back, so the record must stay in place in between. The plant
 * writes the load into that same record, and the frame update compares it with the overdrive
 * threshold to decide on damage. Attaching has to come before activation, because the overdrive
 * factor decides whether the source joins the frame updates.
 */
#include "game/ship_modules/power_source_component.h"

#include "engine/objects/game_object.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/module_item_layout.h"

namespace {

const UpdatePass<PowerSourceComponent, &PowerSourceComponent::slot_, float, &PowerSourceComponent::FrameUpdate>
    kSourcePass;

float ClampFraction(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

PowerSourceComponent::PowerSourceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(plant_.ref);
    owner->ResolveInParents(control_.ref);
    owner->Resolve(damage_.ref);
    owner->Resolve(module_.ref);
  }
}

PowerSourceComponent::~PowerSourceComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSourcePass);
}

void PowerSourceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPowerSource>(registry, this, clearing);
}

void PowerSourceComponent::OnAttached() {
  const IModule* module = module_.Get();
  // Without a module the overdrive factor stays 1 and its damage 0, so overdrive changes nothing.
  if (module == nullptr) return;
  using namespace ModuleItemLayout;
  const ModuleItemRecord record(module->GetItem());
  record_.output = record.PowerOutput();
  record_.fuelFraction = 1.0f;
  overdriveFactor_ = record.BlockFloat(kGeneratorBlock, kGeneratorOverdriveFactor, kGeneratorBlockBytes);
  overdriveDamage_ = record.BlockFloat(kGeneratorBlock, kGeneratorOverdriveDamage, kGeneratorBlockBytes);
}

void PowerSourceComponent::OnActivated() {
  // The added_ flag keeps a repeated activation from giving the plant the same record twice.
  if (IPowerPlant* plant = plant_.Get(); plant != nullptr && !added_) {
    plant->AddSource(&record_);
    added_ = true;
  }
  // Only an overdriven source has frame work.
  if (!subscribed_ && overdriveFactor_ > 0.0f) {
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kSourcePass) != nullptr;
  }
}

void PowerSourceComponent::OnDeactivated() {
  if (IPowerPlant* plant = plant_.Get(); plant != nullptr && added_) plant->RemoveSource(&record_);
  added_ = false;
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kSourcePass);
  subscribed_ = false;
}

bool PowerSourceComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void PowerSourceComponent::SetFuelFraction(float fraction) { record_.fuelFraction = ClampFraction(fraction); }

void PowerSourceComponent::SetEfficiency(float efficiency) { record_.efficiency = ClampFraction(efficiency); }

bool PowerSourceComponent::Overdrive() const {
  const IShipControl* control = control_.Get();
  return control != nullptr && control->overdrive;
}

// With efficiency 0.8, item output 10 and factor 1.5 this gives 8, or 12 in overdrive. The enabled
// flag and the fuel fraction play no part in it.
float PowerSourceComponent::Output() const {
  const float output = record_.efficiency * record_.output;
  return Overdrive() && overdriveFactor_ > 0.0f ? output * overdriveFactor_ : output;
}

void PowerSourceComponent::Update(float dt) {
  if (!Overdrive() || !(overdriveFactor_ > 0.0f)) return;
  // A factor of 1.25 puts the threshold at 0.8: a load of 0.9 does damage, exactly 0.8 does not. A
  // disabled source reports load 0 and so takes none.
  if (!(Load() > 1.0f / overdriveFactor_)) return;
  IDamageable* damageable = damage_.Get();
  if (damageable == nullptr) return;
  DamageInfo dose;
  // Scaling by the frame time keeps the damage per second independent of the frame rate.
  dose.Amount(DamageKind::Explosive) = overdriveDamage_ * dt;
  // The module's own health takes it; a dose that is not direct would be
  // passed on to the ship's hull model (shield and hull) instead.
  dose.isDirect = true;
  HitRecord hit;
  const oVector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  damageable->ApplyDoseAt(zero, zero, zero, dose, 0, hit);
}

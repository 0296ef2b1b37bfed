/*
 * Links a generator to two callers: the fuel manager, which calls Burn, and the frame pass, which
 * calls FrameUpdate for the heat. OnActivated signs up for both and OnDeactivated undoes it, each
 * under its own flag. Both paths start from output times load, but the heat does not look at how
 * much fuel Burn obtained.
 */
#include "game/ship_modules/generator_component.h"

#include "engine/objects/game_object.h"
#include "game/interfaces/module_item_layout.h"

namespace {

const UpdatePass<GeneratorComponent, &GeneratorComponent::slot_, float, &GeneratorComponent::FrameUpdate>
    kGeneratorPass;

}  // namespace

GeneratorComponent::GeneratorComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (owner != nullptr) {
    owner->ResolveInParents(ship_.ref);
    owner->ResolveInParents(fuel_.ref);
    owner->ResolveInParents(messages_.ref);
    owner->Resolve(module_.ref);
    owner->Resolve(heat_.ref);
    owner->Resolve(state_.ref);
    owner->Resolve(source_.ref);
  }
}

GeneratorComponent::~GeneratorComponent() {
  // OnDeactivated clears the flag, so this acts just when the object goes while still subscribed.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kGeneratorPass);
}

void GeneratorComponent::OnAttached() {
  if (const IModule* module = module_.Get()) {
    // Without a module heatRate_ stays 0 and the generator adds no heat.
    heatRate_ = ModuleItemRecord(module->GetItem())
                    .BlockFloat(ModuleItemLayout::kGeneratorBlock, ModuleItemLayout::kGeneratorHeatPerPower,
                                ModuleItemLayout::kGeneratorBlockBytes);
  }
}

void GeneratorComponent::OnActivated() {
  if (ship_.Get() != nullptr && !subscribed_) {
    // A failed subscription leaves the flag false, so the next activation tries again.
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kGeneratorPass) != nullptr;
  }
  if (IFuelManager* fuel = fuel_.Get(); fuel != nullptr && !burning_) {
    fuel->AddBurner(this);
    burning_ = true;
  }
}

void GeneratorComponent::OnDeactivated() {
  if (IFuelManager* fuel = fuel_.Get(); fuel != nullptr && burning_) fuel->RemoveBurner(this);
  burning_ = false;
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kGeneratorPass);
  subscribed_ = false;
}

float GeneratorComponent::Burn(float dt, float available) {
  IPowerSource* source = source_.Get();
  const IModulePowerState* state = state_.Get();
  if (source == nullptr) return 0.0f;
  if (state == nullptr || !state->IsOn()) {
    source->SetFuelFraction(0.0f);
    return 0.0f;
  }
  // An output of 100 at load 0.5 over 0.02 s wants 1 unit of fuel.
  const float wanted = source->Output() * source->Load() * dt;
  // Nothing wanted: nothing taken, and the load stands whole.
  if (!(wanted > 0.0f)) {
    source->SetFuelFraction(source->Load());
    return 0.0f;
  }
  float taken = wanted;
  float scale = 1.0f;
  if (wanted < available) {
    fuelOk_ = true;
  } else {
    // Wanting 1 with 0.25 available takes 0.25 and scales by 0.25, so a load of 0.5 is reported as
    // 0.125. A demand equal to what is available also comes here, with a scale of 1.
    taken = available;
    scale = available / wanted;
    // fuelOk_ starts false and is cleared after the message, so a shortage is announced once, and
    // not before some demand has been covered.
    if (fuelOk_) {
      if (IShipMessages* messages = messages_.Get()) messages->Broadcast(kNoFuelKind, oStringA(kNoFuelText));
      fuelOk_ = false;
    }
  }
  source->SetFuelFraction(source->Load() * scale);
  return taken;
}

bool GeneratorComponent::FrameUpdate(float dt) {
  Update(dt);
  return false;
}

void GeneratorComponent::Update(float dt) {
  if (dt == 0.0f) return;
  const ISpaceShip* ship = ship_.Get();
  const IModulePowerState* state = state_.Get();
  if ((ship != nullptr && ship->IsDestroyed()) || state == nullptr || !state->IsOn()) return;
  const IPowerSource* source = source_.Get();
  IModuleHeat* heat = heat_.Get();
  if (source == nullptr || heat == nullptr) return;
  // Output 100, load 0.5, rate 0.2 and 0.02 s add 0.2 of heat.
  heat->AddHeat(source->Output() * source->Load() * heatRate_ * dt);
}

/*
 * Turns a button going down into a request on one launcher. Update compares the ship control's
 * held flags with those it saw last time, and on a rise lets BestLauncher scan the module slots
 * and pick by rounds in store. It only leaves a request: ChaffLauncher, for one, acts on it in its
 * own step.
 */
#include "game/weapons/countermeasure_trigger.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/countermeasures.h"

namespace {

const UpdatePass<CountermeasureTriggerComponent, &CountermeasureTriggerComponent::slot_, float,
                 &CountermeasureTriggerComponent::FrameUpdate>
    kTriggerPass;

// The launcher of the live module whose store holds the most rounds among
// those that can launch; null when none can.
template <class Launcher, class CanLaunch>
Launcher* BestLauncher(const IModuleProvider& provider, CanLaunch canLaunch) {
  Launcher* best = nullptr;
  uint32_t bestRounds = 0;
  for (uint32_t slot = 0; slot < provider.SlotCount(); ++slot) {
    const GameObjectHandle module = provider.ModuleInSlot(slot);
    if (!module.IsLive()) continue;
    auto* launcher = module.GetInterfacePlain<Launcher>();
    const auto* store = module.GetInterfacePlain<IAmmoStore>();
    // A module needs both a launcher and a store to compete, since the store's rounds are what
    // ranks it.
    if (launcher == nullptr || store == nullptr || !canLaunch(*launcher)) continue;
    const uint32_t rounds = store->TotalRounds();
    // With 3, 5 and 5 rounds in slot order the third launcher wins. Starting from 0, the test also
    // accepts an empty store when nothing better has been found.
    if (rounds >= bestRounds) {
      best = launcher;
      bestRounds = rounds;
    }
  }
  return best;
}

}  // namespace

CountermeasureTriggerComponent::CountermeasureTriggerComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  if (owner == nullptr) return;
  owner->Resolve(provider_.ref);
  owner->Resolve(control_.ref);
}

CountermeasureTriggerComponent::~CountermeasureTriggerComponent() { OnDeactivated(); }

void CountermeasureTriggerComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTriggerPass) != nullptr;
}

void CountermeasureTriggerComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTriggerPass);
  subscribed_ = false;
}

bool CountermeasureTriggerComponent::FrameUpdate(float dt) {
  (void)dt;
  Update();
  return false;
}

void CountermeasureTriggerComponent::Update() {
  // Returning here leaves the remembered flags as they were, so they are not kept current while
  // another machine has authority.
  if (!GetOwnerHandle().HasLocalAuthority()) return;
  const IShipControl* control = control_.Get();
  if (control == nullptr) return;
  const IModuleProvider* provider = provider_.Get();
  if (control->heatSinkHeld && !lastHeatSink_ && provider != nullptr) {
    if (auto* launcher =
            BestLauncher<IHeatsinkLauncher>(*provider, [](const IHeatsinkLauncher& l) { return l.CanLaunch(); })) {
      launcher->RequestLaunch();
    }
  }
  // Remembered even if no launcher was found: that press is spent, and the button must be released
  // and pressed again.
  lastHeatSink_ = control->heatSinkHeld;
  // Handled apart from the heat sink, so both buttons can cause a request in the same frame.
  if (control->chaffHeld && !lastChaff_ && provider != nullptr) {
    if (auto* launcher =
            BestLauncher<IChaffLauncher>(*provider, [](const IChaffLauncher& l) { return l.CanDeploy(); })) {
      launcher->RequestDeploy();
    }
  }
  lastChaff_ = control->chaffHeld;
}

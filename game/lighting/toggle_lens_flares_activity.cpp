/*
 * Subscribes a per-frame pass that writes the data's byte to the lens flare renderer, looked up
 * through the activity's owner on each use. Start and Stop bracket the subscription, and Stop
 * writes the last value itself.
 */
#include "game/lighting/toggle_lens_flares_activity.h"

#include "game/interfaces/game_phase_hubs.h"
#include "game/lighting/lens_flare_records.h"

const UpdatePass<ToggleLensFlaresActivity, &ToggleLensFlaresActivity::slot_, float, &ToggleLensFlaresActivity::Update>
    ToggleLensFlaresActivity::kPass;

ToggleLensFlaresActivity::ToggleLensFlaresActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), owner_(owner) {
  if (owner == nullptr) return;
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
}

ToggleLensFlaresActivity::~ToggleLensFlaresActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

ILensFlareRenderer* ToggleLensFlaresActivity::Renderer() const {
  return owner_ != nullptr ? owner_->LookupInterface<ILensFlareRenderer>() : nullptr;
}

void ToggleLensFlaresActivity::Start() {
  stopped_ = false;
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void ToggleLensFlaresActivity::Stop() {
  // Set before unsubscribing, so an Update that still arrives returns early and cannot overwrite
  // the value written below.
  stopped_ = true;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // A byte of 2 was passed on as 2 while running; here it gives 0.
  if (ILensFlareRenderer* renderer = Renderer()) renderer->SetToggleEnabled(On() != 0 ? 0 : 1);
}

bool ToggleLensFlaresActivity::Update(float) {
  if (stopped_) return false;
  if (ILensFlareRenderer* renderer = Renderer()) renderer->SetToggleEnabled(On());
  return false;
}

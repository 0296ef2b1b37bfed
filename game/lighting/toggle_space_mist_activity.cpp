/*
 * Repeats the space mist setting to the graphics manager from a per-frame pass. The manager and
 * the frame hub are looked up once, in the constructor, and kept.
 */
#include "game/lighting/toggle_space_mist_activity.h"

#include "engine/graphics/graphics_manager.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<ToggleSpaceMistActivity, &ToggleSpaceMistActivity::slot_, float, &ToggleSpaceMistActivity::Update>
    ToggleSpaceMistActivity::kPass;

ToggleSpaceMistActivity::ToggleSpaceMistActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  graphics_ = owner->LookupInterface<IGraphicsManager>();
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
}

// Covers an activity destroyed without Stop, whose slot would otherwise remain subscribed.
ToggleSpaceMistActivity::~ToggleSpaceMistActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void ToggleSpaceMistActivity::Start() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void ToggleSpaceMistActivity::Stop() {
  stopped_ = 1;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool ToggleSpaceMistActivity::Update(float) {
  // Only the low byte of the parameter counts: 0x100 switches the mist off, 0x101 on.
  if (stopped_ == 0 && graphics_ != nullptr) graphics_->SetSpaceMistEnabled(On());
  return false;
}

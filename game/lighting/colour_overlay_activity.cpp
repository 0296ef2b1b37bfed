/*
 * Adds up frame time and derives the fade's alpha, the time left and the blocking state from that
 * one sum. The frame pass asks the graphics manager for the overlay on each call and hands it to
 * Advance, which moves the time first and then writes the tint.
 */
#include "game/lighting/colour_overlay_activity.h"

#include <algorithm>

#include "engine/graphics/graphics_manager.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/lighting/full_screen_overlay.h"

const UpdatePass<FullScreenColourOverlayActivity, &FullScreenColourOverlayActivity::slot_, float,
                 &FullScreenColourOverlayActivity::Update>
    FullScreenColourOverlayActivity::kPass;

FullScreenColourOverlayActivity::FullScreenColourOverlayActivity(IActivityOwner* owner, const uint32_t* block,
                                                                 uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  graphics_ = owner->LookupInterface<IGraphicsManager>();
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
}

FullScreenColourOverlayActivity::~FullScreenColourOverlayActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void FullScreenColourOverlayActivity::Start() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void FullScreenColourOverlayActivity::Stop() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

float FullScreenColourOverlayActivity::GetFloat() const { return std::max(Duration() - elapsed_, 0.0f); }

float FullScreenColourOverlayActivity::Factor() const {
  const float duration = Duration();
  // This return keeps the division below from a zero duration. With a duration of 2 and 0.5
  // elapsed, fading in gives 0.25 and fading out 0.75.
  if (duration <= 0.0f) return 1.0f;
  return Param(5) != 0 ? (duration - elapsed_) / duration : elapsed_ / duration;
}

bool FullScreenColourOverlayActivity::Update(float dt) {
  Advance(dt, graphics_ != nullptr ? graphics_->GetColourOverlay() : nullptr);
  return false;
}

void FullScreenColourOverlayActivity::Advance(float dt, FullScreenOverlay* overlay) {
  // The cap keeps the factor from passing 1 or falling below 0, and lets the elapsed time equal
  // the duration exactly, which ends the blocking.
  elapsed_ = std::min(elapsed_ + dt, Duration());
  if (overlay == nullptr) return;
  overlay->SetColour(oVector4(ParamFloat(0), ParamFloat(1), ParamFloat(2), ParamFloat(3) * Factor()), 0);
  overlay->Enable(1, 1);
}

/*
 * Steps the cockpit glass's ice value once a frame and keeps a count, shared by the instances,
 * that holds back the next start. Starting raises the count and subscribes the frame pass. The
 * pass steps and publishes the glass, and reaching the limit calls Stop, which lowers the count
 * and unsubscribes. The done flag ends the pass and keeps the destructor from stopping a finished
 * activity again.
 */
#include "game/lighting/cockpit_ice_activity.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "game/interfaces/game_phase_hubs.h"

std::atomic<int32_t> CockpitIceActivity::running_{0};

const UpdatePass<CockpitIceActivity, &CockpitIceActivity::slot_, float, &CockpitIceActivity::Update>
    CockpitIceActivity::kPass;

CockpitIceActivity::CockpitIceActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  graphics_ = owner->LookupInterface<IGraphicsManager>();
  slot_.BindHub(owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>()));
}

CockpitIceActivity::~CockpitIceActivity() {
  // An activity dropped while running still lets the next one start.
  if (started_ && !done_) Stop();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

CockpitGlassEffects* CockpitIceActivity::Glass() const {
  return graphics_ != nullptr ? graphics_->GetCockpitGlassEffects() : nullptr;
}

bool CockpitIceActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (Running() == 0) return true;
  if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for another CockpitIceActivity to stop");
  return false;
}

void CockpitIceActivity::Start() { StartOn(Glass()); }

void CockpitIceActivity::StartOn(CockpitGlassEffects* glass) {
  running_.fetch_add(1, std::memory_order_acq_rel);
  started_ = true;
  done_ = false;
  if (StartFrozen() && glass != nullptr) glass->iceScale = 1.0f;
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void CockpitIceActivity::Stop() {
  done_ = true;
  int32_t running = running_.load(std::memory_order_acquire);
  // The count goes down only while it is above zero. A failed exchange reloads it into running, so
  // the test is made again on the current value.
  while (running > 0 && !running_.compare_exchange_weak(running, running - 1, std::memory_order_acq_rel)) {
  }
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool CockpitIceActivity::Update(float dt) { return Advance(dt, Glass()); }

bool CockpitIceActivity::Advance(float dt, CockpitGlassEffects* glass) {
  if (done_) return true;
  const float duration = Duration();
  // With a duration of 2 s, a range of 0 to 1 and a frame of 0.5 s, x is 0.25 and the ice moves by
  // 0.25.
  const float x = duration > 0.0f ? dt / duration : 1.0f;
  const float a = (Maximum() - Minimum()) * x;
  if (glass != nullptr) {
    bool finished;
    if (Melting()) {
      glass->iceScale -= a;
      finished = glass->iceScale <= Minimum();
    } else {
      glass->iceScale += a;
      finished = glass->iceScale >= Maximum();
    }
    if (finished) Stop();
    // The last step is published too, although Stop has already run by then.
    glass->Publish();
  }
  return done_;
}

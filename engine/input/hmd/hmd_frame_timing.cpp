/*
 * Predicts when the coming picture will be seen and eases four picture values between neutral and
 * lost-tracking settings. Start takes the device's timing, and while subscribed, Update recomputes
 * the predictions from the device clock on each pass. PictureFade works in steps: Configure sets
 * the rates and switches the timing, SetMode picks a target, and Advance moves towards it and
 * hands the values to the callback.
 */
#include "engine/input/hmd/hmd_frame_timing.h"

#include <cmath>

namespace {

// Subscribing and unsubscribing both name this one pass object, paired with the slot.
const UpdatePass<HmdFrameTiming, &HmdFrameTiming::slot_, float, &HmdFrameTiming::Update> kTimingPass;

// Added to the device's mean delay: the time the picture takes from the
// end of the frame to the display.
constexpr double kLatencyMargin = 0.013;

}  // namespace

HmdFrameTiming::~HmdFrameTiming() { Stop(); }

void HmdFrameTiming::Clear() {
  lastUpdate_ = 0.0;
  midFrame_ = 0.0;
  eye0_ = eye1_ = 0.0;
  scan0Start_ = scan0End_ = scan1Start_ = scan1End_ = 0.0;
}

void HmdFrameTiming::Start(const HmdDevice* device, bool subscribe) {
  Clear();
  device_ = device;
  HmdDevice::TimingInfo t = device != nullptr ? device->GetTimingInfo() : HmdDevice::TimingInfo();
  scanOutKind_ = t.scanOutKind;
  // Delays of 0.01 and 0.03 give 0.02 + 0.013 = 0.033 s.
  latencyOffset_ = (static_cast<double>(t.delay1) + static_cast<double>(t.delay2)) * 0.5 + kLatencyMargin;
  frameInterval_ = nominalInterval_ = t.interval;
  if (subscribe && !subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTimingPass) != nullptr;
}

void HmdFrameTiming::SetEnabled(bool on) {
  if (on == subscribed_) return;
  Clear();
  if (on) {
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kTimingPass) != nullptr;
  } else {
    SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTimingPass);
    subscribed_ = false;
  }
}

void HmdFrameTiming::Stop() {
  // The destructor comes through here too, so the hub is left before slot_ goes away.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kTimingPass);
  subscribed_ = false;
  device_ = nullptr;
}

bool HmdFrameTiming::Update(float /*dt*/) {
  if (device_ == nullptr) return false;
  double now = device_->GetTime();
  lastUpdate_ = now;
  // Two scaled frame intervals plus the latency ahead of now. With interval 0.01, scale 1, latency
  // 0.033 and now 5.0, base is 5.053 and the middle 5.058.
  double base = nominalInterval_ * 2.0 * predictionScale_ + now + latencyOffset_;
  double interval = frameInterval_;
  midFrame_ = base + interval / 2.0;
  switch (scanOutKind_) {
    case 1:
      eye0_ = eye1_ = midFrame_;
      break;
    // Eye 0 is shown in the first half of the scan-out and eye 1 in the second, so each takes the
    // middle of its half: 5.0555 and 5.0605 in the numbers above. Kind 3 swaps them.
    case 2:
      eye0_ = base + interval / 4.0;
      eye1_ = base + 3.0 * interval / 4.0;
      break;
    case 3:
      eye0_ = base + 3.0 * interval / 4.0;
      eye1_ = base + interval / 4.0;
      break;
    default:
      eye0_ = eye1_ = midFrame_;
      // Without a known scan-out order the windows shrink to zero length at mid-frame.
      scan0Start_ = scan0End_ = scan1Start_ = scan1End_ = midFrame_;
      return false;
  }
  scan0Start_ = scan1Start_ = base;
  scan0End_ = scan1End_ = base + interval;
  return false;
}

void PictureFade::ApplyValues(const float values[4]) const {
  if (apply_) apply_(values);
}

void PictureFade::Configure(const float d[6], HmdFrameTiming* timing) {
  for (int i = 0; i < 4; ++i) lost_[i] = d[i];
  if (timing != nullptr) {
    timing->SetPredictionScale(d[5] > 0.0f ? d[5] : 1.0);
    timing->SetEnabled(d[5] != 0.0f);  // a NaN counts as not 0
  }
  float g = d[4] > 0.0f ? 1.0f / d[4] : 0.0f;
  // Each value gets its own rate, so that all four cover their full distance in the same time:
  // from 2.2 to 1.2 in 0.5 s is 2 per second.
  for (int i = 0; i < 4; ++i) rates_[i] = std::fabs(kNeutral[i] - d[i]) * g;
}

void PictureFade::SetMode(int32_t mode) {
  if (mode == mode_) return;
  int32_t old = mode_;
  mode_ = mode;
  switch (mode) {
    case kNotRendering:
      for (int i = 0; i < 4; ++i) target_[i] = kNeutral[i];
      ApplyValues(kNeutral);
      break;
    case kTracked:
      // Coming from kNotRendering the target is already neutral, so only a return from kLost has
      // to set it.
      if (old == kLost) {
        for (int i = 0; i < 4; ++i) target_[i] = kNeutral[i];
      }
      break;
    case kLost:
      // Only the target changes here; Advance makes the visible move over the following frames.
      if (old == kTracked) {
        for (int i = 0; i < 4; ++i) target_[i] = lost_[i];
      } else if (old == kNotRendering) {
        for (int i = 0; i < 4; ++i) current_[i] = lost_[i];
        ApplyValues(lost_);
      }
      break;
    default:
      break;
  }
}

void PictureFade::Advance(float dt) {
  bool same = true;
  for (int i = 0; i < 4; ++i) same = same && current_[i] == target_[i];
  if (same) return;
  for (int i = 0; i < 4; ++i) {
    float step = rates_[i] * dt;
    float gap = target_[i] - current_[i];
    // Landing exactly on the target prevents overshoot and lets the equality test above end the
    // fade and its callbacks.
    if (std::fabs(gap) <= step) {
      current_[i] = target_[i];
    } else {
      current_[i] += gap > 0.0f ? step : -step;
    }
  }
  ApplyValues(current_);
}

// The HMD's frame timing and the lost-tracking picture fade, the companions
// of the HMD component.
//
// HmdFrameTiming predicts once per frame (its own frame-update pass) when
// the frame being prepared will be on the HMD's display: one mid-frame time
// and one time per eye, with the scan-out window of each eye, so that head
// poses are sampled for the moment the picture is seen.
//
// PictureFade moves four picture values of the renderer (1.0, 2.2, 1.0, 1.0
// when neutral) towards the lost-tracking values while the HMD's camera has
// lost the head's position, and back. Times are seconds on the HMD
// runtime's clock.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/input/hmd/hmd_device.h"
#include "src/core/app/subscriber_hub.h"

class HmdFrameTiming {
 public:
  HmdFrameTiming() = default;
  ~HmdFrameTiming();
  HmdFrameTiming(const HmdFrameTiming&) = delete;
  HmdFrameTiming& operator=(const HmdFrameTiming&) = delete;

  // Clears the predictions, keeps the device and takes its timing; joins
  // the frame-update hub when subscribe is true.
  void Start(const HmdDevice* device, bool subscribe);
  // Joins or leaves the hub, clearing the predictions, unless already so.
  void SetEnabled(bool on);
  bool IsActive() const { return subscribed_; }
  // Leaves the hub and forgets the device.
  void Stop();
  void SetPredictionScale(double scale) { predictionScale_ = scale; }

  // The frame-timing pass.
  bool Update(float dt);

  // The predictions (0 when cleared).
  double MidFrame() const { return midFrame_; }
  double EyeTime(int32_t eye) const { return eye == 0 ? eye0_ : eye1_; }
  double ScanOutStart(int32_t eye) const { return eye == 0 ? scan0Start_ : scan1Start_; }
  double ScanOutEnd(int32_t eye) const { return eye == 0 ? scan0End_ : scan1End_; }
  double LastUpdate() const { return lastUpdate_; }
  double LatencyOffset() const { return latencyOffset_; }
  double PredictionScale() const { return predictionScale_; }
  int32_t ScanOutKind() const { return scanOutKind_; }

  SubscriberSlot slot_;

 private:
  void Clear();

  const HmdDevice* device_ = nullptr;
  double lastUpdate_ = 0.0;
  double eye0_ = 0.0, eye1_ = 0.0;
  double scan0Start_ = 0.0, scan0End_ = 0.0, scan1Start_ = 0.0, scan1End_ = 0.0;
  double midFrame_ = 0.0;
  double latencyOffset_ = 0.0;
  double frameInterval_ = 0.0;
  double nominalInterval_ = 0.0;
  double predictionScale_ = 1.0;
  int32_t scanOutKind_ = 4;
  bool subscribed_ = false;
};

class PictureFade {
 public:
  enum Mode : int32_t { kNotRendering = 0, kTracked = 1, kLost = 2 };
  // Sets the renderer's four picture values.
  using Apply = std::function<void(const float values[4])>;

  static constexpr float kNeutral[4] = {1.0f, 2.2f, 1.0f, 1.0f};

  explicit PictureFade(Apply apply = {}) : apply_(std::move(apply)) {}
  void SetApply(Apply apply) { apply_ = std::move(apply); }

  // d[0..3]: the lost-tracking values, d[4]: the fade time in seconds,
  // d[5]: the prediction scale (0 switches the frame timing off; not above
  // 0 gives the scale 1). Sets the timing's scale and state.
  void Configure(const float d[6], HmdFrameTiming* timing);
  void SetMode(int32_t mode);
  void Advance(float dt);

  int32_t GetMode() const { return mode_; }
  const float* Current() const { return current_; }
  const float* Target() const { return target_; }
  const float* Rates() const { return rates_; }

 private:
  void ApplyValues(const float values[4]) const;

  Apply apply_;
  float lost_[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  float current_[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  float target_[4] = {1.0f, 2.2f, 1.0f, 1.0f};
  float rates_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t mode_ = kNotRendering;
};

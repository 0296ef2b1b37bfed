// The components of the scan-target objects the survey client spawns.
//
// SurveyBodyTargetComponent (key 0x5EF167A4), on body target objects:
// answers ISurveyBodyTarget with its scan state (0 idle, 1 being scanned,
// 2 scanned), its link to the scan target and body, and its enabled flag.
// A target is enabled when made, so a fresh body target can be scanned; a
// recorded scan bit disables it and a failed scan enables it again.
//
// SurveyPointComponent (key 0x6007AE98), on surface point objects: answers
// ISurveyPoint for the SurveyPoint it stands for (whose state it changes)
// with the progress value the scanners write. Completing its scan covers
// every point of its group that lies within its patch radius of the
// object.
//
// Both place their object at the body's frame in scene space (a point
// moved to its position on the body) once in their first readiness phase,
// through the object's IObjectPlacement, and are ready then. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/interfaces/survey_data.h"

class SurveyBodyTargetComponent final : public ComponentBase, public ISurveyBodyTarget {
 public:
  static constexpr const char* kClassName = "SurveyBodyTargetComponent";
  static constexpr uint32_t kClassKey = 0x5EF167A4u;
  static constexpr uint32_t kPoolElements = 1;
  enum State : int32_t { kIdle = 0, kScanning = 1, kScanned = 2 };

  SurveyBodyTargetComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISurveyBodyTarget>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  void Link(SurveyScanTarget* target, uint64_t body) override {
    target_ = target;
    body_ = body;
  }
  bool IsScannable() const override { return enabled_ && state_ != kScanned; }
  void BeginScan() override { state_ = kScanning; }
  void StopScan() override {
    if (state_ != kScanned) state_ = kIdle;
  }
  void CompleteScan() override { state_ = kScanned; }
  uint64_t GetBodyAddress() const override { return body_; }
  void SetEnabled(bool enabled) override {
    enabled_ = enabled;
    if (state_ == kScanned) state_ = kIdle;
  }
  int32_t GetState() const override { return state_; }
  bool IsEnabled() const { return enabled_; }

 private:
  int32_t state_ = kIdle;
  // Identifies the target only; never followed (the target may go first).
  SurveyScanTarget* target_ = nullptr;
  uint64_t body_ = 0;
  bool enabled_ = true;
};

class SurveyPointComponent final : public ComponentBase, public ISurveyPoint {
 public:
  static constexpr const char* kClassName = "SurveyPointComponent";
  static constexpr uint32_t kClassKey = 0x6007AE98u;
  static constexpr uint32_t kPoolElements = 1;

  SurveyPointComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISurveyPoint>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  void Link(const std::shared_ptr<SurveyPoint>& point) override { point_ = point; }
  bool IsScannable() const override;
  void BeginScan() override;
  void StopScan() override;
  void CompleteScan() override;
  const float* GetPatch() const override;
  std::shared_ptr<SurveyScanTarget> GetScanTarget() const override;
  float GetProgress() const override { return progress_; }
  void SetProgress(float progress) override { progress_ = progress; }
  void SetVisible(bool visible) override { visible_ = visible; }
  bool IsVisible() const { return visible_; }
  const std::shared_ptr<SurveyPoint>& Point() const { return point_; }

 private:
  std::shared_ptr<SurveyPoint> point_;
  float progress_ = 0.0f;
  bool visible_ = false;
};

// A landing pad for tests: every answer neutral (free, no hangar, identity
// points, no rig); fakes override what their test looks at.
#pragma once

#include "game/interfaces/launch_pad.h"

// Answers the landing pad interface with constants, so a fake derived from it overrides just the
// calls its test depends on. It holds no state: setters and requests drop their arguments, and the
// getters answer the same before and after them. The pad reads as available, unowned and ready for
// landing.
class LaunchPadStub : public ILaunchPad {
 public:
  virtual ~LaunchPadStub() = default;
  void SetPadIndex(uint8_t) override {}
  uint8_t GetPadIndex() const override { return 0; }
  bool IsAvailable() const override { return true; }
  bool IsTaken() const override { return false; }
  bool IsOccupied() const override { return false; }
  GameObjectHandle GetOwner() const override { return GameObjectHandle(); }
  // GetOwner still answers an unset handle after this call and IsTaken stays false, so a fake that
  // tracks an owner has to override them together.
  void SetOwner(const GameObjectHandle&) override {}
  void ClearOwner() override {}
  bool HasHangar() const override { return false; }
  bool IsInsideHangar() const override { return false; }
  bool IsReadyForLanding() const override { return true; }
  bool IsOutsideHangar() const override { return true; }
  void RequestHangarState(uint8_t) override {}
  uint8_t GetEffectiveHangarState() const override { return 0; }
  uint8_t GetHangarStatus() const override { return 3; }
  const char* GetHangarStateName() const override { return ""; }
  oMatrix44 GetLandingPointInStation() const override { return oMatrix44::Identity(); }
  oMatrix44 GetLandingPointWorld() const override { return oMatrix44::Identity(); }
  const char* GetLandingNodeName() const override { return ""; }
  const KinematicOutput* GetLandingNode() const override { return nullptr; }
  IKinematicRig* GetPadRig() const override { return nullptr; }
  // Writes through both pointers unchecked, so neither may be null.
  void GetPadSize(float* width, float* length) const override { *width = *length = 0.0f; }
  float GetHeightOffset() const override { return 0.0f; }
  // An available pad still takes no ship here: a test that needs one to fit overrides these
  // checks.
  bool IsFootprintOnPad(float, float, const oMatrix44&) const override { return false; }
  bool Fits(const oVector4&) const override { return false; }
  bool OverlapsPadVolume(const oVector4&, const oMatrix44&) const override { return false; }
  oMatrix44 GetHeightOffsetTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 GetRaisedPointWorld() const override { return oMatrix44::Identity(); }
  oMatrix44 GetMarkerOffsetTransform() const override { return oMatrix44::Identity(); }
  oMatrix44 GetMarkerPointWorld() const override { return oMatrix44::Identity(); }
  oStringA DescribeLandingState() const override { return oStringA(); }
  oStringA DescribeHangarState() const override { return oStringA(); }
  void SetOutfittingLights(uint8_t) override {}
};

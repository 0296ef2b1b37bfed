// The cockpit's sound for tests: initialised, and every call does nothing;
// fakes override what their test looks at.
#pragma once

#include <cstdint>

#include "game/interfaces/cockpit_audio.h"

// Gives the cockpit sound interface empty inline bodies, so that a fake derived from it writes out
// just the calls its test records; it holds no state, and no call affects a later one.
class CockpitAudioStub : public IAudioCockpitControl {
 public:
  // Virtual, so a fake with members of its own is destroyed in full when deleted through a pointer
  // to this class.
  virtual ~CockpitAudioStub() = default;
  // The one call here with an answer: code that asks before sending sound events gets a yes and
  // goes on to make the calls a fake wants to see.
  bool IsInitialised() const override { return true; }
  void SetMissileAlert(int32_t) override {}
  void SetNavigationAlert(int32_t) override {}
  void SetProximityAlert(int32_t) override {}
  void SetGForceAlert(int32_t) override {}
  // The arguments are neither read nor kept, so references to temporaries may be passed here and
  // in the calls below.
  void SetCargoScoopData(const oVector4&, float, bool) override {}
  void NotifyCargoCollected() override {}
  void ReportValue(float) override {}
  void ReportObject(const GameObjectHandle&) override {}
  void StepRadarRangeUp() override {}
  void StepRadarRangeDown() override {}
  void NotifyRadarRangeChanged() override {}
  void SetScanByte(bool) override {}
  void NotifyScanPulse() override {}
  void SetScanVectorA(const oVector4&) override {}
  void StartDiscoveryPing() override {}
  void SetScanFlag(bool) override {}
  void SetScanResult(bool) override {}
  void SetScanVectorB(const oVector4&) override {}
  void SetSystemsFlag(bool) override {}
  void AddGaugeModule(const oSymbol&, const oStringA&) override {}
  void UpdateGaugeRatio(float, float, const oSymbol&) override {}
  void UpdateGaugeValue(float, const oSymbol&) override {}
  void StartSequenceA() override {}
  void SetSequenceATimes(float, float) override {}
  void StartSequenceB() override {}
  void SetSequenceBTimes(float, float) override {}
  void NotifyDriveChargeStarted() override {}
  void NotifyDriveDenied(bool) override {}
  void NotifyDriveChargeCancelled() override {}
  void BeginPreFlightCheck() override {}
  void SetPreFlightCheckFlags(bool, bool) override {}
  void EndPreFlightCheck() override {}
};

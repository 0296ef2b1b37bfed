// Recording stand-ins for the cockpit's neighbours: the radar display and
// the cockpit's audio control (its screen calls as texts).
#pragma once

#include <string>
#include <vector>

#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/radar_display.h"

namespace cockpit_test {

class RecordingRadar : public IRadarDisplay {
 public:
  virtual ~RecordingRadar() = default;
  void SetPowered(bool on) override { powered.push_back(on); }
  void Reboot() override { ++reboots; }
  std::vector<bool> powered;
  int reboots = 0;
};

class RecordingCockpitAudio : public IAudioCockpitControl {
 public:
  virtual ~RecordingCockpitAudio() = default;
  bool IsInitialised() const override { return initialised; }
  void SetMissileAlert(int32_t) override {}
  void SetNavigationAlert(int32_t) override {}
  void SetProximityAlert(int32_t) override {}
  void SetGForceAlert(int32_t) override {}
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
  void AddScreen(const oSymbol& screen, const oStringA& audioName) override {
    calls.push_back(std::string("add ") + screen.Text() + " " + audioName.Text());
  }
  void SetScreenBoot(float time, float length, const oSymbol& screen) override {
    calls.push_back("boot " + std::string(screen.Text()) + " " + std::to_string(time) + "/" + std::to_string(length));
  }
  void SetScreenGlitch(float intensity, const oSymbol& screen) override {
    calls.push_back("glitch " + std::string(screen.Text()) + " " + std::to_string(intensity));
  }
  void StartScreenBootCue() override { calls.push_back("boot cue"); }
  void SetScreenBootTimes(float time, float length) override {
    calls.push_back("boot times " + std::to_string(time) + "/" + std::to_string(length));
  }
  void StartScreenGlitchCue() override { calls.push_back("glitch cue"); }
  void SetScreenGlitchTimes(float remaining, float intensity) override {
    calls.push_back("glitch times " + std::to_string(remaining) + "/" + std::to_string(intensity));
  }
  bool initialised = true;
  std::vector<std::string> calls;
};

}  // namespace cockpit_test

// IAudioCockpitControl: how game code tells the cockpit's sound what
// happens in the cockpit: alert levels, scoop data, reported values and
// objects, radar range steps, the survey scanner's scans and discovery
// ping, the fuel scoop's working flag, per-module gauges, two timed state
// sequences, frame shift drive charges and refusals and the pre-flight
// check. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IAudioCockpitControl {
 public:
  static constexpr const char* kInterfaceName = "IAudioCockpitControl";

  virtual bool IsInitialised() const = 0;
  // Alert levels 0 to 2 (missile: 2 incoming, 0 not).
  virtual void SetMissileAlert(int32_t level) = 0;
  virtual void SetNavigationAlert(int32_t level) = 0;
  virtual void SetProximityAlert(int32_t level) = 0;
  virtual void SetGForceAlert(int32_t level) = 0;
  virtual void SetCargoScoopData(const oVector4& speed, float amount, bool open) = 0;
  virtual void NotifyCargoCollected() = 0;
  virtual void ReportValue(float value) = 0;
  virtual void ReportObject(const GameObjectHandle& object) = 0;
  virtual void StepRadarRangeUp() = 0;
  virtual void StepRadarRangeDown() = 0;
  virtual void NotifyRadarRangeChanged() = 0;
  virtual void SetScanByte(bool on) = 0;
  virtual void NotifyScanPulse() = 0;
  virtual void SetScanVectorA(const oVector4& value) = 0;
  virtual void StartDiscoveryPing() = 0;
  virtual void SetScanFlag(bool on) = 0;
  virtual void SetScanResult(bool yes) = 0;
  virtual void SetScanVectorB(const oVector4& value) = 0;
  virtual void SetSystemsFlag(bool on) = 0;
  virtual void AddGaugeModule(const oSymbol& module, const oStringA& emitter) = 0;
  virtual void UpdateGaugeRatio(float a, float b, const oSymbol& module) = 0;
  virtual void UpdateGaugeValue(float x, const oSymbol& module) = 0;
  virtual void StartSequenceA() = 0;
  virtual void SetSequenceATimes(float remaining, float total) = 0;
  virtual void StartSequenceB() = 0;
  virtual void SetSequenceBTimes(float remaining, float value) = 0;
  virtual void NotifyDriveChargeStarted() = 0;
  virtual void NotifyDriveDenied(bool tellVoice) = 0;
  virtual void NotifyDriveChargeCancelled() = 0;
  virtual void BeginPreFlightCheck() = 0;
  virtual void SetPreFlightCheckFlags(bool a, bool b) = 0;
  virtual void EndPreFlightCheck() = 0;
  // The cockpit screens: each announced once with its sound's name, then
  // every frame its boot (time into the boot, boot length) and glitch
  // (intensity) values; the boot and glitch cues start while any shown
  // screen boots or glitches and take the summary values.
  virtual void AddScreen(const oSymbol& screen, const oStringA& audioName) {
    (void)screen;
    (void)audioName;
  }
  virtual void SetScreenBoot(float time, float length, const oSymbol& screen) {
    (void)time;
    (void)length;
    (void)screen;
  }
  virtual void SetScreenGlitch(float intensity, const oSymbol& screen) {
    (void)intensity;
    (void)screen;
  }
  virtual void StartScreenBootCue() {}
  virtual void SetScreenBootTimes(float time, float length) {
    (void)time;
    (void)length;
  }
  virtual void StartScreenGlitchCue() {}
  virtual void SetScreenGlitchTimes(float remaining, float intensity) {
    (void)remaining;
    (void)intensity;
  }

 protected:
  ~IAudioCockpitControl() = default;
};

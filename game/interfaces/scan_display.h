// IScanDisplay: the ship's scan display as the survey scanners drive it
// (declared minimal here for the cockpit HUD to implement): the discovery
// scanner's charge (charging, the fraction, an early release, the pulse)
// and the body scan's progress. A ship without it shows nothing. Game
// thread.
#pragma once

class IScanDisplay {
 public:
  static constexpr const char* kInterfaceName = "IScanDisplay";

  virtual void SetCharging(bool charging) = 0;
  virtual void ReleasedEarly() = 0;
  virtual void SetChargeFraction(float fraction) = 0;
  virtual void Fired() = 0;
  virtual void SetScanActive(bool active) = 0;
  // The fraction done, the scan time (seconds) and the fraction again.
  virtual void SetScanProgress(float fraction, float scanTime, float progress) = 0;

 protected:
  ~IScanDisplay() = default;
};

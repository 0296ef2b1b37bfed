// IPlayerOptions: the player's options as the game asks and changes them,
// always those of the preset selected at the moment of the call. A setter
// stores into the selected preset and saves it at once (the visibility
// setters only when asked to). The commander subsystem's
// PlayerOptionsComponent implements it. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IPlayerOptions {
 public:
  static constexpr const char* kInterfaceName = "IPlayerOptions";
  // Sensor scale types.
  static constexpr uint32_t kLinear = 0;
  static constexpr uint32_t kLogarithmic = 1;
  static constexpr uint32_t kExponential = 2;
  static constexpr uint32_t kMapOptions = 12;

  // Writes the selected preset (and its name as the start preset).
  virtual bool SaveOptions() = 0;

  virtual const oStringA& GetGunsightMode() const = 0;
  virtual float GetDashboardBrightness() const = 0;
  virtual bool GetReportCrimesAgainstMe() const = 0;
  virtual uint32_t GetSensorScaleType() const = 0;
  virtual const oStringA& GetLanguage() const = 0;
  virtual bool GetPilotIsFemale() const = 0;
  virtual bool GetPreFlightChecksActive() const = 0;
  virtual bool GetDisableUiCameraLockOn() const = 0;
  // True when the pilot's gender may not be changed.
  virtual bool IsGenderFixed() const { return false; }
  // The value of map option 0..11 (0 for another index).
  virtual int32_t GetMapOption(uint32_t index) const = 0;
  // The stored flag or value of the group's name; the default when the
  // group or the name is not there (names match case-sensitively).
  virtual bool GetVisibilityFlag(const oStringA& group, const oStringA& name, bool fallback) const = 0;
  virtual float GetVisibilityValue(const oStringA& group, const oStringA& name, float fallback) const = 0;
  // True while the counter raised and lowered below is above 0.
  virtual bool IsCounterActive() const = 0;

  virtual void SetGunsightMode(const oStringA& mode) = 0;
  virtual void SetDashboardBrightness(float brightness) = 0;
  virtual void SetReportCrimesAgainstMe(bool on) = 0;
  virtual void SetSensorScaleType(uint32_t type) = 0;
  virtual void SetLanguage(const oStringA& language) = 0;
  virtual void SetPilotIsFemale(bool on) = 0;
  virtual void SetPreFlightChecksActive(bool on) = 0;
  virtual void SetDisableUiCameraLockOn(bool on) = 0;
  // Index 0..11; another index changes nothing.
  virtual void SetMapOption(uint32_t index, int32_t value) = 0;
  virtual void SetVisibilityFlag(const oStringA& group, const oStringA& name, bool value, bool save) = 0;
  virtual void SetVisibilityValue(const oStringA& group, const oStringA& name, float value, bool save) = 0;
  virtual void RaiseCounter() = 0;
  virtual void LowerCounter() = 0;

 protected:
  ~IPlayerOptions() = default;
};

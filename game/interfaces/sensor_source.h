// ISensorSource: one sensor of a ship as its contacts component reads it,
// with the settings records the sensors read from their data:
//   RadarSettings   the type-specific settings of a sensor module's item
//                   data (the field at 24 is not read);
//   VisualSettings  the visual sensor's prototype data (the first two words
//                   are not read).
// The layouts, checks and readers are in game/radar/sensor_settings.h.
// ISensorSource is called on the game thread, in the contacts component's
// passes, while the source's ping job may write its other buffer.
#pragma once

#include <cstdint>

#include "game/interfaces/sensor_contacts.h"

struct RadarSettings {
  float range;
  float pingInterval;
  float referenceRange[3];
  float falloffExponent;
  float unread24;
  float signalThreshold;
  float contactHoldTime;
  float targetHoldTime;
};
static_assert(sizeof(RadarSettings) == 40, "the radar settings record is 40 bytes");

struct VisualSettings {
  uint32_t unread0;
  uint32_t unread4;
  float acquireRange;
  float keepRange;
  float halfAngle;
  float lostSightTime;
  float interval;
};
static_assert(sizeof(VisualSettings) == 28, "the visual settings record is 28 bytes");

class ISensorSource {
 public:
  static constexpr const char* kInterfaceName = "ISensorSource";
  // The published contacts (the front buffer).
  virtual const RadarContactMap& GetContacts() const = 0;
  // The sensor's range in metres.
  virtual float GetRange() const = 0;
  // Whether new contacts were published since the last call (then cleared).
  virtual bool TakeNewData() = 0;
  // The radar settings record (null before the source went live).
  virtual const RadarSettings* GetSettings() const = 0;
  // The module's power state.
  virtual bool IsActive() const = 0;
  // Pings at once in the calling thread and publishes the result.
  virtual void PingNow() = 0;

 protected:
  ~ISensorSource() = default;
};

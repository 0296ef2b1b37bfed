// The allegiance of the station an object's audio serves: the station's
// audio state works it out once and the station's ambience, voice and
// voice item read it. Reached through the owner or its parents. Game
// thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IAudioStationInfo {
 public:
  static constexpr const char* kInterfaceName = "IAudioStationInfo";
  // The allegiance value (0 to 6, AllegianceTable) of the station.
  virtual int32_t GetFaction() const = 0;
  // The name of that value ("" for a value without one).
  virtual oStringA GetAllegianceName() const { return oStringA(); }
  // The station data's own figure, passed through.
  virtual uint32_t GetDataValue() const { return 0; }
  // The allegiance has been worked out.
  virtual bool IsAllegianceKnown() const { return false; }

 protected:
  ~IAudioStationInfo() = default;
};

// ILocationInterdiction: what a location records of an interdiction or an
// event there: the story the location code builds (interdicted while the
// story name is not empty) and the mission's data for it. Declared here,
// minimal, for the location components to implement. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/location_info.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class ILocationInterdiction {
 public:
  static constexpr const char* kInterfaceName = "ILocationInterdiction";
  virtual void SetStoryName(const oStringA& name) = 0;
  virtual oStringA GetStoryName() const { return oStringA(); }
  bool IsInterdicted() const { return !GetStoryName().IsEmpty(); }
  // The mission's id and entries (false when the location keeps none).
  virtual bool GetMissionData(uint64_t* missionId, const oArray<MissionLocationEntry>** entries) const {
    (void)missionId;
    (void)entries;
    return false;
  }

 protected:
  ~ILocationInterdiction() = default;
};

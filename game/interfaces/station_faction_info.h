// What a station knows of the faction that controls it: the faction's
// allegiance and government names and its score, once its information has
// arrived. Reached through a station component's parents. Game thread.
#pragma once

#include "src/core/text/string.h"

class IStationFactionInfo {
 public:
  static constexpr const char* kInterfaceName = "IStationFactionInfo";

  virtual bool IsReady() const = 0;
  virtual oStringA GetAllegianceName() const = 0;
  virtual oStringA GetGovernmentName() const = 0;
  virtual float GetFactionScore() const = 0;

 protected:
  ~IStationFactionInfo() = default;
};

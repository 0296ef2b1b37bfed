// ISystemDataSource: the political figures of a star system as the galaxy
// map's system data holds them: the names of its government and economy
// and the id of its controlling faction. Declared minimal here for the
// galaxy map's system data to implement and extend. Game thread.
#pragma once

#include "galaxy/model/system_address.h"
#include "game/interfaces/faction_record.h"
#include "src/core/text/string.h"

struct SystemDataRecord {
  // Empty when the data names none.
  oStringA government;
  oStringA economy;
  FactionKey faction;
};

class ISystemDataSource {
 public:
  static constexpr const char* kInterfaceName = "ISystemDataSource";

  // False (out untouched) when the source holds no data for the system.
  virtual bool GetSystemData(SystemAddress system, SystemDataRecord* out) const = 0;

 protected:
  ~ISystemDataSource() = default;
};

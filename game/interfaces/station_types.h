// The station type records (IStationTypes, minimal for the station data to
// extend) and the category of a body of a generated system that location
// records and the location flow both use: pair centres 0, stars 1, planets
// 2, rings and belts 4, kind-5 bodies 3, clusters 9; a station 6 when its
// type record's classification is at most 5 or, failing a record, when its
// type name is "Outpost" (any case), else 5; any other kind 7. Pure apart
// from the records asked; any thread.
#pragma once

#include <cstdint>

class SystemBody;

struct StationTypeRecord {
  uint32_t classification = 0;
};

class IStationTypes {
 public:
  static constexpr const char* kInterfaceName = "IStationTypes";
  // Null for an unknown index.
  virtual const StationTypeRecord* FindStationType(uint32_t index) const = 0;

 protected:
  ~IStationTypes() = default;
};

// types may be null (no records: the name decides).
int32_t BodyCategory(const IStationTypes* types, const SystemBody& body);

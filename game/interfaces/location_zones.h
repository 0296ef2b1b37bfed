// ILocationZones: the zone service of a location as the traffic's
// injectors reach it: a zone registered around a host for as long as its
// handle is held, and the location's two zone lists (each zone a centre in
// scene space and a radius). Declared here for the location's zone service
// to implement; the defaults register nothing and list no zones.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/maths/vector.h"

struct LocationZone {
  double centre[3] = {0.0, 0.0, 0.0};
  double radius = 0.0;
};

class ILocationZones {
 public:
  static constexpr const char* kInterfaceName = "ILocationZones";
  enum List : uint32_t { kFirstList = 0, kSecondList = 1 };

  // A zone of the radius around the host's position, kept while the
  // handle lives (null: none registered).
  virtual std::shared_ptr<void> RegisterZone(float factor, float radius, double radiusD, const oVector4& position,
                                             const void* owner, float extra) {
    (void)factor, (void)radius, (void)radiusD, (void)position, (void)owner, (void)extra;
    return nullptr;
  }
  virtual uint32_t GetZoneCount(List list) const {
    (void)list;
    return 0;
  }
  // False outside the list.
  virtual bool GetZone(List list, uint32_t index, LocationZone* out) const {
    (void)list, (void)index, (void)out;
    return false;
  }

 protected:
  ~ILocationZones() = default;
};

// PermitRecord and IPermitRegistry: the permits a commander may need to
// enter a star system or a region. A record carries the permit's id, its
// name, its name token "$Permit_<name>_Name;" and the token shown when a
// jump is refused for want of it, "$Permit_<name>_Denied;" (the name as
// stored). System and region permits are kept apart: the same id may name
// one of each. The world object's PermitRegistryComponent (game/factions/)
// registers the interface; lookups find nothing until IsReady.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "src/core/text/string.h"

struct PermitRecord {
  PermitRecord(uint16_t permitId, const oStringA& permitName, bool regionFlag)
      : id(permitId),
        name(permitName),
        nameToken(oStringA::FromFormat("$Permit_%s_Name;", permitName.Text())),
        deniedToken(oStringA::FromFormat("$Permit_%s_Denied;", permitName.Text())),
        region(regionFlag ? 1 : 0) {}
  PermitRecord(const PermitRecord&) = delete;
  PermitRecord& operator=(const PermitRecord&) = delete;

  uint16_t id;
  oStringA name;
  oStringA nameToken;
  oStringA deniedToken;
  uint8_t region;
};

using PermitRecordRef = std::shared_ptr<const PermitRecord>;

class IPermitRegistry {
 public:
  static constexpr const char* kInterfaceName = "IPermitRegistry";

  // Empty when absent. Ids compare exactly; names without regard to ASCII
  // case (the first record of the map that matches).
  virtual PermitRecordRef FindSystemPermitById(uint16_t id) const = 0;
  virtual PermitRecordRef FindSystemPermitByName(const char* name) const = 0;
  virtual PermitRecordRef FindRegionPermitById(uint16_t id) const = 0;
  virtual PermitRecordRef FindRegionPermitByName(const char* name) const = 0;
  virtual bool IsReady() const = 0;

 protected:
  ~IPermitRegistry() = default;
};

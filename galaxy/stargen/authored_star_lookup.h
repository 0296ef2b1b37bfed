// IAuthoredStarLookup: the catalogue's answer for the star of an authored
// star body. The key is the catalogue star's name; the galaxy finds its
// address by name (companions included) and hands over the star record of
// that address's request.
//
// StarOfKey may be called from any thread once the galaxy's system access
// is ready; a null or unknown key answers kNotFound, and kPending means the
// star's cell is being made on another thread (ask again later). Nothing
// else is changed; *out is written only with kFound.
#pragma once

#include <cstdint>

#include "galaxy/model/sector_star.h"

class SystemAccess;

class IAuthoredStarLookup {
 public:
  static constexpr const char* kInterfaceName = "IAuthoredStarLookup";
  enum Answer : uint32_t { kFound = 0, kNotFound = 1, kPending = 2 };
  virtual Answer StarOfKey(const char* key, SectorStar* out) const = 0;

 protected:
  ~IAuthoredStarLookup() = default;
};

// The star record of an address through the system access: kNotFound for
// address 0, no request or no star there, kPending while its cell is being
// made elsewhere. The request is released before the answer.
IAuthoredStarLookup::Answer AuthoredStarOfAddress(SystemAccess& access, SystemAddress address, SectorStar* out);

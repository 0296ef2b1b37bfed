// The stand-in galaxy's settings tables, offered as IGalaxySettings by the
// galaxy service: the sky's named objects are the stand-in catalogue's
// named bright stars, and its one outline set joins three of them.
//
// No galaxy data set of ours holds these tables yet, so they are compiled
// in; every name is a star of the stand-in catalogue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/sectors/galaxy_sectors.h"

class StandInGalaxySettings final : public IGalaxySettings {
 public:
  // The set id of the outline set.
  static constexpr uint32_t kOutlineSetId = 1;

  const OutlineSetEntry* OutlineSets() const override;
  size_t OutlineSetCount() const override;
  const char* const* NamedObjects() const override;
  size_t NamedObjectCount() const override;
};

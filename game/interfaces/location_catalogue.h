// ILocationCatalogue: the locations a ship knows (its navigation entries),
// each with a kind 0..8 and the place it stands for (minimal; the
// navigation owner extends it). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/systems/body_frame_location.h"
#include "src/core/text/string.h"

struct LocationCatalogueEntry {
  oStringA name;
  int32_t kind = 0;
  BodyFrameLocation location;
};

class ILocationCatalogue {
 public:
  static constexpr const char* kInterfaceName = "ILocationCatalogue";

  // The entries in name order.
  virtual void GetEntries(std::vector<LocationCatalogueEntry>& out) const = 0;

 protected:
  ~ILocationCatalogue() = default;
};

// The named frames of an object as the island server lists them (a minimal
// declaration for the locations side to extend): an object that offers
// this interface receives each list the server sends for it.
// Game thread.
#pragma once

#include <vector>

#include "engine/replication/server_admin_records.h"

class INamedFrames {
 public:
  static constexpr const char* kInterfaceName = "NamedFrames";
  virtual void SetFrames(const std::vector<NamedFrame>& frames) = 0;

 protected:
  ~INamedFrames() = default;
};

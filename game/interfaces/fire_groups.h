// IFireGroups: a ship's fire groups as the ship's components ask of them:
// the group the pilot has selected, whether a group holds any weapon and
// whether it holds the hardpoint of a hardpoint-list index (declared
// minimal here for the fire groups' owner to extend). Game thread.
#pragma once

#include <cstdint>

class IFireGroups {
 public:
  static constexpr const char* kInterfaceName = "IFireGroups";

  virtual int32_t GetCurrentGroup() const = 0;
  virtual bool HasWeapons(int32_t group) const = 0;
  virtual bool ContainsModule(int32_t group, int32_t hardpointIndex) const {
    (void)group;
    (void)hardpointIndex;
    return false;
  }

 protected:
  ~IFireGroups() = default;
};

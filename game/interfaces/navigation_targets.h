// INavigationTargets: the pilot's navigation list as the cockpit displays
// see it (declared minimal for the navigation panel to extend): the
// selected entry (its star system and body), its index and the direction
// a jump to it leaves in. Game thread.
#pragma once

#include <cstdint>

// One entry of the navigation list.
struct NavigationEntry {
  uint64_t systemAddress = 0;  // the star system the entry belongs to
  uint64_t bodyAddress = 0;    // the entry's body
};

class INavigationTargets {
 public:
  static constexpr const char* kInterfaceName = "INavigationTargets";

  // The selected entry; null when none is selected.
  virtual const NavigationEntry* GetSelectedEntry() const = 0;
  // Its index in the list; -1 when none is selected.
  virtual int32_t GetSelectedIndex() const = 0;
  // The unit direction, in the ship's world axes, in which a jump to the
  // entry's system leaves; false when the list cannot tell.
  virtual bool GetJumpDirection(const NavigationEntry& entry, float out[3]) const {
    (void)entry, (void)out;
    return false;
  }

 protected:
  ~INavigationTargets() = default;
};

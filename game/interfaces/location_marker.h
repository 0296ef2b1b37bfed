// ILocationMarker: the marker flag of the player's current location object
// (the location a character's GetLocationHandle names). Clearing the flag
// is a replicated change of the location that also keeps the argument as
// a second flag. Declared here, minimal, for the location components to
// implement. Game thread.
#pragma once

class ILocationMarker {
 public:
  static constexpr const char* kInterfaceName = "ILocationMarker";
  virtual bool GetMarker() const = 0;
  virtual void ClearMarker(bool value) = 0;

 protected:
  ~ILocationMarker() = default;
};

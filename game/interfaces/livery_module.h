// The two small interfaces of a paint job or decal module object, for the
// station's outfitting: keep the livery on the ship when the module object
// shuts down, and have the livery put on the ship again. Game thread.
#pragma once

class ILiveryKeep {
 public:
  static constexpr const char* kInterfaceName = "ILiveryKeep";
  // From now on the module's shut down leaves its livery on the ship.
  virtual void Keep() = 0;

 protected:
  ~ILiveryKeep() = default;
};

class ILiveryReapply {
 public:
  static constexpr const char* kInterfaceName = "ILiveryReapply";
  // While the module object is live: its next update puts the livery on
  // the ship again. Otherwise nothing.
  virtual void Reapply() = 0;

 protected:
  ~ILiveryReapply() = default;
};

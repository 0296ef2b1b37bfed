// The small faces the player's ship control reaches on the ship and its
// neighbours besides the control block:
//   ICockpitRendering      whether the ship's cockpit is drawn (get, set);
//   IShipControlLock       whether the pilot's controls are locked;
//   IShipRotationFilter    shapes the pilot's (yaw, pitch, roll) demands;
//   IAudioButtonUp         tells the audio conditions that the button-up
//                          control went down or up.
// Each is found on the object that offers it; absent means not drawn
// switchable, not locked, no filtering and no one listening. Game thread.
#pragma once

class ICockpitRendering {
 public:
  static constexpr const char* kInterfaceName = "ICockpitRendering";
  virtual bool IsCockpitRendered() const = 0;
  virtual void SetCockpitRendered(bool on) = 0;

 protected:
  ~ICockpitRendering() = default;
};

class IShipControlLock {
 public:
  static constexpr const char* kInterfaceName = "IShipControlLock";
  virtual bool IsControlLocked() const = 0;

 protected:
  ~IShipControlLock() = default;
};

class IShipRotationFilter {
 public:
  static constexpr const char* kInterfaceName = "IShipRotationFilter";
  // (yaw, pitch, roll) in, the filtered triple out (in place).
  virtual void Filter(float rotation[3]) = 0;

 protected:
  ~IShipRotationFilter() = default;
};

class IAudioButtonUp {
 public:
  static constexpr const char* kInterfaceName = "IAudioButtonUp";
  virtual void SetButtonUp(bool held) = 0;

 protected:
  ~IAudioButtonUp() = default;
};

// IModuleOutfitting: what a ship's module object is told by the station's
// outfitting screen: that the screen is open or closed (at opening and
// after each module change, and at closing), that a purchase is about to
// take it off the ship, and, once made for a purchase, to start up (with
// the screen's two start values). What each does is the module's own.
// Game thread.
#pragma once

#include <cstdint>

class IModuleOutfitting {
 public:
  static constexpr const char* kInterfaceName = "IModuleOutfitting";
  // The start values outfitting gives a module it has just made.
  static constexpr uint32_t kStartMode = 0;
  static constexpr float kStartValue = 0.01f;

  virtual void SetOutfitting(bool open) = 0;
  virtual void OnRemovedByPurchase() = 0;
  virtual void StartUp(uint32_t mode, float value) = 0;

 protected:
  ~IModuleOutfitting() = default;
};

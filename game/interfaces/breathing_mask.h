// IBreathingMask: the cockpit's breathing-mask module: its breathing sound
// (on or off, and how often a breath is drawn) and its module item, whose
// definition names the mask's sound. The breathing-mask module object's
// component implements it; the cockpit hands it out. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"

class IBreathingMask {
 public:
  static constexpr const char* kInterfaceName = "IBreathingMask";

  // The normal breathing sound (the masked one plays whenever the mask is
  // needed).
  virtual void SetSoundEnabled(bool enabled) { (void)enabled; }
  virtual bool IsSoundEnabled() const { return false; }
  // Seconds between two breaths.
  virtual void SetBreathingInterval(float seconds) { (void)seconds; }
  virtual float GetBreathingInterval() const { return 0.0f; }
  // The mask module's item.
  virtual ItemHandle GetItem() const { return ItemHandle(); }
  // 0 once life support is lost (the mask is lowered).
  virtual int32_t GetState() const { return 1; }

 protected:
  ~IBreathingMask() = default;
};

// IShipLivery: a ship's paint job and its three decals. Paint jobs are
// items named by callers (for example "PaintJob_<model>_Police_<owner>")
// on a livery slot "01" to "03"; at once, or animated as a sweep over the
// hull. Decal slots are 0 to 2; other slots are ignored. Game thread.
#pragma once

#include <cstdint>

class IShipLivery {
 public:
  static constexpr const char* kInterfaceName = "IShipLivery";

  // The settings' default paint job on their default slot.
  virtual void ApplyDefaultPaintJob(bool atOnce) = 0;
  virtual void ApplyPaintJob(const char* liverySlot, const char* paintJob, bool atOnce) = 0;
  // The settings' default decal with the slot's default placement (nothing
  // without a default decal).
  virtual void ApplyDefaultDecal(uint32_t slot, bool atOnce) = 0;
  virtual void ApplyDecal(uint32_t slot, const char* placement, const char* decal, bool atOnce) = 0;
  // Takes a fitted paint job or decal off again: the ship goes back to its
  // settings' default (a decal slot without a default decal keeps what it
  // shows).
  virtual void ClearPaintJob(bool atOnce) { ApplyDefaultPaintJob(atOnce); }
  virtual void ClearDecal(uint32_t slot, bool atOnce) { ApplyDefaultDecal(slot, atOnce); }

 protected:
  ~IShipLivery() = default;
};

// IDamageRegions: where a ship's hull has been hurt. The hull is divided
// into named regions, each with a health fraction (1 whole, 0 wrecked)
// and a damage state; the hull damage model hands them amounts of hull
// health and the hull's health fraction, and a saved ship record keeps
// each region's state. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

struct DamageRegionState {
  oStringA name;
  int32_t state = 0;
};

struct DamageRegionHealth {
  oStringA name;
  float health = 1.0f;
};

class IDamageRegions {
 public:
  static constexpr const char* kInterfaceName = "IDamageRegions";

  // Replaces *out with the state of every region.
  virtual void GetRegionStates(std::vector<DamageRegionState>* out) const = 0;
  // Puts each named region into its saved state.
  virtual void RestoreRegionStates(const std::vector<DamageRegionState>& states) = 0;

  // The hull health the regions stand for above the empty hull's.
  virtual float GetRemainingHealth() const { return 0.0f; }
  // GetRemainingHealth over GetEffectiveMaxHealth.
  virtual float GetHealthFraction() const { return 1.0f; }
  virtual float GetEffectiveMaxHealth() const { return 0.0f; }
  // A name that matches no region stands for the first region.
  virtual void SetRegionHealth(const char* name, float health) { (void)name, (void)health; }
  // Damages the named region by an amount of hull health (spreading to
  // its linked regions); answers the damage beyond what the regions held.
  virtual float DamageRegionByName(const char* name, float amount) {
    (void)name, (void)amount;
    return 0.0f;
  }
  // Spreads a hull health fraction over every region; quiet: no bursts.
  virtual void SetHullFraction(float fraction, bool quiet) { (void)fraction, (void)quiet; }
  virtual void SetMaxHealth(float health) { (void)health; }
  virtual void ResetRegions() {}
  virtual bool HasRegion(const char* name) const {
    (void)name;
    return false;
  }
  // The region whose model node lies nearest a world position (empty
  // without regions).
  virtual oStringA FindNearestRegion(const oVector4& position) const {
    (void)position;
    return oStringA();
  }
  // Replaces *out with every region's name and health, in data order.
  virtual void ListRegions(std::vector<DamageRegionHealth>* out) const { out->clear(); }
  // Healths to apply once the regions are known.
  virtual void SetPendingRegionHealths(const std::vector<DamageRegionHealth>& healths) { (void)healths; }

 protected:
  ~IDamageRegions() = default;
};

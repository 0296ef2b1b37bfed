// The faces of a ship's heat model: ShipHeatState reads the heat, its
// capacity and their ratio (the heat level); ShipHeatControl adds and sets
// heat and keeps the modifiers that change it every frame and the
// listeners of the heat's users. IShipHeat is the control's older name.
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

// What listens on the heat model's listener lists; its users define it.
class ShipHeatListener;
// What modules hand the heat model (game/interfaces/module_heat.h).
class IModuleHeatStore;
class IModuleHeatSource;

// Takes heat off the ship while it works (the heat radiators, a deployed
// heat sink): once a frame the heat model offers its heat to each absorber
// in the order they were added, keeps what is given back, and then sets
// every absorber's `taken` back to 0.
class IHeatAbsorber {
 public:
  static constexpr const char* kInterfaceName = "IHeatAbsorber";

  // The rate it takes heat at now, and at most (heat per second).
  virtual float CurrentCapacity() const = 0;
  virtual float Capacity() const = 0;
  // Takes what it can of the heat in dt; answers the heat left over.
  virtual float AbsorbHeat(float heat, float dt) = 0;

  // The heat taken in the heat model's current pass, and the share of the
  // absorber's limit that the last pass used.
  float taken = 0.0f;
  float rateFraction = 0.0f;

 protected:
  ~IHeatAbsorber() = default;
};

// Changes the heat every frame: takes the heat and the frame time and
// answers the new heat. The heat model clears `word` after every update.
class ShipHeatModifier {
 public:
  virtual float Modify(float heat, float dt) = 0;
  uint32_t word = 0;

 protected:
  ~ShipHeatModifier() = default;
};

class ShipHeatState {
 public:
  static constexpr const char* kInterfaceName = "ShipHeatState";
  virtual float GetHeat() const = 0;
  // Heat over capacity.
  virtual float GetHeatLevel() const = 0;
  virtual float GetHeatCapacity() const = 0;

 protected:
  ~ShipHeatState() = default;
};

class ShipHeatControl {
 public:
  static constexpr const char* kInterfaceName = "ShipHeatControl";

  // Adding appends, removing drops every occurrence (the rest keep their
  // order); both answer true.
  virtual bool AddHeatListener(ShipHeatListener* listener) {
    (void)listener;
    return false;
  }
  virtual bool RemoveHeatListener(ShipHeatListener* listener) {
    (void)listener;
    return false;
  }
  virtual bool AddHeatModifier(ShipHeatModifier* modifier) {
    (void)modifier;
    return false;
  }
  virtual bool RemoveHeatModifier(ShipHeatModifier* modifier) {
    (void)modifier;
    return false;
  }
  virtual bool AddSecondHeatListener(ShipHeatListener* listener) {
    (void)listener;
    return false;
  }
  virtual bool RemoveSecondHeatListener(ShipHeatListener* listener) {
    (void)listener;
    return false;
  }
  // Adds heat to the ship, naming where it came from (not kept).
  virtual void AddHeat(float amount, const oStringA& source) { AddHeat(amount, source.Text()); }
  virtual void AddHeat(float amount, const char* source) = 0;
  virtual void SetHeatValue(float value) { (void)value; }
  // Heat = capacity x fraction.
  virtual void SetHeatLevel(float fraction) { (void)fraction; }
  // The modules' heat stores and constant heat sources; removing drops the
  // entry. Answer true when the model keeps them.
  // A heat absorber takes part in the heat passes while added (false: the
  // model keeps none).
  virtual bool AddAbsorber(IHeatAbsorber* absorber) { return (void)absorber, false; }
  virtual bool RemoveAbsorber(IHeatAbsorber* absorber) { return (void)absorber, false; }
  virtual bool AddStore(IModuleHeatStore* store) {
    (void)store;
    return false;
  }
  virtual bool RemoveStore(IModuleHeatStore* store) {
    (void)store;
    return false;
  }
  virtual bool AddSource(IModuleHeatSource* source) {
    (void)source;
    return false;
  }
  virtual bool RemoveSource(IModuleHeatSource* source) {
    (void)source;
    return false;
  }

 protected:
  ~ShipHeatControl() = default;
};

using IShipHeat = ShipHeatControl;

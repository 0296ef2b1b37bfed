// The heat of one module as the module's other components feed and read
// it: IModuleHeat forwards the module's heat into the ship's heat model and
// tells whether the module is shut down by its heat; IModuleHeatSource and
// IModuleHeatStore are what a module hands the ship's heat model (a
// constant heat output and a store of heat of the module's own). Game
// thread.
#pragma once

class IModuleHeat {
 public:
  static constexpr const char* kInterfaceName = "IModuleHeat";

  virtual void SetHeatEnabled(bool enabled) { (void)enabled; }
  // Adds heat to the module (any finite amount; 0 is a valid call).
  virtual void AddHeat(float heat) = 0;
  // The heat level above which the module overheats and below which it
  // recovers (negative on: the module never overheats).
  virtual float OverheatOnLevel() const { return -1.0f; }
  virtual float OverheatOffLevel() const { return 0.0f; }
  // The module is shut down by its heat.
  virtual bool IsOverheated() const { return false; }

 protected:
  ~IModuleHeat() = default;
};

class IModuleHeatSource {
 public:
  static constexpr const char* kInterfaceName = "IModuleHeatSource";
  // Heat per second the module gives off whatever it does.
  virtual float ConstantHeatOutput() const = 0;

 protected:
  ~IModuleHeatSource() = default;
};

class IModuleHeatStore {
 public:
  static constexpr const char* kInterfaceName = "IModuleHeatStore";
  virtual float StoreCapacity() const = 0;
  virtual float StoredHeat() const = 0;
  // Takes in `amount` (a negative amount releases heat), keeping the store
  // within [0, capacity]; `remaining` drops by what the store took in (and
  // rises by what it released).
  virtual void Absorb(float amount, float& remaining) = 0;
  virtual float StoreValue() const = 0;
  // The stored heat from which the store counts as full.
  virtual float StoreThreshold() const = 0;

 protected:
  ~IModuleHeatStore() = default;
};

// GeneratorComponent: a generator module's fuel and heat. The ship's fuel
// manager calls Burn once a frame: a generator that is on takes the fuel
// for the power it produces (output × load × dt) and reports the share
// of its load the fuel covered as its fuel fraction; the frame the fuel
// stops covering the demand after having covered it, the pilot is told
// "$GeneratorNoFuel;". Every frame the module heats by the power produced
// × the generator block's heat per unit of power.
//
// Bad input: a demand of no fuel (W ≤ 0) takes nothing, keeps the whole
// load and posts nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "src/core/app/subscriber_hub.h"

class GeneratorComponent final : public ComponentBase, public IFuelBurner {
 public:
  static constexpr const char* kClassName = "GeneratorComponent";
  static constexpr uint32_t kClassKey = 0x57E2EC9Fu;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kNoFuelText = "$GeneratorNoFuel;";
  static constexpr int32_t kNoFuelKind = 2;

  GeneratorComponent(GameObject* owner, const void* data);
  ~GeneratorComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IFuelBurner.
  float Burn(float dt, float available) override;
  // The heat of one frame.
  void Update(float dt);
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

  bool FuelOk() const { return fuelOk_; }

 private:
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IFuelManager> fuel_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IModulePowerState> state_;
  InterfaceRef<IPowerSource> source_;
  float heatRate_ = 0.0f;
  bool fuelOk_ = false;
  bool burning_ = false;
  bool subscribed_ = false;
};

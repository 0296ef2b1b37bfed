// ShieldGeneratorModule: the component of a fitted shield generator. It
// hands the ship the generator item's record and works out the two figures
// that depend on the ship: the strength the generator gives this hull (the
// hull's base shield strength times the generator's mass curve at the
// hull's mass) and the damage multipliers under the current distribution
// of power to the system channel. It joins the ship's defence system and
// its shield zones while live; the defence system shares it out among the
// shields it serves.
//
// The record is read only when all 156 bytes of it lie in the item's data.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"

// The pip fraction of the system channel (channel index 2) of the plant's
// distributor; 0.5 without a plant or distributor.
float ShieldSystemPipFraction(IPowerPlant* plant);

class ShieldGeneratorModule final : public ComponentBase, public IShieldGenerator {
 public:
  static constexpr const char* kClassName = "ShieldGeneratorModule";
  static constexpr uint32_t kClassKey = 0xD8226E2Bu;
  static constexpr uint32_t kPoolSize = 20;
  // The ship data record's base shield strength (definition record 11).
  static constexpr uint32_t kBaseShieldStrengthByte = 48;
  // The hull's mass is the mass of the entries of this mask.
  static constexpr int32_t kHullMassMask = 1;

  ShieldGeneratorModule(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IShieldGenerator.
  float GetStrength() const override;
  DamageParams GetDamageParams() const override;
  const ShieldGeneratorData* GetData() const override;
  float GetRegenAmount(float seconds) const override;
  void AddHeatFor(float strength) override;

 private:
  bool IsOn() const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IShipMass> mass_;
  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<IShieldZones> zones_;
  // The record as last read from the item.
  mutable ShieldGeneratorData data_;
  // The fitting record data_ was read from (null: none read).
  mutable const uint32_t* dataSource_ = nullptr;
  // The mass curve's factor at the hull mass last asked for.
  mutable float curveMass_ = 0.0f;
  mutable float curveFactor_ = 1.0f;
  mutable bool curveRead_ = false;
  bool registered_ = false;
};

// Reads the ship data record's float at a byte offset of the ship item's
// definition record 11; false when the item has no such record or the
// float lies outside it.
bool ReadShipDataFloat(const ItemHandle& ship, uint32_t byte, float* out);
// The same read of the ship's item, through the item the ship keeps where
// it keeps one.
bool ReadShipDataFloat(const ISpaceShip& ship, uint32_t byte, float* out);

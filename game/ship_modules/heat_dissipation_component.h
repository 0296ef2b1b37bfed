// The module components that link a module to the ship's heat model and to
// its signature:
//
// HeatDissipationComponent sits on the heat radiators. It hands the ship's
// heat model a heat absorber whose rate grows, while the module is on,
// with the square of the ship's heat level between the passive and the
// full level of the item's dissipation block; in button-up mode (outside
// the drive sequence) it sheds nothing. Each pass it writes
// "ActiveDissipation", "PassiveDissipation", "VisualActiveDissipation" and
// "VisualPassiveDissipation" for the radiators' visuals (a drained weapons
// channel drives the active visual to full): through the module's view of
// the ship's table, so the ship holds them under the slot's prefix
// ("HeatRadiator_VisualPassiveDissipation"), else in a table of the
// module's own. It gives the ship's
// signature a source that grows with the share of the full rate it used.
// Each update that finds the pilot's radiator toggle set toggles the
// module's switch.
//
// ModuleSignatureComponent gives the ship's signature the two values of
// the module item's signature record, counting only while the module is
// on (the full values count always).
//
// Game thread; the heat model calls the absorber from its own update.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/param_value.h"
#include "game/interfaces/module_links.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/signature.h"
#include "src/core/app/subscriber_hub.h"

class IPowerDistributor;
class PowerPlantComponent;

class GenericParamTable;
class IDriveState;
class IModule;
class IModulePowerState;
class IPowerPlant;
class IShipControl;

class HeatDissipationComponent final : public ComponentBase, public IHeatAbsorber, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "HeatDissipationComponent";
  static constexpr uint32_t kClassKey = 0xFA81D6C3u;
  static constexpr uint32_t kPoolSize = 32;

  // The dissipation block's fields, in their order.
  struct Block {
    float signatureFloor = 0.0f;
    float minRate = 0.0f;
    float maxRate = 0.0f;
    float signatureFactor = 0.0f;
    float unread = 0.0f;
    float passiveLevel = 0.0f;
    float fullLevel = 0.0f;
  };
  static_assert(sizeof(Block) == 28, "seven floats of item data");

  // The four visual values of one evaluation.
  struct Outputs {
    float active = 0.0f;
    float passive = 0.0f;
    float visualActive = 0.0f;
    float visualPassive = 0.0f;
  };

  HeatDissipationComponent(GameObject* owner, const void* data);
  ~HeatDissipationComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Reads the item's dissipation block (going live does this).
  void ApplyItemData();
  bool HasBlock() const { return hasBlock_; }

  // The rate of heat shed now, and the visual values (written into the
  // four parameters when write is set).
  float DissipationRate(bool write, Outputs* outputs = nullptr) const;

  // IHeatAbsorber.
  float CurrentCapacity() const override;
  float Capacity() const override { return block_.maxRate; }
  float AbsorbHeat(float heat, float dt) override;

  // ISignatureSource: the first current value grows with the work done;
  // the first full value is the signature factor.
  float GetChannel0() const override;
  float GetChannel1() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel3() const override { return block_.signatureFactor; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }

  // The radiator toggle; never leaves the update list.
  bool Update();
  SubscriberSlot slot_;

 private:
  // The plant's distributor while its module is live, through the ship's
  // own plant component when it is one (no handle copied).
  const IPowerDistributor* LiveDistributor() const;

  InterfaceRef<ShipHeatState> heatLevel_;
  InterfaceRef<IShipHeat> shipHeat_;
  InterfaceRef<ISignature> signature_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<IDriveState> drive_;
  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IModule> module_;
  // The module's view of the ship's table (names under the slot's
  // prefix), else a table of the module's own.
  InterfaceRef<IModuleParams> shipParams_;
  InterfaceRef<GenericParamTable> params_;
  Block block_;
  bool hasBlock_ = false;
  // The four visual parameters (null until going live) and, bound through
  // the ship's table, their values.
  float* outputs_[4] = {nullptr, nullptr, nullptr, nullptr};
  ParamValueRef outputValues_[4];
  bool absorberAdded_ = false;
  bool sourceAdded_ = false;
  bool subscribed_ = false;
};

class ModuleSignatureComponent final : public ComponentBase, public ISignatureSource {
 public:
  static constexpr const char* kClassName = "ModuleSignatureComponent";
  static constexpr uint32_t kClassKey = 0x3F69E8C5u;
  static constexpr uint32_t kPoolSize = 256;

  ModuleSignatureComponent(GameObject* owner, const void* data);
  ~ModuleSignatureComponent() override;

  void OnActivated() override;
  void OnDeactivated() override;

  // ISignatureSource: the record's first and second values (the current
  // ones only while the module is on); 0 without a record.
  float GetChannel0() const override { return IsOn() ? values_[0] : 0.0f; }
  float GetChannel1() const override { return IsOn() ? values_[1] : 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel3() const override { return values_[0]; }
  float GetChannel4() const override { return values_[1]; }
  float GetChannel5() const override { return 0.0f; }

 private:
  bool IsOn() const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<ISignature> signature_;
  float values_[2] = {0.0f, 0.0f};
  bool sourceAdded_ = false;
};

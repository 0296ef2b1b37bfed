// ElectronicCountermeasure: the component of an ECM module. While the
// pilot holds the activation (or "ECMForceActivate" holds it) on a
// deployed, switched-on hardpoint it takes its activation power once and
// charges over the charge time, heating the ship (times the definition's
// overheat factor while "ECMOverheat" is active); on release or at full
// charge it emits a pulse of radius charge × range: guided munitions in it
// lose their lock and limpet drones in it give up ("ECMCauseMalfunctions"
// also rolls the own ship's modules' damage malfunctions). Then it cools
// down for the cooldown time. Too little stored energy for the activation
// shows status bit 2. Decisions are the authority's; other machines see
// the pulse through ShowPulse, a remote call of one float (not finite:
// refused; otherwise held in 0 to the range). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class ILooseOctree;
template <class... Args>
class TypedRemoteMethod;

class IElectronicCountermeasure {
 public:
  static constexpr const char* kInterfaceName = "IElectronicCountermeasure";
  virtual float Charge() const = 0;
  // Charge × range.
  virtual float PulseStrength() const = 0;
  virtual float Range() const = 0;
  virtual float CooldownElapsed() const = 0;

 protected:
  ~IElectronicCountermeasure() = default;
};

class ElectronicCountermeasure final : public ComponentBase, public IElectronicCountermeasure {
 public:
  static constexpr const char* kClassName = "ElectronicCountermeasure";
  static constexpr uint32_t kClassKey = 0x8237B11Fu;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr const char* kOwnerTag = "ElectronicCountermeasure";
  static constexpr const char* kHeatSource = "ECM";
  static constexpr const char* kForceActivate = "ECMForceActivate";
  static constexpr const char* kOverheat = "ECMOverheat";
  static constexpr const char* kCauseMalfunctions = "ECMCauseMalfunctions";
  enum State : uint8_t { kReady = 0, kCharging = 1, kCoolingDown = 2 };

  // The component's definition: the emitter node's name and the overheat
  // factor.
  struct Definition {
    Ptr32<const char> nodeName;
    float overheatFactor;
  };
  struct Tuning {
    float range = 0.0f;
    float chargeTime = 0.0f;
    float heatPerSecond = 0.0f;
    float activationPower = 0.0f;
    float cooldownTime = 0.0f;
  };
  // What one update reaches; any may be null.
  struct Links {
    IPowerConsumer* power = nullptr;
    const IModulePowerState* powerState = nullptr;
    IHardpoint* hardpoint = nullptr;
    const IModuleActivation* activation = nullptr;
    IMalfunctions* malfunctions = nullptr;
    IShipHeat* heat = nullptr;
    IHardpointAudio* audio = nullptr;
    ISensorContacts* radar = nullptr;
    const IModuleProvider* modules = nullptr;
    ILooseOctree* index = nullptr;
    IEffectService* effects = nullptr;
    const IShipControl* control = nullptr;
    oVector4 shipPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    oMatrix44 nodeWorld = oMatrix44::Identity();
  };

  ElectronicCountermeasure(GameObject* owner, const void* data);
  ~ElectronicCountermeasure() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Reads the ECM record and the pulse effect's name of the module's item.
  void BindItem(const ItemHandle& item);
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  void SetPulseEffect(const char* name) { pulseEffect_ = name; }
  // One frame; the decisions only with authority.
  void Step(const Links& links, float dt, bool authority);
  bool FrameUpdate(float dt);
  // Shows the pulse's effect here (not on the local player's own ship);
  // a peer's strength that is not finite is refused, others are held in
  // 0 to the range.
  void ShowPulse(float strength, IEffectService* effects, const IShipControl* control, IHardpointAudio* audio,
                 const oMatrix44& at);

  // IElectronicCountermeasure.
  float Charge() const override { return charge_; }
  float PulseStrength() const override { return charge_ * tuning_.range; }
  float Range() const override { return tuning_.range; }
  float CooldownElapsed() const override { return cooldownElapsed_; }

  uint8_t GetState() const { return state_; }
  float CooldownFraction() const { return cooldownFraction_; }
  // The strength of the last pulse emitted here (negative: none yet).
  float LastPulse() const { return lastPulse_; }

  SubscriberSlot slot_;

 private:
  void EmitPulse(const Links& links, float strength);
  float OverheatFactor() const;
  const char* NodeName() const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IPowerConsumer> power_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<IMalfunctions> malfunctions_;
  InterfaceRef<IHardpointAudio> audio_;
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IShipHeat> heat_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IModuleProvider> modules_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ISensorContacts> radar_;
  TypedRemoteMethod<uint32_t>* showPulse_ = nullptr;

  Tuning tuning_;
  const char* pulseEffect_ = nullptr;
  IEffectInstance* pulse_ = nullptr;
  bool bound_ = false;
  bool subscribed_ = false;
  uint8_t state_ = kReady;
  float charge_ = 0.0f;
  float cooldownElapsed_ = 0.0f;
  float cooldownFraction_ = 1.0f;
  float lastPulse_ = -1.0f;
};

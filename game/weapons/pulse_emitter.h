// PulseEmitter: a hardpoint device that charges while activated (its
// activation input, or the ship's pulse-emitter flag) on a deployed,
// switched-on hardpoint, paying power per second of charging; at the charge
// time it emits once: its effect leaves its node along the node's forward
// axis at the launch speed plus the ship's velocity, the radar hears the
// record's radar value and the audio mix is signalled. It charges again
// only after the activation is released. A refused payment (or holding on
// after the emission) shows status bit 2 and pauses the charge. Runs on
// every machine from the inputs it reads. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/audio_mix_state.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IShipControl;

class IPulseEmitter {
 public:
  static constexpr const char* kInterfaceName = "IPulseEmitter";
  virtual float ChargeTime() const = 0;
  virtual bool HasEmitted() const = 0;

 protected:
  ~IPulseEmitter() = default;
};

class PulseEmitter final : public ComponentBase, public IPulseEmitter {
 public:
  static constexpr const char* kClassName = "PulseEmitter";
  static constexpr uint32_t kClassKey = 0xF47F1A29u;
  static constexpr uint32_t kPoolSize = 20;

  // The component's definition: its model node's name.
  struct Definition {
    Ptr32<const char> nodeName;
  };
  struct Tuning {
    float radarValue = 0.0f;
    float chargeTime = 0.0f;
    float launchSpeed = 0.0f;
    float powerPerSecond = 0.0f;
  };
  // What one update reaches; any may be null.
  struct Links {
    bool ready = false;  // the item record and the node exist
    const IModuleActivation* activation = nullptr;
    bool shipFlag = false;  // the ship's control block byte for the device
    IHardpoint* hardpoint = nullptr;
    const IModulePowerState* powerState = nullptr;
    IPowerConsumer* power = nullptr;
    IMalfunctions* malfunctions = nullptr;
    IEffectService* effects = nullptr;
    ISensorContacts* radar = nullptr;
    IAudioMixState* mix = nullptr;
    oMatrix44 nodeWorld = oMatrix44::Identity();
    oVector4 shipVelocity = oVector4::Zero();
  };

  PulseEmitter(GameObject* owner, const void* data);
  ~PulseEmitter() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Reads the emitter record and the effect's name of the module's item.
  void BindItem(const ItemHandle& item);
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  void SetEffect(const char* name) { effect_ = name; }
  void Step(const Links& links, float dt);
  bool FrameUpdate(float dt);

  // IPulseEmitter.
  float ChargeTime() const override { return tuning_.chargeTime; }
  bool HasEmitted() const override { return emitted_; }

  float Elapsed() const { return elapsed_; }
  bool IsCharging() const { return charging_; }

  SubscriberSlot slot_;

 private:
  const char* NodeName() const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IPowerConsumer> power_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IMalfunctions> malfunctions_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ISensorContacts> radar_;
  InterfaceRef<IAudioMixState> mix_;

  Tuning tuning_;
  const char* effect_ = nullptr;
  bool hasRecord_ = false;
  bool bound_ = false;
  bool subscribed_ = false;
  float elapsed_ = 0.0f;
  bool emitted_ = false;
  bool charging_ = false;
};

// HeatsinkLauncher: the component of a heat sink launcher module. It holds
// one heat sink ready, reloads it one at a time from the module's
// ammunition store and, on the hardpoint's trigger or a request, spends the
// launch energy and deploys it: for the deploy time it absorbs the ship's
// heat at its absorption rate and feeds energy back into the distributor's
// channel 0; then it ejects the spent heat sink as an object that carries
// the absorbed heat away. The pilot hears "$HeatsinkDeployStart;" and
// "$HeatsinkDeployFinish;". Status bit 2 shows too little energy for a
// launch. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"

class HeatsinkLauncher final : public ComponentBase,
                               public IHeatAbsorber,
                               public ISignatureSource,
                               public IHeatsinkLauncher,
                               public IMagazine {
 public:
  static constexpr const char* kClassName = "HeatsinkLauncher";
  static constexpr uint32_t kClassKey = 0x955F344Eu;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr const char* kDeployStart = "$HeatsinkDeployStart;";
  static constexpr const char* kDeployFinish = "$HeatsinkDeployFinish;";

  HeatsinkLauncher(GameObject* owner, const void* data);
  ~HeatsinkLauncher() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Reads the heat sink record of the module's item and its launch energy.
  void BindItem(const ItemHandle& item);
  // The prototype of the canister a heat sink ammunition item launches:
  // the first word of the record its ammunition record names at byte 16
  // (the canister's own record, which goes on with its effects and
  // cooling); null when either is absent or leaves the item's data.
  static const char* CanisterPrototype(const ItemHandle& ammunition);
  void Update(float dt);
  bool FrameUpdate(float dt);

  // IHeatAbsorber.
  float CurrentCapacity() const override { return deploying_ ? absorptionRate_ : 0.0f; }
  float Capacity() const override { return absorptionRate_; }
  float AbsorbHeat(float heat, float dt) override;
  // The heat model starts each pass afresh.
  void EndHeatPass() { taken = 0.0f; }

  // ISignatureSource: the absorbed heat while deploying, on channel 1.
  float GetChannel0() const override { return 0.0f; }
  float GetChannel1() const override { return deploying_ ? signatureFactor_ * absorbedTotal_ : 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }

  // IHeatsinkLauncher.
  void LaunchHeatsink() override;
  bool CanLaunch() const override;
  void RequestLaunch() override { launchRequested_ = true; }
  bool IsBusyOrLoaded() const override { return deploying_ || loaded_; }
  bool IsDeploying() const override { return deploying_; }
  float GetDeployTime() const override { return deployTime_; }

  // IMagazine.
  int32_t RoundsLoaded() const override { return loaded_ ? 1 : 0; }
  int32_t ClipSize() const override { return 1; }
  void Reload() override { loaded_ = true; }
  void SetStartLoaded(bool loaded) override { loaded_ = loaded; }
  void SetRounds(int32_t rounds) override { loaded_ = rounds > 0; }

  float AbsorbedTotal() const { return absorbedTotal_; }

  SubscriberSlot slot_;

 private:
  void Post(const char* token);

  InterfaceRef<IModule> module_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<IAmmoConsumer> consumer_;
  InterfaceRef<IAmmoStore> store_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IPowerConsumer> power_;
  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IShipHeat> shipHeat_;
  InterfaceRef<IShipMessages> messages_;
  InterfaceRef<ISignature> signature_;

  bool bound_ = false;
  float deployTime_ = 0.0f;
  float absorptionRate_ = 0.0f;
  float energyPerSecond_ = 0.0f;
  float signatureFactor_ = 0.0f;
  float launchValues_[2] = {0.0f, 0.0f};
  float launchEnergy_ = 0.0f;
  float absorbedTotal_ = 0.0f;
  bool deploying_ = false;
  bool launchRequested_ = false;
  float deployTimer_ = 0.0f;
  bool loaded_ = true;
  bool absorberAdded_ = false;
  bool signatureAdded_ = false;
  bool subscribed_ = false;
};

// ChaffLauncher: the component of a chaff launcher module. It holds one
// charge; on the pilot's fire group, a request (IChaffLauncher, from the
// ship's countermeasure trigger) or a forcing malfunction it deploys it on
// a deployed, switched-on hardpoint, stays active for the deploy time and
// then reloads one charge from the hardpoint's ammunition store. The
// module's malfunctions can jam it ("ChaffJam": only presses, not a held
// trigger, shorten the jam) or slow the reload ("ChaffSlowReload").
//
// The authority decides the state; {state, loaded} travel as one 16-bit
// replicated value (state in the low byte), and every machine plays the
// "ChaffLauncher" machine ("Chaffing" while deploying, else "Idle") and
// the hardpoint sound from it. Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/bound_interface.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"

class ChaffLauncher final : public ComponentBase, public IChaffLauncher, public IMagazine {
 public:
  static constexpr const char* kClassName = "ChaffLauncher";
  static constexpr uint32_t kClassKey = 0x7F06770Fu;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr const char* kMachineName = "ChaffLauncher";
  static constexpr const char* kChaffingState = "Chaffing";
  static constexpr const char* kIdleState = "Idle";
  static constexpr const char* kForceActivate = "ChaffForceActivate";
  static constexpr const char* kJam = "ChaffJam";
  static constexpr const char* kSlowReload = "ChaffSlowReload";
  enum State : uint8_t { kReady = 0, kDeploying = 1, kJammed = 2, kReloading = 3 };

  // The component's definition: slow-reload factor, jam-clear factor and
  // jam-clear cap (f32 each); a shorter block reads 0 for what it lacks.
  static constexpr uint32_t kSlowReloadFactor = 0;
  static constexpr uint32_t kJamClearFactor = 4;
  static constexpr uint32_t kJamClearCap = 8;

  // What one update reaches; any may be null.
  struct Links {
    IHardpoint* hardpoint = nullptr;
    IModuleActivation* activation = nullptr;
    const IModulePowerState* power = nullptr;
    IMalfunctions* malfunctions = nullptr;
    IAmmoStore* store = nullptr;
    IHardpointAudio* audio = nullptr;
    const BoundInterface* machine = nullptr;
  };
  struct Timing {
    float deployTime = 0.0f;
    float jamTime = 0.0f;
    float reloadTime = 0.0f;
  };

  ChaffLauncher(GameObject* owner, const void* data);
  ~ChaffLauncher() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override { ApplyPacked(replicated_); }
  // A peer's value; a state above 3 or bits above the 16 are refused
  // (false).
  bool ApplyPacked(uint32_t value);

  // Reads the chaff record of the module's item.
  void BindItem(const ItemHandle& item);
  void SetTiming(const Timing& timing) { timing_ = timing; }
  // One frame: the decisions on the authority, the machine and sound
  // everywhere; answers whether the state changed (the object is then
  // marked dirty).
  bool Step(const Links& links, float dt, bool authority);
  bool FrameUpdate(float dt);

  // IChaffLauncher.
  bool CanDeploy() const override { return state_ == kReady && loaded_; }
  void RequestDeploy() override { deployRequest_ = true; }
  bool IsDeploying() const override { return state_ == kDeploying; }
  bool IsReloading() const override { return state_ == kReloading; }
  float ActiveRemaining() const override { return activeRemaining_; }
  float ReloadRemaining() const override { return reloadRemaining_; }

  // IMagazine.
  int32_t RoundsLoaded() const override { return loaded_ ? 1 : 0; }
  int32_t ClipSize() const override { return 1; }
  void Reload() override { loaded_ = true; }
  void SetStartLoaded(bool loaded) override { loaded_ = loaded; }
  void SetRounds(int32_t rounds) override { loaded_ = rounds != 0; }

  uint8_t GetState() const { return state_; }
  // The replicated value: state in the low byte, loaded in the high one.
  uint16_t Packed() const { return static_cast<uint16_t>(state_ | (loaded_ ? 0x100 : 0)); }

  SubscriberSlot slot_;

 private:
  float DefinitionFloat(uint32_t offset) const;

  InterfaceRef<IModule> module_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<IModulePowerState> power_;
  InterfaceRef<IMalfunctions> malfunctions_;
  InterfaceRef<IAmmoStore> store_;
  InterfaceRef<IHardpointAudio> audio_;
  BoundInterface machine_;
  // The 16-bit {state, loaded} value, sent in a 32-bit word.
  uint32_t replicated_ = 0x100;

  Timing timing_;
  bool bound_ = false;
  bool subscribed_ = false;
  uint8_t state_ = kReady;
  bool loaded_ = true;
  float activeRemaining_ = 0.0f;
  float reloadRemaining_ = 0.0f;
  float lastJamStep_ = 0.0f;
  bool deployRequest_ = false;
  bool previousRequest_ = false;
};

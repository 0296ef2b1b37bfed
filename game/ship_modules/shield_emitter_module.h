// ShieldEmitterModule: a ship's shield, on the object of its shield
// generator module. It holds the shield's strength, takes every dose that
// hits the shield (through its own IDamageable, which the bubble's
// ShieldZone forwards to), soaks it, lets the dose that breaks the shield
// through to the hull, breaks the shield when its strength runs out and
// reforms it once it has recharged past a share of its maximum, and
// recharges it from the module's capacitor channel after a delay. The
// maximum, the soak, the multipliers and the recharge figures come from the
// generator through the ship's defence system.
//
// Damage is applied on the module's authority; other machines send it
// there (ApplyDamage, under the peer dose rule). The strength, the time
// since the last hit and the recharging flag replicate; received values
// that are not finite are ignored with a log line.
//
// The bubble is drawn from the model the module's mount name names, looked
// up in the ship item's data: the first readiness phase waits for that data
// and makes two instances of the model (the bubble and its distortion pass,
// whose materials are renamed "<name>_Distort"), both reading the shader
// parameters of ShieldShaderParams. Each frame the instances follow the
// ship and take the parameters that moved; each view gets the bubble, then
// the distortion pass, while something is to be shown. Without a rendering
// service or a loaded model there is no bubble to draw (the shield works
// the same).
//
// Weapons hit the bubble's collision body: the first body of the same
// model's physics, made once the bubble object is live, the physics service
// and the ship's location are there and the ship's data is loaded. The
// body carries the bubble object's identity (its lookups answer the
// bubble's ShieldZone), follows the ship each frame, and is in the physics
// world while the shield is up: a broken shield takes it out, so shots pass
// through to the hull, and a reformed one puts it back. Without a physics
// service, a model or a physics description there is no body; the shield
// then takes only the doses handed to it (or to its zone) directly.
//
// The remote methods, in order: ApplyDamage, ShowImpact, BeginChargeVisual,
// EndChargeVisual, FinishChargeVisual. Game thread.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/model_transform.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_name_overrides.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/damage_region.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "game/physics/physics_body_owner.h"
#include "game/ship_modules/shield_bubble.h"
#include "src/core/app/subscriber_hub.h"

class ILocationLighting;
class IPhysicsSystem;
class IRenderingService;
class MaterialBindingProvider;
class ModelInstance;
class omModelInstance;
struct omModel2Model;

// The owner of a shield bubble's collision body: it answers through the
// bubble object (its registry, then its ancestors), so whoever strikes the
// body finds the bubble's ShieldZone and the object's handle. A bubble
// object that has gone answers nothing.
class ShieldBubbleBodyOwner final : public PhysicsBodyOwner {
 public:
  void* LookupBodyInterface(InterfaceId id) const override;
  oStringA OwnerName() const override;
  GameObjectHandle bubble;
};

// The bubble's shader parameters as its materials read them: one value
// record per parameter of ShieldBubble, by its name and kind. Take copies
// the parameters whose change counters moved since the last take.
class ShieldShaderParams final : public MaterialParameterSource {
 public:
  ShieldShaderParams();
  ~ShieldShaderParams();
  ShieldShaderParams(const ShieldShaderParams&) = delete;
  ShieldShaderParams& operator=(const ShieldShaderParams&) = delete;

  void Contribute(MaterialParamBindings& parameters) override;
  // Answers the parameters copied.
  uint32_t Take(const ShieldBubble& bubble);
  // The value as the materials see it (x for floats, bools and integers).
  float Value(uint32_t index, uint32_t component = 0) const;

 private:
  std::vector<std::unique_ptr<FloatParamValue>> floats_;
  std::vector<std::unique_ptr<BoolParamValue>> bools_;
  std::vector<std::unique_ptr<IntParamValue>> ints_;
  std::vector<std::unique_ptr<VectorParamValueA>> vectors_;
  uint32_t taken_[ShieldBubble::kParamCount] = {};
};

class ShieldEmitterModule final : public ComponentBase, public IShieldEmitter, public IShipShield, public IDamageable {
 public:
  static constexpr const char* kClassName = "ShieldEmitterModule";
  static constexpr uint32_t kClassKey = 0x6E46BC5Eu;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr const char* kBubblePrototype = "ShipShield";
  static constexpr float kBatchSeconds = 0.2f;
  static constexpr float kBatchThreshold = 0.001f;
  // Strength at or below this counts as none.
  static constexpr float kNoStrength = 1.1920929e-7f;
  // Without generator data.
  static constexpr float kDefaultReformDelay = 16.0f;
  static constexpr float kDefaultReformFraction = 0.5f;
  static constexpr float kDefaultBrokenRegenRate = 2.0f;
  // The ship data record (definition record 11).
  static constexpr uint32_t kRumbleThresholdByte = 720;
  static constexpr uint32_t kRumbleDecayByte = 724;
  static constexpr int32_t kBreakNoticeKind = 1;
  static constexpr int32_t kReformNoticeKind = 0;
  static constexpr const char* kBreakNotice = "$ShieldBreak;";
  static constexpr const char* kReformNotice = "$ShieldReform;";

  ShieldEmitterModule(GameObject* owner, const void* data);
  ~ShieldEmitterModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override;
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override;
  // The bubble's model: waits for the ship's item data.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // IShieldEmitter.
  void SetGenerator(const GameObjectHandle& generator) override { (void)generator; }
  void BeginCharge(float first, float second) override;
  void EndCharge(bool success) override;
  void ShowImpactAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                    float strength) override;
  IDamageable* GetDamageable() override { return this; }
  float GetStrengthFraction() const override;
  float GetReformProgress() const override;
  float GetDelayProgress() const override;
  float GetTimeToReform() const override;
  bool IsBroken() const override { return isBroken_; }
  bool IsRecharging() const override { return isRecharging_; }
  void AddStrength(float amount) override;

  // IShipShield (the defence system's names of the same answers).
  void TakeImpact(const oVector4& direction, const oVector4& position, float strength) override {
    ShowImpactAt(position, direction, oVector4::Zero(), strength);
  }
  IDamageable* GetDamageReceiver() override { return this; }
  float GetLevel() const override { return GetStrengthFraction(); }
  float GetReformTime() const override { return GetTimeToReform(); }

  // IDamageable: positions and directions in the ship's frame.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override;

  // The ApplyDamage method's body on the authority.
  void TakeDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                  const DamageInfo& dose);
  // The main pass (dt in seconds).
  bool Update(float dt);
  SubscriberSlot slot_;
  // The draw pass: one view's submission (a ModelRenderView).
  bool SubmitView(const void* view);
  UpdateSlot renderSlot_;
  ModelInstance* BubbleInstance() const { return bubbleInstance_; }
  ModelInstance* DistortionInstance() const { return distortionInstance_; }
  const MaterialNameOverrides& DistortionNames() const { return distortionNames_; }
  const ShieldShaderParams* ShaderParams() const { return shaderParams_.get(); }

  float Strength() const { return strength_; }
  float MaxStrength() const { return maxStrength_; }
  float TimeSinceHit() const { return timeSinceHit_; }
  float Rumble() const { return rumble_; }
  const DamageInfo& PendingDose() const { return pendingDose_; }
  const DamageRegion& Region() const { return region_; }
  const GameObjectHandle& BubbleObject() const { return shieldObject_; }
  // The bubble's collision body (null until made) and whether it was
  // handed to the physics world.
  oPhysics::Body* CollisionBody() const { return collisionBody_; }
  bool IsBodyInWorld() const { return bodyInWorld_; }
  const ShieldBubble& Bubble() const { return bubble_; }
  ShieldBubble& Bubble() { return bubble_; }
  bool IsAuthority() const { return isAuthority_; }
  const PeerDoseReceiver& PeerView() const { return peer_; }
  // The replicated variables as the replication writes and reads them.
  float* SentStrength() { return &sentStrength_; }
  float* SentTimeSinceHit() { return &sentTimeSinceHit_; }

 private:
  const ShieldGeneratorData* GeneratorData() const;
  IModulePowerState* PowerState() const { return powerState_.Get(); }
  bool ModuleIsOn() const;
  bool ShipHasData() const;
  float ShipDataFloat(uint32_t byte) const;
  float ReformFraction() const;
  float ReformDelay() const;
  // The same with the generator data a pass has already looked up.
  float ReformFraction(const ShieldGeneratorData* data) const;
  float ReformDelay(const ShieldGeneratorData* data) const;
  void SetStrength(float value);
  void SetTimeSinceHit(float value);
  void SetTimeSinceHit(float value, const ShieldGeneratorData* data);
  void Break();
  void Reform();
  void SendDamage(const oVector4& position, const oVector4& direction, const oVector4& opposite, const DamageInfo& dose,
                  uint32_t tag);
  bool LocalPlayerDealt(const DamageInfo& dose) const;
  void PassToHull(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                  const DamageInfo& dose);
  void SpawnBubble();
  // Aims the bubble's zone at this shield once the zone is attached.
  void LinkBubble();
  // The ShowImpact method's body (every machine).
  void RunShowImpact(const WirePosition& position, const WirePosition& direction, uint32_t strength,
                     const oStringA& name);
  void NoteAuthority();
  // The impact-effects record of the module's item (null without one).
  bool ImpactEffects(ShieldImpactEffects* out) const;
  // The bubble's two instances of the mount's model, when it is loaded.
  void MakeBubbleModel();
  void TakeLateModel();
  // Both instances at the ship's transform, their parameters pushed.
  void PlaceBubble(const oMatrix44& transform);
  void DestroyBubbleModel();
  // The model the module's mount name names in the ship's data (null while
  // none is loaded).
  const omModel2Model* MountModel() const;
  // The collision body, once its object, the physics service, the location
  // and the ship's data are there (tried once those are).
  void MakeCollisionBody();
  void AddBodyToWorld();
  void RemoveBodyFromWorld();
  // The body at its place in the model times the ship's transform.
  void PlaceCollisionBody(const oMatrix44& ship);
  void DestroyCollisionBody();

  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IDamageable> hull_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ISpaceShip> ship_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  InterfaceRef<IModulePowerState> powerState_;
  InterfaceRef<IPowerConsumer> consumer_;
  InterfaceRef<ISupercruise> supercruise_;
  InterfaceRef<IShipMessages> messages_;

  float strength_ = 1.0f;
  float maxStrength_ = 1.0f;
  float strengthFraction_ = 1.0f;
  float timeSinceHit_ = 0.0f;
  bool isRecharging_ = false;
  bool isBroken_ = false;
  bool isAuthority_ = false;
  bool firstUpdate_ = true;
  // The generator serving the shield and its interfaces, looked up again
  // only when the defence names another generator or its handle names
  // another object.
  struct GeneratorBinding {
    GameObjectHandle module;
    const void* object = nullptr;
    const IShieldGenerator* generator = nullptr;
    const IModulePowerState* state = nullptr;
  };
  GeneratorBinding generator_;
  const GeneratorBinding& BindGenerator(const GameObjectHandle& generator);
  bool registeredWithDefence_ = false;
  bool subscribed_ = false;
  DamageInfo pendingDose_;
  oVector4 pending_[3] = {oVector4::Zero(), oVector4::Zero(), oVector4::Zero()};
  float batchTimer_ = 0.0f;
  DamageRegion region_;
  float rumble_ = 0.0f;
  GameObjectHandle shieldObject_;
  bool bubbleLinked_ = false;
  ShieldBubble bubble_;
  // The bubble's model and its instances.
  ItemDataRef shipData_;
  bool shipDataAsked_ = false;
  bool modelTried_ = false;
  std::unique_ptr<ShieldShaderParams> shaderParams_;
  MaterialNameOverrides distortionNames_;
  ModelInstance* bubbleInstance_ = nullptr;
  ModelInstance* distortionInstance_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  bool drawSubscribed_ = false;
  // The bubble's collision body.
  IPhysicsSystem* physics_ = nullptr;
  omModelInstance* collisionInstance_ = nullptr;
  oPhysics::Body* collisionBody_ = nullptr;
  ModelTransform bodyLocal_ = ModelTransform::Identity();
  ShieldBubbleBodyOwner bodyOwner_;
  bool bodyInWorld_ = false;
  bool collisionTried_ = false;
  uint32_t physicsWait_ = 0;
  static constexpr uint32_t kPhysicsAskPasses = 60;

  // The replicated values.
  float sentStrength_ = 1.0f;
  float sentTimeSinceHit_ = 0.0f;
  uint32_t sentRecharging_ = 0;
  // The values last gathered for the peers.
  float gatheredStrength_ = -1.0f;
  float gatheredTimeSinceHit_ = -1.0f;
  uint32_t gatheredRecharging_ = 2;
  MessageDispatcher* dispatcher_ = nullptr;

  PeerDoseReceiver peer_;
  PeerDoseMethod<WirePosition, WirePosition, WirePosition, uint32_t>* applyDamage_ = nullptr;
  TypedRemoteMethod<WirePosition, WirePosition, uint32_t, oStringA>* showImpact_ = nullptr;
  TypedRemoteMethod<uint32_t>* beginChargeVisual_ = nullptr;
  TypedRemoteMethod<uint32_t>* endChargeVisual_ = nullptr;
  TypedRemoteMethod<>* finishChargeVisual_ = nullptr;
};

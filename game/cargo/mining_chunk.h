// MiningChunkComponent: the behaviour of a "MiningChunk" object, a fragment
// a mining weapon knocked off a body. It carries its mineral contents (the
// materials and their fractions, replicated as "T_MineralContents"), the
// item whose model it shows and the ship whose mining made it; the
// authority picks the model from the main mineral when the object goes
// live and kills the chunk when its lifetime runs out; a scoop collects it
// (Destroy on every machine) after handing its contents to a refinery.
// While active it is a radar signature provider of the nearest object
// (itself or an ancestor) offering ISignature and an item of kind 3 in the
// scene's loose octree, and it plays a looping idle sound of its kind. Its
// rig's root body keeps its location: the body drives the location every
// frame, and a replicated update or the third pass puts the location back
// onto the body.
//
// Its description record: default model item names (slot and count),
// lifetime and replication period (seconds).
//
// Game thread. The description's name list is checked against the
// resource arena; a name that does not end there is skipped.
#pragma once

#include <cstdint>

#include <memory>

#include "engine/objects/component_base.h"
#include "engine/replication/remote_method.h"
#include "game/cargo/remote_arguments.h"
#include "game/interfaces/component_audio.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/signature.h"
#include "src/core/app/subscriber_hub.h"

class IItemDatabase;
class IKinematicRig;
class OctreeSceneItem;
namespace oPhysics {
class RigidBody;
}

// The mineral a draw r picks: the first whose running sum of fractions
// reaches r; -1 for an empty list.
int32_t PickMineralIndex(const oArray<FragmentShare>& contents, float r);

struct MiningChunkDescription {
  uint32_t defaultModels;  // arena slot of an array of name slots
  uint32_t defaultModelCount;
  float lifetime;
  float replicationPeriod;
};
static_assert(sizeof(MiningChunkDescription) == 16);

class MiningChunkComponent final : public ComponentBase,
                                   public IMiningChunk,
                                   public ICollectable,
                                   public IHealth,
                                   public ISignatureSource {
 public:
  static constexpr const char* kClassName = "MiningChunkComponent";
  static constexpr uint32_t kClassKey = 0x6BFFA693u;
  static constexpr uint32_t kOctreeKind = 3;
  static constexpr uint32_t kSoundVariant = 2;
  static constexpr uint32_t kIdleSoundFlags = 0x14;

  MiningChunkComponent(GameObject* owner, const void* data);
  ~MiningChunkComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override { ChooseModel(); }
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override { markOnGather_ = true; }
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override { bodySyncRequest_ = true; }

  // IMiningChunk.
  void AddMineral(const ItemHandle& material, float fraction) override;
  const oArray<FragmentShare>* GetContents() const override { return &contents_; }
  void SetKind(ChunkKind kind) override { kind_ = kind; }
  void SetLinkedObject(const GameObjectHandle& object) override;
  GameObjectHandle GetLinkedObject() const override { return linkedObject_; }
  const oStringA* GetDisplayToken() const override { return &displayToken_; }

  // ICollectable.
  void Collect() override;

  // IHealth.
  float GetHealthFraction() const override;
  HealthPair GetDamageFraction() const override { return {1.0f, 1.0f - GetHealthFraction()}; }
  HealthPair GetDamageAmount() const override { return {1.0f, description_.lifetime - remaining_}; }

  // ISignatureSource: floats 2, 3 and 1 of the model item's sensor record,
  // twice.
  float GetChannel0() const override { return SensorValue(2); }
  float GetChannel1() const override { return SensorValue(3); }
  float GetChannel2() const override { return SensorValue(1); }
  float GetChannel3() const override { return SensorValue(2); }
  float GetChannel4() const override { return SensorValue(3); }
  float GetChannel5() const override { return SensorValue(1); }

  // The authority's pick of the model item from the contents (a draw r in
  // [0, sum of fractions): the first mineral whose running sum reaches r).
  void ChooseModel();
  // The three passes (all stay subscribed): the location onto the body
  // after a replicated update; the lifetime, with the body onto the
  // location, the rig and the octree item; the location onto the body.
  bool SyncBodyOnRequest(float dt);
  bool UpdateLifetime(float dt);
  bool SyncBody(float dt);
  // "$MiningChunk_of_<n>" with ":#item<i>=<name key>" per mineral and ";".
  void RebuildDisplayToken();

  const ItemHandle& ModelItem() const { return modelItem_; }
  void SetModelItem(const ItemHandle& item) { modelItem_ = item; }
  const oStringA& IdleSoundName() const { return idleSoundName_; }
  float RemainingLifetime() const { return remaining_; }
  bool BodySyncRequested() const { return bodySyncRequest_; }
  const OctreeSceneItem* OctreeItem() const { return octreeItem_; }
  oPhysics::RigidBody* Body() const { return body_; }

  SubscriberSlot syncRequestSlot_;
  SubscriberSlot lifetimeSlot_;
  SubscriberSlot syncSlot_;

 private:
  ItemHandle ModelFromNames(const uint32_t* names, uint32_t count) const;
  float SensorValue(uint32_t index) const;
  void Subscribe(bool on);

  MiningChunkDescription description_{};
  TypedRemoteMethod<>* destroy_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* setLinked_ = nullptr;
  IItemDatabase* items_ = nullptr;
  oArray<FragmentShare> contents_;
  ItemHandle modelItem_;
  GameObjectHandle linkedObject_;
  oStringA displayToken_;
  float remaining_ = 0.0f;
  oStringA idleSoundName_;
  ChunkKind kind_ = 0;
  bool bodySyncRequest_ = false;
  ISignature* signature_ = nullptr;
  bool markOnGather_ = false;
  bool subscribed_ = false;
  bool killed_ = false;
  IKinematicRig* rig_ = nullptr;
  oPhysics::RigidBody* body_ = nullptr;
  OctreeSceneItem* octreeItem_ = nullptr;
  std::unique_ptr<IComponentAudio> audio_;
  ComponentSoundEvent idleSound_;
};

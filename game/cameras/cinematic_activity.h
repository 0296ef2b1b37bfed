// CinematicActivity plays the cinematic of an item on its owner: it owns a
// cinematic manager in the item's data scope, registers the three track
// kinds, plays the item's description ("<item>:cinematic") from Start,
// advances it once a frame in the owner's per-frame hub and lets it go at
// Stop. Its data's first parameter is the slot of the item's name.
//
// CinematicObjectResolver turns the description's actor references into
// game objects for the player: an existing actor found in the owner's actor
// cache by actor id (lent out through a CinematicActorBinding), or a new
// object spawned in front of the "MainView" camera. It kills what it spawned
// when the player releases it.
//
// CinematicActivityHolderComponent holds the cinematic activity running on
// its object.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/cameras/cinematic_tracks.h"
#include "game/interfaces/cinematic_actors.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/cinematic/cinematic_manager.h"

class ICameraStackService;
class IPrototypeSpawner;
class ILocationContext;
class ISpawnModeQuery;

// A borrowed actor: forwards the player's use operations to the actor
// object's ISequenceActor while it has one, and interface queries to the
// object.
class CinematicActorBinding final : public ISequenceActor {
 public:
  explicit CinematicActorBinding(const GameObjectHandle& handle) : handle_(handle) {}

  bool IsValid() const override { return handle_.IsSet(); }
  bool IsPending() override;
  bool IsReady() override;
  void Activate() override;
  void Deactivate() override;
  void AttachTrack(CinematicTrack*) override {}
  void DetachTrack(CinematicTrack*) override {}
  void* QueryActorInterface(InterfaceId id) const override;

  const GameObjectHandle& Handle() const { return handle_; }

 private:
  ISequenceActor* Actor() const;

  GameObjectHandle handle_;
};

class CinematicObjectResolver final : public CinematicActorResolver {
 public:
  static constexpr uint32_t kExistingActor = 1u;
  static constexpr uint32_t kSpawnedActor = 2u;
  static constexpr const char* kMainView = "MainView";
  static constexpr float kFaceBack = 3.1415927f;

  // Looks the owner's services up once.
  explicit CinematicObjectResolver(IActivityOwner* owner);
  ~CinematicObjectResolver() override;

  // The item's words: actor id, the slot of the spawned prototype's name,
  // flags (bit 0 an existing actor, tested first; bit 1 a spawned one).
  bool Resolve(const CinematicItem* item, CinematicActor** actor, bool* borrowed) override;
  void Release(CinematicActor* actor) override;

  size_t SpawnedCount() const { return spawned_.size(); }
  size_t BorrowedCount() const { return borrowed_.size(); }

 private:
  ISequenceActor* Spawn(const char* prototype, GameObjectHandle* made);
  oMatrix44 MainViewTransform() const;

  ICinematicActorCache* cache_ = nullptr;
  IPrototypeSpawner* spawner_ = nullptr;
  const ISpawnModeQuery* spawnMode_ = nullptr;
  const ICameraStackService* stacks_ = nullptr;
  const ILocationContext* location_ = nullptr;
  std::map<CinematicActor*, GameObjectHandle> spawned_;
  std::map<CinematicActorBinding*, std::unique_ptr<CinematicActorBinding>> borrowed_;
};

class CinematicActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CinematicActivity";
  static constexpr uint32_t kClassKey = 0xA6731E5Fu;

  CinematicActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CinematicActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  float GetFloat() const override { return 0.0f; }
  void Stop() override;

  const ItemHandle& Item() const { return item_; }
  CinematicManager* Manager() const { return manager_.get(); }
  const CinematicHolderRef& Playing() const { return playing_; }
  bool IsSubscribed() const { return slot_.slot.GetState() != SubscriberSlot::kNone; }

 private:
  bool Advance(float dt);
  void FindBlock();

  IItemDatabase* items_ = nullptr;
  ICinematicActivityHolder* holder_ = nullptr;
  ItemHandle item_;
  ItemDataRef data_;
  std::unique_ptr<CinematicManager> manager_;
  CinematicHolderRef playing_;
  CinematicTrackKinds kinds_;
  UpdateSlot slot_;

  static const UpdatePass<CinematicActivity, &CinematicActivity::slot_, float, &CinematicActivity::Advance> kPass;
};

class CinematicActivityHolderComponent final : public ComponentBase, public ICinematicActivityHolder {
 public:
  static constexpr const char* kClassName = "CinematicActivityHolderComponent";
  static constexpr uint32_t kClassKey = 0xC4DA4398u;
  static constexpr uint32_t kPoolElements = 20;

  CinematicActivityHolderComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  Activity* GetActivity() const override { return activity_; }
  void SetActivity(Activity* activity) override { activity_ = activity; }
  Activity* ClearActivity(Activity* activity) override;

 private:
  Activity* activity_ = nullptr;
};

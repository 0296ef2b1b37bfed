// GameObject: a shared object of the game, built from components. It is a
// replicated object (oNetObject) on a record, keeps its own interface
// registry (newest first), a parent and children, its components in order,
// a name, the active and secondary flags and the text of its last readiness
// report. Components find services through the object's provider chain:
// an override, the object's own registry, its ancestors (parent first),
// then the global registry.
//
// Objects are made by the ObjectFactory and driven by their
// GameObjectSystem on the game thread; only ReadinessText may be read from
// any thread. A parent that would make the tree loop (the object itself, a
// descendant) or that belongs to another system is refused with a log line.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/interface_names.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object.h"
#include "src/core/platform/locks.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class ComponentBase;
class GameObject;
class GameObjectSystem;
class IAuthorityScore;

// Every object registers itself under this interface.
class IGameObject {
 public:
  static constexpr const char* kInterfaceName = "IGameObject";
  virtual bool IsValid() const { return true; }
  virtual GameObject* GetGameObject() = 0;
  virtual void GetHandle(GameObjectHandle& out) const = 0;
  void GetOwnHandle(GameObjectHandle& out) const { GetHandle(out); }

 protected:
  ~IGameObject() = default;
};
// The names components know the self interface by.
using IGameObjectSelf = IGameObject;
using GameObjectService = IGameObject;

// An optional override registry, asked before the object's own registry.
class IInterfaceOverrides {
 public:
  static constexpr const char* kInterfaceName = "IInterfaceOverrides";
  virtual void* FindOverride(InterfaceId id) const = 0;

 protected:
  ~IInterfaceOverrides() = default;
};

class GameObject final : public oNetObject, public ServiceResolver, private IGameObject {
 public:
  enum class Teardown : uint8_t { kNone, kRequested, kPolling };

  GameObject(GameObjectSystem* system, oNetObject::Factory* factory, const GameObjectHandle& record,
             const oStringA& name);
  ~GameObject() override;

  // The game object on a handle's record (null when none is attached or the
  // object is not a game object).
  static GameObject* FromHandle(const GameObjectHandle& handle);
  // The handle of the parent of a handle's game object (empty when there is
  // no object or it has no parent).
  static GameObjectHandle ParentHandleOf(const GameObjectHandle& handle);

  const oStringA& Name() const { return name_; }
  GameObjectSystem* System() const { return system_; }

  // Tree.
  bool SetParent(GameObject* parent);
  GameObject* Parent() const { return parent_; }
  const std::vector<GameObject*>& Children() const { return children_; }
  std::vector<GameObject*>::const_iterator ChildrenBegin() const { return children_.begin(); }
  std::vector<GameObject*>::const_iterator ChildrenEnd() const { return children_.end(); }
  GameObject* GetRoot();
  // The nearest object at or above from that registers implementation under
  // id (or anything under id).
  static GameObject* FindUpwardsWithInterface(GameObject* from, InterfaceId id, const void* implementation);
  static GameObject* FindUpwardsWithInterface(GameObject* from, InterfaceId id);

  // The object's own registry only.
  void* LookupInterface(InterfaceId id) const { return registry_.FindNewest(id); }
  // The provider chain.
  void* ProvideInterface(InterfaceId id) const;
  template <class I>
  I* ProvideInterface() const {
    return static_cast<I*>(ProvideInterface(InterfaceIdFor<I>()));
  }

  // Puts an override registry in front of the object's own registry (null
  // takes it away again); the overrides must outlive the object.
  void SetOverrides(IInterfaceOverrides* overrides);

  // Components in order; adding one runs its hook 9.
  void AddComponent(ComponentBase* component);
  const std::vector<ComponentBase*>& Components() const { return components_; }

  bool IsActive() const { return active_; }
  bool IsSecondaryOn() const { return secondary_; }
  MessageDispatcher& Dispatcher() { return dispatcher_; }
  // A whole copy of the last stored readiness report.
  oStringA ReadinessText() const;
  void StoreReadinessText(const oStringA& text);

  // Replication.
  void FinaliseVariables() override;
  void GoLive() override;
  void GoLiveNow() override;
  void Kill(int32_t reason) override;
  // Gathers as authority (role 8) or owner (role 4) through the
  // components; nothing for other roles.
  void GatherChanges() override;
  // The components' verdict (IReplicationFate), 1 without one.
  int32_t ChooseFate(int32_t reason, SessionList& sessions) override;
  float GetAnnounceWeight() const override;
  // The authority rating of the object's components (IAuthorityScore),
  // looked up once they have registered; null without one.
  const IAuthorityScore* AuthorityScore() const { return authorityScore_; }
  void OnReplicatedStateApplied() override;
  void OnAuthorityChanging(const oNet2::MachineHandle& machine, int32_t reason) override;
  void OnBecameAuthority(uint32_t idLowWord) override;
  void OnLostAuthority() override;

  // Service resolution.
  const ServiceFinder* OwnRegistry() override { return &registry_; }
  const ServiceEnumerator* OwnEnumerator() override { return &registry_; }
  const ServiceFinder* ParentsFinder() override { return &parentsFinder_; }
  const ServiceFinder* GlobalFinder() override;

  // The driver's steps (GameObjectSystem).
  // Polls the phases first and first + 1 of every component whose result is
  // not cached; true when both are passed for all.
  bool PollPhasePair(int first, ReadinessReporter& reporter);
  Teardown TeardownStep() const { return teardown_; }
  // Hooks 14 (reverse) and 15 (in order) when the object is active.
  void Deactivate();
  void SetTeardown(Teardown step) { teardown_ = step; }
  // Hook 9 registering nulls, components destroyed in reverse, the object
  // leaves its parent and its record is reset.
  void DismantleComponents();
  // Seconds of waiting since the last collected report.
  float& WaitSeconds() { return waitSeconds_; }

 private:
  class ParentsFinderImpl final : public ServiceFinder {
   public:
    explicit ParentsFinderImpl(const GameObject* owner) : owner_(owner) {}
    void* FindNewest(InterfaceId id) const override;

   private:
    const GameObject* owner_;
  };

  // IGameObject.
  GameObject* GetGameObject() override { return this; }
  void GetHandle(GameObjectHandle& out) const override { out = Handle(); }
  bool IsDying() const;

  GameObjectSystem* system_;
  oStringA name_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<ComponentBase*> components_;
  MessageDispatcher dispatcher_{*this};
  ParentsFinderImpl parentsFinder_{this};
  mutable oSpinLock readinessLock_;
  oStringA readinessText_;
  float waitSeconds_ = 0.0f;
  const IAuthorityScore* authorityScore_ = nullptr;
  bool active_ = false;
  bool secondary_ = false;
  Teardown teardown_ = Teardown::kNone;
};

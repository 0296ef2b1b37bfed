// ComponentBase: the base of every game-object component. A component is
// created by its type's factory into the type's pool with (owner, data),
// belongs to one game object and takes part in the object's life through
// the hooks below, which the object calls on the game thread:
//
//   primary table:   deleting destructor (Destroy), OnOwnerHook, readiness
//                    phases 1-4 (reporter -> ready)
//   property object: owner, self, destroy, class type id, object size, the
//                    owner's game-object and dispatcher services, two unused
//                    defaults, then the hooks:
//                     9  RegisterInterfaces (registry, clearing): when added,
//                        and at teardown with clearing set (register nulls)
//                    10  RegisterVariables: before the object finalises
//                    11  OnAttached: once the parent link is set, before the
//                        first readiness pass
//                    12  OnActivated / 13 OnSecondaryOn: in component order
//                        when the object goes live
//                    14  OnDeactivated (reverse order) / 15 OnSecondaryOff
//                        (component order) when it is killed
//                    16  GatherChangesAsAuthority / 17 GatherChangesAsOwner
//                    18  OnVariablesReceived
//                    19  OnAuthorityChanging / 20 OnAuthorityGained /
//                    21  OnAuthorityChecked / 22 OnAuthorityLost
//                    23-26 CheckPhase1-4: a phase cached once it passed
//
// Hooks 16-22 are called by the replication that arrives later; the object
// layer never calls them. Components must be made by a factory (Destroy
// gives the storage back to its pool).
#pragma once

#include <cstdint>

#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class ClassDescriptor;
class GameObject;
class GameObjectHandle;
class MessageDispatcher;
class IGameObject;

class ComponentBase {
 public:
  // Binds the owner's IGameObject and MessageDispatcher through the owner's
  // resolver (they resolve once the owner completes its registry).
  ComponentBase(GameObject* owner, const void* data);
  virtual ~ComponentBase();
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  // Primary table.
  void Destroy();
  virtual void OnOwnerHook() {}
  virtual bool ReadinessPhase1(ReadinessReporter&) { return true; }
  virtual bool ReadinessPhase2(ReadinessReporter&) { return true; }
  virtual bool ReadinessPhase3(ReadinessReporter&) { return true; }
  virtual bool ReadinessPhase4(ReadinessReporter&) { return true; }

  // Property object.
  GameObject* GetOwner() const { return owner_; }
  GameObject* GetGameObject() const { return owner_; }
  ComponentBase* GetPropertyObject() { return this; }
  int32_t GetClassTypeId() const;
  uint32_t GetObjectSize() const;
  IGameObject* GetGameObjectService() const { return static_cast<IGameObject*>(ownerRefs_[0].pointer); }
  MessageDispatcher* GetNetObjectService() const { return static_cast<MessageDispatcher*>(ownerRefs_[1].pointer); }
  virtual void RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
    (void)registry;
    (void)clearing;
  }
  virtual void RegisterVariables(MessageDispatcher& dispatcher) { (void)dispatcher; }
  virtual void OnAttached() {}
  virtual void OnActivated() {}
  virtual void OnSecondaryOn() {}
  virtual void OnDeactivated() {}
  virtual void OnSecondaryOff() {}
  virtual void GatherChangesAsAuthority() {}
  virtual void GatherChangesAsOwner() {}
  virtual void OnVariablesReceived() {}
  virtual void OnAuthorityChanging(int32_t code) { (void)code; }
  virtual void OnAuthorityGained() {}
  virtual void OnAuthorityChecked() {}
  virtual void OnAuthorityLost() {}
  // Cached phase checks (phase 1-4).
  bool CheckPhase(int phase, ReadinessReporter& reporter);
  bool PhaseDone(int phase) const { return phase >= 1 && phase <= 4 && phaseDone_[phase - 1]; }

  // The owner's handle (the IGameObject service's GetHandle).
  GameObjectHandle GetOwnerHandle() const;
  // The provider chain: the owner's override, its own registry, its
  // ancestors (parent first), the global registry.
  void* LookupInterface(InterfaceId id) const;
  template <class I>
  I* LookupInterface() const {
    return static_cast<I*>(LookupInterface(InterfaceIdFor<I>()));
  }

  const void* Data() const { return data_; }
  // The size of the data block (0 when the maker did not say); the object
  // factory sets it from the prototype entry right after creating the
  // component, so constructors cannot read it yet: components that read a
  // record from their block check it from hook 11 on.
  uint32_t DataBytes() const { return dataBytes_; }
  void SetDataBytes(uint32_t bytes) { dataBytes_ = bytes; }
  const oStringA& Name() const { return name_; }
  // Set once the readiness driver has run this component's phase 2 (its
  // main-thread step).
  bool MainThreadSynced() const { return mainThreadSynced_; }
  void SetMainThreadSynced() { mainThreadSynced_ = true; }
  ClassDescriptor* Descriptor() const { return descriptor_; }

 protected:
  // Registers one interface sub-object (or null when clearing).
  template <class I>
  static void RegisterInterface(ServiceRegistry& registry, I* implementation, bool clearing) {
    registry.Register(InterfaceIdFor<I>(), clearing ? nullptr : implementation);
  }

 private:
  template <class T>
  friend class ComponentType;

  ClassDescriptor* descriptor_ = nullptr;
  oStringA name_;
  GameObject* owner_;
  const void* data_;
  uint32_t dataBytes_ = 0;
  ServiceRef ownerRefs_[2];
  bool phaseDone_[4] = {false, false, false, false};
  bool mainThreadSynced_ = false;
};

// oNetObject: the base of every replicated object. It binds the object to
// its record, takes a small index from the context's pool and defines the
// operations through which replication talks to the object. The game
// object derives from it. oNetObject::Factory creates objects of one type
// name for records (one factory per type; indices start at 1).
//
// Objects and factories belong to the game thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/text/string.h"

class oNetObjectContext;

class oNetObject {
 public:
  using Context = oNetObjectContext;

  class Factory {
   public:
    // Appends the factory to the context's factory table and name map.
    Factory(oNetObjectContext* context, const oStringA& typeName);
    // Leaves the table (the slot stays null, the index is not reused).
    virtual ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // Creates the object for a record; null when it cannot.
    virtual oNetObject* Create(const GameObjectHandle& record) = 0;

    const oStringA& TypeName() const { return typeName_; }
    uint32_t Index() const { return index_; }
    oNetObjectContext* GetContext() const { return context_; }

   private:
    oNetObjectContext* context_;
    oStringA typeName_;
    uint32_t index_ = 0;
  };

  // Takes the next object index, registers the object and its context in
  // the object's registry, then attaches itself to the record (incarnation
  // step, Constructing). The record must be NoObject.
  oNetObject(Factory* factory, const GameObjectHandle& record);
  // Releases the index and the record handle.
  virtual ~oNetObject();
  oNetObject(const oNetObject&) = delete;
  oNetObject& operator=(const oNetObject&) = delete;

  // The interface id under which objects register themselves, and the
  // context's.
  static InterfaceId ObjectInterfaceId();
  static InterfaceId ContextInterfaceId();

  virtual bool IsValid() const { return true; }
  // Fixes the variable layout; the record becomes AssigningVariables.
  virtual void FinaliseVariables();
  // Starts the go-live preparation; the record becomes
  // AwaitingReadyToGoLive.
  virtual void GoLive();
  // Called by the record's TryGoLive once the object may go live.
  virtual void GoLiveNow() = 0;
  virtual void OnAuthorityChanging(int32_t reason) { (void)reason; }
  virtual void OnAboutToTakeAuthority() {}
  virtual void OnBecameAuthority(uint32_t idLowWord) { (void)idLowWord; }
  virtual void OnLostAuthority() {}
  // Called by the record's KillObject.
  virtual void Kill(int32_t reason) = 0;
  virtual void GatherChanges() {}
  virtual void OnReplicatedStateApplied() {}
  virtual int32_t ChooseFate(int32_t reason) {
    (void)reason;
    return 1;
  }
  virtual int32_t ChooseFateOnDeath() { return 1; }
  virtual float GetAnnounceWeight() const { return 0.0f; }

  // The object's own interface query (its registry).
  virtual void* QueryInterface(InterfaceId id) const { return registry_.FindNewest(id); }

  Factory* GetFactory() const { return factory_; }
  const GameObjectHandle& Handle() const { return record_; }
  NetObjectRecord* Record() const { return record_.Record(); }
  uint32_t Index() const { return index_; }
  ServiceRegistry& Registry() { return registry_; }
  const ServiceRegistry& Registry() const { return registry_; }
  oNetObjectContext* GetContext() const;

  // Queues the object for replication when the local machine may send it.
  // Until replication sends objects the marks are only counted.
  void MarkDirty() { dirtyMarks_.fetch_add(1, std::memory_order_relaxed); }
  uint32_t DirtyMarks() const { return dirtyMarks_.load(std::memory_order_relaxed); }

 protected:
  ServiceRegistry registry_;

 private:
  Factory* factory_;
  GameObjectHandle record_;
  uint32_t index_;
  std::atomic<uint32_t> dirtyMarks_{0};
};

/*
 * Local requests and records announced by other machines end in the same place here: Build, which
 * puts a game object on a record. The local calls pick a prototype and a record, by new id or by
 * requested id, and then call Build. For an announced type name, ResolveFactory hands out a
 * per-prototype factory, and its Create calls Build on the record that already exists. Both routes
 * share the map of these factories, keyed by prototype name, so a name has one factory whichever
 * route asks first. A failed creation comes back as an empty handle.
 */
#include "engine/objects/object_factory.h"

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/setup_handler.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"

// Creates objects of one prototype for records (remote creations use it).
class ObjectFactory::PrototypeNetFactory final : public oNetObject::Factory {
 public:
  // The base gets the context and the prototype's name. Both raw pointers are only borrowed: the
  // owner holds this object in its map and so outlives it.
  PrototypeNetFactory(ObjectFactory* owner, const ObjectPrototype* prototype)
      : Factory(&owner->system_.Context(), prototype->Name()), owner_(owner), prototype_(prototype) {}
  // Loaded prototypes are views that a reload replaces: the newest is used.
  void SetPrototype(const ObjectPrototype* prototype) { prototype_ = prototype; }
  // A record announced by another machine goes live when its authority
  // says so; one made here at once. A subsidiary hangs under its parent's
  // object, as it does on the machine that made it: the letter that
  // announced it named the parent before the object is built.
  oNetObject* Create(const GameObjectHandle& record) override {
    // An unset record counts as not remote, but Build then refuses it, so no object comes of it.
    // For a record under another machine's authority remote is true, so Build is told not to set
    // the go-live flag.
    const bool remote = record.IsSet() && !record.HasLocalAuthority();
    const GameObjectHandle parent = record.IsSet() ? GameObjectHandle(record.Record()->Parent()) : GameObjectHandle();
    GameObjectHandle made = owner_->Build(*prototype_, record, parent, !remote);
    return made.GetObject();
  }

 private:
  ObjectFactory* owner_;
  // Create dereferences this, so the prototype must still be alive whenever a record is to be
  // built. NetFactoryFor refreshes it on each call.
  const ObjectPrototype* prototype_;
};

ObjectFactory::ObjectFactory(GameObjectSystem& system, IPrototypeSource* source) : system_(system), source_(source) {}

// Defined here rather than in the header because deleting the map's unique_ptr elements needs the
// complete PrototypeNetFactory, which only this file defines.
ObjectFactory::~ObjectFactory() = default;

// Asks the source anew on each call, so after a reload the factory is pointed at the prototype the
// source gives now. The result stays owned by this object; the caller must not delete it.
oNetObject::Factory* ObjectFactory::ResolveFactory(const oStringA& typeName) {
  const ObjectPrototype* prototype = source_ != nullptr ? source_->FindPrototype(typeName) : nullptr;
  return prototype != nullptr ? NetFactoryFor(*prototype) : nullptr;
}

oNetObject::Factory* ObjectFactory::NetFactoryFor(const ObjectPrototype& prototype) {
  // The first request for a name inserts an empty slot, which the next line fills. Two prototypes
  // of one name share a slot, and the one passed last is used. The factory lives behind a
  // unique_ptr, so pointers handed out earlier stay valid when the map grows.
  std::unique_ptr<PrototypeNetFactory>& factory = netFactories_[prototype.Name().Text()];
  if (factory == nullptr) factory = std::make_unique<PrototypeNetFactory>(this, &prototype);
  factory->SetPrototype(&prototype);
  return factory.get();
}

// Picks the id first, then the record for it, then builds. Only the shared id path can run out and
// is asked with CanAllocate; a local-only id is taken without that check.
GameObjectHandle ObjectFactory::CreateFromPrototype(const ObjectPrototype& prototype, bool localOnly,
                                                    const GameObjectHandle& parent, bool setGoLiveFlag) {
  IDProvider& ids = system_.Context().GetIdProvider();
  ObjectId id = 0;
  if (localOnly) {
    id = ids.NextLocalId();
  } else if (ids.CanAllocate()) {
    id = ids.AllocateId();
  } else {
    ObjectLogFormat(0, "Cannot create %s: no object id can be allocated", prototype.Name().Text());
    return GameObjectHandle();
  }
  GameObjectHandle record = system_.Context().FindOrCreateRecord(id, false);
  return Build(prototype, record, parent, setGoLiveFlag);
}

GameObjectHandle ObjectFactory::CreateObjectWithId(const ObjectPrototype& prototype, ObjectId id,
                                                   const GameObjectHandle& parent) {
  GameObjectHandle record = system_.Context().FindOrCreateRecord(id, false);
  // Build makes the same three tests but refuses silently. They are made here as well so that a
  // caller who asked for a particular id finds the reason in the log.
  if (!record.IsSet() || record.GetObject() != nullptr || record.GetState() == NetObjectRecord::kDying) {
    ObjectLogFormat(0, "Cannot create %s on %s: the record already has an object", prototype.Name().Text(),
                    record.GetDebugName().Text());
    return GameObjectHandle();
  }
  return Build(prototype, record, parent, true);
}

// Leaves the last argument of CreateFromPrototype at its default, so an object spawned by name
// gets the go-live flag.
GameObjectHandle ObjectFactory::Spawn(const oStringA& prototypeName, bool localOnly, const GameObjectHandle& parent) {
  const ObjectPrototype* prototype = source_ != nullptr ? source_->FindPrototype(prototypeName) : nullptr;
  if (prototype == nullptr) {
    ObjectLogFormat(0, "Cannot spawn %s: no such prototype", prototypeName.Text());
    return GameObjectHandle();
  }
  return CreateFromPrototype(*prototype, localOnly, parent);
}

GameObjectHandle ObjectFactory::CreateObject(const char* prototypeName, bool localOnly,
                                             const GameObjectHandle& parent) {
  // Returns before a string is made from the pointer; unlike an unknown name, a null name is not
  // logged.
  if (prototypeName == nullptr) return GameObjectHandle();
  return Spawn(oStringA(prototypeName), localOnly, parent);
}

GameObjectHandle ObjectFactory::CreateObjectWithId(const char* prototypeName, ObjectId id,
                                                   const GameObjectHandle& parent) {
  // A missing source, a null name and an unknown name all give a null prototype and share the one
  // failure branch below. The log call there swaps in "(null)" because a null pointer must not be
  // formatted with %s.
  const ObjectPrototype* prototype =
      source_ != nullptr && prototypeName != nullptr ? source_->FindPrototype(oStringA(prototypeName)) : nullptr;
  if (prototype == nullptr) {
    ObjectLogFormat(0, "Cannot create %s: no such prototype", prototypeName != nullptr ? prototypeName : "(null)");
    return GameObjectHandle();
  }
  return CreateObjectWithId(*prototype, id, parent);
}

// The order of the steps matters: object, role values and authority, parent, components, the
// object's own registry, set-up records, and the go-live flag last. Only a refused record or a
// failed NewObject gives an empty handle. Later problems are logged and the object is still
// returned, so a set handle does not prove that every component is there.
GameObjectHandle ObjectFactory::Build(const ObjectPrototype& prototype, const GameObjectHandle& record,
                                      const GameObjectHandle& parent, bool setGoLiveFlag) {
  if (!record.IsSet() || record.GetObject() != nullptr || record.GetState() == NetObjectRecord::kDying) {
    return GameObjectHandle();
  }
  GameObject* object = system_.NewObject(NetFactoryFor(prototype), record, prototype.Name());
  if (object == nullptr) {
    ObjectLogFormat(0, "Cannot create %s: no room for another game object", prototype.Name().Text());
    return GameObjectHandle();
  }
  NetObjectRecord* shared = record.Record();
  shared->SetRoleValues(prototype.RoleForThird(), prototype.RoleOtherwise());
  // An object made here is this machine's; one announced by another
  // machine already knows its machines.
  if (!shared->AuthorityField() && !shared->IsSubsidiary()) shared->InitLocalAuthority();
  // The parent link comes before the components: their constructors look
  // services up through it.
  if (parent.IsSet()) {
    // A parent handle can be set while its record has no game object. The new object is then built
    // without a parent link rather than dropped.
    GameObject* parentObject = GameObject::FromHandle(parent);
    if (parentObject == nullptr) {
      ObjectLogFormat(0, "Prototype %s: parent %s has no game object", prototype.Name().Text(),
                      parent.GetDebugName().Text());
    } else {
      object->SetParent(parentObject);
    }
  }
  // Entries are built in the prototype's order, so a component that looks up a sibling while it is
  // constructed must be listed after that sibling.
  for (const ObjectPrototype::ComponentEntry& entry : prototype.Components()) {
    const uint32_t key = ObjectPrototype::KeyOf(entry);
    // The cast is unchecked: whatever is registered in gComponentFactoryRegistry has to be a
    // ComponentFactory.
    auto* factory = static_cast<ComponentFactory*>(FactoryRegistry::Find(gComponentFactoryRegistry, key));
    if (factory == nullptr) {
      ObjectLogFormat(0, "Prototype %s: unknown component class %s (key 0x%08X) skipped", prototype.Name().Text(),
                      entry.className.Text(), key);
      continue;
    }
    // A component without data gets none: a pointer into the next entry's bytes
    // would be read as its record.
    ComponentBase* component = factory->Create(object, entry.dataBytes != 0 ? entry.data.Get() : nullptr);
    if (component == nullptr) {
      ObjectLogFormat(0, "Prototype %s: component %s could not be created and is skipped", prototype.Name().Text(),
                      factory->ClassName());
      continue;
    }
    // The size is set after the constructor has run but before the component is added, so a
    // constructor cannot rely on it while anything AddComponent sets off can.
    component->SetDataBytes(entry.dataBytes);
    object->AddComponent(component);
  }
  object->CompleteOwn();
  // Set-up records come after the components, whose interfaces they use.
  ApplySetupRecords(prototype, object, record);
  // With false the flag is left as it is, not cleared.
  if (setGoLiveFlag) record.SetGoLiveFlag(true);
  return record;
}

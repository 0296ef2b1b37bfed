// Registries that objects enter themselves into, held by an ancestor:
//
// ObjectIdIndexComponent (0x2CB65181) offers IObjectIdIndex: object ids to
// handles, in the order entered. Every object below it with an
// ObjectIdIndexEntry (0xC3B7222E) enters itself at activation and leaves at
// deactivation. Two entries of one id: Find and Remove take the earlier,
// and a removal moves the last entry into the removed one's place.
//
// LocationMemberSetComponent (0x26FABAF2) offers ILocationMemberSet: the
// LocationMemberComponents (0xEC6693D7) below it, each entering at
// activation and leaving at deactivation. A member also stands in its
// type's lists: the frame update list, while its owner is run by this
// machine, and its type's second list, both keyed by its type id; neither
// list runs anything of the member's yet.
//
// An entry or member without a registry above it enters nowhere (its id
// stays 0). Game thread.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"

class IObjectIdIndex {
 public:
  static constexpr const char* kInterfaceName = "IObjectIdIndex";
  // The object's id when it is going live or later and its id is not 0
  // (the pair is appended); 0 otherwise, nothing added.
  virtual uint64_t Add(const GameObjectHandle& object) = 0;
  virtual void Remove(uint64_t id) = 0;
  // An empty handle when none.
  virtual GameObjectHandle Find(uint64_t id) const = 0;

 protected:
  ~IObjectIdIndex() = default;
};

class IObjectIdIndexEntry {
 public:
  static constexpr const char* kInterfaceName = "IObjectIdIndexEntry";
  // 0 while not entered.
  virtual uint64_t GetId() const = 0;

 protected:
  ~IObjectIdIndexEntry() = default;
};

class ILocationMemberSet {
 public:
  static constexpr const char* kInterfaceName = "ILocationMemberSet";
  virtual void Add(const void* member) = 0;
  // True when it was a member.
  virtual bool Remove(const void* member) = 0;

 protected:
  ~ILocationMemberSet() = default;
};

class ObjectIdIndexComponent final : public ComponentBase, public IObjectIdIndex {
 public:
  static constexpr const char* kClassName = "ObjectIdIndexComponent";
  static constexpr uint32_t kClassKey = 0x2CB65181u;
  static constexpr uint32_t kPoolElements = 20;

  ObjectIdIndexComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  uint64_t Add(const GameObjectHandle& object) override;
  void Remove(uint64_t id) override;
  GameObjectHandle Find(uint64_t id) const override;
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // The handle of the entry at a place (in the order kept).
  GameObjectHandle At(uint32_t place) const {
    return place < entries_.size() ? entries_[place].object : GameObjectHandle();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  struct Entry {
    uint64_t id;
    GameObjectHandle object;
  };
  std::vector<Entry> entries_;
};

class ObjectIdIndexEntry final : public ComponentBase, public IObjectIdIndexEntry {
 public:
  static constexpr const char* kClassName = "ObjectIdIndexEntry";
  static constexpr uint32_t kClassKey = 0xC3B7222Eu;
  static constexpr uint32_t kPoolElements = 20;

  ObjectIdIndexEntry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  uint64_t GetId() const override { return id_; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

 private:
  IObjectIdIndex* index_ = nullptr;
  uint64_t id_ = 0;
};

class LocationMemberSetComponent final : public ComponentBase, public ILocationMemberSet {
 public:
  static constexpr const char* kClassName = "LocationMemberSetComponent";
  static constexpr uint32_t kClassKey = 0x26FABAF2u;
  static constexpr uint32_t kPoolElements = 20;

  LocationMemberSetComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void Add(const void* member) override { members_.insert(member); }
  bool Remove(const void* member) override { return members_.erase(member) != 0; }
  bool Contains(const void* member) const { return members_.count(member) != 0; }
  uint32_t Count() const { return static_cast<uint32_t>(members_.size()); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  std::unordered_set<const void*> members_;
};

class LocationMemberComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationMemberComponent";
  static constexpr uint32_t kClassKey = 0xEC6693D7u;
  static constexpr uint32_t kPoolElements = 20;

  LocationMemberComponent(GameObject* owner, const void* data);
  ~LocationMemberComponent() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool InFrameUpdate() const;

  // The lists' passes: nothing of the member's runs in them yet.
  bool FrameUpdate(float dt);
  bool ListUpdate(float dt);

  SubscriberSlot frameSlot_;
  UpdateSlot listSlot_;
  static const UpdatePass<LocationMemberComponent, &LocationMemberComponent::frameSlot_, float,
                          &LocationMemberComponent::FrameUpdate>
      kFramePass;
  static const UpdatePass<LocationMemberComponent, &LocationMemberComponent::listSlot_, float,
                          &LocationMemberComponent::ListUpdate>
      kListPass;

 private:
  ILocationMemberSet* set_ = nullptr;
};

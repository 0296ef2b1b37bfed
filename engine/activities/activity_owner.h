// IActivityOwner: what an activity is bound to. Components (through
// ComponentActivityOwner), activity containers and state machines offer
// it: the owning game object and the interface lookup that activities use
// at construction (the owner's provider chain, an owner's own registry
// first where it has one).
//
// Game thread. A null game object is allowed (an owner outside any object,
// as in tests); lookups then answer null.
//
// An owner that made its activities from loaded data (a state machine from
// its definition) names the bytes that data lies in: every record, table
// and text an activity's parameters point at must lie inside them. Owners
// that know none answer an empty span, and then an activity reads nothing
// beyond its own block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/interface_names.h"

// Bytes an owner's activity data was loaded in; bytes 0 when unknown.
struct ActivityDataSpan {
  const uint8_t* start = nullptr;
  size_t bytes = 0;
};

class ComponentBase;
class GameObject;

class IActivityOwner {
 public:
  virtual GameObject* GetGameObject() const = 0;
  virtual void* LookupInterface(InterfaceId id) const = 0;
  template <class I>
  I* LookupInterface() const {
    return static_cast<I*>(LookupInterface(InterfaceIdFor<I>()));
  }
  virtual ActivityDataSpan DataSpan() const { return {}; }
  // The component the activities run for (the one members such as a
  // driven sound are made on); null for an owner outside any component.
  virtual ComponentBase* GetComponent() const { return nullptr; }

 protected:
  ~IActivityOwner() = default;
};

// A component as the owner of activities.
class ComponentActivityOwner final : public IActivityOwner {
 public:
  explicit ComponentActivityOwner(ComponentBase* component) : component_(component) {}
  GameObject* GetGameObject() const override;
  ComponentBase* GetComponent() const override { return component_; }
  void* LookupInterface(InterfaceId id) const override;
  using IActivityOwner::LookupInterface;

 private:
  ComponentBase* component_;
};

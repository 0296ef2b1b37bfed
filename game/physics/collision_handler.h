// ICollisionHandler: how a game object hears of the contacts of its
// bodies. PhysicsSystem finds it in the object's registry (the impact
// component registers it) and calls OnContact for every contact report of
// a body the object owns; listeners added to it hear when a contact with
// another body begins, persists and ends.
//
// Threads: OnContact runs on the physics stepping thread; the listener
// calls come from the handler's own update on the game thread. The contact
// array is valid only during OnContact.
#pragma once

#include <cstdint>

#include "engine/physics/contact.h"
#include "engine/replication/game_object_handle.h"

namespace oPhysics {
class Body;
}

// One touching body: kept while reports keep coming.
struct ContactRecord {
  uint64_t otherBodyId = 0;      // the key: the other body's id
  float timeSinceReport = 0.0f;  // seconds
  float duration = 0.0f;         // seconds
  oVector4 worldPoint = oVector4::Zero();
  oPhysics::Contact contact{};  // the latest contact, side A = this object's body
  float normalSpeed = 0.0f;     // of the last impact
  float tangentialSpeed = 0.0f;
  uint32_t materialThis = 0;
  uint32_t materialOther = 0;
  uint32_t serial = 0;
  GameObjectHandle other;  // the other body's object
};

class IContactListener {
 public:
  virtual void ContactBegin(const GameObjectHandle& other, const ContactRecord& record) = 0;
  virtual void ContactPersist(const GameObjectHandle& other, const ContactRecord& record) = 0;
  virtual void ContactEnd(const GameObjectHandle& other) = 0;
  // The end of one record's contact; listeners that keep contacts by body
  // answer it, the others hear ContactEnd of its object.
  virtual void ContactEndOf(const ContactRecord& record) { ContactEnd(record.other); }

 protected:
  ~IContactListener() = default;
};

class ICollisionHandler {
 public:
  static constexpr const char* kInterfaceName = "ICollisionHandler";

  virtual int32_t GetInterfaceId() const = 0;
  virtual bool IsReady() const { return true; }
  virtual ~ICollisionHandler() = default;
  // Appends the listener; with replay, its ContactBegin runs at once for
  // every live record. A null listener is ignored.
  virtual void AddContactListener(IContactListener* listener, bool replay) = 0;
  // Removes every occurrence of the listener.
  virtual void RemoveContactListener(IContactListener* listener) = 0;
  // A report of n contacts with the other body. *ignore := 1 makes the
  // contact store ignore this object's body in them; true disables all
  // contacts of the pair.
  virtual bool OnContact(oPhysics::Body* other, oPhysics::Contact* contacts, uint32_t n, uint8_t* ignore) = 0;
};

// The base of everything that ties bodies together in the solver: springs,
// joints and contact constraints. A constraint ties body A to body B, or
// to the world when B is null. It lives in one world's constraint list
// between AddConstraints and RemoveConstraints; while attached it is in its
// bodies' constraint lists, and with NoCollide it keeps a collision
// exception for its two bodies in the world's pair cache.
//
// Changed only under the world's lock (or while no step runs). Body A must
// not be null; a constraint must leave its world before it is destroyed.
#pragma once

#include <climits>
#include <cstdint>

namespace oPhysics {

class Body;
class World;
struct Contact;

class Constraint {
 public:
  static constexpr uint32_t kTypeCount = 10;

  // Flags.
  static constexpr uint32_t kAttached = 0x1;
  static constexpr uint32_t kEnabled = 0x2;
  static constexpr uint32_t kBroken = 0x4;
  static constexpr uint32_t kBuilt = 0x8;
  static constexpr uint32_t kHasBodyB = 0x10;
  static constexpr uint32_t kInListA = 0x20;
  static constexpr uint32_t kInListB = 0x40;
  static constexpr uint32_t kIgnoreA = 0x80;
  static constexpr uint32_t kIgnoreB = 0x100;
  static constexpr uint32_t kNoCollide = 0x200;
  static constexpr uint32_t kForceElement = 0x10000000;
  static constexpr uint32_t kJoint = 0x20000000;
  static constexpr uint32_t kContact = 0x40000000;
  static constexpr uint32_t kIsland = 0x80000000;

  // The P1 form: a bare record of a type, tied to no body.
  explicit Constraint(uint32_t type) : Constraint(type, nullptr, nullptr, 0) {}
  Constraint(uint32_t type, Body* a, Body* b, uint32_t typeFlags);
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;
  virtual ~Constraint() = default;

  virtual void SetEnabled(bool on);
  virtual void SetIgnoreA(bool on);
  virtual void SetIgnoreB(bool on);
  virtual void SetNoCollide(bool on);

  // Joins the constraint lists of its bodies in `world` (the world's list
  // is the caller's) and registers its exception; Detach undoes both.
  void Attach(World* world);
  void Detach();
  // Leaves one body's list (the body is going away or leaving its world);
  // the body removes the constraint from its own list.
  virtual void DetachFromBody(Body* body);

  uint32_t Type() const { return type_; }
  bool WantsException() const;

  Constraint* next = nullptr;
  Constraint* previous = nullptr;
  uint32_t flags = 0;
  Body* bodyA = nullptr;
  Body* bodyB = nullptr;
  World* world = nullptr;
  uint32_t reservedWord = 0;
  Contact* contactSlot = nullptr;
  // The frame the solver uses for body B when B is not in the island.
  const void* partnerTransform = nullptr;
  int32_t islandIndex = INT_MAX;

 protected:
  virtual void OnAttach() {}
  virtual void OnDetach() {}
  virtual uint32_t OnBodyDetach(Body* /*body*/) { return 0; }

 private:
  uint32_t type_;
};

}  // namespace oPhysics

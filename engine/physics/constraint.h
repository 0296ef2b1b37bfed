// The base of everything that ties bodies together in the solver: springs,
// joints and contact constraints. A constraint lives in one world's
// constraint list between AddConstraints and RemoveConstraints and is
// attached to its bodies meanwhile. This base carries the list links, the
// type code (0-9) and the island index; the constraint kinds derive from it
// and attach themselves to their bodies' constraint lists.
//
// Changed only under the world's lock (or while no step runs).
#pragma once

#include <climits>
#include <cstdint>

namespace oPhysics {

class Body;

class Constraint {
 public:
  static constexpr uint32_t kTypeCount = 10;

  explicit Constraint(uint32_t type) : type_(type) {}
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;
  virtual ~Constraint() = default;

  // Joins or leaves the constraint lists of the constraint's bodies.
  virtual void Attach() {}
  virtual void Detach() {}
  // Leaves one body's list (the body is going away or leaving its world).
  virtual void DetachFromBody(Body* body);

  uint32_t Type() const { return type_; }

  Constraint* next = nullptr;
  Constraint* previous = nullptr;
  int32_t islandIndex = INT_MAX;

 private:
  uint32_t type_;
};

}  // namespace oPhysics

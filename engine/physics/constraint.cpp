#include "engine/physics/constraint.h"

#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/world.h"

namespace oPhysics {

namespace {

void EraseFromList(oArray<Constraint*>& list, Constraint* c) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == c) {
      list[i] = list.Back();
      list.EraseRange(list.end() - 1, list.end());
      return;
    }
  }
}

}  // namespace

Constraint::Constraint(uint32_t type, Body* a, Body* b, uint32_t typeFlags)
    : flags(kEnabled | kBuilt | (b != nullptr ? kHasBodyB : 0u) | typeFlags), bodyA(a), bodyB(b), type_(type) {}

bool Constraint::WantsException() const {
  constexpr uint32_t kAll = kAttached | kHasBodyB | kInListA | kInListB | kNoCollide;
  return (flags & kAll) == kAll;
}

void Constraint::SetEnabled(bool on) { flags = on ? (flags | kEnabled) : (flags & ~kEnabled); }
void Constraint::SetIgnoreA(bool on) { flags = on ? (flags | kIgnoreA) : (flags & ~kIgnoreA); }
void Constraint::SetIgnoreB(bool on) { flags = on ? (flags | kIgnoreB) : (flags & ~kIgnoreB); }

void Constraint::SetNoCollide(bool on) {
  if (((flags & kNoCollide) != 0) == on) return;
  if (bodyB != nullptr && world != nullptr && world->GetPairCache() != nullptr) {
    if (on) {
      world->GetPairCache()->RegisterException(bodyA, bodyB);
    } else {
      world->GetPairCache()->UnregisterException(bodyA, bodyB);
    }
  }
  flags = on ? (flags | kNoCollide) : (flags & ~kNoCollide);
}

void Constraint::Attach(World* w) {
  world = w;
  if (bodyA == nullptr) return;
  flags |= kInListA | kInListB;
  flags = bodyB != nullptr ? (flags | kHasBodyB) : (flags & ~kHasBodyB);
  bodyA->Constraints().Append(this);
  if (bodyB != nullptr) bodyB->Constraints().Append(this);
  const bool inWorld = bodyA->GetWorld() == w && (bodyB == nullptr || bodyB->GetWorld() == w);
  flags = inWorld ? (flags | kAttached) : (flags & ~kAttached);
  if (WantsException() && w->GetPairCache() != nullptr) w->GetPairCache()->RegisterException(bodyA, bodyB);
  OnAttach();
}

void Constraint::Detach() {
  OnDetach();
  if (WantsException() && world != nullptr && world->GetPairCache() != nullptr) {
    // Overlapping bodies pair again at their next start event.
    world->GetPairCache()->UnregisterException(bodyA, bodyB);
  }
  if ((flags & kInListA) != 0 && bodyA != nullptr) {
    EraseFromList(bodyA->Constraints(), this);
    flags &= ~kInListA;
  }
  if ((flags & (kHasBodyB | kInListB)) == (kHasBodyB | kInListB) && bodyB != nullptr) {
    EraseFromList(bodyB->Constraints(), this);
    flags &= ~kInListB;
  }
  world = nullptr;
}

void Constraint::DetachFromBody(Body* body) {
  if (WantsException() && world != nullptr && world->GetPairCache() != nullptr) {
    world->GetPairCache()->UnregisterException(bodyA, bodyB);
  }
  OnBodyDetach(body);
  flags &= body == bodyA ? ~kInListA : ~kInListB;
  flags &= ~kAttached;
}

}  // namespace oPhysics

/*
 * Links bodies into the parent-child tree, gives them id and address when they join a system, and
 * counts their holders. A body enters the tree at construction but joins its system only through
 * Register; the destructor undoes both. Dropping the last reference destroys nothing here.
 */
#include "galaxy/systems/system_body.h"

#include "galaxy/systems/star_system.h"
#include "galaxy/systems/star_system_services.h"

namespace {
std::atomic<uint64_t> gBodyFieldChanges{0};
}  // namespace

uint64_t BodyFieldChanges() { return gBodyFieldChanges.load(std::memory_order_acquire); }

void CountBodyFieldChange() { gBodyFieldChanges.fetch_add(1, std::memory_order_acq_rel); }

SystemBody::SystemBody(uint32_t kind, uint32_t bodyId, IBodyDescription* description, SystemBody* parent,
                       StarSystem* system)
    : bodyId_(bodyId), kind_(kind), description_(description), parent_(parent), system_(system) {
  if (description_ != nullptr) description_->AddRef();
  if (parent_ != nullptr) parent_->children_.Append(this);
}

SystemBody::~SystemBody() {
  if (registered_ && system_ != nullptr) system_->RemoveBody(this);
  if (parent_ != nullptr) parent_->children_.Remove(this);
  // Children can outlive their parent; clearing the link keeps their own destructors from reaching
  // into its freed list.
  for (SystemBody* child : children_) child->parent_ = nullptr;
  children_.Free();
  if (description_ != nullptr) description_->Release();
}

void SystemBody::SetOrbit(const Orbit& orbit) {
  orbit_ = orbit;
  if (system_ != nullptr) system_->CountBodyChange();
}

bool SystemBody::Register() {
  if (registered_) return true;
  if (system_ == nullptr) return false;
  if (bodyId_ == kUnassignedId) {
    if (!system_->TakeBodyId(&bodyId_)) return false;
  } else if (bodyId_ > BodyAddress::kMaxBodyId) {
    return false;
  }
  bodyAddress_ = BodyAddress::Make(system_->Address(), bodyId_);
  registered_ = true;
  system_->AddBody(this);
  return true;
}

bool SystemBody::RegisterAs(uint32_t bodyId) {
  if (registered_) return true;
  if (bodyId > BodyAddress::kMaxBodyId) return false;
  bodyId_ = bodyId;
  return Register();
}

void SystemBody::AddRef(bool alsoSystem) {
  uint32_t c = count_.load(std::memory_order_relaxed);
  // The low bit is set by the first reference and stays set; references count in twos above it.
  // Two AddRefs take 0 to 3 and 5, two Releases give 3 and 1, which References() reads as 0.
  while (!count_.compare_exchange_weak(c, (c + 2) | 1u, std::memory_order_acq_rel)) {
  }
  if (alsoSystem && system_ != nullptr) system_->AddRef();
}

void SystemBody::Release(bool alsoSystem) {
  uint32_t c = count_.load(std::memory_order_relaxed);
  while (!count_.compare_exchange_weak(c, c - 2, std::memory_order_acq_rel)) {
  }
  if (alsoSystem && system_ != nullptr) system_->Release();
}

bool SystemBody::OrbitsPlanet() const {
  // A moon in a pair that orbits a planet gives true; a planet in a pair that orbits a star gives
  // false.
  const SystemBody* p = parent_;
  while (p != nullptr && p->kind_ == kBodyPairCentre) p = p->parent_;
  return p != nullptr && p->kind_ == kBodyPlanet;
}

bool SystemBodyRef::IsSystemReady() const {
  return body_ == nullptr || (body_->System() != nullptr && body_->System()->GetState() == StarSystem::kReady);
}

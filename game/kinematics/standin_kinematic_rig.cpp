#include "game/kinematics/standin_kinematic_rig.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/objects/interface_wait.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/replication/object_log.h"
#include "game/physics/physics_system.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr uint32_t kBoxBytes = 12;
constexpr uint32_t kCapsuleEnd = 20;
constexpr uint32_t kItemNameEnd = 24;

StandInRigSettings ReadSettings(const void* data, uint32_t bytes) {
  StandInRigSettings settings;
  if (data == nullptr || bytes < kBoxBytes) return settings;
  StandInRigSettings read;
  std::memcpy(&read, data, bytes >= kItemNameEnd ? kItemNameEnd : bytes >= kCapsuleEnd ? kCapsuleEnd : kBoxBytes);
  if (bytes < kItemNameEnd) read.itemName = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(read.size[i]) || read.size[i] <= 0.0f) {
      ObjectLogFormat(1, "StandInKinematicRig: box size %g refused; the default box is used",
                      static_cast<double>(read.size[i]));
      settings.itemName = bytes >= kItemNameEnd ? read.itemName : 0;
      return settings;
    }
  }
  if (bytes < kCapsuleEnd) {
    read.capsuleRadius = read.capsuleLength = 0.0f;
  } else if (!std::isfinite(read.capsuleRadius) || !std::isfinite(read.capsuleLength) || read.capsuleRadius <= 0.0f ||
             read.capsuleLength < 0.0f) {
    ObjectLogFormat(1, "StandInKinematicRig: navigation capsule %g x %g refused; the rig has none",
                    static_cast<double>(read.capsuleRadius), static_cast<double>(read.capsuleLength));
    read.capsuleRadius = read.capsuleLength = 0.0f;
  }
  return read;
}

}  // namespace

StandInKinematicRig::StandInKinematicRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInKinematicRig::~StandInKinematicRig() {
  if (body_ == nullptr) return;
  // Deactivation queued the removal: apply it before the body goes; a body
  // some world still holds is left to it rather than freed under it.
  if (auto* system = dynamic_cast<PhysicsSystem*>(physics_); system != nullptr && body_->GetWorld() != nullptr) {
    system->FlushRequests();
  }
  if (body_->GetWorld() == nullptr) delete body_;
}

void StandInKinematicRig::OnActivated() {
  physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr || body_ == nullptr) return;
  body_->transform = root_;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueAddBodies(bodies, 1);
}

void StandInKinematicRig::OnDeactivated() {
  if (physics_ == nullptr || body_ == nullptr) return;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueRemoveBodies(bodies, 1);
}

void StandInKinematicRig::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicRig>(registry, this, clearing);
  RegisterInterface<IRigItemBinding>(registry, this, clearing);
}

bool StandInKinematicRig::ReadinessPhase1(ReadinessReporter& reporter) {
  if (itemName_.IsEmpty() || !item_.IsEmpty()) return true;
  const IItemDatabase* items = LookupInterface<IItemDatabase>();
  if (items == nullptr) {
    return AppendInterfaceWait<IItemDatabase>(reporter, *this, ServiceRef(InterfaceIdFor<IItemDatabase>()));
  }
  item_ = items->FindItem(itemName_.Text());
  if (item_.IsEmpty()) return reporter.AppendFormat("Waiting for item %s", itemName_.Text());
  return true;
}

void StandInKinematicRig::SetItem(const ItemHandle& item, const oStringA& name) {
  if (!itemName_.IsEmpty()) return;
  item_ = item;
  modelName_ = name;
}

void StandInKinematicRig::OnAttached() {
  if (body_ != nullptr) return;
  const StandInRigSettings settings = ReadSettings(Data(), DataBytes());
  if (const ResourceArena* arena = ResourceArena::Get(); arena != nullptr && settings.itemName != 0) {
    if (const char* name = arena->TextAt(settings.itemName)) itemName_ = oStringA(name);
  }
  const oVector4 size(settings.size[0], settings.size[1], settings.size[2], 0.0f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromBox(&mass, 1.0f, oMatrix44::Identity(), size);
  body_ = new (std::nothrow) oPhysics::RigidBody(root_, mass);
  if (body_ == nullptr) return;
  boundingRadius_ = 0.5f * std::sqrt(settings.size[0] * settings.size[0] + settings.size[1] * settings.size[1] +
                                     settings.size[2] * settings.size[2]);
  auto* compound = new (std::nothrow) oPhysics::CompoundShape(true);
  auto* box = new (std::nothrow) oPhysics::BoxShape(size);
  if (compound != nullptr && box != nullptr) {
    compound->AddChildDefaultFilter(box, oMatrix44::Identity());
    if (settings.capsuleRadius > 0.0f) {
      if (auto* capsule = new (std::nothrow) oPhysics::CapsuleShape(settings.capsuleRadius, settings.capsuleLength)) {
        compound->SetChildTag(compound->AddChildDefaultFilter(capsule, oMatrix44::Identity()), kNavigationCapsuleTag);
        capsule->Release();
      }
    }
    body_->SetShape(compound, oMatrix44::Identity());
  }
  if (box != nullptr) box->Release();
  if (compound != nullptr) compound->Release();
  PhysicsBodies::SetOwner(body_, &bodyOwner_);
}

const KinematicOutput* StandInKinematicRig::FindOutput(const char* name) const {
  (void)name;
  return nullptr;
}

float* StandInKinematicRig::FindControl(const char* name, uint32_t flags) {
  (void)flags;
  static const char* const kNames[3] = {"PitchControl", "YawControl", "RollControl"};
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < 3; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return &controls_[i];
  }
  return nullptr;
}

void StandInKinematicRig::SetRootTransform(const oMatrix44& transform) { root_ = transform; }

bool StandInKinematicRig::GetModelBoundingSphere(oVector4* centreRadius) const {
  if (body_ == nullptr) return false;
  *centreRadius = oVector4(0.0f, 0.0f, 0.0f, boundingRadius_);
  return true;
}

/*
 * Fills one handle slot per descriptor entry with a child object hung on the owner's rig.
 * Attaching sizes the slots; the readiness phase then waits for the rig, creates each child,
 * attaches and poses it, and sends it live.
 */
#include "game/kinematics/kinematic_output_spawner.h"

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/physical_transform.h"

KinematicOutputSpawner::KinematicOutputSpawner(GameObject* owner, const void* data)
    : ComponentBase(owner, data), spawner_(LookupInterface<IPrototypeSpawner>()) {}

KinematicOutputSpawner::~KinematicOutputSpawner() {
  for (GameObjectHandle& handle : spawned_) handle.Reset();
}

const KinematicOutputSpawnerDescriptor* KinematicOutputSpawner::SpawnerDescriptor() const {
  const auto* d = static_cast<const KinematicOutputSpawnerDescriptor*>(Data());
  // A data size of 0 skips the size test; only a nonzero size that is too small rejects the
  // record.
  if (d == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(KinematicOutputSpawnerDescriptor))) return nullptr;
  // A count without a table is rejected here, so the loop over entries can index without a test.
  if (d->entryCount != 0 && d->entries.Get() == nullptr) return nullptr;
  return d;
}

void KinematicOutputSpawner::OnAttached() {
  const KinematicOutputSpawnerDescriptor* d = SpawnerDescriptor();
  spawned_.assign(d != nullptr ? d->entryCount : 0, GameObjectHandle());
}

bool KinematicOutputSpawner::ReadinessPhase2(ReadinessReporter& reporter) {
  GameObject* owner = GetOwner();
  const auto* rig =
      owner != nullptr ? static_cast<IKinematicRig*>(owner->LookupInterface(InterfaceIdFor<IKinematicRig>())) : nullptr;
  if (rig == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  // Outputs are found only on a live rig. Going on too early would leave a child unattached for
  // good, since its filled slot is skipped on later passes.
  if (!rig->ReportState()) {
    return reporter.AddReason(Reason::InterfaceOnObject(IKinematicRig::kInterfaceName, owner->Name().Text()));
  }
  const KinematicOutputSpawnerDescriptor* d = SpawnerDescriptor();
  if (d == nullptr) return true;
  if (spawner_ == nullptr) spawner_ = LookupInterface<IPrototypeSpawner>();
  if (spawned_.size() < d->entryCount) spawned_.resize(d->entryCount);
  const GameObjectHandle self = GetOwnerHandle();
  // Children of a replicated owner are replicated too.
  const bool localOnly = self.IsNullOrLocalOnly();
  const auto* ownerTransform = LookupInterface<IPhysicalTransform>();
  for (uint32_t i = 0; i < d->entryCount; ++i) {
    // The phase may run again, and a filled slot keeps its child from being made twice.
    if (spawned_[i].IsSet() || spawner_ == nullptr) continue;
    const KinematicSpawnEntry& entry = d->entries.Get()[i];
    spawned_[i] = spawner_->CreateObject(entry.prototypeName.Get(), localOnly, self);
    GameObject* child = GameObject::FromHandle(spawned_[i]);
    if (child == nullptr) continue;
    auto* attach = static_cast<IKinematicAttach*>(child->LookupInterface(InterfaceIdFor<IKinematicAttach>()));
    auto* transform = static_cast<IPhysicalTransform*>(child->LookupInterface(InterfaceIdFor<IPhysicalTransform>()));
    const KinematicOutput* output =
        entry.outputName.Get() != nullptr ? rig->FindOutput(entry.outputName.Get()) : nullptr;
    if (attach != nullptr && output != nullptr) {
      attach->AttachTo(self, output, nullptr, IKinematicAttach::kOverrideNone);
      if (transform != nullptr) {
        // The output's pose in rig space, carried into the world by the
        // owner's transform.
        oMatrix44 pose = RowProduct(output->local, *output->partWorld);
        if (ownerTransform != nullptr) pose = RowProduct(pose, *ownerTransform->GetTransform());
        transform->SetTransform(pose);
      }
    }
    // Comes last, so the child is already attached and posed when it goes live.
    child->GoLive();
  }
  return true;
}

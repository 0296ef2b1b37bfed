/*
 * Keeps a pointer into another rig's outputs and carries the pose computed from it to the own
 * object. AttachTo stores the output together with its model and that model's generation;
 * ParentHoldsOutput compares these with the live rig before the output is read, and DropOutput
 * clears them when they no longer match. ReadinessPhase2 has the parents placed before this
 * object, and once activated FirstStep and SecondStep repeat the placement through Place.
 */
#include "game/kinematics/kinematic_attach.h"

#include <cmath>

#include "engine/objects/game_object.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/physical_transform.h"
#include "game/kinematics/kinematic_rig.h"

// UpdatePass takes the private slots and steps as template arguments, so the component has to make
// this struct a friend.
struct KinematicAttachPasses {
  using First = UpdatePass<KinematicAttachComponent, &KinematicAttachComponent::firstSlot_, const float&,
                           &KinematicAttachComponent::FirstStep>;
  using Second = UpdatePass<KinematicAttachComponent, &KinematicAttachComponent::secondSlot_, const float&,
                            &KinematicAttachComponent::SecondStep>;
};

namespace {

const KinematicAttachPasses::First kAttachFirstPass;
const KinematicAttachPasses::Second kAttachSecondPass;

bool RotationHasNaN(const oMatrix44& m) {
  for (int row = 0; row < 3; ++row) {
    // Only x, y and z of the three axis rows count; w and the translation are not tested.
    const oVector4& r = m.rows[row];
    if (std::isnan(r.x()) || std::isnan(r.y()) || std::isnan(r.z())) return true;
  }
  return false;
}

template <class I>
I* OnObject(const GameObject* object) {
  return object != nullptr ? static_cast<I*>(object->LookupInterface(InterfaceIdFor<I>())) : nullptr;
}

// The rig model of a parent object, null when it has none that is alive.
KinematicRigModel* LiveModelOf(const GameObject* object) {
  // The cast gives null for another implementation of the interface, as for a missing object or
  // rig.
  auto* rig = dynamic_cast<KinematicRig*>(OnObject<IKinematicRig>(object));
  return rig != nullptr && rig->State() == KinematicRigState::Alive ? rig->GetModel() : nullptr;
}

}  // namespace

KinematicAttachComponent::KinematicAttachComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

KinematicAttachComponent::~KinematicAttachComponent() {
  // Unsubscribed first, so that neither step stays on a hub while the output is given up.
  OnDeactivated();
  if (output_ != nullptr && attached_) DropOutput();
  parent_.Reset();
  outputOwner_.Reset();
}

uint32_t KinematicAttachComponent::Order() const {
  const auto* d = static_cast<const KinematicAttachDescriptor*>(Data());
  // A size of 0 does not reject the record; a size of 1 to 3 bytes does, and the order is then 0.
  if (d == nullptr || (DataBytes() != 0 && DataBytes() < sizeof(KinematicAttachDescriptor))) return 0;
  return d->order;
}

SubscriberHub& KinematicAttachComponent::FirstHub() const {
  auto* hub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubB>()));
  return hub != nullptr ? *hub : gFrameUpdateHub;
}

SubscriberHub& KinematicAttachComponent::SecondHub() const {
  // This is the owner's Parent(), which need not be the attach parent kept in parent_.
  const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
  auto* hub =
      static_cast<SubscriberHub*>(parent != nullptr ? parent->LookupInterface(InterfaceIdFor<GameTimeHub>()) : nullptr);
  return hub != nullptr ? *hub : gFrameUpdateHub;
}

IPhysicalTransform* KinematicAttachComponent::Transform() const { return LookupInterface<IPhysicalTransform>(); }

void KinematicAttachComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IKinematicAttach>(registry, this, clearing);
}

void KinematicAttachComponent::OnActivated() {
  // The flag is not cleared on deactivation, so a later activation does not subscribe the steps
  // again.
  if (activatedOnce_) return;
  activatedOnce_ = true;
  const auto order = static_cast<int32_t>(Order());
  SubscriberSlot::MoveToList(firstSlot_, FirstHub(), kAttachFirstPass, order);
  SubscriberSlot::MoveToList(secondSlot_, SecondHub(), kAttachSecondPass, order);
  SubscriberSlot::Subscribe(firstSlot_, FirstHub(), kAttachFirstPass);
  SubscriberSlot::Subscribe(secondSlot_, SecondHub(), kAttachSecondPass);
  subscribed_ = true;
  // An output attached before activation is placed now instead of at the next step.
  if (output_ != nullptr) Place();
}

void KinematicAttachComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::Unsubscribe(firstSlot_, FirstHub(), kAttachFirstPass);
  SubscriberSlot::Unsubscribe(secondSlot_, SecondHub(), kAttachSecondPass);
  subscribed_ = false;
}

void KinematicAttachComponent::SetAttachOrder(uint32_t order) {
  SubscriberSlot::MoveToList(firstSlot_, FirstHub(), kAttachFirstPass, static_cast<int32_t>(order));
  SubscriberSlot::MoveToList(secondSlot_, SecondHub(), kAttachSecondPass, static_cast<int32_t>(order));
}

void KinematicAttachComponent::AttachTo(const GameObjectHandle& parent, const KinematicOutput* output,
                                        const KinematicOutput* reference, int32_t mode) {
  // Stored even when the call goes no further: while an output is held, a second call changes
  // parent_ but keeps the first output, reference and mode. outputOwner_ therefore remembers
  // separately whose rig the output came from.
  parent_ = parent;
  if (output_ != nullptr || output == nullptr || output->partWorld == nullptr) return;
  output_ = output;
  if (reference != nullptr && reference->partWorld != nullptr) reference_ = reference;
  mode_ = mode;
  model_ = output->model;
  outputOwner_ = parent;
  if (model_ != nullptr) {
    model_->AddAttachedObject(GetOwner());
    // If the rig later rebuilds, say from generation 3 to 4, ParentHoldsOutput fails even though
    // the model pointer may be the same.
    generation_ = model_->Generation();
  }
  attached_ = true;
}

void KinematicAttachComponent::DropOutput() {
  // The registration is counted down only while the model that holds it
  // still stands as it was (a rebuild or a dead parent took it along).
  if (attached_ && model_ != nullptr && ParentHoldsOutput()) model_->RemoveAttachedObject(GetOwner());
  // Cleared only after the check above, which reads output_, model_ and outputOwner_. parent_ is
  // kept.
  model_ = nullptr;
  outputOwner_.Reset();
  output_ = nullptr;
  reference_ = nullptr;
  attached_ = false;
}

oMatrix44 KinematicAttachComponent::GetAttachWorldTransform() const {
  // This is the output's own frame, without the reference or the override that ComputePose
  // applies.
  return ParentHoldsOutput() ? KinematicOutputFrame(*output_) : oMatrix44::Identity();
}

oMatrix44 KinematicAttachComponent::ComputePose() const {
  oMatrix44 pose = KinematicOutputFrame(*output_);
  // With no rotation, an output at x = 5 and a reference at x = 2 give a pose at x = 3.
  if (reference_ != nullptr) pose = RowProduct(pose, KinematicOutputFrame(*reference_).Inverse());
  // A NaN in the rotation switches the override off in both modes, and the pose stays as computed
  // so far.
  if (!RotationHasNaN(override_)) {
    if (mode_ == kOverrideMultiply) {
      // The override is the right-hand factor, so it acts after the pose: with no rotation, a pose
      // at x = 3 and an override shifted by 2 give x = 5.
      pose = RowProduct(pose, override_);
    } else if (mode_ == kOverrideReplace) {
      pose = override_;
    }
  }
  return pose;
}

void KinematicAttachComponent::GiveRelative(IKinematicRelativeReceiver& relative, const oMatrix44& pose) const {
  const auto* parentTransform = OnObject<IPhysicalTransform>(GameObject::FromHandle(parent_));
  oMatrix44 transform = parentTransform != nullptr ? *parentTransform->GetTransform() : oMatrix44::Identity();
  // A parent at x = 10 and a pose at x = 4 give x = 6, with the parent's axes unchanged. The
  // subtraction also takes w from w, 1 - 1 = 0, so w is set back to 1 to keep this a position.
  // Without a parent transform the result is the negated pose position.
  transform.translation = SetW(transform.translation - pose.translation, 1.0f);
  relative.ReceiveRelativeTransform(transform);
}

bool KinematicAttachComponent::ParentHoldsOutput() const {
  if (output_ == nullptr) return false;
  if (model_ == nullptr) return true;
  // Checked before the output is read: a rebuilt model freed the outputs
  // of the generation before, a dead parent all of them.
  const KinematicRigModel* live = LiveModelOf(GameObject::FromHandle(outputOwner_));
  // The pointers are compared first: model_ is not null here, so a null live model ends the test
  // before its generation is read.
  return live == model_ && live->Generation() == generation_;
}

void KinematicAttachComponent::Place() {
  if (!ParentHoldsOutput()) return;
  // Computed once before the receivers run, so that they and the transform get the same pose.
  const oMatrix44 pose = ComputePose();
  if (auto* relative = OnObject<IKinematicRelativeReceiver>(GetOwner())) GiveRelative(*relative, pose);
  if (auto* receiver = OnObject<IKinematicAttachReceiver>(GetOwner())) receiver->ReceiveAttachTransform(pose, -1.0f, 1);
  if (auto* transform = Transform()) transform->SetTransform(pose);
}

bool KinematicAttachComponent::IsAttachChainReady() {
  if (!parent_.IsSet()) return false;
  GameObject* parent = GameObject::FromHandle(parent_);
  if (parent == nullptr) return false;
  if (parent_.IsGoingLiveOrLater()) {
    auto* above = OnObject<IKinematicAttach>(parent);
    // The recursion climbs to the top and places on the way back: if A carries B and B carries C,
    // asking C places B first. The comparison with this stops an object attached to itself from
    // recursing forever.
    if (above != nullptr && above != this && !above->IsAttachChainReady()) return false;
  }
  // The output's world pose includes the rig's root, so a rig whose root is not set yet must get
  // it from its transform source before anything is placed on it.
  if (auto* rig = OnObject<IKinematicRig>(parent); rig != nullptr && !rig->IsTransformSet()) {
    const auto* source = parent->ProvideInterface<IKinematicTransformSource>();
    if (source == nullptr || !source->IsTransformReady()) return false;
    rig->SetRootTransform(source->GetSourceTransform());
  }
  Place();
  // Reports that the parents are ready, even when Place returned early because no output is held.
  return true;
}

bool KinematicAttachComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  // A disabled component does not hold up initialisation, with or without an output.
  if (enabled_ == 0) return true;
  // A stale output is dropped here so that the phase waits for a new AttachTo instead of reading
  // freed data below.
  if (output_ != nullptr && !ParentHoldsOutput()) DropOutput();
  if (output_ == nullptr)
    return reporter.AddReasonText("Waiting for something to call AttachTo with a valid kinematic output");
  if (!parent_.IsSet() || !IsAttachChainReady()) {
    const GameObject* parent = GameObject::FromHandle(parent_);
    return reporter.AppendFormat("Attach Kinematic %s stalled due to a parent %s not being created yet",
                                 GetOwner() != nullptr ? GetOwner()->Name().Text() : "",
                                 parent != nullptr ? parent->Name().Text() : "");
  }
  // Place skips a missing transform silently; here it is reported as a wait.
  if (Transform() == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IPhysicalTransform::kInterfaceName));
  if (!attached_) {
    DropOutput();
    return true;
  }
  const oMatrix44 pose = ComputePose();
  // Place has already served both receivers through IsAttachChainReady; this second delivery goes
  // to one of them, the relative one first.
  if (auto* relative = OnObject<IKinematicRelativeReceiver>(GetOwner())) {
    GiveRelative(*relative, pose);
  } else if (auto* receiver = OnObject<IKinematicAttachReceiver>(GetOwner())) {
    receiver->ReceiveAttachTransform(pose, -1.0f, 1);
  }
  return true;
}

bool KinematicAttachComponent::FirstStep(const float&) {
  if (output_ == nullptr) return false;
  if (!ParentHoldsOutput()) {
    DropOutput();
    return false;
  }
  if (attached_) {
    Place();
  } else {
    DropOutput();
  }
  return false;
}

bool KinematicAttachComponent::SecondStep(const float&) {
  if (output_ == nullptr) return false;
  // Checked again because the rig may have been rebuilt or have died since the first step.
  if (!ParentHoldsOutput()) {
    DropOutput();
    return true;
  }
  if (!attached_) {
    DropOutput();
    return true;
  }
  Place();
  // Flushed after Place, so that the object's own rig bodies follow the pose just written.
  if (auto* rig = GetOwner() != nullptr ? OnObject<IKinematicRig>(GetOwner()) : nullptr) rig->FlushBodyTransforms();
  return false;
}

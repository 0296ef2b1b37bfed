// KinematicAttachComponent: keeps its object on a named output (attach
// point) of another object's kinematic rig. Some other code finds the
// output (IKinematicRig::FindOutput) and calls AttachTo; from then on the
// component writes the output's world pose into its object's
// IPhysicalTransform in two per-frame steps, the second also flushing the
// object's own rig bodies.
//
// The placed pose is the output's local matrix times its part's world
// matrix times the rig's root; with a reference output it is expressed in
// the reference output's frame; an override matrix (ignored while its
// rotation rows hold a NaN) multiplies it (mode 1) or replaces it (mode 2).
// The main-thread initialisation phase waits for an output, then for the
// parent chain to be placed from the top down ("Attach Kinematic %s
// stalled due to a parent %s not being created yet"), then for
// IPhysicalTransform. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/kinematic_attach.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class GameObject;
class IPhysicalTransform;

// The component's data record: the ordering value of both per-frame steps.
struct KinematicAttachDescriptor {
  uint32_t order;
};
static_assert(sizeof(KinematicAttachDescriptor) == 4);

class KinematicAttachComponent final : public ComponentBase, public IKinematicAttach {
 public:
  static constexpr const char* kClassName = "KinematicAttachComponent";
  // The factory key prototypes name.
  static constexpr uint32_t kClassKey = 0x69D7ACC2u;
  static constexpr uint32_t kPoolElements = 256;

  KinematicAttachComponent(GameObject* owner, const void* data);
  ~KinematicAttachComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // The first activation subscribes both steps and places an attached
  // object at once; the first deactivation unsubscribes them.
  void OnActivated() override;
  void OnDeactivated() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;

  // IKinematicAttach.
  void AttachTo(const GameObjectHandle& parent, const KinematicOutput* output, const KinematicOutput* reference,
                int32_t mode) override;
  void SetAttachEnabled(bool enabled) override { enabled_ = enabled ? 1u : 0u; }
  oMatrix44 GetAttachWorldTransform() const override;
  bool IsAttachChainReady() override;
  void SetAttachOrder(uint32_t order) override;
  bool IsAttached() const override { return attached_; }

  // The matrix the override mode applies (the identity until set).
  void SetOverrideMatrix(const oMatrix44& matrix) { override_ = matrix; }
  const KinematicOutput* AttachedOutput() const { return output_; }
  const GameObjectHandle& AttachParent() const { return parent_; }

 private:
  friend struct KinematicAttachPasses;
  bool FirstStep(const float& frameTime);
  bool SecondStep(const float& frameTime);
  // The placed pose of the attached output (see above).
  oMatrix44 ComputePose() const;
  // Places the object: the receivers, then IPhysicalTransform.
  void Place();
  // The parent's transform with the pose's position taken off.
  void GiveRelative(IKinematicRelativeReceiver& relative, const oMatrix44& pose) const;
  // False once the rig the output was taken from is no longer alive or
  // has rebuilt its outputs since (outputs of other rigs are trusted).
  bool ParentHoldsOutput() const;
  // Forgets the output, counting the rig's registration down while the
  // rig is still there.
  void DropOutput();
  IPhysicalTransform* Transform() const;
  SubscriberHub& FirstHub() const;
  SubscriberHub& SecondHub() const;
  uint32_t Order() const;

  SubscriberSlot firstSlot_;
  SubscriberSlot secondSlot_;
  const KinematicOutput* output_ = nullptr;
  const KinematicOutput* reference_ = nullptr;
  // The rig model the output belongs to (null for other rigs), the object
  // whose rig it was taken from and the model's generation then.
  KinematicRigModel* model_ = nullptr;
  GameObjectHandle outputOwner_;
  uint32_t generation_ = 0;
  uint32_t enabled_ = 1;
  int32_t mode_ = kOverrideNone;
  bool attached_ = false;
  oMatrix44 override_ = oMatrix44::Identity();
  GameObjectHandle parent_;
  bool subscribed_ = false;
  bool activatedOnce_ = false;
};

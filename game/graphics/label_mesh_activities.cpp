/*
 * Drives the owner's ILabelMesh from hub lists, each list callback becoming one numbered pass on
 * the mesh. The constructor looks up the interfaces and binds the slots to their hubs, but nothing
 * runs until Start subscribes the first lists_ slots. Stop takes them off again and subscribes the
 * release slot, whose callback lets the mesh go and whose state then decides when the activity may
 * be destroyed. The five classes at the end differ here only in their key set and number of lists.
 */
#include "game/graphics/label_mesh_activities.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/label_meshes.h"

// One set of list keys a class: the lists of the frame's hubs are keyed by
// these objects, so each class has lists of its own.
template <int Kind>
struct LabelMeshKeys {
  using A = LabelMeshActivity;
  // The statics are made on the first call for a Kind and live until the program ends, so the
  // reference each activity keeps in keys_ stays valid.
  static const LabelMeshActivity::Keys& Get() {
    // Each pass object ties a slot member to its callback. Slots and keys are paired by index
    // everywhere, so the order here must match the one in Slot().
    static const UpdatePass<A, &A::slot0_, float, &A::RunPass0> pass0;
    static const UpdatePass<A, &A::slot1_, float, &A::RunPass1> pass1;
    static const UpdatePass<A, &A::slot2_, const void*, &A::RunPass2> pass2;
    static const UpdatePass<A, &A::slot3_, float, &A::RunPass3> pass3;
    static const UpdatePass<A, &A::releaseSlot_, float, &A::RunRelease> release;
    static const LabelMeshActivity::Keys keys = {{&pass0, &pass1, &pass2, &pass3}, &release};
    return keys;
  }
};

// A list count above kMaxLists is cut to 4, because the keys and Slot() have no more entries.
// Without an owner mesh_ and rig_ stay null and slot2_ gets no hub.
LabelMeshActivity::LabelMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t lists,
                                     const Keys& keys)
    : Activity(owner, block, words), lists_(lists < kMaxLists ? lists : kMaxLists), keys_(keys) {
  if (owner != nullptr) {
    mesh_ = owner->LookupInterface<ILabelMesh>();
    rig_ = owner->LookupInterface<IKinematicRig>();
    slot2_.BindHub(owner->LookupInterface(InterfaceIdFor<LabelViewHub>()));
  }
  slot0_.BindHub(&gFrameUpdateHub);
  slot1_.BindHub(&gFrameUpdateHub);
  slot3_.BindHub(&gFrameUpdateHub);
  releaseSlot_.BindHub(&gFrameUpdateHub);
}

// Goes over all four slots rather than the first lists_, and the release slot too, so destruction
// does not depend on Stop having been called.
LabelMeshActivity::~LabelMeshActivity() {
  // The test comes before the decrement, so the unsigned index runs 3, 2, 1, 0 and ends without
  // wrapping.
  for (uint32_t i = kMaxLists; i-- > 0;) SubscriberSlot::UnsubscribeLocal(Slot(i), *keys_.list[i]);
  SubscriberSlot::UnsubscribeLocal(releaseSlot_, *keys_.release);
}

// Does not check the index: callers keep i below kMaxLists, as ListState does before it asks.
UpdateSlot& LabelMeshActivity::Slot(uint32_t i) {
  UpdateSlot* slots[kMaxLists] = {&slot0_, &slot1_, &slot2_, &slot3_};
  return *slots[i];
}

const UpdateSlot& LabelMeshActivity::Slot(uint32_t i) const { return const_cast<LabelMeshActivity*>(this)->Slot(i); }

uint32_t LabelMeshActivity::ListState(uint32_t i) const {
  return i < kMaxLists ? Slot(i).slot.GetState() : SubscriberSlot::kNone;
}

// While the rig is not reporting, the result is whatever AddReason returns. A bound rig is
// reported with the name of the object found offering it, or an empty name when none is found.
bool LabelMeshActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ != nullptr && rig_->ReportState()) return true;
  GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  GameObject* offering =
      rig_ != nullptr ? GameObject::FindUpwardsWithInterface(object, InterfaceIdFor<IKinematicRig>(), rig_) : nullptr;
  if (rig_ != nullptr) {
    return reporter.AddReason(
        Reason::InterfaceOnObject(IKinematicRig::kInterfaceName, offering != nullptr ? offering->Name().Text() : ""));
  }
  return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
}

// Looks for the mesh again in case it was not offered yet at construction. The lists are joined
// even without one, and the passes then do nothing.
void LabelMeshActivity::Start() {
  if (mesh_ == nullptr && Owner() != nullptr) mesh_ = Owner()->LookupInterface<ILabelMesh>();
  for (uint32_t i = 0; i < lists_; ++i) SubscriberSlot::SubscribeLocal(Slot(i), *keys_.list[i]);
}

void LabelMeshActivity::Stop() {
  // The passes leave their lists before the release is queued, so none is still subscribed to fill
  // the mesh again afterwards.
  for (uint32_t i = lists_; i-- > 0;) SubscriberSlot::UnsubscribeLocal(Slot(i), *keys_.list[i]);
  SubscriberSlot::SubscribeLocal(releaseSlot_, *keys_.release);
}

// Also true for an activity that was never stopped, since its release slot was never subscribed.
bool LabelMeshActivity::IsReadyToDestroy(ReadinessReporter&) {
  return releaseSlot_.slot.GetState() == SubscriberSlot::kNone;
}

bool LabelMeshActivity::RunPass0(float) {
  if (mesh_ != nullptr) mesh_->RunLabelPass(0, nullptr);
  return false;
}

bool LabelMeshActivity::RunPass1(float) {
  if (mesh_ != nullptr) mesh_->RunLabelPass(1, nullptr);
  return false;
}

// The argument goes through untyped and the mesh components cast it to LabelViewList, so the hub
// must deliver exactly that type.
bool LabelMeshActivity::RunPass2(const void* views) {
  if (mesh_ != nullptr) mesh_->RunLabelPass(2, views);
  return false;
}

bool LabelMeshActivity::RunPass3(float) {
  if (mesh_ != nullptr) mesh_->RunLabelPass(3, nullptr);
  return false;
}

// Returns true where the passes return false: the release is run once, and IsReadyToDestroy waits
// for its slot to be back at kNone.
bool LabelMeshActivity::RunRelease(float) {
  if (mesh_ != nullptr) mesh_->ReleaseLabelMesh();
  return true;
}

// Three lists means passes 0 to 2. The Kind number must differ from class to class, or two classes
// would share lists.
IconMeshActivity::IconMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LabelMeshActivity(owner, block, words, 3, LabelMeshKeys<0>::Get()) {}

ShipTextMeshActivity::ShipTextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LabelMeshActivity(owner, block, words, 3, LabelMeshKeys<1>::Get()) {}

// The fourth list adds pass 3, in which StationIconMeshComponent checks for a changed icon.
SpaceStationIconMeshActivity::SpaceStationIconMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LabelMeshActivity(owner, block, words, 4, LabelMeshKeys<2>::Get()) {}

SpaceStationTextMeshActivity::SpaceStationTextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LabelMeshActivity(owner, block, words, 3, LabelMeshKeys<3>::Get()) {}

TextMeshActivity::TextMeshActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : LabelMeshActivity(owner, block, words, 3, LabelMeshKeys<4>::Get()) {}

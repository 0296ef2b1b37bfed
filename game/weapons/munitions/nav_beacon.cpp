#include "game/weapons/munitions/nav_beacon.h"

#include <cstring>

#include "engine/objects/interface_wait.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/physics/loose_octree_interface.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/munitions/spatial_index_entry.h"

namespace {

const UpdatePass<NavBeacon, &NavBeacon::slot_, const PhysicsStepArgument&, &NavBeacon::Follow> kBeaconPass;
const UpdatePass<SpatialIndexEntryComponent, &SpatialIndexEntryComponent::slot_, const PhysicsStepArgument&,
                 &SpatialIndexEntryComponent::Follow>
    kEntryPass;

template <class C>
void BindStepHub(C& component, UpdateSlot& slot) {
  if (auto* provider = component.template LookupInterface<IPhysicsStepHub>()) slot.BindHub(&provider->Hub());
}

oMatrix44 LocationOf(const ComponentBase& component) {
  oMatrix44 m = oMatrix44::Identity();
  if (const auto* location = component.LookupInterface<ILocation>()) location->GetTransform(&m);
  return m;
}

}  // namespace

NavBeacon::NavBeacon(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

NavBeacon::~NavBeacon() { OnDeactivated(); }

void NavBeacon::OnAttached() { BindStepHub(*this, slot_); }

void NavBeacon::PlaceRig() const {
  if (auto* rig = LookupInterface<IKinematicRig>()) rig->SetRootTransform(LocationOf(*this));
}

bool NavBeacon::ReadinessPhase3(ReadinessReporter& reporter) {
  const auto* rig = LookupInterface<IKinematicRig>();
  if (rig == nullptr || !rig->IsReady()) {
    return AppendInterfaceWait<IKinematicRig>(reporter, *this, ServiceRef(InterfaceIdFor<IKinematicRig>()));
  }
  PlaceRig();
  return true;
}

void NavBeacon::OnActivated() {
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(slot_, kBeaconPass);
  subscribed_ = true;
}

void NavBeacon::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kBeaconPass);
  subscribed_ = false;
}

bool NavBeacon::Follow(const PhysicsStepArgument&) {
  PlaceRig();
  return false;
}

SpatialIndexEntryComponent::SpatialIndexEntryComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

SpatialIndexEntryComponent::~SpatialIndexEntryComponent() { Leave(); }

void SpatialIndexEntryComponent::OnAttached() { BindStepHub(*this, slot_); }

void SpatialIndexEntryComponent::OnActivated() {
  if (item_ == nullptr) {
    if (auto* index = LookupInterface<ILooseOctree>()) {
      float size = 0.0f;
      if (Data() != nullptr && DataBytes() >= 4) std::memcpy(&size, Data(), 4);
      OctreeItemArgs args;
      args.userWord = kItemKind;
      args.handle = GetOwnerHandle();
      item_ = index->CreateItem(LocationOf(*this).translation, oVector4::Splat(size), args);
    }
  }
  if (subscribed_) return;
  SubscriberSlot::SubscribeLocal(slot_, kEntryPass);
  subscribed_ = true;
}

void SpatialIndexEntryComponent::OnDeactivated() { Leave(); }

void SpatialIndexEntryComponent::Leave() {
  if (item_ != nullptr) {
    item_->Remove();
    delete item_;
    item_ = nullptr;
  }
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kEntryPass);
  subscribed_ = false;
}

bool SpatialIndexEntryComponent::Follow(const PhysicsStepArgument&) {
  if (item_ != nullptr) item_->SetPosition(LocationOf(*this).translation);
  return false;
}

#include "game/transition/hyperspace_ship_component.h"

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/kinematic_rig.h"

namespace {

const UpdatePass<HyperspaceShipComponent, &HyperspaceShipComponent::transformSlot_, float,
                 &HyperspaceShipComponent::CopyTransform>
    kTransformPass;
const UpdatePass<HyperspaceShipComponent, &HyperspaceShipComponent::headlookSlot_, float,
                 &HyperspaceShipComponent::FollowHeadlook>
    kHeadlookPass;
const UpdatePass<HyperspaceShipComponent, &HyperspaceShipComponent::poseSlot_, float, &HyperspaceShipComponent::Pose>
    kPosePass;

}  // namespace

bool LinkHyperspaceShipToSpawner(const GameObjectHandle& handle, const void*, uint32_t) {
  auto* link = handle.GetInterfacePlain<IHyperspaceShipLink>();
  if (link == nullptr) return false;
  link->SetOwner(GameObject::ParentHandleOf(handle));
  return true;
}

HyperspaceShipComponent::HyperspaceShipComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  SubscriberSlot::MoveToList(transformSlot_, gFrameUpdateHub, kTransformPass, kTransformCopyList);
  SubscriberSlot::MoveToList(poseSlot_, gFrameUpdateHub, kPosePass, kPoseList);
}

HyperspaceShipComponent::~HyperspaceShipComponent() {
  if (transformOn_) SubscriberSlot::UnsubscribeFrameUpdate(transformSlot_, kTransformPass);
  if (headlookOn_) SubscriberSlot::UnsubscribeFrameUpdate(headlookSlot_, kHeadlookPass);
  if (poseOn_) SubscriberSlot::UnsubscribeFrameUpdate(poseSlot_, kPosePass);
}

void HyperspaceShipComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceShipItem>(registry, this, clearing);
  RegisterInterface<ISpaceShip>(registry, this, clearing);
  RegisterInterface<IDriveState>(registry, this, clearing);
  RegisterInterface<IShipDocking>(registry, this, clearing);
  RegisterInterface<IShipStatus>(registry, this, clearing);
  RegisterInterface<ITargeting>(registry, this, clearing);
}

void HyperspaceShipComponent::OnAttached() {
  services_.input = LookupInterface<IInputManager>();
  services_.rig = LookupInterface<IKinematicRig>();
  services_.modules = LookupInterface<IModuleProvider>();
  services_.headlook = LookupInterface<HeadlookState>();
  services_.link = LookupInterface<IHyperspaceShipLink>();
  services_.location = LookupInterface<ILocation>();
}

void HyperspaceShipComponent::SetShipItem(const ItemHandle& item) {
  item_ = item;
  itemData_ = item.IsEmpty() ? ItemDataRef() : item.GetDataRef();
}

const uint32_t* HyperspaceShipComponent::ShipRecord() const {
  // A record too short to hold the category is read as none.
  if (item_.IsEmpty() || item_.GetDefinitionRecordWords(11) <= kCategoryWord) return nullptr;
  return item_.GetDefinition11();
}

uint32_t HyperspaceShipComponent::GetClassBit() const {
  const uint32_t* record = ShipRecord();
  return record != nullptr ? 1u << (record[kClassWord] & 31u) : 0u;
}

uint32_t HyperspaceShipComponent::GetCategory() const {
  const uint32_t* record = ShipRecord();
  return record != nullptr ? record[kCategoryWord] : 0u;
}

uint32_t HyperspaceShipComponent::GetCockpitCameraNode() const {
  if (services_.modules == nullptr) return 0;
  const GameObjectHandle cockpit = services_.modules->GetModuleByName("ShipCockpit");
  if (!cockpit.IsGoingLiveOrLater()) return 0;
  const auto* rig = cockpit.GetInterfacePlain<IKinematicRig>();
  if (rig == nullptr || !rig->ReportState()) return 0;
  uint32_t node = 0;
  return rig->FindNodesByName("Camera", &node, 1) != 0 ? node : 0;
}

void HyperspaceShipComponent::PlaceRig() {
  if (services_.rig == nullptr || services_.location == nullptr) return;
  oMatrix44 transform;
  services_.location->GetTransform(&transform);
  services_.rig->SetRootTransform(transform);
}

bool HyperspaceShipComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (services_.location == nullptr || !services_.location->IsValid()) {
    return ReportText::AppendNamed(reporter, "ILocation", GetOwner() != nullptr ? GetOwner()->Name().Text() : nullptr);
  }
  PlaceRig();
  return true;
}

void HyperspaceShipComponent::OnActivated() {
  if (services_.input != nullptr) {
    yaw_ = services_.input->GetControl(kYawControl);
    pitch_ = services_.input->GetControl(kPitchControl);
  }
  if (!headlookOn_) headlookOn_ = SubscriberSlot::SubscribeFrameUpdate(headlookSlot_, kHeadlookPass) != nullptr;
  if (!poseOn_) poseOn_ = SubscriberSlot::SubscribeFrameUpdate(poseSlot_, kPosePass) != nullptr;
}

void HyperspaceShipComponent::OnSecondaryOn() {
  if (!transformOn_) transformOn_ = SubscriberSlot::SubscribeFrameUpdate(transformSlot_, kTransformPass) != nullptr;
}

void HyperspaceShipComponent::OnDeactivated() {
  yaw_.Reset();
  pitch_.Reset();
  if (headlookOn_) SubscriberSlot::UnsubscribeFrameUpdate(headlookSlot_, kHeadlookPass);
  if (poseOn_) SubscriberSlot::UnsubscribeFrameUpdate(poseSlot_, kPosePass);
  headlookOn_ = poseOn_ = false;
}

void HyperspaceShipComponent::OnSecondaryOff() {
  if (transformOn_) SubscriberSlot::UnsubscribeFrameUpdate(transformSlot_, kTransformPass);
  transformOn_ = false;
}

bool HyperspaceShipComponent::CopyTransform(float) {
  if (services_.link == nullptr || services_.location == nullptr) return false;
  oMatrix44 transform;
  services_.location->GetTransform(&transform);
  services_.link->SetPreviousTransform(transform);
  return false;
}

bool HyperspaceShipComponent::FollowHeadlook(float) {
  if (services_.headlook == nullptr) return false;
  services_.headlook->enabled = 1;
  services_.headlook->yaw = yaw_ ? yaw_->value : 0.0f;
  services_.headlook->pitch = pitch_ ? pitch_->value : 0.0f;
  return false;
}

bool HyperspaceShipComponent::Pose(float) {
  PlaceRig();
  return false;
}

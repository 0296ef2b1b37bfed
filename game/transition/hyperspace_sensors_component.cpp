#include "game/transition/hyperspace_sensors_component.h"

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/render_pass_services.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/scene_services.h"
#include "game/interfaces/view_owner_set.h"
#include "game/items/item_data.h"
#include "game/items/item_load_waits.h"
#include "game/radar/radar_display_animation.h"
#include "game/radar/radar_display_renderer.h"

namespace {

const UpdatePass<HyperspaceSensorsComponent, &HyperspaceSensorsComponent::frameSlot_, float,
                 &HyperspaceSensorsComponent::Update>
    kFramePass;
const UpdatePass<HyperspaceSensorsComponent, &HyperspaceSensorsComponent::linkSlot_, const void*,
                 &HyperspaceSensorsComponent::LinkDisplay>
    kLinkPass;

void RowsOf(const oMatrix44& m, oVector4 rows[4]) {
  for (int i = 0; i < 4; ++i) rows[i] = m.Row(i);
}

}  // namespace

oMatrix44 PlaceInCameraView(const oMatrix44& cameraSpace, const oMatrix44& camera) {
  const oMatrix33 back = static_cast<const oMatrix33&>(camera).Transposed();
  oMatrix44 placed;
  for (int i = 0; i < 3; ++i) placed.rows[i] = back.TransformVector(cameraSpace.rows[i]);
  placed.translation = back.TransformVector(cameraSpace.translation - camera.translation);
  placed.translation = oVector4(placed.translation.x(), placed.translation.y(), placed.translation.z(), 1.0f);
  return placed;
}

HyperspaceSensorsComponent::HyperspaceSensorsComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  linkSlot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubG>());
  if (owner != nullptr) owner->ResolveInParents(linkSlot_.hub);
  SubscriberSlot::MoveToList(frameSlot_, gFrameUpdateHub, kFramePass, kFrameList);
}

HyperspaceSensorsComponent::~HyperspaceSensorsComponent() {
  DetachDisplay();
  SubscriberSlot::UnsubscribeLocal(linkSlot_, kLinkPass);
  if (frameSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
}

void HyperspaceSensorsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ISensorContacts>(registry, this, clearing);
}

void HyperspaceSensorsComponent::OnAttached() {
  services_.items = LookupInterface<IItemDatabase>();
  services_.scene = LookupInterface<ISceneServices>();
  services_.stereo = LookupInterface<IStereoDisplayService>();
  services_.cameras = LookupInterface<ICameraStackService>();
  services_.location = LookupInterface<ILocation>();
  ReadDefinition();
}

void HyperspaceSensorsComponent::UseServices(const Services& services) {
  services_ = services;
  ReadDefinition();
}

void HyperspaceSensorsComponent::ReadDefinition() {
  item_ = ItemHandle();
  itemData_ = ItemDataRef();
  if (Data() == nullptr || DataBytes() < sizeof(HyperspaceSensorsDefinition)) return;
  const auto* definition = static_cast<const HyperspaceSensorsDefinition*>(Data());
  display_.playerColour[0] = definition->colour[0];
  display_.playerColour[1] = definition->colour[1];
  display_.playerColour[2] = definition->colour[2];
  const char* name = definition->radarItem.Get();
  if (services_.items != nullptr && name != nullptr) item_ = services_.items->FindItem(name);
  if (!item_.IsEmpty()) itemData_ = item_.GetDataRef();
}

bool HyperspaceSensorsComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (itemData_.IsLoaded()) return true;
  if (item_.IsEmpty()) {
    // The database does not hold the item: it never loads.
    const char* name = nullptr;
    if (Data() != nullptr && DataBytes() >= sizeof(HyperspaceSensorsDefinition)) {
      name = static_cast<const HyperspaceSensorsDefinition*>(Data())->radarItem.Get();
    }
    if (reporter.IsCollecting()) {
      reporter.AddReason(oStringA::FromFormat("Waiting for ItemData %s (%s)", name != nullptr ? name : "",
                                              ItemData::DescribeState(itemData_).Text()));
    }
    return false;
  }
  return AppendItemDataWait(&reporter, item_, itemData_);
}

void HyperspaceSensorsComponent::OnActivated() {
  display_.displayRange = oVector4(kRangeVector, 0.0f, 0.0f, 0.0f);
  display_.firstRangeStep = oVector4(kRangeVector, 0.0f, 0.0f, 0.0f);
  display_.lastRangeStep = oVector4(kRangeVector, 0.0f, 0.0f, 0.0f);
  AttachDisplay();
  if (!frameSubscribed_) frameSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(frameSlot_, kFramePass) != nullptr;
  SubscriberSlot::SubscribeLocal(linkSlot_, kLinkPass);
}

void HyperspaceSensorsComponent::OnDeactivated() {
  DetachDisplay();
  SubscriberSlot::UnsubscribeLocal(linkSlot_, kLinkPass);
  if (frameSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(frameSlot_, kFramePass);
  frameSubscribed_ = false;
}

RadarDisplayRenderer* HyperspaceSensorsComponent::CurrentRenderer() const {
  return services_.scene != nullptr ? services_.scene->GetRadarDisplayRenderer() : nullptr;
}

void HyperspaceSensorsComponent::AttachDisplay() {
  RadarDisplayRenderer* renderer = CurrentRenderer();
  // A renderer that went with its pipeline took its sources with it.
  if (renderer != attachedTo_) attachedTo_ = nullptr;
  if (renderer != nullptr && attachedTo_ == nullptr) {
    renderer->AttachSource(&display_);
    attachedTo_ = renderer;
  }
}

void HyperspaceSensorsComponent::DetachDisplay() {
  if (attachedTo_ == nullptr) return;
  // A renderer that went with its pipeline took its sources with it.
  if (CurrentRenderer() == attachedTo_) attachedTo_->DetachSource(&display_);
  attachedTo_ = nullptr;
}

void HyperspaceSensorsComponent::SetDisplayFrame(const oVector4& tint, const oMatrix44& cameraSpace,
                                                 const oMatrix44& shipSpace) {
  tint_ = tint;
  cameraSpace_ = cameraSpace;
  shipSpace_ = shipSpace;
}

bool HyperspaceSensorsComponent::Update(float dt) {
  // A pipeline made after activation gets the display as well.
  AttachDisplay();
  AnimateRadarDisplay(display_, dt);
  oVector4 rows[4];
  if (services_.stereo != nullptr && services_.stereo->IsActive()) {
    oMatrix44 own = oMatrix44::Identity();
    if (services_.location != nullptr) services_.location->GetTransform(&own);
    RowsOf(RowProduct(shipSpace_, own), rows);
    display_.SetAlternateTransform(rows);
  } else if (services_.cameras != nullptr) {
    const ICameraStack* stack = services_.cameras->FindStack(kCameraStack);
    const CameraSettings* camera = stack != nullptr ? stack->TopCamera() : nullptr;
    if (camera != nullptr) {
      RowsOf(PlaceInCameraView(cameraSpace_, camera->transform), rows);
      display_.SetTransform(rows);
    }
  }
  display_.tint = tint_;
  return false;
}

bool HyperspaceSensorsComponent::LinkDisplay(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr || !visible_ || attachedTo_ == nullptr || CurrentRenderer() != attachedTo_) return false;
  const GameObjectHandle self = GetOwnerHandle();
  const int32_t count = views->Count() < FrameViewList::kCapacity ? views->Count() : FrameViewList::kCapacity;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    if (entry.scene != nullptr && ViewEntryOwnedBy(&entry, self)) attachedTo_->Submit(entry.scene, &display_);
  }
  return false;
}

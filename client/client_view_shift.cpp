/*
 * Gathers the frame shifts of a followed location until the camera hub has run. Two subscriptions
 * drive the state: HubSlot passes each shift to Gather, and CameraSlot calls Drop at the end of
 * the camera pass. Follow moves the first subscription between objects, and Carry applies what is
 * pending without changing it.
 */
#include "client/client_view_shift.h"

#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/cameras/camera_hub.h"
#include "src/core/app/subscriber_hub.h"

// The slot in the followed location's object shift hub, with the hub and
// the object it came from.
struct ClientViewShift::HubSlot {
  explicit HubSlot(ClientViewShift* view) : owner(view) {}
  bool Shifted(const oMatrix44& shift) {
    owner->Gather(shift);
    // False keeps the slot in the hub.
    return false;
  }
  ClientViewShift* owner;
  SubscriberSlot slot;
  SubscriberHub* hub = nullptr;
  GameObject* object = nullptr;
  uint32_t incarnation = 0;
  static const UpdatePass<HubSlot, &HubSlot::slot, const oMatrix44&, &HubSlot::Shifted> kPass;
};

struct ClientViewShift::CameraSlot {
  explicit CameraSlot(ClientViewShift* view) : owner(view) {}
  bool CameraPassed(float) {
    owner->Drop();
    return false;
  }
  ClientViewShift* owner;
  SubscriberSlot slot;
  static const UpdatePass<CameraSlot, &CameraSlot::slot, float, &CameraSlot::CameraPassed> kPass;
};

const UpdatePass<ClientViewShift::HubSlot, &ClientViewShift::HubSlot::slot, const oMatrix44&,
                 &ClientViewShift::HubSlot::Shifted>
    ClientViewShift::HubSlot::kPass;
const UpdatePass<ClientViewShift::CameraSlot, &ClientViewShift::CameraSlot::slot, float,
                 &ClientViewShift::CameraSlot::CameraPassed>
    ClientViewShift::CameraSlot::kPass;

ClientViewShift::ClientViewShift() : cameraSlot_(std::make_unique<CameraSlot>(this)) {
  // The slot gets its order before it subscribes, so that it runs after the stacks have written
  // their cameras.
  SubscriberSlot::MoveToList(cameraSlot_->slot, gCameraHub, CameraSlot::kPass, kCameraPassOrder);
  SubscriberSlot::Subscribe(cameraSlot_->slot, gCameraHub, CameraSlot::kPass);
}

ClientViewShift::~ClientViewShift() {
  // The empty handle takes the hub slot out of its hub before the slot is destroyed.
  Follow(GameObjectHandle());
  SubscriberSlot::Unsubscribe(cameraSlot_->slot, gCameraHub, CameraSlot::kPass);
}

void ClientViewShift::Follow(const GameObjectHandle& location) {
  GameObject* object = GameObject::FromHandle(location);
  // Following the same live object again must return here, since going on would drop shifts that
  // are still pending. The incarnation tells a new object from an old one at the same address.
  if (hubSlot_ != nullptr && location == followed_ && object == hubSlot_->object &&
      location.GetIncarnation() == hubSlot_->incarnation) {
    return;
  }
  if (hubSlot_ != nullptr) {
    // The hub is the object's: it is touched only while that object is
    // still there, else it went with it.
    const bool there =
        GameObject::FromHandle(followed_) == hubSlot_->object && followed_.GetIncarnation() == hubSlot_->incarnation;
    if (there && hubSlot_->hub != nullptr) SubscriberSlot::Unsubscribe(hubSlot_->slot, *hubSlot_->hub, HubSlot::kPass);
    hubSlot_.reset();
  }
  followed_ = location;
  // The gathered shifts belong to the previous location's frame.
  Drop();
  if (object == nullptr) return;
  // The slot is made even when the object has no hub, so the next Follow of the same location
  // returns early.
  hubSlot_ = std::make_unique<HubSlot>(this);
  hubSlot_->object = object;
  hubSlot_->incarnation = location.GetIncarnation();
  hubSlot_->hub = static_cast<SubscriberHub*>(object->LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  if (hubSlot_->hub != nullptr) SubscriberSlot::Subscribe(hubSlot_->slot, *hubSlot_->hub, HubSlot::kPass);
}

oMatrix44 ClientViewShift::Carry(const oMatrix44& camera) const {
  return pending_ ? TransformFrame(camera, shift_) : camera;
}

void ClientViewShift::Gather(const oMatrix44& shift) {
  // Shifts combine in order of arrival: A then B gives TransformFrame(TransformFrame(identity, A),
  // B).
  shift_ = TransformFrame(shift_, shift);
  pending_ = true;
}

void ClientViewShift::Drop() {
  shift_ = oMatrix44::Identity();
  pending_ = false;
}

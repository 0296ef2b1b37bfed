/*
 * Keeps a table of camera stacks by name and answers lookups from it, passing a miss on to the
 * nearest service among the object's ancestors. It also holds a copy of one default stack's top
 * transform, which the camera pass renews and the origin shift pass moves, for callers whose name
 * is empty or unknown. The camera pass is subscribed from attachment until destruction, the shift
 * pass only between activation and deactivation.
 */
#include "game/cameras/camera_stack_service.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/cameras/camera_hub.h"

const UpdatePass<CameraStackService, &CameraStackService::cameraSlot_, float, &CameraStackService::CameraPass>
    CameraStackService::kCameraPass;
const UpdatePass<CameraStackService, &CameraStackService::shiftSlot_, const oMatrix44&,
                 &CameraStackService::OriginShift>
    CameraStackService::kShiftPass;

const char* CameraDataText(Ptr32<const char> slot) { return SlotText(slot); }

CameraStackService::CameraStackService(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The hub is resolved once here, up the object hierarchy; OnActivated subscribes only if one was
  // found.
  shiftSlot_.hub = ServiceRef(InterfaceIdFor<ObjectFORShiftHub>());
  if (owner != nullptr) owner->ResolveInHierarchy(shiftSlot_.hub);
}

CameraStackService::~CameraStackService() {
  SubscriberSlot::UnsubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
  SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass);
}

void CameraStackService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICameraStackService>(registry, this, clearing);
}

void CameraStackService::OnAttached() {
  // A record whose byte count is 0 is read too; only a non-zero count below the record's size is
  // refused, which leaves the default name empty.
  if (Data() != nullptr && (DataBytes() == 0 || DataBytes() >= sizeof(CameraStackServiceData))) {
    const auto* data = static_cast<const CameraStackServiceData*>(Data());
    if (const char* name = CameraDataText(data->defaultStackName)) defaultName_ = oStringA(name);
  }
  // Stops at the first ancestor that has a service. That one holds its own parent link, so
  // together they form the chain FindStack climbs.
  for (GameObject* above = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
       above != nullptr && parent_ == nullptr; above = above->Parent()) {
    parent_ = static_cast<ICameraStackService*>(above->LookupInterface(InterfaceIdFor<ICameraStackService>()));
  }
  // Without a default name there is no copy to renew, so neither pass is subscribed. The flag
  // keeps a repeated attach from subscribing twice.
  if (!defaultName_.IsEmpty() && !cameraSubscribed_) {
    SubscriberSlot::MoveToList(cameraSlot_, gCameraHub, kCameraPass, kCameraPassOrder);
    SubscriberSlot::SubscribeHub(cameraSlot_, gCameraHub, kCameraPass);
    cameraSubscribed_ = true;
  }
}

void CameraStackService::OnActivated() {
  if (!defaultName_.IsEmpty() && shiftSlot_.Hub() != nullptr) SubscriberSlot::SubscribeLocal(shiftSlot_, kShiftPass);
}

void CameraStackService::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(shiftSlot_, kShiftPass); }

ICameraStack* CameraStackService::FindStack(const oStringA& name) const {
  // A stack registered here hides one of the same name further up.
  if (const auto* node = stacks_.Find(name)) return node->value;
  return parent_ != nullptr ? parent_->FindStack(name) : nullptr;
}

ICameraStack* CameraStackService::FindStack(const char* name) const {
  return FindStack(name != nullptr ? oStringA(name) : oStringA());
}

const oMatrix44* CameraStackService::CameraTransform(const oStringA& name) const {
  if (!name.IsEmpty()) {
    if (const ICameraStack* stack = FindStack(name)) return stack->TopCameraTransform();
  }
  // Callers get the address of the member, so a kept pointer sees the value change with each pass.
  return &defaultTransform_;
}

const oMatrix44* CameraStackService::CameraTransform(const char* name) const {
  return CameraTransform(name != nullptr ? oStringA(name) : oStringA());
}

bool CameraStackService::RegisterStack(ICameraStack* stack) {
  if (stack == nullptr) return false;
  auto* node = stacks_.FindOrInsert(stack->GetName());
  if (node == nullptr) return false;
  // A second stack of the same name takes over the place of the first.
  node->value = stack;
  return true;
}

void CameraStackService::UnregisterStack(ICameraStack* stack) {
  if (stack == nullptr) return;
  const oStringA name = stack->GetName();
  const auto* node = stacks_.Find(name);
  // The pointer is compared as well as the name: if A and then B register as "Main", A leaving
  // finds B in the node and erases nothing.
  if (node != nullptr && node->value == stack) stacks_.Erase(name);
}

bool CameraStackService::CameraPass(float) {
  // The stack is looked up by name on every pass, so it may register late or leave at any time;
  // while it is absent the copy is the identity at the origin.
  if (const ICameraStack* stack = FindStack(defaultName_)) {
    defaultTransform_ = *stack->TopCameraTransform();
  } else {
    defaultTransform_ = oMatrix44::Identity();
    defaultTransform_.translation = oVector4::Zero();
  }
  return false;
}

bool CameraStackService::OriginShift(const oMatrix44& shift) {
  // The copy is moved into the shifted frame at once; otherwise it would stay in the old frame
  // until the next camera pass.
  defaultTransform_ = TransformFrame(defaultTransform_, shift);
  return false;
}

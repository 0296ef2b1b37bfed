/*
 * Ties camera stacks to the life of a game object. Attaching reads the data record, configures the
 * stack and registers it by name in the object's own stack service; activating connects it to what
 * runs it, a camera manager for a top-level stack or a parent stack's layer for a nested one.
 * Deactivation and destruction both undo this, and leave the layers' hub and the service before
 * the service is unbound.
 */
#include "game/cameras/camera_stack_component.h"

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_stack_service.h"

std::atomic<bool> CameraStackComponent::gShortDataReported{false};
std::atomic<bool> NestedCameraStackComponent::gShortDataReported{false};

namespace {

ICameraStackService* OwnService(const ComponentBase& component) {
  GameObject* owner = component.GetOwner();
  return owner != nullptr
             ? static_cast<ICameraStackService*>(owner->LookupInterface(InterfaceIdFor<ICameraStackService>()))
             : nullptr;
}

// The record when the block holds all of it; else null, reported once.
template <class Record>
const Record* RecordOf(const ComponentBase& component, std::atomic<bool>& reported, const char* className) {
  if (component.Data() == nullptr) return nullptr;
  if (component.DataBytes() >= sizeof(Record)) return static_cast<const Record*>(component.Data());
  // The exchange returns the old value, so just the first short record of a class is logged, even
  // if two threads get here together.
  if (!reported.exchange(true)) {
    ObjectLogFormat(1, "%s: data record of %u bytes is shorter than its %u; the stack has no name", className,
                    component.DataBytes(), static_cast<uint32_t>(sizeof(Record)));
  }
  return nullptr;
}

}  // namespace

const uint8_t* CameraLayerModes(Ptr32<const uint8_t> modes, uint32_t count) {
  const uint8_t* bytes = modes.Get();
  if (bytes == nullptr || count == 0) return nullptr;
  const uint64_t limit = resource_arena_detail::gLimit.load(std::memory_order_relaxed);
  // The sum is taken in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 with count 0x20 would
  // come to 0x10 in 32 bits and pass the test. A range that ends exactly at the limit is accepted.
  return static_cast<uint64_t>(modes.Offset()) + count <= limit ? bytes : nullptr;
}

// --- CameraStackComponent ------------------------------------------------------------

CameraStackComponent::CameraStackComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

CameraStackComponent::~CameraStackComponent() {
  // This has to come before the unbinding, because the stack leaves its service through the bound
  // pointer. The manager pointer is already null if OnDeactivated ran, so the stack is not
  // unregistered there twice.
  stack_.UnsubscribeLayers();
  stack_.BindService(nullptr);
  if (manager_ != nullptr) manager_->Unregister(&stack_);
}

void CameraStackComponent::OnAttached() {
  if (const auto* data = RecordOf<CameraStackData>(*this, gShortDataReported, kClassName)) {
    // The name must be set before RegisterStack below, which files the stack under the name it has
    // at that moment.
    stack_.Configure(CameraDataText(data->name), CameraLayerModes(data->modes, data->modeCount), data->modeCount);
    // 60 degrees become about 1.047 radians. Without a usable record the base camera keeps its
    // default settings.
    base_.fieldOfView = data->fieldOfViewDegrees * kCameraDegreesToRadians;
    base_.nearDistance = data->nearDistance;
    base_.farDistance = data->farDistance;
    base_.firstFlag = data->firstFlag != 0 ? 1 : 0;
  }
  stack_.LinkInputs(&base_);
  if (ICameraStackService* service = OwnService(*this)) {
    stack_.BindService(service);
    service->RegisterStack(&stack_);
  }
}

void CameraStackComponent::OnActivated() {
  GameObject* owner = GetOwner();
  manager_ = owner != nullptr ? static_cast<ICameraManager*>(owner->LookupInterface(InterfaceIdFor<ICameraManager>()))
                              : nullptr;
  if (manager_ != nullptr) manager_->Register(&stack_);
  stack_.SubscribeLayers();
}

void CameraStackComponent::OnDeactivated() {
  stack_.UnsubscribeLayers();
  stack_.BindService(nullptr);
  if (manager_ != nullptr) manager_->Unregister(&stack_);
  manager_ = nullptr;
}

// --- NestedCameraStackComponent ------------------------------------------------------

NestedCameraStackComponent::NestedCameraStackComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  stack_.SetOwnEntry(&entry_);
}

NestedCameraStackComponent::~NestedCameraStackComponent() {
  stack_.UnsubscribeLayers();
  stack_.BindService(nullptr);
  entry_.Remove();
  // The entry is declared after the stack and so is destroyed first; clearing the pointer keeps
  // the stack's own destructor from holding a dead entry.
  stack_.SetOwnEntry(nullptr);
}

// The inputs are not linked yet, as the parent layer is only looked up on activation.
void NestedCameraStackComponent::OnAttached() {
  if (const auto* data = RecordOf<NestedCameraStackData>(*this, gShortDataReported, kClassName)) {
    stack_.Configure(CameraDataText(data->name), CameraLayerModes(data->modes, data->modeCount), data->modeCount);
    if (const char* parent = CameraDataText(data->parentName)) parentName_ = oStringA(parent);
    parentLayer_ = data->parentLayer;
    weight_ = data->weight;
  }
  if (ICameraStackService* service = OwnService(*this)) {
    stack_.BindService(service);
    service->RegisterStack(&stack_);
  }
}

void NestedCameraStackComponent::OnActivated() {
  ICameraStack* parent = nullptr;
  // The search starts at the parent object, so a service on the own object is passed over. It ends
  // at the nearest ancestor with a service, whether or not the name is found, since FindStack
  // already goes on through that service's own ancestors.
  for (GameObject* above = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
       above != nullptr && parent == nullptr; above = above->Parent()) {
    if (auto* service =
            static_cast<ICameraStackService*>(above->LookupInterface(InterfaceIdFor<ICameraStackService>()))) {
      parent = service->FindStack(parentName_);
      break;
    }
  }
  if (parent != nullptr) parent->AddEntry(parentLayer_, &entry_);
  // Runs after AddEntry because the entry's layer supplies the input. With no parent found the
  // entry has no layer, and the bottom layer gets a null input.
  stack_.LinkInputs(entry_.Layer() != nullptr ? entry_.Layer()->Input() : nullptr);
  stack_.SubscribeLayers();
}

void NestedCameraStackComponent::OnDeactivated() {
  stack_.UnsubscribeLayers();
  stack_.BindService(nullptr);
  entry_.Remove();
}

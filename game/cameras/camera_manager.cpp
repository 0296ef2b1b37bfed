/*
 * Applies queued registrations, renumbers stacks whose depth is stale, runs the camera hub and
 * then writes the periodic log line, in that order, once per update. Register and Unregister touch
 * nothing but the queue, so the registered set does not change while a camera pass is running. The
 * manager holds plain stack pointers and owns none of them.
 */
#include "game/cameras/camera_manager.h"

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"

namespace {

constexpr uint32_t kCameraLogLevel = 2;

const char* NameText(const CameraStack& stack) { return stack.GetName().IsEmpty() ? "<null>" : stack.GetName().Text(); }

void LogOrders(CameraStack& stack) {
  oStringA line = oStringA::FromFormat("Camera stack '%s' (depth %u): layer orders", NameText(stack), stack.Depth());
  for (uint32_t i = 0; i < ICameraStack::kLayerCount; ++i) {
    // Prints the assigned order and then the list the layer's pass sits in; the two differ when
    // the layer is deeper than 1.
    line.Append(oStringA::FromFormat(" %u/%d", stack.Layer(i).Order(), stack.Layer(i).Slot().GetListId()));
  }
  ObjectLogWrite(kCameraLogLevel, line);
}

void LogTopCamera(const CameraStack& stack) {
  const CameraSettings& c = *stack.TopCamera();
  const oVector4 p = c.transform.translation;
  const oVector4 f = c.transform.rows[2];
  ObjectLogFormat(kCameraLogLevel,
                  "Camera stack '%s' top camera: fov %.4f near %.3f far %.1f position (%.4f, %.4f, %.4f) forward "
                  "(%.5f, %.5f, %.5f)",
                  NameText(stack), c.fieldOfView, c.nearDistance, c.farDistance, p.x(), p.y(), p.z(), f.x(), f.y(),
                  f.z());
}

}  // namespace

const UpdatePass<CameraManager, &CameraManager::slot_, float, &CameraManager::Update> CameraManager::kPass;

CameraManager::CameraManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<PreFrameEndHub>());
  if (owner != nullptr) owner->ResolveInHierarchy(slot_.hub);
}

// Also unsubscribes here, so the slot is off its hub before it is destroyed, whatever state the
// component was in.
CameraManager::~CameraManager() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICameraManager>(registry, this, clearing);
}

void CameraManager::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void CameraManager::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraManager::Register(CameraStack* stack) { requests_.Append(Request{1, stack}); }

void CameraManager::Unregister(CameraStack* stack) { requests_.Append(Request{2, stack}); }

bool CameraManager::Update(float frameTime) {
  // Order matters: an add followed by a remove of the same stack leaves it out, and the reverse
  // leaves it in. This runs before the loops below dereference stacks, so one unregistered since
  // the last update is no longer touched.
  for (const Request& request : requests_) {
    if (request.kind == 1) {
      registered_.FindOrInsert(request.stack);
    } else {
      registered_.Erase(request.stack);
    }
  }
  requests_.Clear();
  for (auto* node = registered_.First(); node != nullptr; node = registered_.Next(node)) {
    CameraStack* stack = node->key;
    // A missing depth cache is the sign that layers or entries changed. Renumbering has to happen
    // before the hub runs, or passes would run at their old orders this frame.
    if (!stack->HasDepthCache()) {
      stack->Depth();
      stack->AssignOrders(0);
      if (ObjectLogEnabled(kCameraLogLevel)) LogOrders(*stack);
    }
  }
  if (!gCameraHub.IsIdle()) {
    gCameraHub.Run(&frameTime);
    ++hubRuns_;
  }
  if (frameTime > 0.0f) sinceCameraLine_ += frameTime;
  if (sinceCameraLine_ >= 1.0f) {
    // Restarts from zero and drops the excess, so lines are at least a second of frame time apart.
    sinceCameraLine_ = 0.0f;
    if (ObjectLogEnabled(kCameraLogLevel)) {
      for (auto* node = registered_.First(); node != nullptr; node = registered_.Next(node)) LogTopCamera(*node->key);
    }
  }
  return false;
}

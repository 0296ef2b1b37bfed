#include "game/cameras/camera_manager.h"

#include "engine/objects/game_object.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_stack.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<CameraManager, &CameraManager::slot_, float, &CameraManager::Update> CameraManager::kPass;

CameraManager::CameraManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<PreFrameEndHub>());
  if (owner != nullptr) owner->ResolveInHierarchy(slot_.hub);
}

CameraManager::~CameraManager() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICameraManager>(registry, this, clearing);
}

void CameraManager::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void CameraManager::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CameraManager::Register(CameraStack* stack) { requests_.Append(Request{1, stack}); }

void CameraManager::Unregister(CameraStack* stack) { requests_.Append(Request{2, stack}); }

bool CameraManager::Update(float frameTime) {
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
    if (!stack->HasDepthCache()) {
      stack->Depth();
      stack->AssignOrders(0);
    }
  }
  if (!gCameraHub.IsIdle()) {
    gCameraHub.Run(&frameTime);
    ++hubRuns_;
  }
  return false;
}

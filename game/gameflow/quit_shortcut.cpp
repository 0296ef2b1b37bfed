/*
 * Polls a held control each frame to request quitting, and separately makes and hands out one
 * camera object on demand. The shortcut gets its control and frame subscription on activation and
 * gives both back on deactivation; Update feeds Step, which keeps the running total. The camera
 * component keeps only a handle, checks its state on each request and spawns a new object when
 * that check fails.
 */
#include "game/gameflow/quit_shortcut.h"

#include "engine/input/input_manager_interface.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "src/core/app/framework_application.h"

const UpdatePass<QuitShortcutComponent, &QuitShortcutComponent::slot_, float, &QuitShortcutComponent::Update>
    QuitShortcutComponent::kPass;

QuitShortcutComponent::QuitShortcutComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      application_(static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()))) {}

// Repeats the unsubscription of OnDeactivated, so that no pass reaches a destroyed component that
// was never deactivated.
QuitShortcutComponent::~QuitShortcutComponent() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool QuitShortcutComponent::Step(bool pressed, float delta) {
  // One frame without the press drops the whole total: 2.9 held, then a release, starts again from
  // 0.
  if (!pressed) {
    held_ = 0.0f;
    return false;
  }
  held_ += delta;
  return held_ >= kHoldSeconds;
}

bool QuitShortcutComponent::Update(float) {
  const InputControl* control = control_.Record();
  const bool pressed = control != nullptr && control->down != 0;
  if (Step(pressed, control != nullptr ? control->heldTime : 0.0f) && application_ != nullptr) {
    application_->RequestQuit();
  }
  return false;
}

void QuitShortcutComponent::OnActivated() {
  if (auto* input = LookupInterface<IInputManager>()) control_ = input->GetControl(kControlName);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void QuitShortcutComponent::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  control_.Reset();
}

LocationCameraComponent::LocationCameraComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  if (const auto* params = static_cast<const LocationCameraData*>(data)) {
    if (const char* name = params->prototype.Get()) prototype_ = name;
  }
}

LocationCameraComponent::~LocationCameraComponent() { camera_.Reset(); }

GameObjectHandle LocationCameraComponent::GetLocationCamera() {
  // A handle that is set but whose state is 1 or lower is not reused; a new object takes its place
  // in camera_.
  if (camera_.IsSet() && camera_.GetState() > 1) return camera_;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr || prototype_.IsEmpty()) return GameObjectHandle();
  camera_ = spawner->CreateObject(prototype_.Text(), true, GetOwnerHandle());
  if (GameObject* object = GameObject::FromHandle(camera_)) object->GoLive();
  return camera_;
}

void LocationCameraComponent::DestroyLocationCamera() {
  // Killed through the handle first, because Reset forgets which object it was.
  if (camera_.IsSet()) camera_.KillObject(0);
  camera_.Reset();
}

void LocationCameraComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<LocationCameraComponent>(),
                    clearing ? nullptr : static_cast<LocationCameraComponent*>(this));
}

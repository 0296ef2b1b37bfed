// Two small components of the root object. QuitShortcutComponent watches
// the control "FourFingerSalute" and asks the application to quit once it
// has been held for 3 s (released, the time starts again at 0; held on,
// the request is made every frame). LocationCameraComponent owns the
// camera object of the current location's view: made from its prototype
// (the component's parameter, a Ptr32 name) on first request, killed on
// request.
//
// Game thread: the frame-update hub runs the shortcut's pass.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

class IApplication;

class QuitShortcutComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "QuitShortcutComponent";
  // The game-flow module's key of its "FourFingerSalute" watcher.
  static constexpr uint32_t kFactoryKey = 0xB2D8E0E4u;
  static constexpr const char* kControlName = "FourFingerSalute";
  static constexpr float kHoldSeconds = 3.0f;

  QuitShortcutComponent(GameObject* owner, const void* data);
  ~QuitShortcutComponent() override;

  // One frame of the control: true when the quit is to be requested.
  bool Step(bool pressed, float delta);
  float HeldTime() const { return held_; }

  // The frame pass: the control's state this frame.
  bool Update(float dt);

  void OnActivated() override;
  void OnDeactivated() override;

  SubscriberSlot slot_;
  static const UpdatePass<QuitShortcutComponent, &QuitShortcutComponent::slot_, float, &QuitShortcutComponent::Update>
      kPass;

 private:
  IApplication* application_ = nullptr;
  InputControlRef control_;
  float held_ = 0.0f;
};

struct LocationCameraData {
  Ptr32<char> prototype;
};
static_assert(sizeof(LocationCameraData) == 4);

class LocationCameraComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationCameraComponent";
  static constexpr const char* kInterfaceName = "LocationCameraComponent";
  // The game-flow module's key of its object made on first request.
  static constexpr uint32_t kFactoryKey = 0x57E82117u;

  LocationCameraComponent(GameObject* owner, const void* data);
  ~LocationCameraComponent() override;

  // The camera object, made (and set going live) on first use; empty when
  // it cannot be made.
  GameObjectHandle GetLocationCamera();
  void DestroyLocationCamera();

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

 private:
  oStringA prototype_;
  GameObjectHandle camera_;
};

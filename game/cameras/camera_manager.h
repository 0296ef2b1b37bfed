// CameraManager: the component that orders every top-level camera stack and
// runs the camera hub once a frame, from its update in the frame hub
// between the frame update and the frame end. Stack components register
// and unregister through a queue that the next update applies in order;
// a stack whose depth changed is ordered again from 0; then, unless the
// camera hub is idle, the hub runs every camera pass in order.
//
// At log level 2 each stack's layer orders are written whenever it is
// ordered, and once a second each stack's top camera (field of view, near,
// far, position, forward).
//
// Game thread; registrations may come from any code on that thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"

class CameraStack;

class ICameraManager {
 public:
  static constexpr const char* kInterfaceName = "ICameraManager";
  virtual void Register(CameraStack* stack) = 0;
  virtual void Unregister(CameraStack* stack) = 0;
  // The list id of the manager's update slot.
  virtual int32_t UpdateListId() const = 0;

 protected:
  ~ICameraManager() = default;
};

class CameraManager final : public ComponentBase, public ICameraManager {
 public:
  static constexpr const char* kClassName = "CameraManager";
  static constexpr uint32_t kClassKey = 0x8401D47Au;
  static constexpr uint32_t kPoolElements = 1;

  CameraManager(GameObject* owner, const void* data);
  ~CameraManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void Register(CameraStack* stack) override;
  void Unregister(CameraStack* stack) override;
  int32_t UpdateListId() const override { return slot_.slot.GetListId(); }

  bool Update(float frameTime);

  bool IsRegistered(CameraStack* stack) const { return registered_.Find(stack) != nullptr; }
  uint32_t RegisteredCount() const { return registered_.Count(); }
  uint32_t QueuedCount() const { return requests_.Count(); }
  // Frames whose update ran the camera hub.
  uint32_t HubRuns() const { return hubRuns_; }

 private:
  struct Request {
    uint32_t kind;  // 1 add, 2 remove
    CameraStack* stack;
  };

  UpdateSlot slot_;
  oHashSet<CameraStack*> registered_;
  oArray<Request> requests_;
  uint32_t hubRuns_ = 0;
  float sinceCameraLine_ = 0.0f;

  static const UpdatePass<CameraManager, &CameraManager::slot_, float, &CameraManager::Update> kPass;
};

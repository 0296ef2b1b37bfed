// TextureWorkQueueComponent: the game-object component that owns the
// texture work queue of a scene. It offers the queue as ITextureWorkQueue
// on its object and, while active, is a render listener of the rendering
// service, which runs the queue's frame (ProcessQueue) once a frame. All
// readiness phases pass at once.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/texture_work_queue.h"

class TextureWorkQueueComponent final : public ComponentBase, public IRenderListener {
 public:
  static constexpr const char* kClassName = "TextureWorkQueueComponent";
  static constexpr uint32_t kClassKey = 0xD1E3B641u;

  TextureWorkQueueComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~TextureWorkQueueComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // The frame's work: the queue with the rendering service's GPU record.
  void ProcessQueue() override;

  TextureWorkQueue& Queue() { return queue_; }
  bool Listening() const { return listening_ != nullptr; }

 private:
  IRenderingService* Service();

  TextureWorkQueue queue_;
  IRenderingService* service_ = nullptr;
  IRenderingService* listening_ = nullptr;
};

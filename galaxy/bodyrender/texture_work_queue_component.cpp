/*
 * Ties the queue to the rendering service's frame: switching on registers a listener, switching
 * off or destruction removes it, and each callback spends one frame's budget.
 */
#include "galaxy/bodyrender/texture_work_queue_component.h"

TextureWorkQueueComponent::~TextureWorkQueueComponent() { OnSecondaryOff(); }

void TextureWorkQueueComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ITextureWorkQueue>(registry, &queue_, clearing);
}

IRenderingService* TextureWorkQueueComponent::Service() {
  if (service_ == nullptr) service_ = LookupInterface<IRenderingService>();
  return service_;
}

void TextureWorkQueueComponent::OnSecondaryOn() {
  IRenderingService* service = Service();
  // Only an accepted registration is remembered, so a refused one can be retried and a repeated
  // call does not register twice.
  if (listening_ == nullptr && service != nullptr && service->AddRenderListener(this)) listening_ = service;
}

void TextureWorkQueueComponent::OnSecondaryOff() {
  if (listening_ != nullptr) listening_->RemoveRenderListener(this);
  listening_ = nullptr;
}

void TextureWorkQueueComponent::ProcessQueue() { queue_.ProcessQueue(Service()); }

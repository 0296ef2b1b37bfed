#include "game/graphics/instanced_quad_component.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/item_fragment_renderer.h"

void InstancedQuadComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IInstancedQuads>(registry, this, clearing);
}

bool InstancedQuadComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (initialised_) return true;
  IGraphicsManager* graphics = LookupInterface<IGraphicsManager>();
  if (graphics == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
  }
  if (!Initialise(graphics)) return reporter.AddReasonText("Waiting for the render device");
  return true;
}

bool InstancedQuadComponent::Initialise(IGraphicsManager* graphics) {
  o3dDevice* device = graphics != nullptr ? graphics->GetRenderDevice() : nullptr;
  if (device == nullptr) return false;
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(graphics->GetGenericRenderer());
  quads_.Initialise(device, renderer);
  initialised_ = true;
  return true;
}

#include "game/graphics/instanced_quad_component.h"

#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/startup_resources/rendering_service.h"

void InstancedQuadComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IInstancedQuads>(registry, this, clearing);
}

void InstancedQuadComponent::OnActivated() {
  if (pipeline_ != nullptr) return;
  pipeline_ = LookupInterface<IRenderPipelineService>();
  if (pipeline_ != nullptr) pipeline_->AddDeviceObjectHolder(this);
}

void InstancedQuadComponent::OnDeactivated() {
  if (pipeline_ != nullptr) pipeline_->RemoveDeviceObjectHolder(this);
  pipeline_ = nullptr;
  quads_.Shutdown();
}

void InstancedQuadComponent::ReleaseDeviceObjects() {
  pipeline_ = nullptr;  // the pipeline forgets its holders as it tells them
  quads_.Shutdown();
  graphics_ = nullptr;
}

bool InstancedQuadComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  if (initialised_) return true;
  IGraphicsManager* graphics = LookupInterface<IGraphicsManager>();
  if (graphics == nullptr) {
    return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
  }
  if (Initialise(graphics)) return true;
  // Headless the rendering service is ready without a device: the service
  // stays inert (its items are refused).
  const IRenderingService* rendering = LookupInterface<IRenderingService>();
  if (rendering != nullptr && rendering->IsReady() && rendering->GetDevice() == nullptr) return true;
  return reporter.AddReasonText("Waiting for the render device");
}

bool InstancedQuadComponent::Initialise(IGraphicsManager* graphics) {
  o3dDevice* device = graphics != nullptr ? graphics->GetRenderDevice() : nullptr;
  if (device == nullptr) return false;
  auto* renderer = dynamic_cast<ItemFragmentRenderer*>(graphics->GetGenericRenderer());
  quads_.Initialise(device, renderer);
  graphics_ = graphics;
  initialised_ = true;
  return true;
}

InstancedQuadHandle InstancedQuadComponent::CreateQuadItem(const FragmentMaterialHandle& material, uint32_t count) {
  // An item without a renderer would never be drawn.
  if (quads_.Renderer() == nullptr && graphics_ != nullptr) {
    quads_.SetRenderer(dynamic_cast<ItemFragmentRenderer*>(graphics_->GetGenericRenderer()));
  }
  InstancedQuadHandle handle = quads_.CreateQuadItem(material, count);
  // The quads are unlit: they are ordered by the manager's first lighting
  // environment, as the text meshes are.
  if (handle.IsValid() && graphics_ != nullptr)
    handle.Get()->SetLightingEnvironment(graphics_->GetLightingEnvironment(0));
  return handle;
}

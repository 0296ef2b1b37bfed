/*
 * Creates orbit-line renderers on request and, while active, answers each view pass by submitting
 * their lines to the main view's scene. The renderers and the pass share set_, whose address goes
 * to every renderer made here. The viewHub_ pointer doubles as the sign that the subscription
 * stands, so activation and deactivation can be repeated.
 */
#include "game/graphics/orbit_line_service_component.h"

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<OrbitLineServiceComponent, &OrbitLineServiceComponent::viewSlot_, const void*,
                 &OrbitLineServiceComponent::SubmitViews>
    OrbitLineServiceComponent::kViewPass;

// Leaves the hub before the slot is destroyed; after an earlier deactivation viewHub_ is null and
// this does nothing.
OrbitLineServiceComponent::~OrbitLineServiceComponent() { OnDeactivated(); }

void OrbitLineServiceComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IOrbitLineService>(registry, this, clearing);
}

void OrbitLineServiceComponent::OnActivated() {
  if (viewHub_ != nullptr) return;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
}

void OrbitLineServiceComponent::OnDeactivated() {
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  viewHub_ = nullptr;
}

std::unique_ptr<IOrbitLineRenderer> OrbitLineServiceComponent::CreateOrbitLineRenderer(const char* materialName) {
  return CreateWith(LookupInterface<IGraphicsManager>(), nullptr, materialName);
}

std::unique_ptr<IOrbitLineRenderer> OrbitLineServiceComponent::CreateWith(IGraphicsManager* graphics,
                                                                          ResourceObject* context,
                                                                          const char* materialName) {
  o3dDevice* device = graphics != nullptr ? graphics->GetRenderDevice() : nullptr;
  // The cast gives null for a generic renderer of another type, which then counts as no renderer.
  auto* renderer = graphics != nullptr ? dynamic_cast<ItemFragmentRenderer*>(graphics->GetGenericRenderer()) : nullptr;
  if (device == nullptr || renderer == nullptr || materialName == nullptr) return nullptr;
  const FragmentMaterialHandle material = FragmentMaterialHandle::FromName(materialName, context, true);
  if (material.Data() == nullptr) return nullptr;
  return std::make_unique<OrbitLineRenderer>(renderer, material, device, &set_);
}

bool OrbitLineServiceComponent::SubmitViews(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  const int32_t main = views != nullptr ? views->MainEntry() : 0;
  // Entries count from one, and zero means no main view: with two views, entry 2 reads At(1),
  // while 0 and 3 are turned away before At is called.
  if (main <= 0 || main > views->Count()) return false;
  set_.SubmitTo(views->At(main - 1).scene, nullptr);
  return false;
}

// OrbitLineServiceComponent: the orbit-line service of its game object
// (IOrbitLineService). It makes the supercruise display's orbit-line
// renderers over the graphics manager's device and generic item renderer,
// with the material of the name the display asks for, and each frame, when
// the frame's views are known (GamePhaseHubG), hands the lines of every
// renderer that was prepared and given its frame to the main view.
//
// Threads: the game thread. Bad input: no graphics manager, device, item
// renderer or material of that name makes no renderer (the display asks
// again next frame); a view list without a main view gets nothing.
#pragma once

#include <memory>

#include "engine/objects/component_base.h"
#include "game/galaxymap/line_renderer.h"
#include "game/interfaces/orbit_lines.h"
#include "src/core/app/subscriber_hub.h"

class FrameViewList;
class IGraphicsManager;
class ResourceObject;

class OrbitLineServiceComponent final : public ComponentBase, public IOrbitLineService {
 public:
  static constexpr const char* kClassName = "OrbitLineServiceComponent";

  OrbitLineServiceComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~OrbitLineServiceComponent();

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // Through the owner's graphics manager; materials by name from the
  // resources at large.
  std::unique_ptr<IOrbitLineRenderer> CreateOrbitLineRenderer(const char* materialName) override;
  // A renderer over that graphics manager's device and generic item
  // renderer, with the material found in the context (null: at large).
  std::unique_ptr<IOrbitLineRenderer> CreateWith(IGraphicsManager* graphics, ResourceObject* context,
                                                 const char* materialName);
  // The prepared renderers' lines to the list's main view.
  bool SubmitViews(const void* viewList);

  const OrbitLineSet& Renderers() const { return set_; }

 private:
  OrbitLineSet set_;
  SubscriberHub* viewHub_ = nullptr;
  SubscriberSlot viewSlot_;

 public:
  static const UpdatePass<OrbitLineServiceComponent, &OrbitLineServiceComponent::viewSlot_, const void*,
                          &OrbitLineServiceComponent::SubmitViews>
      kViewPass;
};

// VisualLayer: what the body layers of the map views share. A layer draws
// through one visual (of type V) and a scene node in the visual's
// container; it hands the layer's transform, view name and tint on to
// both, tests the sphere of its first radius against the frame's views,
// submits the visual to each view while shown, and keeps three slots
// bound in its owner's hubs: A the visibility (argument a
// BodyCullingViewList), B the view update (Derived::UpdateView), C the
// view submission (a BodyRenderView).
//
// Derived builds the visual in BuildVisual: TakeVisual dresses it as the
// layer is, and PlaceNode puts its node in the container once the kind's
// own settings are made.
//
// Threads: the scene's event lists, one pass at a time per layer.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"

// The views of the frame as the visibility hub hands them to the layers.
struct BodyCullingViewList {
  const BodyCullingView* views = nullptr;
  uint32_t count = 0;
};

template <class Derived, class V>
class VisualLayer : public BodyRenderLayer {
 public:
  ~VisualLayer() override = default;

  bool IsVisualReady() const override { return visual_ != nullptr && node_ != nullptr && node_->IsAttached(); }
  // The slots move to the new owner's hubs; a node its container let go is
  // attached again.
  void Attach(ComponentBase* hubOwner) override {
    owner_ = hubOwner;
    if (node_ != nullptr && !node_->IsAttached() && node_->Container() != nullptr)
      node_->Container()->AttachNode(node_);
    RebindRenderSlot(visibilitySlot_, InterfaceIdFor<RenderVisibilityHub>(), kVisibilityPass, hubOwner);
    RebindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), kViewPass, hubOwner);
    RebindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), kSubmissionPass, hubOwner);
  }
  void Subscribe() override {
    render_slots::SubscribeInHub(visibilitySlot_, kVisibilityPass);
    render_slots::SubscribeInHub(viewSlot_, kViewPass);
    render_slots::SubscribeInHub(submissionSlot_, kSubmissionPass);
  }
  void Unsubscribe() override {
    UnsubscribeRenderSlot(visibilitySlot_, kVisibilityPass);
    UnsubscribeRenderSlot(viewSlot_, kViewPass);
    UnsubscribeRenderSlot(submissionSlot_, kSubmissionPass);
  }

  // The handlers (each answers false: the layer stays in its list).
  bool OnVisibility(const void* views) {
    const auto* list = static_cast<const BodyCullingViewList*>(views);
    if (list != nullptr) UpdateVisibility(list->views, list->count, static_cast<float>(radius_[0]));
    return false;
  }
  bool AdvanceView(float frameTime) { return static_cast<Derived*>(this)->UpdateView(frameTime); }
  bool SubmitToView(const void* view) {
    if (view != nullptr && IsVisible() && visual_ != nullptr) {
      visual_->SubmitToView(*static_cast<const BodyRenderView*>(view));
    }
    return false;
  }

  V* Visual() const { return visual_.get(); }
  BodySceneNode* SceneNode() const { return node_; }
  double Radius() const { return radius_[0]; }

 protected:
  VisualLayer(ComponentBase* owner, const SystemBody* body, const BodyLayerLocation& location)
      : BodyRenderLayer(owner, body, location), owner_(owner) {
    BindRenderSlot(visibilitySlot_, InterfaceIdFor<RenderVisibilityHub>(), owner);
    BindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), owner);
    BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  }

  // Keeps the made visual (false without one) with the layer's frame, view
  // name and tint.
  bool TakeVisual(V* made) {
    visual_.reset(made);
    if (visual_ == nullptr) return false;
    visual_->frame = Transform();
    if (!ViewName().IsEmpty()) visual_->SetViewName(ViewName());
    if (HasTint()) visual_->SetOverrideColour(Tint());
    return true;
  }
  // A scene node at the layer's transform in the visual's container.
  void PlaceNode() {
    BodySceneContainer* container = visual_ != nullptr ? visual_->Container() : nullptr;
    if (container == nullptr) return;
    node_ = new (std::nothrow) BodySceneNode(container);
    if (node_ == nullptr) return;
    ApplyTransform();
    container->AttachNode(node_);
  }

  void DestroyVisual() override {
    delete node_;
    node_ = nullptr;
    visual_.reset();
  }
  void ApplyTransform() override {
    if (visual_ != nullptr) visual_->frame = Transform();
    if (node_ != nullptr) {
      node_->rotation = Transform();
      node_->translation = Transform().translation;
    }
  }
  void ApplyViewName() override {
    if (visual_ != nullptr) visual_->SetViewName(ViewName());
  }
  void ApplyTint() override {
    if (visual_ == nullptr) return;
    if (HasTint()) {
      visual_->SetOverrideColour(Tint());
    } else {
      visual_->ClearOverrideColour();
    }
  }

  ComponentBase* owner_;
  double radius_[4] = {};
  std::unique_ptr<V> visual_;
  BodySceneNode* node_ = nullptr;

 private:
  UpdateSlot visibilitySlot_;
  UpdateSlot viewSlot_;
  UpdateSlot submissionSlot_;
  static inline const UpdatePass<VisualLayer, &VisualLayer::visibilitySlot_, const void*, &VisualLayer::OnVisibility>
      kVisibilityPass{};
  static inline const UpdatePass<VisualLayer, &VisualLayer::viewSlot_, float, &VisualLayer::AdvanceView> kViewPass{};
  static inline const UpdatePass<VisualLayer, &VisualLayer::submissionSlot_, const void*, &VisualLayer::SubmitToView>
      kSubmissionPass{};
};

// StarRenderObject: the in-flight scene's render object of a star (body
// kind 1). Built once the location's lighting is ready and the scene is
// there: it asks the star appearance service for the star's record and
// makes the star's visual (with its corona) while the body is drawn. Every
// advance places the star's scene node and the visual in the body's render
// frame (mapped by appearance word 20); every view update measures how much
// of the star's disc the bodies in front of it leave to the "MainView"
// camera and keeps the visual while the body is drawn; every view
// submission writes the view's fade and places the visual for the view. Subscribed, it reports
// its light (the appearance colour) to the scene and enables its corona.
//
// Slots: A the scene's advance (own registry), B the scene's view update
// (own), C the application's view submission (ancestors), D the scene's
// frame-of-reference processing (own).
//
// StarRenderLayer: the same star in a named view of the system map, with
// the layer's radius, transform, view name and tint, brightness 0.7 and no
// corona. Its appearance record is asked for when it is made.
//
// Threads: the scene's event lists, one pass at a time per object.
#pragma once

#include <memory>

#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/planet_render_object.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/star_appearance_record.h"
#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/bodyrender/visual_layer.h"

class IGraphicsManager;
class IStarResources;
class StarBody;

class StarRenderObject final : public BodyRenderObject {
 public:
  StarRenderObject(ComponentBase* owner, SystemBody* body);
  ~StarRenderObject() override;

  void Attach(ComponentBase* hubOwner) override;
  void SubscribePrimary() override;
  void SubscribeSecondary() override;
  void UnsubscribePrimary() override;
  void UnsubscribeSecondary() override;
  bool IsLoaded() override { return true; }
  // True at once when the body is not drawn or the star is built; else
  // TryBuild.
  bool Build() override;
  bool Unload() override { return true; }
  bool Teardown() override;

  // When the lighting is ready and the scene is there: the appearance
  // record, Built, and the visual; true. Otherwise false.
  bool TryBuild();
  void BuildVisual();
  void DestroyVisual();
  // The handlers (each answers false: the object stays in its list).
  bool Place(float frameTime);
  bool UpdateVisual(float frameTime);
  bool SubmitToView(const void* view);
  bool ProcessShift(const ForShiftMatrix& shift);

  // The uncovered share of the star's disc seen from the viewer.
  double VisibleFraction(const oVector3d& viewer) const;
  // The share seen from the "MainView" camera at the last view update (1
  // without the view service or that view).
  float MainViewVisibleFraction() const { return visibleFraction_; }

  StarVisual* Visual() const { return visual_.get(); }
  BodySceneNode* SceneNode() const { return node_; }
  const StarAppearanceRecord& Appearance() const { return appearance_; }
  // The record's frame mapping vector (word 20, 0, 0, 0).
  oVector4 MappingVector() const;

 private:
  void ReportLight();
  PlanetViewInputs ViewInputs() const;

  UpdateSlot advanceSlot_;
  UpdateSlot viewSlot_;
  UpdateSlot submissionSlot_;
  UpdateSlot shiftSlot_;
  static const UpdatePass<StarRenderObject, &StarRenderObject::advanceSlot_, float, &StarRenderObject::Place>
      kAdvancePass;
  static const UpdatePass<StarRenderObject, &StarRenderObject::viewSlot_, float, &StarRenderObject::UpdateVisual>
      kViewPass;
  static const UpdatePass<StarRenderObject, &StarRenderObject::submissionSlot_, const void*,
                          &StarRenderObject::SubmitToView>
      kSubmissionPass;
  static const UpdatePass<StarRenderObject, &StarRenderObject::shiftSlot_, const ForShiftMatrix&,
                          &StarRenderObject::ProcessShift>
      kShiftPass;

  IStarResources* resources_ = nullptr;
  IStarAppearance* appearanceService_ = nullptr;
  IViewService* views_ = nullptr;
  IStarTextureGeneration* starService_ = nullptr;
  ILensFlares* lensFlares_ = nullptr;
  IStarTrails* trails_ = nullptr;
  IFlareModelFactory* flareFactory_ = nullptr;
  IStarTrailLights* trailLights_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  // The field of view of the last view the star was submitted to.
  float fieldOfView_ = PlanetViewInputs().fieldOfView;
  IBodyRenderer* renderer_ = nullptr;
  InterfaceRef<IRenderViewService> viewService_;
  ComponentBase* hubOwner_;
  float visibleFraction_ = 1.0f;
  StarBody* body_;
  StarAppearanceRecord appearance_;
  std::unique_ptr<StarVisual> visual_;
  BodySceneNode* node_ = nullptr;
  oVector4 scale_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};

class StarRenderLayer final : public VisualLayer<StarRenderLayer, StarVisual> {
 public:
  StarRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location);
  ~StarRenderLayer() override;

  // Takes the owner's star resources, then moves the slots.
  void Attach(ComponentBase* hubOwner) override;
  // While the layer is shown, the visual (made when missing).
  bool UpdateView(float frameTime);

  const StarAppearanceRecord& Appearance() const { return appearance_; }
  const StarAppearanceRecord& CurrentAppearance() const { return current_; }

 protected:
  void BuildVisual() override;

 private:
  IStarResources* resources_ = nullptr;
  IStarAppearance* appearanceService_ = nullptr;
  IBodyRenderer* renderer_ = nullptr;
  ComponentBase* owner_;  // the material system is found from it
  StarBody* body_;
  StarAppearanceRecord appearance_;
  StarAppearanceRecord current_;
};

// Made by the module at start-up for kind 1.
class StarRenderObjectFactory final : public BodyRenderObjectFactory {
 public:
  StarRenderObjectFactory() : BodyRenderObjectFactory(1) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override;
};

class StarRenderLayerFactory final : public BodyRenderLayerFactory {
 public:
  StarRenderLayerFactory() : BodyRenderLayerFactory(1) {}
  BodyRenderLayer* Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location) override;
};

// PlanetRenderObject: the in-flight scene's render object of a planet
// (body kind 2). Built once the location's lighting is ready and the scene
// is there; its visual exists while the body's draw flag is set (the view
// update makes and drops it). Every advance places the planet's scene node
// and the visual in the body's render frame; every view submission writes
// the view's fade into the atmosphere record and hands the record to the
// view.
//
// Slots: A the scene's advance (own registry), B the scene's view update
// (own), C the application's view submission (ancestors), whose argument is
// the BodyRenderView being drawn.
//
// The visual's body renderer is the IBodyRenderer the owner's chain offers
// (without one the planet has no atmosphere record and draws nothing).
//
// The visual's texture builder is made with it when the owner's chain
// offers a graphics manager with a usable device and a texture work queue
// (else the planet has no generated textures): the planet's description,
// seed and render parameter block, the planet option bits, the item
// database and generator effects found there, and for its material binding
// the chain's node factory, the start-up's core resource node, the render
// manager's context and the material kSurfaceMaterial. The view update
// (the planet visual upkeep) gives the visual its view inputs (the named
// views, the field of view of the frame's first submitted view, the main
// view's height) and runs its view step.
//
// Threads: the scene's event lists, one pass at a time per object.
#pragma once

#include <memory>

#include "engine/graphics/render_pass_services.h"
#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/render_event_lists.h"
#include "galaxy/bodyrender/visual_layer.h"

class IGraphicsManager;
class IRenderingService;
class PlanetBody;

class PlanetRenderObject final : public BodyRenderObject, public IDeviceObjectHolder {
 public:
  PlanetRenderObject(ComponentBase* owner, SystemBody* body);
  ~PlanetRenderObject() override;

  void Attach(ComponentBase* hubOwner) override;
  void SubscribePrimary() override;
  void SubscribeSecondary() override;
  void UnsubscribePrimary() override;
  void UnsubscribeSecondary() override;
  bool IsLoaded() override { return true; }
  // True once built; builds (Built first, the visual only while the body is
  // drawn) when the lighting is ready and the scene is there.
  bool Build() override;
  bool Unload() override { return true; }
  // Destroys the scene node and the visual; clears Built.
  bool Teardown() override;

  // Makes the visual (nothing without the scene or when one exists).
  void BuildVisual();
  void DestroyVisual();
  // The handlers (each answers false: the object stays in its list).
  bool Place(float frameTime);
  bool UpdateVisual(float frameTime);
  bool SubmitToView(const void* view);

  // IDeviceObjectHolder: the visual's texture builder goes, for good.
  void ReleaseDeviceObjects() override;

  PlanetVisual* Visual() const { return visual_.get(); }
  BodySceneNode* SceneNode() const { return node_; }
  const oVector4& MappingVector() const { return mapping_; }

  static constexpr float kValues[2] = {10.0f, 1000.0f};
  // The material every planet's surface binding names.
  static constexpr const char* kSurfaceMaterial = "PlanetSurface";

 private:
  friend class PlanetRenderObjectFactory;
  UpdateSlot advanceSlot_;
  UpdateSlot viewSlot_;
  UpdateSlot submissionSlot_;
  static const UpdatePass<PlanetRenderObject, &PlanetRenderObject::advanceSlot_, float, &PlanetRenderObject::Place>
      kAdvancePass;
  static const UpdatePass<PlanetRenderObject, &PlanetRenderObject::viewSlot_, float, &PlanetRenderObject::UpdateVisual>
      kViewPass;
  static const UpdatePass<PlanetRenderObject, &PlanetRenderObject::submissionSlot_, const void*,
                          &PlanetRenderObject::SubmitToView>
      kSubmissionPass;

  // Makes the visual's texture builder (nothing without the services).
  void GiveTextureBuilder(const PlanetVisualSetup& setup);
  PlanetViewInputs ViewInputs() const;

  InterfaceRef<IRenderViewService> viewService_;
  IViewService* views_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  bool holderAdded_ = false;
  bool deviceReleased_ = false;
  float fieldOfView_ = PlanetViewInputs().fieldOfView;
  bool fieldOfViewTaken_ = false;  // this frame's first view gave it
  ComponentBase* hubOwner_;
  PlanetBody* body_;
  std::unique_ptr<PlanetVisual> visual_;
  BodySceneNode* node_ = nullptr;
  IBodyRenderer* renderer_ = nullptr;
  oVector4 mapping_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 scale_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
};

// PlanetRenderLayer: the same planet drawn in a named view of the system
// map, at 1.5 times the scale, with the layer's transform, view name and
// tint. Slots: A the application's visibility (ancestors; argument a
// BodyCullingViewList), B the view update (own), C the view submission
// (ancestors; a BodyRenderView).
class PlanetRenderLayer final : public VisualLayer<PlanetRenderLayer, PlanetVisual>, public IDeviceObjectHolder {
 public:
  PlanetRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location);
  ~PlanetRenderLayer() override;

  // While the layer is shown: a visual is enabled and runs its view step
  // for the layer's view (the named views and the graphics manager of the
  // owner's chain, the primary main view's size); a missing one is made.
  // Hidden: the visual is disabled and its view step does not run.
  bool UpdateView(float frameTime);
  // IDeviceObjectHolder: the visual's texture builder goes, for good.
  void ReleaseDeviceObjects() override;

 protected:
  // The visual takes a texture builder made as the in-flight planet's
  // (small sphere buffers: a layer's sphere is coarser), so its sphere is
  // refitted to its size in the layer's view every frame.
  void BuildVisual() override;
  void DestroyVisual() override;

 private:
  PlanetBody* body_;
  IBodyRenderer* renderer_ = nullptr;
  IViewService* views_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  IRenderPipelineService* pipeline_ = nullptr;
  ITextureWorkQueue* queue_ = nullptr;
  IRenderNodeFactory* nodeFactory_ = nullptr;
  bool holderAdded_ = false;
  bool deviceReleased_ = false;
};

// The planet's texture builder, as the in-flight planet and its layers
// make it: with a graphics manager whose device is usable and a texture
// work queue (else null), from the planet's description, seed and render
// parameter block, the planet option bits, the item database and
// generator effects of the owner's chain, and for its material binding the
// node factory, the start-up's core resource node, the rendering service's
// render context and kSurfaceMaterial.
std::unique_ptr<BodyTextureBuilder> MakePlanetTextureBuilder(ComponentBase* owner, const PlanetBody& body,
                                                             const PlanetVisualSetup& setup, IGraphicsManager* graphics,
                                                             ITextureWorkQueue* queue, IRenderNodeFactory* factory,
                                                             IRenderingService* rendering);

// Made by the module at start-up for kind 2.
class PlanetRenderObjectFactory final : public BodyRenderObjectFactory {
 public:
  PlanetRenderObjectFactory() : BodyRenderObjectFactory(2) {}
  BodyRenderObject* Create(ComponentBase* owner, SystemBody* body) override;
};

class PlanetRenderLayerFactory final : public BodyRenderLayerFactory {
 public:
  PlanetRenderLayerFactory() : BodyRenderLayerFactory(2) {}
  BodyRenderLayer* Create(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location) override;
};

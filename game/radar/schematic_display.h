// SchematicDisplay: a fixed set of off-screen elements that show small
// sets of objects for the holographic schematics. Every frame the owner's
// camera is copied into each element and fitted to the on-screen bounds
// of the element's objects, so that they fill the element's target, and
// the element gives the world-space quad on which its picture belongs.
//
// Fit of one element (camera C, its view and projection brought up to
// date):
//   1. no objects: nothing changes;
//   2. the eight corners of each object's bounding box (objects without
//      one are skipped), through the element's override transform when its
//      switch is set and its position holds no NaN, else the object's
//      world transform, then C's view × projection, divided by w: the
//      smallest and largest x and y, and the mean z;
//   3. the narrower range widened to the aspect a of C: y = centre ±
//      (x range) × a / 2 when (y range) < (x range) × a, else x = centre ±
//      (y range) / a / 2;
//   4. the corners (min x, min y), (min x, max y), (max x, min y),
//      (max x, max y) at the mean depth back through the inverse of C's
//      view × projection: the fitted world corners, texture coordinates
//      (0, 1), (0, 0), (1, 1), (1, 0);
//   5. only when half the rectangle's width × the fit width and half its
//      height × the fit height both exceed 1 pixel, C gets the off-centre
//      projection of the rectangle's limits (× tan(fov / 2) × a for x, ×
//      tan(fov / 2) for y) with the near plane 0.01 and C's far plane, and
//      becomes the element's camera.
// A fit in which no object has a bounding box changes nothing either.
//
// The display starts with brightness 1; elements start inactive with
// their scene disabled and a fit size of 1280 × 720.
//
// Made over a render pipeline, every element draws as a
// SchematicElementView: a render view with its own scene (carrying the
// element's shown objects as the view's object set) and colour targets,
// added as an input of each of the display's layer nodes, whose
// scene gains the display's view flags and 2. Setting an element's state
// switches the view's node and its scene together; its fitted camera is
// handed to the view. The view's drawing binds its targets and depth,
// sets its viewport (0, 0, width, height) once its size is set, clears
// every colour target to (1e10, 1e10, 1e10, 1), depth to 1 and stencil to
// 0, then draws its layers. Its output is its first target (the resolve
// texture when it has one). Made without a pipeline, the elements only
// fit (no views).
//
// The overlay draw of an element (RunOverlayDraw, once a frame for each
// element whose scene is on): the displays that joined the element draw
// their overlays through this display, which keeps them as the element's
// overlay records; the element's view then draws each record after its
// layers as a quad on the element's fitted corners (indices 0, 1, 2, 1,
// 3, 2, texture coordinates as fitted), once for each pass of each of the
// record's binding materials that has a variant in the view's pass kind.
//
// Game thread (the RunLoop thread). Bad input: an element index outside
// the set is ignored (null for the queries).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modelparts/model_render_view.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "game/interfaces/location_schematic.h"
#include "src/core/maths/matrix.h"

class ModelInstance;
class PassKind;
class RenderPipeline;
class SchematicElementView;
class SubscriberHub;
class o3dVertexDeclaration;

// A display of a location on an element: the layers it draws, each with
// its model instance or null while the layer has none.
class ISchematicElementDisplay {
 public:
  virtual uint32_t SchematicLayerCount() const = 0;
  virtual ModelInstance* SchematicLayerInstance(uint32_t layer) const = 0;
  // The object the display belongs to (the element's views show it).
  virtual GameObjectHandle SchematicObject() const { return GameObjectHandle(); }

 protected:
  ~ISchematicElementDisplay() = default;
};

// An object an element frames: its world transform and bounding box.
struct SchematicFitObject {
  oMatrix44 world = oMatrix44::Identity();
  bool hasBox = true;
  oVector4 boxMin;
  oVector4 boxMax;
};

// One overlay a display drew on an element this frame: its binding, the
// element's render data, the transforms and the draw flag it was drawn
// with, and its parameter block (when it has one).
struct SchematicOverlayRecord {
  MaterialBinding* binding = nullptr;
  SchematicElementRenderData data;
  oMatrix44 elementTransform = oMatrix44::Identity();
  bool drawFlag = false;
  oMatrix44 drawTransform = oMatrix44::Identity();
  bool hasBlock = false;
  SchematicOverlayBlock block;
};

struct SchematicElement {
  bool active = false;
  bool sceneEnabled = false;
  std::vector<const SchematicFitObject*> objects;
  uint32_t targetWidth = 1280;
  uint32_t targetHeight = 720;
  // The view's size (set target size): the viewport is (0, 0, width, height).
  uint32_t viewportWidth = 0;
  uint32_t viewportHeight = 0;
  oVector4 corners[4];
  float texcoords[4][2] = {};
  bool overrideOn = false;
  oMatrix44 overrideTransform = oMatrix44::Identity();
  // The camera the element's view draws with, handed over by the fit.
  RenderCamera camera;
  // The location displays drawn on the element, in the order they joined;
  // the element's state (0 nothing to show, 1 shown) and the transform its
  // displays last placed it with.
  std::vector<ISchematicElementDisplay*> displays;
  // The objects of the element's displays: the object set of the element's
  // overlay draw (active while it holds any).
  ViewObjectSet shownObjects;
  // The overlays of the element's last overlay draw, drawn by its view.
  std::vector<SchematicOverlayRecord> overlays;
  int32_t state = 0;
  oMatrix44 displayTransform = oMatrix44::Identity();
  // The element's render view (null for a display without a pipeline).
  SchematicElementView* view = nullptr;
};

// The scene of an element's view: it carries the element's object set, the
// objects of the element's displays, as the set of the view (the model
// owners' per-view submission draws into the view what the set holds).
class SchematicElementScene final : public FragmentScene {
 public:
  SchematicElementScene(RenderPipeline* graph, const ViewObjectSet* shown) : FragmentScene(graph), objects(shown) {}
  // The object set of the view a scene stands for: the element's, for an
  // element's scene; null for any other scene (or none).
  static const ViewObjectSet* ObjectsOf(const FragmentScene* scene) {
    const auto* element = dynamic_cast<const SchematicElementScene*>(scene);
    return element != nullptr ? element->objects : nullptr;
  }

  const ViewObjectSet* const objects;
};

class SchematicElementView final : public RenderView {
 public:
  static constexpr float kClearColour = 1e10f;

  SchematicElementView(RenderPipeline* graph, PassKind* drawnKind, SchematicElement* element);
  ~SchematicElementView() override;
  // The first target: its resolve texture when it has one, else its texture.
  o3dTexture* GetOutputTexture() override;
  // The node's sizing, then the viewport (0, 0, width, height).
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) override;
  void Render(oFragmentPipelineThreadManager* recorder) override;

 private:
  // Each overlay of the element as a quad on its fitted corners, once per
  // pass of each of its binding's materials in the view's pass kind.
  void DrawOverlayQuads();

  SchematicElement* element_;
  o3dVertexDeclaration* overlayLayout_ = nullptr;
};

class SchematicDisplay final : public ISchematicOverlayDraw {
 public:
  static constexpr float kNearPlane = 0.01f;
  static constexpr uint32_t kFitDirty =
      RenderCamera::kDirtyFrustum | RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection;

  explicit SchematicDisplay(uint32_t elementCount);
  // Elements drawn as views of the pass kind, each an input of every layer
  // node; their scenes gain viewFlags and 2.
  SchematicDisplay(RenderPipeline* pipeline, PassKind* passKind, RenderNode* const* layers, uint32_t layerCount,
                   uint32_t elementCount, uint32_t viewFlags);
  ~SchematicDisplay();
  SchematicDisplay(const SchematicDisplay&) = delete;
  SchematicDisplay& operator=(const SchematicDisplay&) = delete;

  uint32_t ElementCount() const { return static_cast<uint32_t>(elements_.size()); }
  SchematicElement* Element(uint32_t index) const {
    return index < elements_.size() ? elements_[index].get() : nullptr;
  }
  // The element's node and scene on or off together.
  void SetState(uint32_t index, bool on);
  void SetObjects(uint32_t index, const std::vector<const SchematicFitObject*>& objects);
  void SetOverride(uint32_t index, bool on, const oMatrix44& transform);
  // The element's view output, view and scene (null without views).
  o3dTexture* OutputTexture(uint32_t index) const;
  SchematicElementView* View(uint32_t index) const;
  FragmentScene* ElementScene(uint32_t index) const;
  // Every element's view size (with the node's format and sample count),
  // and every element's fit size (nothing is resized by the latter).
  void SetTargetSize(uint32_t width, uint32_t height, uint32_t format = 0, uint32_t sampleCount = 0);
  void SetFitSize(uint32_t width, uint32_t height);
  // The element's displays: a display joins once; leaving removes it (and
  // the element's overlays of the last draw).
  void AddElementDisplay(uint32_t index, ISchematicElementDisplay* display);
  void RemoveElementDisplay(uint32_t index, ISchematicElementDisplay* display);
  void SetElementState(uint32_t index, int32_t state);
  // 0 for an element outside the set.
  int32_t ElementState(uint32_t index) const;
  // The element's instance list: every layer of every display of the
  // element, in order, null for a layer without an instance (the list is
  // emptied first; nothing for an element outside the set).
  void CollectElementInstances(uint32_t index, std::vector<ModelInstance*>* out) const;
  // The element's overlay draw: the hub's pass (SchematicOverlayHub) runs
  // once with the element's view (overlays drawn, its displays' objects,
  // this display as the draw, the model context); the overlays drawn are
  // kept for the element's view, replacing the last draw's.
  void RunOverlayDraw(uint32_t index, SubscriberHub* hub, Model2ViewContext* context);
  // The schematic draw (during RunOverlayDraw; ignored outside it).
  void DrawOverlay(MaterialBinding* binding, const SchematicElementRenderData& data, const oMatrix44& elementTransform,
                   bool drawFlag, const oMatrix44& drawTransform, const SchematicOverlayBlock* block) override;
  // Copies the camera and fits every element.
  void Fit(const RenderCamera& camera);
  void SetBrightness(float brightness) { brightness_ = brightness; }
  float Brightness() const { return brightness_; }
  const RenderCamera& Camera() const { return camera_; }

 private:
  void FitElement(SchematicElement& element);

  std::vector<std::unique_ptr<SchematicElement>> elements_;
  std::vector<std::unique_ptr<SchematicElementView>> views_;
  RenderPipeline* pipeline_ = nullptr;
  std::vector<RenderNode*> layers_;
  float brightness_ = 1.0f;
  RenderCamera camera_;
  SchematicElement* drawing_ = nullptr;
};

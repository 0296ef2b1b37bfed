/*
 * Keeps a list of elements, each with its own view, camera, shown objects and overlay records.
 * Displays added to an element decide which objects its scene shows, and hub subscribers record
 * overlays through DrawOverlay while RunOverlayDraw runs. The view's Render later draws these
 * records after its pass, so they must be made before it. Fit works apart from the displays: it
 * frames the objects given to SetObjects and hands the resulting camera to the view. Views point
 * into their elements, so an element has to outlive its view.
 */
#include "game/radar/schematic_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/modelparts/material_binding.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pass.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// The point is taken with w 1 whatever its fourth lane holds. Dividing by clip w gives normalised
// device coordinates, with depth in the third lane.
oVector4 Projected(const oMatrix44& viewProjection, const oVector4& world) {
  const oVector4 clip = viewProjection.TransformVector4(oVector4(world.Lane(0), world.Lane(1), world.Lane(2), 1.0f));
  const float w = clip.Lane(3);
  return oVector4(clip.Lane(0) / w, clip.Lane(1) / w, clip.Lane(2) / w, 1.0f);
}

// Goes to DrawIndexedPrimitive as its first argument and is not a count; the quad's two triangles
// are the 2 passed after it.
constexpr uint32_t kOverlayTriangles = 4;
// Both triangles share the edge 1-2 and wind the same way when the corners come in the order
// FitElement writes them: both ends of one side, then both ends of the opposite side.
const uint16_t kOverlayQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// Must match the element list in DrawOverlayQuads field by field, four floats and then two, since
// the quad is copied as raw bytes.
struct ElementOverlayVertex {
  float position[4];
  float texcoord[2];
};

bool HasNaN(const oVector4& v) {
  return std::isnan(v.Lane(0)) || std::isnan(v.Lane(1)) || std::isnan(v.Lane(2)) || std::isnan(v.Lane(3));
}

}  // namespace

// The scene is given the address of the element's shown objects, so later changes to that list
// need no call on the scene. The ownership flag below leaves the new scene to the view.
SchematicElementView::SchematicElementView(RenderPipeline* graph, PassKind* drawnKind, SchematicElement* element)
    : RenderView(graph, new SchematicElementScene(graph, &element->shownObjects), drawnKind), element_(element) {
  ownsScene = 1;
  // No pipeline builder places it: it draws every layer of its pass kind.
  if (drawnKind != nullptr) SetLayerRange(0, drawnKind->layerCount);
  // Render has no clear call of its own and relies on these values when the targets are bound. The
  // loop below gives each colour slot the same opaque grey.
  SetClearValues(0xFFu | kClearDepth | kClearStencil, 0, 1.0f, 0, false);
  const float colour[4] = {kClearColour, kClearColour, kClearColour, 1.0f};
  for (uint32_t slot = 0; slot < RenderTargetDescription::kSlots; ++slot) SetClearColour(slot, colour);
}

SchematicElementView::~SchematicElementView() {
  if (overlayLayout_ != nullptr) overlayLayout_->Release();
}

// Prefers the resolved texture, so a multisampled target is handed out in a form that can be
// sampled normally.
o3dTexture* SchematicElementView::GetOutputTexture() {
  const RenderTargetRecord& first = targets[0];
  return first.resolveTexture != nullptr ? first.resolveTexture : first.texture;
}

// The size is also stored on the element, because Render sets its viewport from there.
void SchematicElementView::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  RenderView::SetTargetSize(width, height, format, sampleCount);
  element_->viewportWidth = width;
  element_->viewportHeight = height;
  SetViewportRect(0, 0, width, height);
}

void SchematicElementView::Render(oFragmentPipelineThreadManager* recorder) {
  // Binding the targets clears them with the view's values.
  targetSet = RenderViewTargetSet();
  pipeline->Runner()->Begin(this, targetSet.colour, &targetSet.depth);
  // With a size still at zero, the viewport left by Begin stays in force.
  if (element_->viewportWidth != 0 && element_->viewportHeight != 0) {
    if (o3dDeviceContext* context = o3dDeviceContext::Current()) {
      const o3dViewport drawn = {0, 0, element_->viewportWidth, element_->viewportHeight, 0.0f, 1.0f};
      context->SetViewport(&drawn);
    }
  }
  // Leaving here, after Begin, means that a view without a scene or pass kind still has its
  // targets bound and cleared.
  if (pipeline->Manager() == nullptr || scene == nullptr || passKind == nullptr) return;
  BeginPass(recorder);
  DrawOverlayQuads();
}

// Draws the recorded quads straight through the device context, once for each pass of each
// material that has a variant for this view's pass kind. It depends on the targets and viewport
// Render has just set.
void SchematicElementView::DrawOverlayQuads() {
  o3dDeviceContext* context = o3dDeviceContext::Current();
  o3dDevice* device = pipeline->Manager() != nullptr ? pipeline->Manager()->Device() : nullptr;
  if (context == nullptr || device == nullptr || passKind == nullptr || element_->overlays.empty()) return;
  const o3dVertexElement elements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                       {o3dFormat_R32G32f_In32, "texcoord", 0}};
  // Made at the first draw that has overlays and kept until the destructor releases it. If the
  // device returns null, the next draw tries again.
  if (overlayLayout_ == nullptr)
    overlayLayout_ = device->GetVertexDeclaration(elements, 2, 1, sizeof(ElementOverlayVertex));
  o3dVertexDeclaration* layout = overlayLayout_;
  if (layout == nullptr) return;
  for (const SchematicOverlayRecord& overlay : element_->overlays) {
    const MaterialRenderState* state = overlay.binding != nullptr ? overlay.binding->RenderState() : nullptr;
    if (state == nullptr) continue;
    // Built once per overlay in local memory, then copied again for each pass, as every pass locks
    // fresh transient vertices.
    ElementOverlayVertex quad[4];
    for (int i = 0; i < 4; ++i) {
      const oVector4& c = overlay.data.corners[i];
      quad[i] = ElementOverlayVertex{{c.x(), c.y(), c.z(), 1.0f},
                                     {overlay.data.texcoords[i][0], overlay.data.texcoords[i][1]}};
    }
    for (uint32_t m = 0; m < state->EntryCount(); ++m) {
      const MaterialInstance* material = state->Entry(m);
      const MaterialVariant* variant = material != nullptr ? material->Variant(passKind->slot) : nullptr;
      if (variant == nullptr || variant->instance == nullptr) continue;
      for (uint32_t pass = 0; pass < variant->passCount; ++pass) {
        // A failed apply or lock ends this material's passes, while the loop goes on to the next
        // material.
        if (!variant->instance->Apply()) break;
        void* vertices = context->LockTransientVertices(0, layout, 4);
        if (vertices == nullptr) break;
        std::memcpy(vertices, quad, sizeof quad);
        context->UnlockTransientVertices(0);
        void* indices = context->LockTransientIndices(o3dFormat_R16u_In16, 6);
        if (indices == nullptr) break;
        std::memcpy(indices, kOverlayQuadIndices, sizeof kOverlayQuadIndices);
        context->UnlockTransientIndices(6);
        context->DrawIndexedPrimitive(kOverlayTriangles, 2, 0, 4, 0, 0);
      }
    }
  }
}

// Elements made this way have no view; the methods that use one test for that. Each element is
// allocated separately, so its address holds while the list grows.
SchematicDisplay::SchematicDisplay(uint32_t elementCount) {
  for (uint32_t i = 0; i < elementCount; ++i) elements_.push_back(std::make_unique<SchematicElement>());
}

// A null pipeline is turned into zero elements, so there are no views and the destructor doesn't
// touch the pipeline pointer.
SchematicDisplay::SchematicDisplay(RenderPipeline* pipeline, PassKind* passKind, RenderNode* const* layers,
                                   uint32_t layerCount, uint32_t elementCount, uint32_t viewFlags)
    : SchematicDisplay(pipeline != nullptr ? elementCount : 0) {
  if (pipeline == nullptr) return;
  pipeline_ = pipeline;
  for (uint32_t i = 0; i < layerCount && layers != nullptr; ++i) {
    if (layers[i] != nullptr) layers_.push_back(layers[i]);
  }
  for (auto& element : elements_) {
    views_.push_back(std::make_unique<SchematicElementView>(pipeline, passKind, element.get()));
    SchematicElementView* view = views_.back().get();
    // A plain pointer for lookups; `views_` owns the view.
    element->view = view;
    // View and scene both start switched off, and SetState turns them on together.
    view->SetActive(false);
    if (view->scene != nullptr) {
      view->scene->enabled = 0;
      view->scene->flags |= viewFlags | 2u;
    }
    view->SetCamera(&element->camera);
    for (RenderNode* layer : layers_) pipeline->AddNodeInput(view, layer);
  }
}

// The layer links are taken out while the views still exist. The views go before the elements,
// because they hold pointers to the elements and their shown objects.
SchematicDisplay::~SchematicDisplay() {
  for (auto& view : views_) {
    for (RenderNode* layer : layers_) pipeline_->RemoveNodeInput(view.get(), layer);
  }
  views_.clear();
  elements_.clear();
}

void SchematicDisplay::SetState(uint32_t index, bool on) {
  SchematicElement* e = Element(index);
  if (e == nullptr) return;
  e->active = e->sceneEnabled = on;
  if (e->view != nullptr) {
    e->view->SetActive(on);
    if (e->view->scene != nullptr) e->view->scene->enabled = on ? 1 : 0;
  }
}

o3dTexture* SchematicDisplay::OutputTexture(uint32_t index) const {
  SchematicElementView* view = View(index);
  return view != nullptr ? view->GetOutputTexture() : nullptr;
}

SchematicElementView* SchematicDisplay::View(uint32_t index) const {
  const SchematicElement* e = Element(index);
  return e != nullptr ? e->view : nullptr;
}

FragmentScene* SchematicDisplay::ElementScene(uint32_t index) const {
  const SchematicElementView* view = View(index);
  return view != nullptr ? view->scene : nullptr;
}

// Copies the pointers and not the objects, so the objects must stay alive for as long as Fit may
// read them. An empty list makes the fit leave the element's camera as it is.
void SchematicDisplay::SetObjects(uint32_t index, const std::vector<const SchematicFitObject*>& objects) {
  if (SchematicElement* e = Element(index)) e->objects = objects;
}

void SchematicDisplay::SetOverride(uint32_t index, bool on, const oMatrix44& transform) {
  if (SchematicElement* e = Element(index)) {
    e->overrideOn = on;
    e->overrideTransform = transform;
  }
}

namespace {

// Rebuilds the list from nothing. Two displays of the same object give one entry, and unset
// handles are left out. The displays are asked here and not at draw time, so a display that
// changes its object is noticed at the next add or remove.
void GatherShownObjects(SchematicElement& e) {
  e.shownObjects.objects.clear();
  for (const ISchematicElementDisplay* display : e.displays) {
    const GameObjectHandle object = display->SchematicObject();
    if (object.IsSet() && !e.shownObjects.Contains(object)) e.shownObjects.objects.push_back(object);
  }
  e.shownObjects.active = e.shownObjects.objects.empty() ? 0 : 1;
}

}  // namespace

// Adding a display that is already there keeps the single entry but still gathers again, which
// refreshes the shown objects. The display is held by plain pointer and must be removed before it
// is destroyed.
void SchematicDisplay::AddElementDisplay(uint32_t index, ISchematicElementDisplay* display) {
  SchematicElement* e = Element(index);
  if (e == nullptr || display == nullptr) return;
  if (std::find(e->displays.begin(), e->displays.end(), display) == e->displays.end()) e->displays.push_back(display);
  GatherShownObjects(*e);
}

void SchematicDisplay::RemoveElementDisplay(uint32_t index, ISchematicElementDisplay* display) {
  SchematicElement* e = Element(index);
  if (e == nullptr) return;
  std::erase(e->displays, display);
  GatherShownObjects(*e);
  // The last draw's overlays may be of the display's bindings, which go
  // with it: the next draw makes them again.
  e->overlays.clear();
}

// The old records go before the hub is tested, so a call with a null hub leaves the element
// without overlays.
void SchematicDisplay::RunOverlayDraw(uint32_t index, SubscriberHub* hub, Model2ViewContext* context) {
  SchematicElement* e = Element(index);
  if (e == nullptr) return;
  e->overlays.clear();
  if (hub == nullptr) return;
  // Lives on this stack frame, so a subscriber must not keep the pointer after the run.
  const SchematicOverlayView view{SchematicOverlayView::kDrawsOverlays, &e->shownObjects, this, context};
  const void* argument = &view;
  // Tells DrawOverlay which element to record for. A nested run from a subscriber would null it,
  // and the outer run's later overlays would then be dropped.
  drawing_ = e;
  hub->Run(&argument);
  drawing_ = nullptr;
}

// Called back by subscribers during RunOverlayDraw; outside a run it does nothing. The data,
// transforms and block are copied, but the binding is kept by pointer and must live until the
// records are cleared.
void SchematicDisplay::DrawOverlay(MaterialBinding* binding, const SchematicElementRenderData& data,
                                   const oMatrix44& elementTransform, bool drawFlag, const oMatrix44& drawTransform,
                                   const SchematicOverlayBlock* block) {
  if (drawing_ == nullptr || binding == nullptr) return;
  SchematicOverlayRecord record;
  record.binding = binding;
  record.data = data;
  record.elementTransform = elementTransform;
  record.drawFlag = drawFlag;
  record.drawTransform = drawTransform;
  record.hasBlock = block != nullptr;
  if (block != nullptr) record.block = *block;
  drawing_->overlays.push_back(record);
}

void SchematicDisplay::SetElementState(uint32_t index, int32_t state) {
  if (SchematicElement* e = Element(index)) e->state = state;
}

// A missing element also reads as 0, so the caller can't tell it from a stored 0.
int32_t SchematicDisplay::ElementState(uint32_t index) const {
  const SchematicElement* e = Element(index);
  return e != nullptr ? e->state : 0;
}

// The output is emptied before the lookup, so an unknown index gives an empty list. Entries run
// display by display, then layer by layer: with displays of 2 and 3 layers, the second display's
// first instance is at index 2.
void SchematicDisplay::CollectElementInstances(uint32_t index, std::vector<ModelInstance*>* out) const {
  if (out == nullptr) return;
  out->clear();
  const SchematicElement* e = Element(index);
  if (e == nullptr) return;
  for (const ISchematicElementDisplay* display : e->displays) {
    for (uint32_t layer = 0; layer < display->SchematicLayerCount(); ++layer) {
      out->push_back(display->SchematicLayerInstance(layer));
    }
  }
}

// Either branch ends with the size in the element's viewport fields; where there is a view, its
// own SetTargetSize writes them.
void SchematicDisplay::SetTargetSize(uint32_t width, uint32_t height, uint32_t format, uint32_t sampleCount) {
  for (auto& e : elements_) {
    if (e->view != nullptr) {
      e->view->SetTargetSize(width, height, format, sampleCount);
    } else {
      e->viewportWidth = width;
      e->viewportHeight = height;
    }
  }
}

// Kept apart from the render target size; the fit uses it to judge whether the framed area covers
// more than a pixel.
void SchematicDisplay::SetFitSize(uint32_t width, uint32_t height) {
  for (auto& e : elements_) {
    e->targetWidth = width;
    e->targetHeight = height;
  }
}

void SchematicDisplay::Fit(const RenderCamera& camera) {
  camera_.CopyFrom(camera);
  for (auto& e : elements_) FitElement(*e);
}

// Finds the rectangle the objects' boxes cover on screen, grows it to a square in view space,
// writes a world-space quad at their mean depth, and builds a projection that shows just that
// rectangle. An early return leaves the element's previous camera in place.
void SchematicDisplay::FitElement(SchematicElement& element) {
  if (element.objects.empty()) return;
  RenderCamera c;
  // Works on a copy, so the custom projection set at the end doesn't reach the camera shared by
  // the other elements.
  c.CopyFrom(camera_);
  c.UpdateView();
  c.UpdateProjection();
  const oMatrix44 viewProjection = c.GetViewProjection();
  bool any = false;
  float minX = 0, maxX = 0, minY = 0, maxY = 0, sumZ = 0;
  uint32_t count = 0;
  // An override with NaN in its translation is ignored, and each object's own transform is used.
  const bool useOverride = element.overrideOn && !HasNaN(element.overrideTransform.translation);
  for (const SchematicFitObject* object : element.objects) {
    if (object == nullptr || !object->hasBox) continue;
    const oMatrix44& transform = useOverride ? element.overrideTransform : object->world;
    // The three low bits of k pick minimum or maximum per axis: k = 5 takes maximum x, minimum y
    // and maximum z.
    for (int k = 0; k < 8; ++k) {
      const oVector4 local((k & 1) != 0 ? object->boxMax.Lane(0) : object->boxMin.Lane(0),
                           (k & 2) != 0 ? object->boxMax.Lane(1) : object->boxMin.Lane(1),
                           (k & 4) != 0 ? object->boxMax.Lane(2) : object->boxMin.Lane(2), 1.0f);
      const oVector4 p = Projected(viewProjection, transform.TransformPoint(local));
      // Seeds the bounds from the first corner; starting from zero would pull the screen centre
      // into every fit.
      if (!any) {
        minX = maxX = p.Lane(0);
        minY = maxY = p.Lane(1);
        any = true;
      }
      minX = std::fmin(minX, p.Lane(0));
      maxX = std::fmax(maxX, p.Lane(0));
      minY = std::fmin(minY, p.Lane(1));
      maxY = std::fmax(maxY, p.Lane(1));
      sumZ += p.Lane(2);
      ++count;
    }
  }
  if (!any) return;  // no bounding box: no depth to fit at

  const float a = c.aspectRatio;
  // The shorter side grows about its centre. With aspect 2, a rectangle 0.5 wide and 0.4 high
  // becomes 1.0 high. Width is multiplied by the aspect again below, so both sides then measure
  // 1.0 times the half-angle tangent, a square.
  if (maxY - minY < (maxX - minX) * a) {
    const float centre = (minY + maxY) / 2.0f;
    const float half = (maxX - minX) * a / 2.0f;
    minY = centre - half;
    maxY = centre + half;
  } else {
    const float centre = (minX + maxX) / 2.0f;
    const float half = (maxY - minY) / a / 2.0f;
    minX = centre - half;
    maxX = centre + half;
  }
  const float depth = sumZ / static_cast<float>(count);

  const oMatrix44 inverse = viewProjection.Inverse();
  const float xs[4] = {minX, minX, maxX, maxX};
  const float ys[4] = {minY, maxY, minY, maxY};
  // The v coordinate runs against y: the corners at minimum y get 1 and those at maximum y get 0.
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    // Takes the corner back to world space; the inverse leaves a w that has to be divided out.
    const oVector4 world = inverse.TransformVector4(oVector4(xs[i], ys[i], depth, 1.0f));
    const float w = world.Lane(3);
    element.corners[i] = oVector4(world.Lane(0) / w, world.Lane(1) / w, world.Lane(2) / w, world.Lane(3) / w);
    element.texcoords[i][0] = uv[i][0];
    element.texcoords[i][1] = uv[i][1];
  }

  const float halfWidth = (maxX - minX) / 2.0f;
  const float halfHeight = (maxY - minY) / 2.0f;
  // Normalised coordinates span 2, so half the extent times the size is the number of pixels
  // covered. An extent of 0.01 covers 1.28 pixels at size 256 and passes, but 0.64 at 128 and
  // stops. The negated form also stops on NaN. The quad above has been written by then; the camera
  // is not changed.
  if (!(halfWidth * static_cast<float>(element.targetWidth) > 1.0f) ||
      !(halfHeight * static_cast<float>(element.targetHeight) > 1.0f)) {
    return;
  }
  // The tangent of half the field of view is the half-height at distance 1, which turns the
  // rectangle into view-space edges there.
  const float t = std::tan(c.fieldOfView / 2.0f);
  const float x0 = minX * t * a, x1 = maxX * t * a;
  const float y0 = minY * t, y1 = maxY * t;
  const float f = c.farDistance;
  // These two terms map depth kNearPlane to 0 and the far distance to 1 after the divide by w, so
  // the far distance has to differ from kNearPlane.
  const float zs = f / (f - kNearPlane);
  const float zo = -kNearPlane * f / (f - kNearPlane);
  oMatrix44& p = c.customProjection;
  p.rows[0] = oVector4(2.0f / (x1 - x0), 0.0f, 0.0f, 0.0f);
  p.rows[1] = oVector4(0.0f, 2.0f / (y1 - y0), 0.0f, 0.0f);
  // The first two terms shift the off-centre rectangle to the middle: at distance 1, x0 lands on
  // -1 and x1 on 1. The last 1 copies view depth into w.
  p.rows[2] = oVector4((x1 + x0) / (x0 - x1), (y1 + y0) / (y0 - y1), zs, 1.0f);
  p.translation = oVector4(0.0f, 0.0f, zo, 0.0f);
  c.projectionKind = RenderCamera::kCustom;
  // The update calls above have already filled the camera's matrices for the old projection, so
  // they have to be marked stale before the camera is handed on.
  c.dirty |= kFitDirty;
  element.camera.CopyFrom(c);
  if (element.view != nullptr) element.view->SetCamera(&element.camera);
}

/*
 * Places each atlas request in a rectangle of the shared target and renders it there through a
 * chain of views. A request set on a view is turned into a rectangle and a camera when the frame
 * begins, drawn by Render and then dropped. The atlas builds and links its views in the
 * constructor and unlinks them in the destructor, so the pipeline and the source view must outlive
 * it. The manager owns the atlases, one per key.
 */
#include "game/lighting/view_atlas.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

// Ties the plain number in the header to the device's enumerator: if the two drift apart, the
// build stops.
static_assert(ViewAtlas::kTargetFormat == o3dFormat_R16G16B16A16f_In16, "the atlas target is half-float RGBA");

AtlasViewport AtlasRequestViewport(const AtlasRequest& request, uint32_t targetWidth, uint32_t targetHeight) {
  const float w = static_cast<float>(targetWidth);
  const float h = static_cast<float>(targetHeight);
  // Truncated towards zero; a negative extent is no extent.
  auto texels = [](float v) { return v > 0.0f ? static_cast<uint32_t>(v) : 0u; };
  AtlasViewport viewport;
  // The request's y runs upwards and the target's downwards, so the top edge y1 gives the
  // viewport's y. On a 2048 target, x 0.25 to 0.5 and y 0.75 to 1 give x 512, y 0, width 512 and
  // height 512.
  viewport.x = texels(w * request.x0);
  viewport.y = texels(h * (1.0f - request.y1));
  viewport.width = texels((request.x1 - request.x0) * w);
  viewport.height = texels((request.y1 - request.y0) * h);
  return viewport;
}

void SetAtlasRequestCamera(const AtlasRequest& request, RenderCamera* camera) {
  const oVector4 eye(request.eye.x(), request.eye.y(), request.eye.z(), 1.0f);
  camera->transform = oMatrix44::Identity();
  camera->transform.SetBasisZX(ClearW(request.target - eye), ClearW(request.up));
  // The axis rows must carry no w, or the matrix would no longer be a plain rotation and
  // translation; the eye, with w 1, goes in afterwards.
  for (int i = 0; i < 3; ++i) camera->transform.rows[i] = ClearW(camera->transform.rows[i]);
  camera->transform.translation = eye;
  const oVector4 toC0 = Normalise3(ClearW(request.corners[0] - eye));
  const oVector4 toC1 = Normalise3(ClearW(request.corners[1] - eye));
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, hence
  // the clamp. Perpendicular corner directions give a dot of 0 and an angle of about 1.571
  // radians.
  camera->fieldOfView = std::acos(std::min(std::max(Dot3f(toC0, toC1), -1.0f), 1.0f));
  camera->aspectRatio = Length3f(ClearW(request.corners[1] - request.corners[0])) /
                        Length3f(ClearW(request.corners[2] - request.corners[0]));
  camera->projectionKind = RenderCamera::kPerspective;
  camera->nearDistance = AtlasView::kNear;
  camera->farDistance = AtlasView::kFar;
  camera->dirty = RenderCamera::kDirtyAll;
}

AtlasView::AtlasView(RenderPipeline* graph, PassKind* drawnKind, uint32_t index, void* shared)
    : RenderView(graph, drawnKind), index_(index), shared_(shared) {}

void AtlasView::OnFrameBegin() {
  // No request yields an empty viewport, so a missing request and one smaller than a texel take
  // the same inactive path below.
  const AtlasViewport area = request_ != nullptr
                                 ? AtlasRequestViewport(*request_, ViewAtlas::kTargetSize, ViewAtlas::kTargetSize)
                                 : AtlasViewport();
  const bool draws = area.width != 0 && area.height != 0;
  SetActive(draws);
  // An inactive node still clears: only a drawn request clears, and only
  // its own rectangle.
  SetClearValues(draws ? kClearFlags : 0u, kClearColour, 1.0f, 0, false);
  if (draws) {
    SetTargetRect(area.x, area.y, area.width, area.height);
    SetViewportRect(area.x, area.y, area.width, area.height);
    // Before the pass callbacks, which prepare the view with its camera.
    SetAtlasRequestCamera(*request_, &camera_);
    SetCamera(&camera_);
  }
  RenderView::OnFrameBegin();
}

void AtlasView::Render(oFragmentPipelineThreadManager* recorder) {
  if (request_ == nullptr) return;
  RenderView::Render(recorder);
  // The view only borrows the request. Dropping it here means a picture is drawn once per
  // SetRequest, and the caller may reuse the request after this.
  request_ = nullptr;
}

ViewAtlas::ViewAtlas(RenderView* source, RenderPipeline* pipeline, uint32_t wordA, uint32_t wordB, RenderView* mainView,
                     void* shared)
    : source_(source),
      pipeline_(pipeline),
      wordA_(wordA),
      wordB_(wordB),
      mainView_(mainView),
      shared_(shared),
      allocator_(kTargetSize, kTargetSize) {
  work64_.reserve(64);
  work8_.reserve(8);
  work16_.reserve(16);
  o3dDevice* device = pipeline_ != nullptr ? pipeline_->Device() : nullptr;
  if (device != nullptr) {
    const o3dVertexElement elements[2] = {{o3dFormat_R32G32B32f_In32, "position", 0},
                                          {o3dFormat_R32G32f_In32, "texcoord", 0}};
    declaration_ = device->GetVertexDeclaration(elements, 2, 1, -1);
  }
  PassKind* kind = mainView_ != nullptr ? mainView_->passKind : nullptr;
  // Views live on a pipeline: without one the atlas has none.
  for (uint32_t i = 0; i < kViews && pipeline_ != nullptr; ++i) {
    AtlasView* view = new AtlasView(pipeline_, kind, i, shared_);
    if (mainView_ != nullptr) view->SetLayerRange(mainView_->firstLayer, mainView_->layerCount);
    view->SetTargetSize(kTargetSize, kTargetSize, kTargetFormat, 0);
    view->SetSecondaryFlag(true);
    // Flags of 0 clear nothing, which holds until OnFrameBegin finds a request to draw.
    view->SetClearValues(0, AtlasView::kClearColour, 1.0f, 0, false);
    // Drawn into a rectangle from the first build on: each request's
    // rectangle replaces it at its frame.
    view->SetTargetRect(0, 0, kTargetSize, kTargetSize);
    view->SetViewportRect(0, 0, kTargetSize, kTargetSize);
    view->SetActive(false);
    if (i == 0) {
      if (source_ != nullptr) pipeline_->Link(source_, 0, view, 0);
    } else {
      pipeline_->Link(views_[i - 1], 0, view, 0);
      pipeline_->Link(views_[i - 1], 1, view, 1);
    }
    views_[i] = view;
  }
}

ViewAtlas::~ViewAtlas() {
  // Last to first, so each view is unlinked while the one before it still exists. The test comes
  // before the decrement because the index is unsigned and could not go below 0.
  for (uint32_t i = kViews; i-- > 0;) {
    if (views_[i] == nullptr) continue;
    if (i == 0) {
      if (source_ != nullptr) pipeline_->Unlink(source_, 0, views_[i], 0);
    } else {
      pipeline_->Unlink(views_[i - 1], 0, views_[i], 0);
      pipeline_->Unlink(views_[i - 1], 1, views_[i], 1);
    }
    delete views_[i];
    views_[i] = nullptr;
  }
  if (declaration_ != nullptr) declaration_->Release();
}

ViewAtlas* ViewAtlasManager::CreateFor(int32_t key, RenderView* mainView, RenderPipeline* pipeline, uint32_t wordA,
                                       uint32_t wordB) {
  if (Find(key) != nullptr) return nullptr;
  // Held by pointer, so the atlas returned keeps its address when the list grows. Its views store
  // the address of the manager's shared word, so the manager must not move while it has atlases.
  atlases_.push_back({key, std::make_unique<ViewAtlas>(source_, pipeline, wordA, wordB, mainView, Shared())});
  return atlases_.back().atlas.get();
}

void ViewAtlasManager::RemoveFor(int32_t key) {
  auto it = std::find_if(atlases_.begin(), atlases_.end(), [key](const Entry& e) { return e.key == key; });
  // Erasing destroys the atlas, so pointers from CreateFor or Find for this key end here.
  if (it != atlases_.end()) atlases_.erase(it);
}

bool ViewAtlasManager::SetSize(int32_t key, uint32_t width, uint32_t height) {
  ViewAtlas* atlas = Find(key);
  if (atlas == nullptr) return false;
  atlas->SetSize(width, height);
  return true;
}

ViewAtlas* ViewAtlasManager::Find(int32_t key) const {
  for (const Entry& e : atlases_) {
    if (e.key == key) return e.atlas.get();
  }
  return nullptr;
}

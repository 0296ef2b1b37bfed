/*
 * Supplies the views' layer depth ranges: a fixed table first, then a far-layer depth computed
 * from the camera, which SetFarLayerDepth writes over the table's layer 4 range.
 */
#include "engine/graphics/view_layer_depths.h"

#include <cmath>

#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"

const LayerDepthRange kDefaultLayerDepths[kDefaultLayerDepthCount] = {
    {0, 4, 1.0f, 1.0f},    {4, 5, kFarLayerMaxDepth, kFarLayerMaxDepth},
    {5, 16, 0.25f, 1.0f},  {16, 21, 0.0f, 0.25f},
    {21, 23, 0.25f, 1.0f}, {23, 25, 0.0f, 0.25f},
};

void SetDefaultLayerDepths(RenderView* view) {
  if (view == nullptr) return;
  for (const LayerDepthRange& range : kDefaultLayerDepths) {
    view->SetLayerDepthRange(range.first, range.end, range.minDepth, range.maxDepth);
  }
}

float ClampFarLayerDepth(float depth) {
  // This test comes first because not-a-number fails both comparisons below and would be returned
  // unchanged. It also catches a division by a zero w.
  if (!std::isfinite(depth)) return kFarLayerMaxDepth;
  if (depth < 0.0f) return 0.0f;
  if (depth > kFarLayerMaxDepth) return kFarLayerMaxDepth;
  return depth;
}

float ComputeFarLayerDepth(RenderCamera* camera) {
  if (camera == nullptr) return kFarLayerMaxDepth;
  if ((camera->dirty & RenderCamera::kDirtyProjection) != 0) camera->UpdateProjection();
  // With a far distance of 10000, the projected point lies at z 7000.
  const oVector4 clip =
      camera->projection.TransformVector4(oVector4(0.0f, 0.0f, camera->farDistance - kFarLayerOffset, 1.0f));
  float values[4];
  clip.Store(values);
  return ClampFarLayerDepth(values[2] / values[3]);
}

void SetFarLayerDepth(RenderView* view, float depth) {
  if (view == nullptr) return;
  view->SetLayerDepthRange(kFarLayer, kFarLayer + 1, depth, depth);
}

// The viewport depth ranges of the render layers in the pipeline's scene
// pass nodes (G-buffer, G-buffer restore, main view and main restore): the
// default table every such node is given when a view is built, and the far
// layer (layer 4) that is moved every frame to sit just inside the camera's
// far plane.
//
// Threads: the RunLoop thread, like the views they set. Bad input: a null
// view is ignored; a far-layer depth that is negative, at or above
// 0.99999994 or not a number (a far plane at or inside 3000 units puts the
// point behind the camera) is clamped into [0, 0.99999994], and a value
// that is not finite becomes 0.99999994, so the viewport stays valid.
#pragma once

#include <cstdint>

class RenderCamera;
class RenderView;

struct LayerDepthRange {
  uint32_t first;  // the first layer
  uint32_t end;    // the layer after the last
  float minDepth;
  float maxDepth;
};

// The far layer and the distance it sits in front of the far plane.
constexpr uint32_t kFarLayer = 4;
constexpr float kFarLayerOffset = 3000.0f;
// The largest float below 1.
constexpr float kFarLayerMaxDepth = 0.99999994f;

// (0, 4) 1..1, (4, 5) 0.99999994, (5, 16) 0.25..1, (16, 21) 0..0.25,
// (21, 23) 0.25..1, (23, 25) 0..0.25.
constexpr uint32_t kDefaultLayerDepthCount = 6;
extern const LayerDepthRange kDefaultLayerDepths[kDefaultLayerDepthCount];

// Gives the view the default table (`GraphicsManagerComponent::SetDefaultLayerDepths`).
void SetDefaultLayerDepths(RenderView* view);

// The depth of the point (0, 0, far - 3000, 1) in the camera's projection
// (z / w; the projection is rebuilt first when marked dirty), clamped as
// above.
float ComputeFarLayerDepth(RenderCamera* camera);
float ClampFarLayerDepth(float depth);

// Sets layer 4's range to [depth, depth].
void SetFarLayerDepth(RenderView* view, float depth);

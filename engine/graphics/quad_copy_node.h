// QuadCopyNode: the extra render node of each view, linked after the view's
// HDR node. In its own pass it draws layer 0 of the user interface into
// the target it shares with the node before it, shifted sideways by its x
// offset (negated for the second eye), unless its skip flag is set. Bound
// to a GUI view and a head-mounted display (the camera source) it would
// also show the virtual screen as a quad in space; that step needs a
// connected display, and nothing is drawn for it while none is bound.
//
// Threads: the RunLoop thread, while the pipeline plays back. Bad input:
// without an installed user-interface kit the layer draw does nothing.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"

class HmdDevice;
class RenderView;

class QuadCopyNode : public RenderNode {
 public:
  static constexpr int32_t kLayer = 0;
  static constexpr int32_t kStartPlacementMode = 1;

  QuadCopyNode(RenderPipeline* pipeline, int32_t eye);

  void Render(oFragmentPipelineThreadManager* threads) override;
  // A GUI view and the display that places the virtual screen, or none.
  void Bind(RenderView* view, HmdDevice* cameraSource);
  void Unbind() { Bind(nullptr, nullptr); }

  int32_t Eye() const { return eye_; }
  RenderView* BoundView() const { return view_; }
  HmdDevice* CameraSource() const { return cameraSource_; }

  float xOffset = 0.0f;
  int32_t placementMode = kStartPlacementMode;
  bool skip = false;

 private:
  int32_t eye_;
  RenderView* view_ = nullptr;
  HmdDevice* cameraSource_ = nullptr;
};

// QuadCopyNode: the extra render node of each view, linked after the view's
// HDR node. In its own pass it first shows the virtual screen: while it is
// bound to a GUI view and a head-mounted display (the camera source) it
// keeps a 1920 x 1080 texture in the format of its target, clears it to
// opaque black, lets the subscribers of its hub draw into it and draws it
// into its target as one textured quad placed in space (placement mode 0:
// no quad; 2: in front of the bound view's camera; any other: in front of
// the display's eye). A hub without lists releases the texture, the effect
// and the layout. Then the GUI pass hub runs, and the node draws layer 0 of
// the user interface into the target it shares with the node before it,
// shifted sideways by its x offset (negated for the second eye), unless its
// skip flag is set.
//
// Threads: the RunLoop thread, while the pipeline plays back. Bad input:
// without an installed user-interface kit the layer draw does nothing; a
// texture, effect or layout the device cannot make leaves the virtual
// screen undrawn.
#pragma once

#include <cstdint>

#include "engine/renderer/render_node.h"
#include "engine/streaming/memory_charge.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class RenderView;
class o3dDeviceContext;
class o3dSurface;
class o3dTexture;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

// The display that places the virtual screen before an eye: the camera of
// a layer of (x, y) units scaled by (scaleX, scaleY) on a plane at
// `distance` before the eye (the first or the second).
class VirtualScreenCameraSource {
 public:
  virtual void GetLayerCamera(bool secondEye, float scaleX, float scaleY, float distance, oMatrix44* out) const = 0;

 protected:
  ~VirtualScreenCameraSource() = default;
};

class QuadCopyNode : public RenderNode {
 public:
  static constexpr int32_t kLayer = 0;
  static constexpr int32_t kStartPlacementMode = 1;

  // The virtual screen.
  static constexpr uint32_t kScreenWidth = 1920;
  static constexpr uint32_t kScreenHeight = 1080;
  static constexpr uint16_t kScreenTextureFlags = 2;
  static constexpr const char* kQuadEffect = "VirtualScreenQuad";
  // Placement modes: no quad; before the bound view's camera; any other
  // value before the display's eye.
  static constexpr int32_t kNoQuad = 0;
  static constexpr int32_t kViewPlacement = 2;
  static constexpr uint32_t kQuadTriangleList = 4;
  // The quad: (1, -1, 0; 0, 1), (1, 1, 0; 0, 0), (-1, 1, 0; 1, 0),
  // (-1, -1, 0; 1, 1), drawn as the triangles 0 1 3 and 1 2 3.
  static const uint16_t kQuadIndices[6];

  QuadCopyNode(RenderPipeline* pipeline, int32_t eye);
  ~QuadCopyNode() override;
  QuadCopyNode(const QuadCopyNode&) = delete;
  QuadCopyNode& operator=(const QuadCopyNode&) = delete;

  void Render(oFragmentPipelineThreadManager* threads) override;
  // A GUI view and the display that places the virtual screen, or none;
  // either way the virtual screen's resources go and are made again by the
  // next draw that may use them.
  void Bind(RenderView* view, const VirtualScreenCameraSource* cameraSource);
  void Unbind() { Bind(nullptr, nullptr); }

  // The virtual screen's step into `destination`: with an empty hub the
  // resources go and nothing is drawn; otherwise the resources are made
  // (while bound), the texture cleared, the hub run with this node as its
  // argument and the quad drawn.
  void RenderVirtualScreen(o3dSurface* destination);
  // While bound and without a texture: the texture (in `format`), its
  // surface, the effect and its three parameters, the layout.
  void PrepareResources(uint32_t format);
  void ReleaseResources();
  // The texture as render target 0, no depth, cleared to opaque black.
  void ClearTarget(o3dDeviceContext* context);
  // `destination` as render target 0, then (unless placement mode 0) the
  // quad with the effect's texture, scale and placement rows.
  void DrawQuad(o3dDeviceContext* context, o3dSurface* destination);
  // The four placement rows; the quad's size.
  float FrameFromBoundView(oMatrix44* out) const;
  float FrameFromCameraSource(oMatrix44* out) const;

  // The subscribers that draw into the virtual screen (their argument: the
  // node, `const QuadCopyNode&`).
  SubscriberHub& Hub() { return hub_; }
  // Run by every node's pass after its virtual screen, unless idle (their
  // argument: the device context, `const o3dDeviceContext&`).
  static SubscriberHub& GuiPassHub();
  o3dTexture* ScreenTexture() const { return texture_; }
  o3dSurface* ScreenSurface() const { return surface_; }
  o3dxEffect* QuadEffect() const { return effect_; }
  uint64_t ScreenBytes() const { return charge_.Amount(); }

  int32_t Eye() const { return eye_; }
  RenderView* BoundView() const { return view_; }
  const VirtualScreenCameraSource* CameraSource() const { return cameraSource_; }

  float xOffset = 0.0f;
  int32_t placementMode = kStartPlacementMode;
  bool skip = false;

 private:
  int32_t eye_;
  RenderView* view_ = nullptr;
  const VirtualScreenCameraSource* cameraSource_ = nullptr;
  SubscriberHub hub_;
  o3dTexture* texture_ = nullptr;
  o3dSurface* surface_ = nullptr;
  MemoryCharge charge_;
  o3dxEffect* effect_ = nullptr;
  const o3dxEffectParam* sourceParam_ = nullptr;
  const o3dxEffectParam* scaleParam_ = nullptr;
  const o3dxEffectParam* placementParam_ = nullptr;
  o3dVertexDeclaration* layout_ = nullptr;
};

// FragmentRenderer: anything that draws into the views of the fragment
// render manager. The constructor registers it in the manager's renderer
// table (lowest free entry; the slot stays -1 when the table is full, and
// such a renderer is never called); it is told about every pass kind,
// render layer and scene, takes part in every frame's submission,
// preparation and drawing, and draws from the pass recorder's jobs.
//
// Threads: made and destroyed on the RunLoop thread; PrepareItems and
// DrawLayer run in the pass recorder's jobs, the rest on the RunLoop thread.
#pragma once

#include <cstdint>

class oFragmentRenderManager;
class o3dDevice;
class o3dDeviceContext;
class FragmentScene;
class PassKind;
class RenderLayer;
class RenderContext;

class FragmentRenderer {
 public:
  explicit FragmentRenderer(oFragmentRenderManager* manager);
  FragmentRenderer(const FragmentRenderer&) = delete;
  FragmentRenderer& operator=(const FragmentRenderer&) = delete;

  virtual void BeginSubmission() = 0;
  virtual void EndSubmission() = 0;
  virtual void ReleaseFrameItems() = 0;
  virtual bool Initialise() = 0;
  // Clears its table entry.
  virtual ~FragmentRenderer();
  virtual void BeginFrame(o3dDevice* device, o3dDeviceContext* context) { (void)device, (void)context; }
  // The mask of render layers it has something to draw in for this view.
  virtual uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) = 0;
  virtual void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) = 0;
  // Once per frame before its first drawn layer.
  virtual void PrepareFrameDraw(RenderContext* context) { (void)context; }
  virtual void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                         RenderContext* context) = 0;
  virtual void EndView(FragmentScene* scene, PassKind* passKind) { (void)scene, (void)passKind; }
  virtual void EndFrame() {}
  virtual bool PrepareOnWorkers() { return true; }
  virtual bool DrawOnWorkers() = 0;
  virtual void OnPassKindAdded(PassKind* passKind) { (void)passKind; }
  virtual void OnPassKindRemoved(PassKind* passKind) { (void)passKind; }
  virtual void OnLayerAdded(RenderLayer* layer) { (void)layer; }
  virtual void OnLayerRemoved(RenderLayer* layer) { (void)layer; }
  virtual void OnSceneAdded(FragmentScene* scene) { (void)scene; }
  virtual void OnSceneRemoved(FragmentScene* scene) { (void)scene; }

  oFragmentRenderManager* manager;
  int32_t slot = -1;
  uint32_t layerMask = 0;
  uint8_t frameDrawPending = 0;
  uint32_t initialised = 0;
  uint32_t jobCount = 1;
};

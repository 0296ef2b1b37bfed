// FragmentRenderHost: what the fragment render manager calls back in the
// application: the scene submission (in order or as jobs) and the hooks
// around each drawn layer. The application forwards hooks 3, 5, 6 and 7 to
// its render subscriber hubs.
//
// Threads: called on the RunLoop thread; SceneCallback may run as a job of
// the manager's queue on a worker.
#pragma once

#include <cstdint>

class oFragmentRenderManager;
class FragmentScene;
class RenderLayer;

class FragmentRenderHost {
 public:
  virtual ~FragmentRenderHost() = default;
  // Calls SceneCallback for each scene in order.
  virtual void RunSceneCallbacks(FragmentScene** scenes, uint32_t count, uint32_t sceneBits);
  // One job per scene on the manager's queue, waited for; in order on the
  // caller without a queue.
  virtual void RunSceneCallbacksParallel(oFragmentRenderManager* manager, FragmentScene** scenes, uint32_t count,
                                         uint32_t sceneBits);
  virtual void HookBeforeRender() {}
  virtual void Reserved() {}
  virtual void HookAfterRender() {}
  virtual void OnLayerBegin(RenderLayer* layer) { (void)layer; }
  virtual void OnLayerDrawn(RenderLayer* layer) { (void)layer; }
  virtual void SceneCallback(FragmentScene* scene) = 0;
};

#include "engine/renderer/fragment_scene.h"

#include "engine/renderer/fragment_render_manager.h"

FragmentScene::FragmentScene(oFragmentRenderManager* owner, RenderPipeline* drawingPipeline, RenderCamera* camera)
    : manager(owner),
      pipeline(drawingPipeline),
      mainCamera(camera),
      previousView(oMatrix44::Identity()),
      previousPosition(oVector4::Zero()) {
  if (manager != nullptr) {
    rendererNodes.Resize(manager->rendererCapacity, nullptr);
    manager->RegisterScene(this);
  }
}

FragmentScene::~FragmentScene() {
  if (manager != nullptr) manager->UnregisterScene(this);
}

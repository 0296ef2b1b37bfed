/*
 * Sets up a scene's cameras and registers it with the manager for the object's lifetime. Both
 * constructors end in Register, and the destructor drops the visibility reference before
 * unregistering. Between those, renderers keep one node per slot here, and CullFrom copies a
 * camera's culling state into the scene.
 */
#include "engine/renderer/fragment_scene.h"

#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pipeline.h"

FragmentScene::FragmentScene(RenderPipeline* graph)
    : pipeline(graph),
      mainCamera(&ownMain_),
      cullCamera(&ownCull_),
      cullPosition(oVector4::Zero()),
      lodReferencePosition(oVector4::Zero()),
      previousView(oMatrix44::Identity()),
      previousPosition(oVector4::Zero()),
      manager(graph != nullptr ? graph->Manager() : nullptr) {
  // Runs in the body because the owned cameras are constructed after the other members; the
  // initialisers above only take their addresses.
  Register();
}

FragmentScene::FragmentScene(oFragmentRenderManager* owner, RenderPipeline* drawingPipeline, RenderCamera* camera)
    : pipeline(drawingPipeline),
      mainCamera(camera),
      cullCamera(camera),
      cullPosition(oVector4::Zero()),
      lodReferencePosition(oVector4::Zero()),
      previousView(oMatrix44::Identity()),
      previousPosition(oVector4::Zero()),
      manager(owner) {
  // A borrowed camera keeps the old meaning: the scene draws every pass kind.
  passKindMask = 0xFFFFFFFFu;
  Register();
}

void FragmentScene::Register() {
  if (manager == nullptr) return;
  // Sized before RegisterScene, during which renderers store their nodes; SetRendererNode would
  // refuse every slot of an empty table.
  rendererNodes.Resize(manager->rendererCapacity, nullptr);
  manager->RegisterScene(this);
}

FragmentScene::~FragmentScene() {
  if (visibilityData != nullptr) visibilityData->Release();
  visibilityData = nullptr;
  if (manager != nullptr) manager->UnregisterScene(this);
}

bool FragmentScene::SetRendererNode(int32_t rendererSlot, void* node) {
  if (rendererSlot < 0 || static_cast<uint32_t>(rendererSlot) >= rendererNodes.Count()) return false;
  if (rendererNodes[rendererSlot] != nullptr) return false;
  rendererNodes[rendererSlot] = node;
  return true;
}

// Bits only accumulate across calls: kind value 5 adds 1 and 0x4000, giving 0x4001.
void FragmentScene::AddKindFlags(uint32_t kindValue) {
  if ((kindValue & 1) != 0) flags |= 1;
  if ((kindValue & 2) != 0) flags |= 2;
  if ((kindValue & 4) != 0) flags |= 0x4000;
  if ((kindValue & 8) != 0) flags |= kPreviousBones;
}

void FragmentScene::CullFrom(RenderCamera* camera) {
  // The frustum is copied by value, so a stale one must be rebuilt first.
  if ((camera->dirty & RenderCamera::kDirtyFrustum) != 0) camera->UpdateFrustum();
  cullingVolume = camera->frustum;
  cullPosition = camera->transform.translation;
  lodReferencePosition = camera->transform.translation;
}

/*
 * Ties a renderer's table entry to its lifetime; a null manager skips registration, and a slot
 * still -1 skips removal.
 */
#include "engine/renderer/fragment_renderer.h"

#include "engine/renderer/fragment_render_manager.h"

FragmentRenderer::FragmentRenderer(oFragmentRenderManager* owner) : manager(owner) {
  if (manager != nullptr) manager->RegisterRenderer(this, -1);
}

FragmentRenderer::~FragmentRenderer() {
  if (slot != -1 && manager != nullptr) manager->UnregisterRenderer(this);
}

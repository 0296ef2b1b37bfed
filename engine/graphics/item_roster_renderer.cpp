/*
 * Builds the item renderer on the manager's device; the factory checks for null first because the
 * constructor dereferences the manager.
 */
#include "engine/graphics/item_roster_renderer.h"

#include "engine/renderer/fragment_render_manager.h"

ItemRosterRenderer::ItemRosterRenderer(oFragmentRenderManager* manager)
    : renderer_(std::make_unique<ItemFragmentRenderer>(manager, manager->Device())) {}

RosterRenderer* ItemRosterRenderer::Make(const RosterContext& context) {
  if (context.manager == nullptr) return nullptr;
  return new ItemRosterRenderer(context.manager);
}

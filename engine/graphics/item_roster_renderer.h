// ItemRosterRenderer: roster position 4, the pipeline's plain fragment
// renderer. Its ItemFragmentRenderer draws the render items that other code
// submits through it (the icons' instanced quads, orbit lines, dust motes),
// which IGraphicsManager::GetGenericRenderer hands out. Ready at once.
//
// Threads: made and destroyed on the RunLoop thread; items are submitted
// by the scenes' jobs and drawn in the pass recorder's jobs, as the item
// renderer says.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/item_fragment_renderer.h"

class ItemRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 4;
  explicit ItemRosterRenderer(oFragmentRenderManager* manager);
  // The roster's factory for position 4 (null without a render manager).
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
  FragmentRenderer* Renderer() const override { return renderer_.get(); }

 private:
  std::unique_ptr<ItemFragmentRenderer> renderer_;
};

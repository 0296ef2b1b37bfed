// RenderItem: one thing an ItemFragmentRenderer draws: a position with a
// bounding radius, a shared material instance and a lighting environment.
// Its owner fills the position and submits the item to the renderer for a
// scene each frame; the renderer sorts the items of each view by render
// layer, lighting slot and material variant and calls the item's draw
// operations (BeginDraw, Draw once per effect pass, EndDraw).
//
// Threads: made and destroyed on the RunLoop thread; an item must outlive
// the frame it was submitted in. Bad input: an item without an instance or
// an environment, or whose material has no variant for a pass kind, is
// left out of that pass kind's views.
#pragma once

#include <cstdint>

class ItemFragmentRenderer;
class LightingEnvironment;
class MaterialFeatureFilter;
class MaterialInstance;
class MaterialParameterFilter;
class FragmentMaterialHandle;
class RenderContext;

class RenderItem {
 public:
  explicit RenderItem(ItemFragmentRenderer* renderer);
  // Takes the instance GetMaterialInstance gives for the handle and filters
  // (flags 0, symbol 0).
  RenderItem(ItemFragmentRenderer* renderer, const FragmentMaterialHandle& material, MaterialParameterFilter* filterA,
             MaterialFeatureFilter* filterB);
  virtual ~RenderItem();
  RenderItem(const RenderItem&) = delete;
  RenderItem& operator=(const RenderItem&) = delete;

  // True when the effect must be applied again for this item.
  virtual bool PreDraw(RenderContext* context) {
    (void)context;
    return false;
  }
  virtual void BeginDraw(RenderContext* context) = 0;
  // Once per effect pass.
  virtual void Draw(RenderContext* context) = 0;
  virtual void EndDraw(RenderContext* context) { (void)context; }

  // References the new environment, releases the old one.
  void SetLightingEnvironment(LightingEnvironment* environment);

  RenderItem* next = nullptr;
  uint32_t sortKey = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float radius = 0.0f;
  uint32_t layerOrdinal = 0;
  ItemFragmentRenderer* renderer;
  MaterialInstance* materialInstance = nullptr;
  LightingEnvironment* lightingEnvironment = nullptr;
};

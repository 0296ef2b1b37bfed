/*
 * Keeps a list of views with their scene as the key, so a scene is listed at most once, and stores
 * the sizes it is given without checking them.
 */
#include "engine/graphics/holo_display_params.h"

#include <algorithm>

bool HoloDisplayParams::AddView(FragmentScene* scene, GraphicsViewRecord* record) {
  if (scene == nullptr) return false;
  for (View& view : views_) {
    if (view.scene == scene) {
      // The view keeps its place in the list; a null record is accepted here too.
      view.record = record;
      return true;
    }
  }
  views_.push_back(View{scene, record});
  return true;
}

void HoloDisplayParams::RemoveView(const FragmentScene* scene) {
  views_.erase(std::remove_if(views_.begin(), views_.end(), [scene](const View& v) { return v.scene == scene; }),
               views_.end());
}

void HoloDisplayParams::SetTargetSizes(uint32_t targetWidth, uint32_t targetHeight, uint32_t targetFormat,
                                       uint32_t renderWidth, uint32_t renderHeight) {
  targetWidth_ = targetWidth;
  targetHeight_ = targetHeight;
  targetFormat_ = targetFormat;
  renderWidth_ = renderWidth;
  renderHeight_ = renderHeight;
}

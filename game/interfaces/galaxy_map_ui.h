// IGalaxyMapUI: the galaxy map's interface component as the map's view, its
// renderer and its panel components reach it. Here: the route status line
// of the map's panels (a search's progress, the route found with its jump
// count, the route not found). Game thread.
#pragma once

#include <cstdint>

class IGalaxyMapUI {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapUI";

  // Mode 0, progress 0, no jump count: the route data cleared.
  virtual void ClearStatus() = 0;
  // Mode 1 with the search's progress.
  virtual void SetStatusProgress(float progress) = 0;
  // Mode 0, progress 1: a route from `from` to `to` of `jumps` jumps.
  virtual void SetStatusTexts(const char* from, const char* to, int32_t jumps) = 0;
  // As SetStatusTexts with the jump count -1: no route found.
  virtual void SetStatusTextsNotFound(const char* from, const char* to) = 0;

 protected:
  ~IGalaxyMapUI() = default;
};

// IGalaxyMapLabels: the galaxy map's name labels as the map renderer
// reaches them. Each frame the renderer hands over the stars, regions and
// grid marks that get a label; the labels component fills the label
// movie's cells with their texts and places the matching 3D quads. Inputs
// beyond the labels of a kind are ignored; labels left over are hidden.
//
// Game thread (the renderer's passes).
#pragma once

#include <vector>

#include "engine/ui/ui_value.h"
#include "galaxy/sectors/system_request.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IGalaxyMapLabels {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapLabels";

  // A star to be named: the caller's request, not counted again for the
  // call (the caller holds it until the call returns; a receiver counts its
  // own reference to each star it keeps), and the name's alpha.
  struct StarName {
    SystemRequest* star = nullptr;
    float alpha = 0.0f;
  };
  struct RegionName {
    float position[3] = {0.0f, 0.0f, 0.0f};
    oStringA name;
    float alpha = 0.0f;
  };

  // The stars' names, dimmed where they overlap on the screen, nearest
  // last; stars behind the camera get none.
  virtual void SetStarNames(const std::vector<StarName>& stars) = 0;
  virtual void SetRegionNames(const std::vector<RegionName>& regions) = 0;
  // The grid's texts (sent as given) with a placement each: whole
  // transforms (flat labels), or positions only (labels facing the camera).
  virtual void SetGridLabels(const UIValueRef& texts, const std::vector<oMatrix44>& transforms) = 0;
  virtual void SetGridLabelPositions(const UIValueRef& texts, const std::vector<oVector4>& positions) = 0;

 protected:
  ~IGalaxyMapLabels() = default;
};

// The name labels of one view of the galaxy map: the catalogue's named
// stars within the label distances of the camera (and every star whose name
// is all capitals, at any distance) that the view can see, the names the
// nebula pass adds, and the hand-over of the whole list to the map's labels
// as their region names once the view's drawing reaches them.
//
// Positions are light years in the map frame (the catalogue's 1/32 LY
// coordinates x 0.03125).
//
// Plain functions; the renderer's view-submission pass.
#pragma once

#include <vector>

#include "game/galaxymap/galaxy_map_labels.h"
#include "game/galaxymap/nebula_volumes.h"
#include "src/core/maths/vector.h"

class FrustumPlanes;
class SystemAccess;

namespace name_labels {

using LabelList = std::vector<IGalaxyMapLabels::RegionName>;

// The alpha of a named star's label.
inline constexpr float kStarLabelAlpha = 0.7f;

struct LabelDistances {
  bool enabled = true;  // the renderer's name-label flag
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
};

// Whether a name equals its upper-case form (only a to z change).
bool IsAllCapitals(const char* name);

// Appends a label {position, name, 0.7} for every named star of the
// catalogue's list whose distance d from the camera lies within the label
// distances (near <= d <= far) or whose name is all capitals, when the
// view's planes contain its position. Nothing when labels are off; records
// without a name are not named stars.
void CollectLabels(const SystemAccess& access, const LabelDistances& distances, oVector4 camera,
                   const FrustumPlanes& view, LabelList* labels);

// The nebula pass's labels, appended in their order.
void AppendNebulaLabels(const std::vector<nebula_volumes::NebulaLabel>& nebulae, LabelList* labels);

// Hands the list to the labels as their region names (an empty list too, so
// that old region labels hide) and frees it. Without labels it is only freed.
void HandLabels(IGalaxyMapLabels* receiver, LabelList* labels);

}  // namespace name_labels

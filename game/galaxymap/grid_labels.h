// The coordinate labels of the galaxy map's grid: a diamond of 13 grid
// points around the camera's focus on the galactic plane, each labelled with
// its coordinates relative to the map's origin, faded by its distance from
// the focus and by the camera's distance. The spacing follows the camera
// distance (10, 100, 1000 or 10000 light years).
//
// Plain functions; the renderer's early-frame pass calls them on the game
// thread.
#pragma once

#include <vector>

#include "engine/ui/ui_value.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

namespace grid_labels {

// The origin of the map's galactic frame, light years.
inline constexpr float kOriginX = 49985.0f;
inline constexpr float kOriginY = 40985.0f;
inline constexpr float kOriginZ = 24105.0f;
inline constexpr uint32_t kLabelCount = 13;
inline constexpr uint32_t kReserved = 30;

struct GridLabel {
  oStringA text;          // "$COORDINATES_3D:#xvalue=...;"
  float alpha = 0.0f;     // nearness^0.25 x 4 x opacity x camera fade
  float nearness = 0.0f;  // 1 - |p - w| / 2.2v before the power, at least 2^-23
  oMatrix44 placement;    // at the absolute position, facing the camera's side
};

// The grid step for a camera distance: 1000 above 6000, 100 above 600, 10
// above 60, else 1; the spacing is ten steps.
float GridStep(float cameraDistance);
// 1 below 3000, else max(0, 1 - (d - 3000) / 20000).
float CameraFade(float cameraDistance);

// The 13 labels, i from -2 to 2 and k from |i| - 2 to 2 - |i| (i outer).
// `camera` and `focus` are absolute map positions; `opacity` is the
// renderer's grid label opacity. The list is cleared first.
void Build(oVector4 camera, oVector4 focus, float opacity, std::vector<GridLabel>* out);

// The labels as the label layer takes them: an array of {"label", "alpha",
// "hasStoredShip" false, "hasMission" false, "labelVisible" true} (room for
// 30) and the placement matrices in the same order. Null when the value
// pool has no room.
UIValueRef MakeLabelArray(const std::vector<GridLabel>& labels, std::vector<oMatrix44>* placements);

}  // namespace grid_labels

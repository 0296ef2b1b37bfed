/*
 * Computes the grid labels' text, opacity and placement, then packs them for the UI. Build works
 * in coordinates relative to the map's origin, which the text shows, and adds the origin back only
 * for the placement. MakeLabelArray keeps the UI entries and the matrices in matching order.
 */
#include "game/galaxymap/grid_labels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/frontend/ui_panel_data.h"

namespace grid_labels {

namespace {

// Keeps the base of the fourth root positive; a negative one would give NaN.
constexpr float kNearnessFloor = 1.1920929e-7f;  // 2^-23

}  // namespace

// The limits are exclusive: a distance of exactly 600 still gives 10.
float GridStep(float cameraDistance) {
  if (cameraDistance > 6000.0f) return 1000.0f;
  if (cameraDistance > 600.0f) return 100.0f;
  if (cameraDistance > 60.0f) return 10.0f;
  return 1.0f;
}

float CameraFade(float cameraDistance) {
  if (cameraDistance < 3000.0f) return 1.0f;
  // 13000 gives 0.5, and 23000 or more gives 0.
  const float fade = 1.0f - (cameraDistance - 3000.0f) / 20000.0f;
  return fade > 0.0f ? fade : 0.0f;
}

void Build(oVector4 camera, oVector4 focus, float opacity, std::vector<GridLabel>* out) {
  out->clear();
  const float d = Length3f(camera - focus);
  const float v = 10.0f * GridStep(d);
  const float wx = focus.x() - kOriginX, wy = focus.y() - kOriginY, wz = focus.z() - kOriginZ;
  // Snaps to the nearest multiple of the spacing: with v = 100, 149 goes to 100 and 150 to 200.
  const float cx = std::floor(wx / v + 0.5f) * v;
  const float cz = std::floor(wz / v + 0.5f) * v;
  const float fade = CameraFade(d);

  // Seen from above the text lies face up: right +x, up +z, forward -y;
  // seen from below it is turned over about its right axis.
  const bool upwards = camera.y() - focus.y() > 0.0f;
  oMatrix44 frame = oMatrix44::Identity();
  frame.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  frame.rows[1] = upwards ? oVector4(0.0f, 0.0f, 1.0f, 0.0f) : oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  frame.rows[2] = upwards ? oVector4(0.0f, -1.0f, 0.0f, 0.0f) : oVector4(0.0f, 1.0f, 0.0f, 0.0f);

  char text[192];
  for (int i = -2; i <= 2; ++i) {
    // The rows hold 1, 3, 5, 3 and 1 points.
    const int reach = 2 - std::abs(i);
    for (int k = -reach; k <= reach; ++k) {
      const float px = cx + static_cast<float>(i) * v;
      // Height is not snapped, so the labels stay level with the focus.
      const float py = wy;
      const float pz = cz + static_cast<float>(k) * v;
      std::snprintf(text, sizeof text, "$COORDINATES_3D:#xvalue=%f:#yvalue=%f:#zvalue=%f;", px, py, pz);

      const float ex = px - wx, ey = py - wy, ez = pz - wz;
      // After snapping, an outer point can be over 2.5v away, which makes this negative before the
      // floor applies.
      float n = 1.0f - std::sqrt(ex * ex + ey * ey + ez * ez) / (2.2f * v);
      if (n < kNearnessFloor) n = kNearnessFloor;

      GridLabel label;
      label.text = oStringA(text);
      label.nearness = n;
      // At full opacity and fade this passes 1 once n exceeds 1/256, so only labels near the rim
      // look faded.
      label.alpha = std::pow(n, 0.25f) * 4.0f * opacity * fade;
      label.placement = frame;
      label.placement.translation = oVector4(px + kOriginX, py + kOriginY, pz + kOriginZ, 1.0f);
      out->push_back(label);
    }
  }
}

UIValueRef MakeLabelArray(const std::vector<GridLabel>& labels, std::vector<oMatrix44>* placements) {
  placements->clear();
  UIRef<UIValueArray> array = UIValueArray::Create(kReserved);
  if (array.Get() == nullptr) return nullptr;
  for (const GridLabel& label : labels) {
    const float alpha[4] = {label.alpha, 0.0f, 0.0f, 0.0f};
    UIValueRef entry = UIData::MakeMapLabel(label.text, alpha, false, false, true);
    // On failure the placements gathered so far remain in the list, to be ignored along with the
    // null result.
    if (!entry || !array->Append(entry)) return nullptr;
    placements->push_back(label.placement);
  }
  return array;
}

}  // namespace grid_labels

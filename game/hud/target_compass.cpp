/*
 * Picks one point for the compass and sends the gauge its direction in the ship's own axes.
 * FindCompassTarget keeps no state and runs on each update; Update compares the chosen kind with
 * kind_, so visibility goes out on a change, while the direction goes out on every update that
 * shows the compass.
 */
#include "game/hud/target_compass.h"

#include <cmath>

#include "game/hud/hud_movie_calls.h"

UIValueRef UIData::MakeVector3(float x, float y, float z) {
  UIRef<UIDataObject> v = UIDataObject3::Create();
  if (!v) return nullptr;
  v->SetFloatField(0, "x", x);
  v->SetFloatField(1, "y", y);
  v->SetFloatField(2, "z", z);
  return v;
}

TargetCompass::Choice TargetCompass::FindCompassTarget(ICompassSource& source) {
  Choice c;
  if (source.DriveEngaged()) {
    const int32_t state = source.DriveState();
    if (state == 5 || state == 6) {
      c.kind = 2;
      c.destination = true;
      c.second = source.DriveDestinationFlag(0);
      if (source.JumpDestination(&c.position)) return c;
      // Not loaded yet: the later steps choose, with these flags.
    } else if (source.LocalDestination(&c.position)) {
      c.kind = 3;
      c.destination = true;
      c.second = source.DriveDestinationFlag(1);
      return c;
    }
  }
  // Reached with kind 2 and both flags already set when the jump destination is still loading.
  // Branches below that assign a kind replace the 2, but the flags stay.
  bool arriving = false;
  oVector3d destination{0.0, 0.0, 0.0};
  const bool hasDestination = source.Destination(&arriving, &destination);
  oVector3d cockpit{0.0, 0.0, 0.0};
  bool flag = false;
  if (source.CockpitTargetPosition(&cockpit, &flag) && (!hasDestination || arriving)) {
    c.kind = flag ? 6 : 5;
    c.position = cockpit;
  } else if (hasDestination) {
    c.kind = 7;
    c.position = destination;
  } else if (source.CockpitTargetObject(&c.position)) {
    c.kind = 1;
  } else if (source.OwnLocationKind() != 0) {
    // The kind is left alone here: normally 1, so the compass is hidden, but still 2 while a jump
    // destination loads.
    c.position = oVector3d{0.0, 0.0, 100.0};
  } else {
    c.kind = 1;
    c.position = source.StarPosition();
  }
  return c;
}

void TargetCompass::Update(ICompassSource& source, GaugePanelProxy* gauge) {
  const Choice c = FindCompassTarget(source);
  const bool visible = c.kind != 1;
  // Reset() stores 0, a kind no choice yields, so the next update is sure to send the visibility.
  if (c.kind != kind_) {
    kind_ = c.kind;
    if (gauge != nullptr) {
      gauge->SetCompassVisible(UIValue::MakeBool(visible));
      if (visible) gauge->HighlightCompass();
    }
  }
  if (!visible || gauge == nullptr) return;
  oVector3d own;
  oVector3d rows[3];
  source.OwnFrame(&own, rows);
  const oVector3d d{c.position.x - own.x, c.position.y - own.y, c.position.z - own.z};
  double local[3];
  // Each dot product measures the world offset along one ship axis. With the ship at the origin
  // and row 2 equal to (0, 0, 1), a target at (0, 0, 500) gives (0, 0, 500), sent as (0, 0, 1).
  for (int i = 0; i < 3; ++i) local[i] = d.x * rows[i].x + d.y * rows[i].y + d.z * rows[i].z;
  const double length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  if (length > 0.0 && std::isfinite(length)) {
    for (double& v : local) v /= length;
  } else {
    // A target at the ship's own position, or an offset that is not finite, has no usable
    // direction, so straight ahead is sent instead of dividing.
    local[0] = local[1] = 0.0;
    local[2] = 1.0;
  }
  gauge->SetCompassData(
      UIData::MakeVector3(static_cast<float>(local[0]), static_cast<float>(local[1]), static_cast<float>(local[2])),
      UIValue::MakeBool(c.destination), UIValue::MakeBool(c.second));
}

/*
 * Turns two deflection controls into world positions for a pair of cockpit markers and passes them
 * to the indicator panel. Bind fills in the marker ids that Tick and Unbind hand back, so it has
 * to come first. Tick settles visibility, computes both places, then places and describes each
 * marker.
 */
#include "game/hud/mouse_control_display.h"

#include <cmath>
#include <utility>

#include "engine/ui/ui_value.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/indicator_panel.h"

namespace hud_mouse_display {

oVector4 UnitRow(const oVector4& row) {
  const float length = Length3f(row);
  // Written as a negated comparison so that a NaN length also takes the fallback; dividing by it
  // would spread NaN into the marker position.
  if (!(length > 0.0f) || !std::isfinite(length)) return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  return row * (1.0f / length);
}

oVector3d ToDouble(const oVector4& v) { return oVector3d{v.Lane(0), v.Lane(1), v.Lane(2)}; }

UIValueRef MakeDescription(int32_t uid, float x, float y) {
  UIRef<UIDataObject> marker = UIDataObjectN<3>::Create();
  if (!marker) return nullptr;
  marker->SetUIntField(0, "uid", static_cast<uint32_t>(uid));
  marker->SetFloatField(1, "xPos", x);
  marker->SetFloatField(2, "yPos", y);
  return marker;
}

}  // namespace hud_mouse_display

void MouseControlDisplay::Bind(Sources sources) {
  sources_ = std::move(sources);
  shown_ = false;
  if (sources_.markers != nullptr) {
    sources_.markers->AddIndicators(kCentreMarkerKind, &centreId_, 1);
    sources_.markers->AddIndicators(kPointerMarkerKind, &pointerId_, 1);
  }
}

void MouseControlDisplay::Unbind() {
  if (sources_.markers != nullptr) {
    const int32_t ids[2] = {centreId_, pointerId_};
    sources_.markers->ReleaseIndicators(ids, 2);
  }
  centreId_ = pointerId_ = -1;
  sources_ = Sources();
  shown_ = false;
}

bool MouseControlDisplay::Visible() const {
  // A missing or zero show control hides the display, while a missing cockpit does not.
  if (!sources_.show || sources_.show->value == 0.0f) return false;
  return sources_.cockpit == nullptr || sources_.cockpit->GetDisplayMode() != kDepartingMode;
}

void MouseControlDisplay::Places(const oMatrix44& ship, float x, float y, oVector3d* centre, oVector3d* pointer) {
  using hud_mouse_display::UnitRow;
  // About 333.3 m per unit: x = 0.5 with y = 0 puts the pointer some 166.7 m from the centre along
  // rows[0]. The rows are normalised first, so scale in the transform does not change these
  // distances.
  const float reach = kDistance * kDeflectionScale;
  const oVector4 ahead = ship.translation + UnitRow(ship.rows[2]) * kDistance;
  const oVector4 offset = UnitRow(ship.rows[1]) * (y * reach) + UnitRow(ship.rows[0]) * (x * reach);
  *centre = hud_mouse_display::ToDouble(ahead);
  *pointer = hud_mouse_display::ToDouble(ahead + offset);
}

void MouseControlDisplay::Tick() {
  IIndicatorPanel* markers = sources_.markers;
  const bool visible = Visible();
  if (visible != shown_) {
    shown_ = visible;
    if (!visible && markers != nullptr) {
      markers->PlaceIndicator(centreId_, oVector3d{0.0, 0.0, 0.0}, false);
      markers->PlaceIndicator(pointerId_, oVector3d{0.0, 0.0, 0.0}, false);
    }
  }
  if (!visible || markers == nullptr) return;
  // Without a ship location the identity stays, which puts the centre at (0, 0, 2000).
  oMatrix44 ship = oMatrix44::Identity();
  if (sources_.own != nullptr) sources_.own->GetTransform(&ship);
  const float x = sources_.x ? sources_.x->value : 0.0f;
  // Places expects y already negated, and both descriptions carry the negated value too.
  const float y = sources_.y ? -sources_.y->value : 0.0f;
  oVector3d centre, pointer;
  Places(ship, x, y, &centre, &pointer);
  markers->PlaceIndicator(centreId_, centre, true);
  markers->PlaceIndicator(pointerId_, pointer, true);
  markers->UpdateIndicator(hud_mouse_display::MakeDescription(centreId_, x, y));
  markers->UpdateIndicator(hud_mouse_display::MakeDescription(pointerId_, x, y));
}

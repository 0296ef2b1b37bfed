/*
 * Creates, moves and hides indicators through the panel given to Bind. Update announces the
 * tracked and picked markers through Show, and Tick then moves or hides them through Follow. The
 * two passes share each Marker's shown flag: Show sets it, and Follow clears it when the object
 * goes, which lets a later Show send the marker afresh. Tick also places the target's marker,
 * whose active state lives in SelectedTarget.
 */
#include "game/hud/target_markers.h"

#include <cmath>

#include "engine/ui/ui_value.h"
#include "game/hud/selected_target.h"
#include "game/interfaces/indicator_panel.h"

namespace hud_target_markers {

UIValueRef MakeMarker(int32_t uid, int32_t relationship) {
  UIRef<UIDataObject> marker = UIDataObjectN<2>::Create();
  if (!marker) return nullptr;
  marker->SetUIntField(0, "uid", static_cast<uint32_t>(uid));
  marker->SetIntField(1, "relationship", relationship);
  return marker;
}

}  // namespace hud_target_markers

void TargetMarkers::Bind(IIndicatorPanel* markers) {
  markers_ = markers;
  // Both ids are obtained and released together, so testing one of them covers both.
  if (markers_ != nullptr && trackedId_ < 0) {
    markers_->AddIndicators(kTrackedMarkerKind, &trackedId_, 1);
    markers_->AddIndicators(kPickedMarkerKind, &pickedId_, 1);
  }
  // This must follow AddIndicators, which fills in the ids copied here. Clearing shown makes the
  // next Update send both markers to the newly bound panel.
  tracked_ = Marker{trackedId_, false, 0};
  picked_ = Marker{pickedId_, false, 0};
}

void TargetMarkers::Show(Marker& marker, bool valid, int32_t relationship) {
  // An invalid object is not hidden here; that is left to Follow. The shown test comes first so
  // that a new marker with relationship 0 is still sent, although relation already holds 0.
  if (!valid || (marker.shown && marker.relation == relationship)) return;
  marker.shown = true;
  marker.relation = relationship;
  if (markers_ != nullptr) markers_->UpdateIndicator(hud_target_markers::MakeMarker(marker.id, relationship));
}

void TargetMarkers::Update(const ITargetMarkerSource& source) {
  int32_t relationship = 0;
  oVector3d position;
  const bool tracked = source.TrackedObject(&relationship, &position);
  Show(tracked_, tracked, relationship);
  const bool picked = source.PickedObject(&relationship, &position);
  Show(picked_, picked, relationship);
}

void TargetMarkers::Follow(Marker& marker, bool valid, const oVector3d& position) {
  // Because shown is cleared below, the hiding call goes out once, and later ticks stop here.
  if (!marker.shown) return;
  if (valid) {
    if (markers_ != nullptr) markers_->PlaceIndicator(marker.id, position, true);
    return;
  }
  marker.shown = false;
  if (markers_ != nullptr) markers_->PlaceIndicator(marker.id, oVector3d{0.0, 0.0, 0.0}, false);
}

void TargetMarkers::Tick(const ITargetMarkerSource& source, SelectedTarget* target, int32_t targetMarkerId) {
  int32_t relationship = 0;
  oVector3d position{0.0, 0.0, 0.0};
  Follow(tracked_, source.TrackedObject(&relationship, &position), position);
  position = oVector3d{0.0, 0.0, 0.0};
  Follow(picked_, source.PickedObject(&relationship, &position), position);

  if (target == nullptr || !target->MarkerActive()) return;
  const oVector3d own = source.OwnPosition();
  oVector3d centre{0.0, 0.0, 0.0};
  double radius = 0.0;
  if (source.TargetSphere(&centre, &radius)) {
    const oVector3d toShip{own.x - centre.x, own.y - centre.y, own.z - centre.z};
    const double distance = std::sqrt(toShip.x * toShip.x + toShip.y * toShip.y + toShip.z * toShip.z);
    // Exactly on the surface still counts as outside. A radius that is not a number fails this
    // test and leads to the hiding below.
    if (std::isfinite(distance) && distance >= radius) {
      oVector3d at = centre;
      // Distance can be 0 here only if the radius is not positive; the centre is then used and the
      // division avoided. Otherwise the centre is moved one radius towards the ship: with the
      // centre at the origin, radius 50 and the ship at (200, 0, 0), the marker sits at (50, 0,
      // 0).
      if (distance > 0.0) {
        at = oVector3d{centre.x + toShip.x / distance * radius, centre.y + toShip.y / distance * radius,
                       centre.z + toShip.z / distance * radius};
      }
      if (markers_ != nullptr) markers_->PlaceIndicator(targetMarkerId, at, true);
      return;
    }
  }
  // Deactivating ends the work for this marker: later ticks return at the MarkerActive test until
  // it is activated again.
  target->DeactivateMarker();
  if (markers_ != nullptr) markers_->PlaceIndicator(targetMarkerId, oVector3d{0.0, 0.0, 0.0}, false);
}

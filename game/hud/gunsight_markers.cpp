/*
 * Turns weapon aim into world points, projects them to the screen and keeps the indicator panel in
 * step. The Gunsight functions calculate without keeping state; GunsightMarkers carries the ids
 * and boresight values from frame to frame. A frame has to run BeginFrame, then Place for each
 * weapon, then Finish, because Place measures against the convergence point and adds to boresight
 * values that BeginFrame has just cleared. An id of -1 means that no indicator is held, and both
 * requests and releases are decided by it.
 */
#include "game/hud/gunsight_markers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/scanner_state.h"
#include "src/core/maths/intercept.h"
#include "src/core/maths/matrix_double.h"

namespace gunsight_markers {

// Shot speeds at or below this count as none, so no intercept is solved for them.
constexpr float kEpsilon = 1.1920929e-7f;

// NaN marks a point as not set. Show tests for it, so an unset point hides its marker without a
// separate flag.
oVector4 NaNPoint() {
  const float n = std::numeric_limits<float>::quiet_NaN();
  return oVector4(n, n, n, n);
}

bool Finite(oVector4 p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()); }

// A vector without length gives zero instead of a division by zero. In Place its dot product is
// then 0, which never passes the boresight cone.
oVector4 Unit(oVector4 v) {
  const float length = Length3f(v);
  return length > 0.0f ? v * (1.0f / length) : oVector4(0.0f, 0.0f, 0.0f);
}

// Shown when the point is set and the view puts it on screen.
void Show(GunsightMarker* marker, oVector4 world, const IHudView* view) {
  // Hidden is the starting state, and each early return leaves it so. World and screen are written
  // only on success, so they mean nothing new while the marker is hidden.
  marker->visible = false;
  if (!Finite(world) || view == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  if (!view->Project(world, &x, &y)) return;
  marker->visible = true;
  marker->world = world;
  marker->screen[0] = x;
  marker->screen[1] = y;
}

bool Near(const GunsightMarker& a, const GunsightMarker& b) {
  return std::fabs(a.screen[0] - b.screen[0]) < Gunsight::kMergeRadius &&
         std::fabs(a.screen[1] - b.screen[1]) < Gunsight::kMergeRadius;
}

// a moves to the weighted mean of a and b, and takes b's weight.
void MoveToMean(GunsightMarker* a, const GunsightMarker& b) {
  // Summing the weights lets a chain of merges give each marker an equal share. From weight 1
  // each, 0.50 and 0.53 meet at 0.515 with weight 2; a third at 0.50 then pulls that to 0.51 with
  // weight 3. The weights must not sum to 0, which Place ensures by setting them to 1.
  const float total = a->weight + b.weight;
  const float wa = a->weight / total;
  const float wb = b.weight / total;
  a->screen[0] = a->screen[0] * wa + b.screen[0] * wb;
  a->screen[1] = a->screen[1] * wa + b.screen[1] * wb;
  a->world = a->world * wa + b.world * wb;
  a->weight = total;
}

oVector3d Point(oVector4 p) { return oVector3d{p.x(), p.y(), p.z()}; }

bool Moved(const GunsightMarker& now, const GunsightMarker& before) {
  return now.visible != before.visible || now.screen[0] != before.screen[0] || now.screen[1] != before.screen[1];
}

}  // namespace gunsight_markers

bool HudPanelView::Project(oVector4 world, float* x, float* y) const {
  if (views_ == nullptr || stacks_ == nullptr) return false;
  return views_->ProjectToScreen(stacks_->DefaultStackName().Text(), world, x, y);
}

namespace Gunsight {

int32_t LeadMarkerKind(int32_t gunsightKind) {
  static constexpr int32_t kKinds[4] = {15, 16, 2, 3};
  return gunsightKind >= 0 && gunsightKind < 4 ? kKinds[gunsightKind] : -1;
}

// Gunsight kinds 0 and 3 share a range marker kind, and kind 2 uses the same marker kind for lead
// and range.
int32_t RangeMarkerKind(int32_t gunsightKind) {
  static constexpr int32_t kKinds[4] = {9, 10, 2, 9};
  return gunsightKind >= 0 && gunsightKind < 4 ? kKinds[gunsightKind] : -1;
}

// All points start unset, so whatever Lead doesn't assign stays hidden.
LeadPoints::LeadPoints()
    : lead(gunsight_markers::NaNPoint()), target(gunsight_markers::NaNPoint()), range(gunsight_markers::NaNPoint()) {}

LeadPoints Lead(const LeadInputs& in) {
  LeadPoints out;
  const oVector4 aim = in.aimHasLocation ? in.aimPosition : oVector4(0.0f, 0.0f, 0.0f);
  // Both lines below are extended to the aim target's distance, so their end points lie at the
  // target's depth. Without a located target they end 500 m out.
  const float distance = in.aimHasLocation ? Length3f(aim - in.weaponPosition) : kDefaultDistance;
  const oVector4 boresight = in.eye + in.ownForward * distance;
  const oVector4 aimPoint = in.weaponPosition + in.weaponForward * distance;

  // Stays zero without a located target or a known shot speed; the markers then sit exactly where
  // the weapon points.
  oVector4 offset(0.0f, 0.0f, 0.0f);
  if (in.aimHasLocation && in.shotSpeed > gunsight_markers::kEpsilon) {
    // A shot that inherits the ship's velocity only has to make up the difference. With the target
    // at 100 m/s and the ship at 60 m/s the same way, 40 m/s remain, and over 2 s of flight the
    // offset is 80 m.
    const oVector4 own = in.speedRecord ? in.ownVelocity : oVector4(0.0f, 0.0f, 0.0f);
    const oVector4 relative = in.aimVelocity - own;
    oVector4 direction;
    oVector4 time(0.0f, 0.0f, 0.0f, 0.0f);
    SolveInterceptDirection(&direction, aim, relative, in.weaponPosition, oVector4(0.0f, 0.0f, 0.0f), in.shotSpeed,
                            &time);
    // Only the time is used from the solution, not the direction. A time that is not finite leaves
    // the offset at zero.
    if (std::isfinite(time.x())) offset = relative * time.x();
  }
  // The scale makes the marker reach the target early: a charge of 0.05 puts it halfway between
  // nose line and target, and 0.1 or more puts it on the target.
  const float c = std::clamp(kChargeScale * in.charge, 0.0f, 1.0f);
  const oVector4 charged = boresight + (aim - boresight) * c;
  const bool plain = !in.guided && !in.hasScanner;

  if (in.guided || in.hasScanner) {
    out.lead = charged;
  } else if (in.trailing && in.aimHasLocation) {
    if (plain) out.range = aimPoint;
    // The two modes apply the offset on opposite sides. For a target that drifts 80 m to the right
    // during the flight, trailing marks a point 80 m to its right to aim at; leading shifts the
    // weapon's own point 80 m to the left, so laying that on the target aims the weapon ahead.
    // Trailing without a located target takes the leading branch with a zero offset.
    out.target = aim + offset;
    out.lead = in.hasProjectile ? gunsight_markers::NaNPoint() : aimPoint;
  } else {
    if (plain) out.range = aimPoint - offset;
    out.lead = in.hasProjectile ? gunsight_markers::NaNPoint() : aimPoint - offset;
  }
  return out;
}

bool TargetInCone(const oMatrix44& own, bool targetHasLocation, oVector4 target) {
  if (!targetHasLocation) return false;
  const oVector4 d = target - own.translation;
  const float length = Length3f(d);
  // In the ship's frame the nose is +z; a direction of no length is the
  // nose itself.
  const float z = length > 0.0f && std::isfinite(length) ? Dot3f(d, own.rows[2]) / length : 1.0f;
  // Rounding can push the cosine slightly past 1, where acos gives NaN and the test would fail for
  // a target dead ahead. A target 30 m aside and 40 m ahead has cosine 0.8, about 0.64 radians,
  // and is inside.
  return std::acos(std::clamp(z, -1.0f, 1.0f)) <= kLockCone;
}

float Charge(const GameObjectHandle& module, const oMatrix44& own, const GameObjectHandle& weaponsTarget,
             const IScannerState* scans) {
  const IHardpoint* hardpoint = module.IsLive() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
  if (hardpoint == nullptr) return 0.0f;
  // The bits are tested in a fixed order, 4, 1, 2, then 0x400, and the first one set decides.
  // Changing the order changes the result for a hardpoint with several of them.
  const uint32_t flags = hardpoint->GetKindBits();
  const IWeaponFiring* firing = module.GetInterfacePlain<IWeaponFiring>();
  const WeaponLockRecord lock = firing != nullptr ? firing->GetLock() : WeaponLockRecord();
  if ((flags & 4) != 0) {
    if (firing == nullptr) return 0.0f;
    return lock.complete ? 1.0f : lock.fraction;
  }
  if ((flags & 1) != 0) {
    // A live lock target reports its real fraction. Before that, the value is a fixed 0.5 or 0,
    // depending only on whether the weapons target is in the cone.
    if (lock.target.IsLive()) return lock.fraction;
    oVector4 at(0.0f, 0.0f, 0.0f);
    const bool placed = LocationPositionOf(weaponsTarget, &at);
    return TargetInCone(own, placed, at) ? 0.5f : 0.0f;
  }
  if ((flags & 2) != 0) return lock.fraction;
  if ((flags & 0x400) != 0) {
    const IScanner* scanner = module.GetInterfacePlain<IScanner>();
    // The charge must be exactly 1, so a scanner still charging reports 0 whatever its progress.
    if (scanner == nullptr || scanner->GetCharge() != 1.0f) return 0.0f;
    const float progress = scanner->GetProgress();
    // The scanner's own progress comes first; the ship's scan state is asked only while that is 0.
    if (progress != 0.0f) return progress;
    return scans != nullptr ? scans->GetScanProgress(scanner->GetTarget(), scanner->GetState()) : 0.0f;
  }
  return 0.0f;
}

}  // namespace Gunsight

void GunsightMarkers::Bind(IIndicatorPanel* markers) {
  // Has to come before markers_ is replaced, so the old ids go back to the panel that gave them.
  Unbind();
  markers_ = markers;
  hidden_ = Boresight();
  kind0_ = Boresight();
  kind1_ = Boresight();
  hiddenShown_ = false;
  hiddenLastShown_ = false;
  if (markers_ == nullptr) return;
  // Each request carries the address of the id to fill. These three are asked for only here, so
  // one that stays -1 is skipped by SendUpdates until the next Bind.
  const IndicatorRequest requests[3] = {
      {Gunsight::kHiddenBoresightKind, &hidden_.id}, {0, &kind0_.id}, {1, &kind1_.id}};
  markers_->AddIndicatorList(requests, 3);
}

// Ids are reset even without a panel, and a second call finds none left and releases nothing.
void GunsightMarkers::Unbind() {
  int32_t ids[3];
  uint32_t count = 0;
  for (Boresight* b : {&hidden_, &kind0_, &kind1_}) {
    if (b->id != -1) ids[count++] = b->id;
    b->id = -1;
  }
  if (markers_ != nullptr && count != 0) markers_->ReleaseIndicators(ids, count);
}

void GunsightMarkers::BeginFrame(oVector4 eye, const oMatrix44& own, bool targetHasLocation, oVector4 target) {
  const oVector4 position = own.translation;
  const oVector4 up = own.rows[1];
  const oVector4 forward = own.rows[2];
  // Keeps only the eye's height above the ship's origin. An eye 2 m up, 1 m right and 5 m ahead
  // gives a point 2 m straight above the origin, so the line from it stays parallel to the nose
  // and centred. The up row must have unit length for this.
  axisPoint_ = position + up * Dot3f(eye - position, up);
  const float distance = targetHasLocation ? Length3f(target - position) : Gunsight::kDefaultDistance;
  convergence_ = axisPoint_ + forward * distance;
  for (Boresight* b : {&kind0_, &kind1_}) {
    // Saved before clearing, so SendUpdates can tell what changed. Clearing also switches a
    // boresight marker off in any frame in which no weapon claims it.
    b->previous = b->current;
    b->current = BoresightValues();
  }
}

void GunsightMarkers::Place(WeaponEntry* entry, const Gunsight::LeadPoints& points, float percent, bool hit,
                            const IHudView* view) {
  WeaponDisplayState& now = entry->current;
  // Merging adds weights up, so each frame must start again from 1.
  now.lead.weight = now.target.weight = now.range.weight = 1.0f;
  if (entry->gunsightKind == -1) return;
  now.lead.state = now.range.state = now.state;
  gunsight_markers::Show(&now.lead, points.lead, view);
  if (now.state < 3) now.lead.visible = false;
  now.hit = hit;
  now.percent = percent;
  if (entry->hasTargetMarker) {
    gunsight_markers::Show(&now.target, points.target, view);
    now.target.state = now.state;
    // Runs before the range marker is handled, so the full percent also reaches a shared boresight
    // marker below.
    if (now.target.visible && now.lead.visible && gunsight_markers::Near(now.lead, now.target)) {
      // Lead and target coincide: the shot is lined up.
      now.percent = 1.0f;
    }
  }
  if (!entry->hasRangeMarker) return;
  gunsight_markers::Show(&now.range, points.range, view);
  if (!now.range.visible) return;
  // Compares directions seen from the axis point, not distances. Cosine 0.999 is about 2.6
  // degrees, roughly 22 m off the convergence point at 500 m.
  const oVector4 u = gunsight_markers::Unit(convergence_ - axisPoint_);
  const oVector4 v = gunsight_markers::Unit(now.range.world - axisPoint_);
  if (Dot3f(u, v) <= Gunsight::kBoresightCone) return;
  // Gunsight kinds other than 0 and 1 have no shared marker and keep their own, even inside the
  // cone.
  Boresight* shared = entry->gunsightKind == 0 ? &kind0_ : (entry->gunsightKind == 1 ? &kind1_ : nullptr);
  if (shared == nullptr) return;
  now.range.visible = false;
  shared->current.active = true;
  // Several weapons may hand over in one frame, so values are combined, not overwritten. State 3
  // at 0.2 and state 5 at 0.7 give state 5 at 0.7, in whichever order they are placed.
  shared->current.state = std::max(shared->current.state, now.range.state);
  shared->current.hit = shared->current.hit || now.hit;
  shared->current.percent = std::max(shared->current.percent, now.percent);
}

void GunsightMarkers::Merge(oArray<WeaponEntry>* entries, const bool* updated) {
  const uint32_t n = entries->Count();
  for (uint32_t i = 0; i < n; ++i) {
    WeaponEntry& e = (*entries)[i];
    // `updated` is indexed like the entries and needs at least as many elements.
    if (!updated[i] || e.gunsightKind == -1) continue;
    if (e.hasTargetMarker && e.current.target.visible) {
      for (uint32_t j = i + 1; j < n; ++j) {
        WeaponEntry& f = (*entries)[j];
        if (!updated[j] || !f.hasTargetMarker) continue;
        if (!gunsight_markers::Near(e.current.target, f.current.target)) continue;
        if (f.gunsightKind == e.gunsightKind) f.current.target.visible = false;
        gunsight_markers::MoveToMean(&e.current.target, f.current.target);
      }
    }
    if (e.hasRangeMarker && e.current.range.visible) {
      for (uint32_t j = i + 1; j < n; ++j) {
        WeaponEntry& f = (*entries)[j];
        // Skipping hidden markers keeps one that has already merged into an earlier entry from
        // being counted again.
        if (!updated[j] || !f.hasRangeMarker || !f.current.range.visible) continue;
        if (!gunsight_markers::Near(e.current.range, f.current.range)) continue;
        // The later marker of the same kind disappears, so what it showed must live on in the
        // earlier one. Markers of different kinds both stay visible and keep their own state.
        if (f.gunsightKind == e.gunsightKind) {
          f.current.range.visible = false;
          e.current.range.state = std::max(e.current.range.state, f.current.range.state);
          e.current.hit = e.current.hit || f.current.hit;
          e.current.percent = std::max(e.current.percent, f.current.percent);
        }
        gunsight_markers::MoveToMean(&e.current.range, f.current.range);
        // Copied after the mean is taken, so a marker of another kind that stays visible lands on
        // exactly the same place.
        f.current.range.screen[0] = e.current.range.screen[0];
        f.current.range.screen[1] = e.current.range.screen[1];
        f.current.range.world = e.current.range.world;
      }
    }
  }
}

void GunsightMarkers::UpdateIds(oArray<WeaponEntry>* entries, const bool* updated) {
  std::vector<IndicatorRequest> requests;
  std::vector<int32_t*> releases;
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    WeaponEntry& e = (*entries)[i];
    // Entries not updated this frame keep the ids they hold; nothing is released or requested for
    // them.
    if (!updated[i] || e.gunsightKind == -1) continue;
    const struct {
      bool wanted;
      int32_t* id;
      int32_t kind;
    } markers[3] = {
        {e.current.lead.visible, &e.leadMarkerId, Gunsight::LeadMarkerKind(e.gunsightKind)},
        {e.hasTargetMarker && e.current.target.visible, &e.targetMarkerId, Gunsight::kTargetMarkerKind},
        {e.hasRangeMarker && e.current.range.visible, &e.rangeMarkerId, Gunsight::RangeMarkerKind(e.gunsightKind)},
    };
    for (const auto& m : markers) {
      // Works on the visibility left by Place and Merge. A range marker handed to a boresight or
      // merged away is no longer wanted, so its id is released here.
      if (m.wanted && *m.id == -1) requests.push_back(IndicatorRequest{m.kind, m.id});
      if (!m.wanted && *m.id != -1) releases.push_back(m.id);
    }
  }
  if (markers_ == nullptr) return;
  // Releases go first, so ids given back in this frame can serve the requests below.
  if (!releases.empty()) {
    std::vector<int32_t> ids;
    ids.reserve(releases.size());
    // The values are copied out before the entries are reset to -1, because the release needs
    // them. The pointers lead into the entries, so the array must not be resized in between.
    for (int32_t* id : releases) ids.push_back(*id);
    markers_->ReleaseIndicators(ids.data(), static_cast<uint32_t>(ids.size()));
    for (int32_t* id : releases) *id = -1;
  }
  if (!requests.empty()) markers_->AddIndicatorList(requests.data(), static_cast<uint32_t>(requests.size()));
}

void GunsightMarkers::SendUpdates(oArray<WeaponEntry>* entries, const bool* updated) {
  if (markers_ == nullptr) return;
  UIRef<UIValueArray> list = UIValueArray::Create();
  // Without a list the state objects are dropped, but the markers are still placed.
  auto append = [&list](UIValueRef value) {
    if (list) list->Append(std::move(value));
  };
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    const WeaponEntry& e = (*entries)[i];
    if (!updated[i]) continue;
    const WeaponDisplayState& now = e.current;
    const WeaponDisplayState& before = e.previous;
    // An entry has one percent and one hit flag for both its lead and its range marker, so a
    // change in either resends both.
    const bool sameShared = now.percent == before.percent && now.hit == before.hit;
    if (e.leadMarkerId != -1) {
      if (gunsight_markers::Moved(now.lead, before.lead))
        markers_->PlaceIndicator(e.leadMarkerId, gunsight_markers::Point(now.lead.world), now.lead.visible);
      if (!(now.lead.visible == before.lead.visible && now.lead.state == before.lead.state && sameShared) ||
          now.lead.state == Gunsight::kWorking) {
        append(UIData::MakeWeaponState(static_cast<uint32_t>(e.leadMarkerId), now.lead.state, now.percent, now.hit));
      }
    }
    if (e.targetMarkerId != -1) {
      if (gunsight_markers::Moved(now.target, before.target)) {
        markers_->PlaceIndicator(e.targetMarkerId, gunsight_markers::Point(now.target.world), now.target.visible);
      }
      // The target marker's object carries only a state, so changes in percent or hit don't resend
      // it.
      if (now.target.visible != before.target.visible || now.state != before.state) {
        append(UIData::MakeUidState(static_cast<uint32_t>(e.targetMarkerId), now.state));
      }
    }
    if (e.rangeMarkerId != -1) {
      if (gunsight_markers::Moved(now.range, before.range)) {
        markers_->PlaceIndicator(e.rangeMarkerId, gunsight_markers::Point(now.range.world), now.range.visible);
      }
      if (!(now.range.visible == before.range.visible && now.range.state == before.range.state && sameShared) ||
          now.range.state == Gunsight::kWorking) {
        append(UIData::MakeWeaponState(static_cast<uint32_t>(e.rangeMarkerId), now.range.state, now.percent, now.hit));
      }
    }
  }
  const oVector3d at = gunsight_markers::Point(convergence_);
  if (hidden_.id != -1) {
    hiddenShown_ = false;
    if (hiddenShown_ != hiddenLastShown_) {
      append(UIData::MakeUidState(static_cast<uint32_t>(hidden_.id), 0));
      hiddenLastShown_ = hiddenShown_;
    }
    if (!hiddenShown_) markers_->PlaceIndicator(hidden_.id, oVector3d{0.0, 0.0, 0.0}, false);
    markers_->PlaceIndicator(hidden_.id, at, hiddenShown_);
  }
  for (const Boresight* b : {&kind0_, &kind1_}) {
    if (b->id == -1) continue;
    // Compares all values with last frame's. When the last weapon leaves the cone, `active` goes
    // from true to false, so the cleared state is sent once and then rests.
    if (!(b->current == b->previous) || b->current.state == Gunsight::kWorking) {
      append(
          UIData::MakeWeaponState(static_cast<uint32_t>(b->id), b->current.state, b->current.percent, b->current.hit));
    }
    // Placed every frame, changed or not, since the convergence point moves with the ship and its
    // target.
    markers_->PlaceIndicator(b->id, at, b->current.active);
  }
  // All state objects go to the panel in one call, and none is made when nothing changed.
  if (list && list->Count() != 0) markers_->UpdateIndicatorsList(UIValueRef(list));
}

// The order matters: merging settles which markers are visible, the ids follow from that, and the
// updates need the ids.
void GunsightMarkers::Finish(oArray<WeaponEntry>* entries, const bool* updated) {
  Merge(entries, updated);
  UpdateIds(entries, updated);
  SendUpdates(entries, updated);
}

// Covers every entry, updated or not. The ids are stored only in the entries, so rebuilding those
// first would lose them while the panel still holds the indicators.
void GunsightMarkers::ReleaseEntries(oArray<WeaponEntry>* entries) {
  std::vector<int32_t> ids;
  for (uint32_t i = 0; i < entries->Count(); ++i) {
    WeaponEntry& e = (*entries)[i];
    for (int32_t* id : {&e.leadMarkerId, &e.targetMarkerId, &e.rangeMarkerId}) {
      if (*id != -1) ids.push_back(*id);
      *id = -1;
    }
  }
  if (markers_ != nullptr && !ids.empty()) markers_->ReleaseIndicators(ids.data(), static_cast<uint32_t>(ids.size()));
}

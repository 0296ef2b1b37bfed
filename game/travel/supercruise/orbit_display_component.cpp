/*
 * Draws the orbit ellipses, marker rings and limiting-body ring around the local player's ship by
 * queuing ellipses on an orbit-line renderer. Activation looks up the system and the pilot once
 * and subscribes the frame updates. Update walks the system's body slots and queues the ellipses,
 * UpdateMaterial creates the renderer and later has it draw them, and UpdateFade moves the
 * per-body fades on. The fades are shared: Update creates a body's entry when it first lists the
 * body and reads it for the orbit's alpha. Positions stay in doubles in the system's space until
 * AddEllipse narrows them to floats.
 */
#include "game/travel/supercruise/orbit_display_component.h"

#include <algorithm>
#include <cmath>

#include "galaxy/generatordata/planet_colour_gradients.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "game/travel/supercruise/body_snapshot.h"
#include "game/travel/supercruise/orbit_body_table.h"
#include "game/travel/supercruise/system_space.h"

namespace {

namespace fm = frame_maths;

const UpdatePass<SupercruiseOrbitDisplay, &SupercruiseOrbitDisplay::fadeSlot_, float,
                 &SupercruiseOrbitDisplay::UpdateFade>
    kFadePass;
const UpdatePass<SupercruiseOrbitDisplay, &SupercruiseOrbitDisplay::displaySlot_, float,
                 &SupercruiseOrbitDisplay::Update>
    kDisplayPass;
const UpdatePass<SupercruiseOrbitDisplay, &SupercruiseOrbitDisplay::materialSlot_, float,
                 &SupercruiseOrbitDisplay::UpdateMaterial>
    kMaterialPass;

constexpr uint32_t kFadedAlpha = 153;  // 0.6 x 255

oVector3d Minus(const oVector3d& a, const oVector3d& b) { return oVector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }

oVector3d CrossOf(const oVector3d& a, const oVector3d& b) {
  return oVector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

oVector3d ScaledBy(const oVector3d& v, double s) { return oVector3d{v.x * s, v.y * s, v.z * s}; }

oMatrix44 ToFloatMatrix(const oMatrix44d& m) {
  oMatrix44 out;
  for (int r = 0; r < 4; ++r) {
    out.Row(r) = oVector4(static_cast<float>(m.rows[r][0]), static_cast<float>(m.rows[r][1]),
                          static_cast<float>(m.rows[r][2]), static_cast<float>(m.rows[r][3]));
  }
  return out;
}

// Replaces the top byte and keeps the other three: 0xFF102030 with alpha 153 gives 0x99102030.
uint32_t ColourWithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

namespace supercruise {

// Builds a right-handed basis whose Z points from centre to viewer, then scales X and Y by size so
// that a unit circle in the XY plane becomes the ring. Z stays at unit length and the last row
// holds the centre.
oMatrix44d FacingRing(const oVector3d& centre, const oVector3d& viewer, double size) {
  oVector3d z = Minus(viewer, centre);
  const double length = fm::Length(z);
  // A viewer exactly at the centre gives no direction, so Z falls back to a fixed axis instead of
  // dividing by zero.
  z = length > 0.0 && std::isfinite(length) ? ScaledBy(z, 1.0 / length) : oVector3d{0.0, 0.0, 1.0};
  // The helper axis must not run along Z, or the cross product below would shrink towards zero and
  // could not be normalised. For a viewer straight above, Z is (0, 1, 0), the helper becomes (1,
  // 0, 0) and X comes out as (0, 0, 1).
  const oVector3d up = std::fabs(z.y) < 0.99 ? oVector3d{0.0, 1.0, 0.0} : oVector3d{1.0, 0.0, 0.0};
  oVector3d x = CrossOf(up, z);
  x = ScaledBy(x, 1.0 / fm::Length(x));
  const oVector3d y = CrossOf(z, x);
  oMatrix44d out = oMatrix44d::Identity();
  const oVector3d rows[3] = {ScaledBy(x, size), ScaledBy(y, size), z};
  for (int r = 0; r < 3; ++r) {
    out.rows[r][0] = rows[r].x;
    out.rows[r][1] = rows[r].y;
    out.rows[r][2] = rows[r].z;
    out.rows[r][3] = 0.0;
  }
  out.rows[3][0] = centre.x;
  out.rows[3][1] = centre.y;
  out.rows[3][2] = centre.z;
  out.rows[3][3] = 1.0;
  return out;
}

oVector4 UnpackColour(uint32_t argb) {
  const auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
  // Alpha moves from the top byte to w: 0x99FF0000 gives (1, 0, 0, 0.6).
  return oVector4(channel(16), channel(8), channel(0), channel(24));
}

}  // namespace supercruise

// Ends the frame subscriptions before the slots are destroyed; subscribed_ makes this a no-op
// after an ordinary deactivation.
SupercruiseOrbitDisplay::~SupercruiseOrbitDisplay() { OnDeactivated(); }

void SupercruiseOrbitDisplay::OnActivated() {
  if (subscribed_) return;
  // Looked up once per activation, so a ship that changes system keeps the old one here until it
  // is activated again.
  system_ = supercruise::FindSystemPlace(LookupInterface<ILocation>(), LookupInterface<IKilnstar>()).system;
  const IShipControl* control = LookupInterface<IShipControl>();
  // Kept as a member because OnDeactivated must undo exactly the subscriptions made here, even if
  // control of the ship has changed hands since.
  localPlayer_ = control != nullptr && control->IsFlownByLocalPlayer();
  if (localPlayer_) {
    pilot_ = control->pilot;
    SubscriberSlot::SubscribeFrameUpdate(fadeSlot_, kFadePass);
    SubscriberSlot::SubscribeFrameUpdate(displaySlot_, kDisplayPass);
  }
  SubscriberSlot::SubscribeFrameUpdate(materialSlot_, kMaterialPass);
  subscribed_ = true;
}

void SupercruiseOrbitDisplay::OnDeactivated() {
  if (!subscribed_) return;
  if (localPlayer_) {
    SubscriberSlot::UnsubscribeFrameUpdate(fadeSlot_, kFadePass);
    SubscriberSlot::UnsubscribeFrameUpdate(displaySlot_, kDisplayPass);
  }
  SubscriberSlot::UnsubscribeFrameUpdate(materialSlot_, kMaterialPass);
  subscribed_ = false;
}

bool SupercruiseOrbitDisplay::UpdateMaterial(float) {
  if (renderer_ != nullptr) {
    // DrawRings sets this flag when it queues a ring, and it is cleared again each time the queued
    // lines are drawn.
    restart_ = false;
    renderer_->Render();
    return false;
  }
  // Tried again each frame until a renderer exists. The frame that creates it only prepares it;
  // drawing starts with the next update.
  if (IOrbitLineService* lines = LookupInterface<IOrbitLineService>()) {
    renderer_ = lines->CreateOrbitLineRenderer(kMaterialName);
    if (renderer_ != nullptr) renderer_->Prepare();
  }
  return false;
}

// The return value tells only whether the body has a location record; the choice itself is in the
// flags. A body without a record is neither selected nor current but still counts as visible, so
// its marker is not hidden.
bool SupercruiseOrbitDisplay::IsChosen(const SystemBody* body, bool* selected, bool* current, bool* visible) const {
  *selected = *current = false;
  *visible = true;
  const ISystemLocations* locations = LookupInterface<ISystemLocations>();
  const LocationRecord* record = locations != nullptr ? locations->FindByBody(body) : nullptr;
  if (record == nullptr) return false;
  *selected = static_cast<int32_t>(record->id) == locations->GetSelectedId();
  *current = static_cast<int32_t>(record->id) == locations->GetCurrentId();
  *visible = record->visible;
  return true;
}

bool SupercruiseOrbitDisplay::UpdateFade(float dt) {
  // Holds only bodies that Update has listed at least once; a body not yet shown has no fade to
  // advance.
  for (auto& [body, fade] : fades_) {
    bool selected = false, current = false, visible = false;
    IsChosen(body, &selected, &current, &visible);
    supercruise::AdvanceOrbitFade(&fade, selected || current, dt);
  }
  return false;
}

bool SupercruiseOrbitDisplay::KnowsBody(const SystemBody& body) const {
  // Every body counts as known while the pilot keeps no records.
  const IPilotBodyRecords* records = pilot_.GetInterfacePlain<IPilotBodyRecords>();
  return records == nullptr || records->KnowsBody(body.Address().Value());
}

// Exiting supercruise takes precedence over a ship transition. A transition progress of 0.2 gives
// 2 x 0.3 = 0.6, from 0.5 on the result is 0, and with neither under way it is 1.
float SupercruiseOrbitDisplay::TransitionFade() const {
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  if (cruise != nullptr && cruise->IsExiting()) return 1.0f - cruise->GetExitProgress();
  const IShipTransition* transition = LookupInterface<IShipTransition>();
  const float progress = transition != nullptr ? std::clamp(transition->GetProgress(), 0.0f, 1.0f) : 0.0f;
  return 2.0f * std::max(0.0f, 0.5f - progress);
}

void SupercruiseOrbitDisplay::AddEllipse(const oMatrix44d& matrix, const oVector4& colour) {
  // Without a renderer the ellipse is dropped, so callers may call this at any time.
  if (renderer_ != nullptr) renderer_->AddEllipse(ToFloatMatrix(matrix), colour);
}

void SupercruiseOrbitDisplay::DrawRings(const oVector3d& centre, const oVector3d& ship, double distance,
                                        double startSize, double outerShare, uint32_t colour) {
  if (renderer_ == nullptr) return;
  const oVector4 rgba = supercruise::UnpackColour(colour);
  const float fade = TransitionFade();
  supercruise::MarkerRings(startSize, distance, outerShare, &rings_);
  for (const MarkerRing& ring : rings_) {
    AddEllipse(supercruise::FacingRing(centre, ship, ring.size),
               oVector4(rgba.x(), rgba.y(), rgba.z(), rgba.w() * ring.alpha * fade));
    restart_ = true;
  }
}

void SupercruiseOrbitDisplay::DrawLimitingBody(const StarSystem& system, const oVector3d& ship) {
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const SystemBody* body = cruise != nullptr ? cruise->GetSlowdownBody() : nullptr;
  // A negative table index means the body has no slot, and it must be ruled out before the cast to
  // unsigned turns it into a huge number.
  if (body == nullptr || body->TableIndex() < 0) return;
  const auto index = static_cast<uint32_t>(body->TableIndex());
  if (index >= system.FrameRecords().Count()) return;
  const oVector3d centre = fm::Origin(system.FrameRecords()[index].frames[BodyFrameRecord::kComposed]);
  const double radius = body->GetRadius();
  const double distance = fm::Length(Minus(centre, ship));
  const IProximityWarnings* warnings = LookupInterface<IProximityWarnings>();
  const bool warning =
      warnings != nullptr && (warnings->GetObstructionState() != 0 || warnings->GetProximityState() != 0);
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  // Both parts must hold: with a radius of 6,000 km the ship has to be within 15,000 km of the
  // centre and above the output level. A warning shows the ring regardless of either.
  const bool nearBody = drive != nullptr && drive->GetSpeedProportion() > supercruise::kNearOutputLevel &&
                        distance < supercruise::kNearBodyRadii * radius;
  if (!warning && !nearBody) return;
  // The ring's radius is where the body's outline lies at its distance.
  const double size = distance > radius ? distance * std::tan(std::asin(radius / distance)) : radius;
  AddEllipse(supercruise::FacingRing(centre, ship, size), supercruise::UnpackColour(PackColourARGB(0.44f, 0.8f, 0.9f)));
}

bool SupercruiseOrbitDisplay::Update(float) {
  // Comes before the early returns, so the renderer begins a new frame even when the map is open
  // or the ship has no place and nothing is queued.
  if (renderer_ != nullptr) renderer_->BeginFrame();
  if (const IGalaxyMapService* map = LookupInterface<IGalaxyMapService>(); map != nullptr && map->IsMapShown()) {
    return false;
  }
  if (!system_) return false;
  const StarSystem& system = *system_.Get();
  const ILocation* location = LookupInterface<ILocation>();
  oVector3d ship{0.0, 0.0, 0.0}, forward;
  // Puts the ship in the same space as the bodies' composed frames; the distances and facing rings
  // below rely on that.
  if (location == nullptr || !supercruise::InSystemSpace(system, location->GetLocation(), &ship, &forward)) {
    return false;
  }
  oVector4 velocity = oVector4::Zero();
  if (const IShipPhysics* physics = LookupInterface<IShipPhysics>()) physics->GetLinearVelocity(&velocity);
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const float f =
      supercruise::OrbitSpeedProportion(Length3f(velocity), cruise != nullptr ? cruise->GetTopSpeed() : 0.0);
  const uint32_t defaultOrbit = PackColourARGB(0.9f, 0.5f, 0.1f);

  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  // Must run before bodies_ is read below, since slots may have been added, removed or reused
  // since the last frame.
  bodies_.Refresh(system);
  const supercruise::BodySnapshot& slots = supercruise::ThreadBodySnapshot(system);
  const double from[3] = {ship.x, ship.y, ship.z};
  const supercruise::BodyOffsets& offsets = supercruise::ThreadBodyOffsets(system, from);
  const double* distances = offsets.Distance();
  // The five tables are indexed by the same slot number, so the shortest one bounds the loop and
  // none is read past its end.
  const uint32_t count = std::min({table.Count(), frames.Count(), bodies_.Count(), slots.Count(), offsets.Count()});
  for (uint32_t i = 0; i < count; ++i) {
    const SystemBody* body = table[i].body;
    const supercruise::OrbitTableEntry& entry = bodies_[i];
    if (body == nullptr || entry.rules == 0) continue;
    const OrbitBodyVisibility visibility =
        supercruise::OrbitBodyTable::Visibility(entry.rules, slots[i].inCluster != 0, KnowsBody(*body));
    // Leaves before the fade lookup, so unknown bodies and clustered stations gain no entry in
    // fades_.
    if (!visibility.listed) continue;
    bool selected = false, current = false, recordVisible = true;
    IsChosen(body, &selected, &current, &recordVisible);
    const bool markerShown = visibility.markerAllowed && recordVisible;
    // Creates a default fade the first time a body is listed; from then on UpdateFade advances it.
    OrbitFade& fade = fades_[body];
    uint32_t orbitColour = defaultOrbit;
    if (markerShown) {
      uint32_t markerColour = PackColourARGB(0.44f, 0.8f, 0.9f);
      if (!selected && !current) {
        markerColour = ColourWithAlpha(markerColour, kFadedAlpha);
        orbitColour = ColourWithAlpha(orbitColour, kFadedAlpha);
      }
      DrawRings(fm::Origin(frames[i].frames[BodyFrameRecord::kComposed]), ship, distances[i], 2.0 * slots[i].radius,
                kMarkerOuterShare, markerColour);
    }
    // The stored ellipse and the orbit are relative to the parent, so a body with no parent slot
    // has nothing to place them by and gets at most its marker.
    if (!visibility.orbitAllowed || (entry.rules & supercruise::OrbitTableEntry::kAxis) == 0 || entry.parent < 0 ||
        static_cast<uint32_t>(entry.parent) >= frames.Count()) {
      continue;
    }
    const oMatrix44d& parentFrame = frames[static_cast<uint32_t>(entry.parent)].frames[BodyFrameRecord::kComposed];
    float alpha = 0.0f;
    // Tries to settle the alpha from speed, fade and selection alone, which spares the distance to
    // the orbit path when it is not needed.
    if (!supercruise::OrbitAlphaWithoutDistance(f, fade.fade, selected, &alpha)) {
      // The orbit is described in the parent's frame, so the ship is brought into that frame
      // before measuring.
      const double fromOrbit = body->GetOrbit().DistanceToPath(fm::InverseTransformPoint(parentFrame, ship));
      alpha = supercruise::OrbitAlpha(fromOrbit, f, fade.fade, selected);
    }
    if (alpha > 0.0f && renderer_ != nullptr && (entry.rules & supercruise::OrbitTableEntry::kEllipse) != 0) {
      // Matrices here act on row vectors (the origin is in row 3), so the left factor applies
      // first: the ellipse is shaped in the parent's frame, then carried into the system's space.
      const oMatrix44d placed = fm::Multiply(entry.ellipse, parentFrame);
      const oVector4 rgb = supercruise::UnpackColour(orbitColour);
      AddEllipse(placed, oVector4(rgb.x(), rgb.y(), rgb.z(), alpha));
    }
  }
  // Drawn outside the loop, so the limiting body gets its ring even if its kind is not listed or
  // the pilot's records do not know it.
  DrawLimitingBody(system, ship);
  return false;
}

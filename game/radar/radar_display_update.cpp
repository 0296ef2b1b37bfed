/*
 * Turns a frame's contacts, rocks and bodies into entries and markers on one shared
 * RadarDisplaySource. FillRadarDisplayValues has to run before the entry builders, because it
 * empties the entry list and clears the markers' touched flags; weak contacts then touch their
 * markers again, and RemoveUntouchedMarkers drops the rest. The contact and rock makers fill a
 * single entry and return false for an object to leave out, while the header's templates loop over
 * them and store the results. Rock variants live outside the source, in a map the caller keeps
 * between frames.
 */
#include "game/radar/radar_display_update.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "game/radar/radar_display_animation.h"
#include "game/radar/radar_range.h"

namespace {

uint32_t Pack(const oVector4& c) { return PackRadarColour(c.x(), c.y(), c.z(), c.w()); }

bool IsFinite3(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// The sign is tested before the cast: -1 turned unsigned would be 4294967295 and land on the last
// colour instead of colour 0. Values past the end take the last colour, so the result stays below
// kColourCount.
uint32_t ColourIndex(ContactCategory category) {
  const auto index = static_cast<int32_t>(category);
  return index < 0 ? 0u : std::min(static_cast<uint32_t>(index), ContactsSettings::kColourCount - 1);
}

void SetPosition(RadarDisplayEntry& entry, const oVector4& p) {
  entry.position[0] = p.x();
  entry.position[1] = p.y();
  entry.position[2] = p.z();
}

void RowsOf(const oMatrix44& m, oVector4 rows[4]) {
  for (int i = 0; i < 4; ++i) rows[i] = m.Row(i);
}

}  // namespace

void FillRadarDisplayValues(RadarDisplaySource& source, const ContactsSettings& settings,
                            const RadarDisplayFrame& frame) {
  // The settings are stored first because the animation step receives nothing but the source and
  // dt.
  source.luminanceFactor = settings.luminanceFactor;
  source.pulseCycle = settings.pulseCycle;
  source.pulseSpeed = settings.pulseSpeed;
  AnimateRadarDisplay(source, frame.dt);
  UpdateRadarEcm(source, frame.ecmJammed, frame.ecmRange, frame.scaleRange, frame.mode);
  AdvanceRadarPlaneEffect(source, frame.dt);
  UpdateRadarPower(source, frame.anySourceActive);
  source.radarScalar = frame.radarScalar;
  source.displayRange = oVector4(frame.currentRange, 0.0f, 0.0f, 0.0f);
  source.firstRangeStep = oVector4(frame.firstStep, 0.0f, 0.0f, 0.0f);
  source.lastRangeStep = oVector4(frame.lastStep, 0.0f, 0.0f, 0.0f);
  source.ClearEntries();
  // Markers outlive the frame, unlike entries. They are unmarked rather than erased, so a contact
  // that is still weak finds its marker by key, with the random offset it was given when new.
  for (auto& [key, marker] : source.Markers()) marker.touched = false;
}

void SetRadarTransforms(RadarDisplaySource& source, bool viewFlagZero, const oMatrix44& frameA, const oMatrix44& frameB,
                        const oMatrix44& cockpitFrame, const oMatrix44* locationObject) {
  oVector4 rows[4];
  RowsOf(RowProduct(frameB, cockpitFrame), rows);
  // Set before the early return, so the alternate transform is refreshed in both view states.
  source.SetAlternateTransform(rows);
  if (!viewFlagZero) return;
  RowsOf(frameA, rows);
  if (locationObject != nullptr) {
    // Into the location object's frame: its rotation's transpose undoes it.
    const oMatrix33 inverse = static_cast<const oMatrix33&>(*locationObject).Transposed();
    // Rows 0 to 2 are directions and need the rotation alone; row 3 is a position, so the object's
    // translation comes off before it is rotated. The transpose equals the inverse for a rotation
    // without scale.
    for (int i = 0; i < 3; ++i) rows[i] = inverse.TransformVector(rows[i]);
    const oVector4 relative = rows[3] - locationObject->translation;
    rows[3] = inverse.TransformVector(relative);
    // A translation row needs w = 1, whatever the subtraction and rotation left there.
    rows[3] = oVector4(rows[3].x(), rows[3].y(), rows[3].z(), 1.0f);
  }
  source.SetTransform(rows);
}

// On false no output has been written and the tally is unchanged. For a signal below 1 it still
// returns true, and the caller takes just the overlay kind and position from the result to update
// a marker.
bool MakeRadarContactEntry(const ContactsSettings& settings, const RadarDisplayContact& contact, float scaleRange,
                           int32_t mode, bool ecmJammed, bool hasValidTarget, RadarDisplayEntry* entry,
                           oVector4* position, RadarContactTally* tally) {
  // A peer may hand over an object whose place is not a number.
  if (!IsFinite3(contact.offset) || !std::isfinite(contact.value.signal)) return false;
  const ContactCategory category = contact.category;
  if (ecmJammed) {
    const bool munition = category == ContactCategory::kWeapon || category == ContactCategory::kJammedWeapon;
    if (!munition || !contact.munitionFlag) return false;
  }
  RadarDisplayEntry e = RadarEntryTemplate();
  e.symbolKind = 0;
  e.stalkKind = 0;
  e.silhouette = 0;
  e.bracketValue = 1.0f;
  e.overlaySpin = 0.0f;
  e.overlayAngle = 0.0f;
  e.overlayKind = contact.isTarget ? 0 : 10;
  oVector4 s = RadarScale(contact.offset, scaleRange, mode);
  const uint32_t colour = ColourIndex(category);
  // Table B applies to the other contacts while a valid target exists; the target itself stays on
  // table A, as does everything when there is no valid target.
  e.lineColour = Pack(hasValidTarget && !contact.isTarget ? settings.coloursB[colour] : settings.coloursA[colour]);
  bool pulse = false;
  float pulseRate = 1.0f;
  switch (contact.value.kind) {
    case ContactKind::kMissile:
    case ContactKind::kDrone:
      e.symbolKind = 2;
      pulse = contact.incoming;
      pulseRate = settings.pulseRateIncoming;
      break;
    case ContactKind::kShip:
      e.symbolKind = contact.armed ? 2 : 0;
      // Counted whatever the signal, so a weak armed ship raises armedShips but not shownContacts.
      if (contact.armed) ++tally->armedShips;
      // Ships end up as 0 (owned) or 1 (not owned) when unarmed, and 2 or 3 when armed.
      if (!contact.owned) e.symbolKind += 1;
      pulse = contact.held;
      pulseRate = settings.pulseRateHeld;
      break;
    default:
      e.symbolKind = 0;
      break;
  }
  // A contact beyond the radar's edge is pulled back onto the unit sphere with its direction kept:
  // (2, 0, 0) becomes (1, 0, 0).
  if (const float length = Length3f(s); length > 1.0f) {
    s = oVector4(s.x() / length, s.y() / length, s.z() / length, 0.0f);
  }
  SetPosition(e, s);
  if (contact.value.signal >= 1.0f) {
    ++tally->shownContacts;
    e.pulse = pulse;
    e.pulseRate = pulse ? pulseRate : 1.0f;
    e.symbolColour = pulse ? Pack(settings.coloursC[colour]) : e.lineColour;
  }
  *entry = e;
  *position = s;
  return true;
}

// The colour depends on the range and not on the rock, so AddRadarRockEntries builds this once and
// copies it for each rock. At ranges from 2000 the colour has faded to nothing and stalkKind
// becomes 2.
RadarDisplayEntry RadarRockTemplate(const ContactsSettings& settings, float currentRange) {
  RadarDisplayEntry e = RadarEntryTemplate();
  const oVector4 c = RadarRockColour(settings.rockColour, currentRange);
  e.lineColour = Pack(c);
  const float length = std::sqrt(c.x() * c.x() + c.y() * c.y() + c.z() * c.z() + c.w() * c.w());
  e.stalkKind = length < 0.001f ? 2 : 0;
  e.silhouette = 0;
  return e;
}

bool MakeRadarRockEntry(const RadarDisplayEntry& base, const RadarNearbyRock& rock, float currentRange,
                        float scaleRange, int32_t mode, RadarDisplayEntry* entry) {
  if (!IsFinite3(rock.offset)) return false;
  const oVector4 s = RadarScale(rock.offset, scaleRange, mode);
  // Unlike contacts, rocks are not pulled to the edge: one at length 1.1 stays there, one at 1.3
  // is dropped.
  if (Length3f(s) > radar_display::kRockDropLength) return false;
  RadarDisplayEntry e = base;
  const float size = std::max(rock.sizeA * radar_display::kRockSizeFactor, radar_display::kRockMinimumSize);
  // Scales as 1000 / currentRange: sizeA 100 gives 0.215, doubled to 0.43 at range 500. The
  // minimum is applied again because a long range could shrink the size below it, as 0.05 at 2000
  // would give 0.025.
  e.overlayScale = std::max(radar_display::kRockMinimumSize, size * 2000.0f / (currentRange * 2.0f));
  e.overlaySpin = rock.spinB;
  e.overlayAngle = rock.sizeA;
  SetPosition(e, s);
  *entry = e;
  return true;
}

void AgeRadarSymbolVariants(RadarSymbolVariants& variants, float dt) {
  for (auto it = variants.begin(); it != variants.end();) {
    RadarSymbolVariant& v = it->second;
    if (v.timer < radar_display::kVariantLifetime) v.timer += dt;
    it = v.timer >= radar_display::kVariantLifetime ? variants.erase(it) : std::next(it);
  }
}

void AddRadarBodyEntries(RadarDisplaySource& source, const ContactsSettings& settings, const RadarDisplayBody* bodies,
                         uint32_t count, float scaleRange, int32_t mode, bool hasDestination, uint64_t destinationId) {
  for (uint32_t i = 0; i < count; ++i) {
    const RadarDisplayBody& body = bodies[i];
    if (!IsFinite3(body.offset)) continue;
    const float d = Length3f(body.offset);
    // A zoneRadius of 0 gives infinity, or NaN at distance 0; both fail the comparison below, so
    // the body is handled as a far one.
    const float ratio = d / body.zoneRadius;
    RadarDisplayEntry e = RadarEntryTemplate();
    e.stalkKind = 0;
    float minimum = 0.5f;
    if (body.kind == 1) {
      e.overlayKind = 5, minimum = 1.25f;
    } else if (body.kind == 2) {
      if (body.underKind2) {
        e.overlayKind = 6, minimum = 0.25f;
      } else {
        e.overlayKind = 7, minimum = 0.75f;
      }
    } else {
      e.overlayKind = 8, minimum = 0.5f;
    }
    const float span = RadarBodySpan(d, body.radius, scaleRange, mode);
    // For kind 1 a span of 0.2 gives 2.0, while 0.05 gives 0.5 and is raised to 1.25. Each minimum
    // must stay below kBodyMaximumScale, as std::clamp requires ordered bounds.
    e.overlayScale = std::clamp(10.0f * span, minimum, radar_display::kBodyMaximumScale);
    const float zoneSpan = RadarBodySpan(d, body.zoneRadius, scaleRange, mode);
    if (ratio < settings.bodySphereRatio) {
      e.sphereFlagA = e.sphereFlagB = true;
      e.lineColour = e.sphereColour =
          Pack(ratio < settings.bodyNearRatio ? settings.coloursA[9] : settings.coloursA[8]);
      e.sphereRadius = zoneSpan;
    } else {
      e.silhouette = 0;
      // A far destination keeps a sphere through flag A alone, whereas near bodies set both flags.
      if (hasDestination && destinationId == body.id) {
        e.sphereFlagA = true;
        e.sphereRadius = zoneSpan;
        e.lineColour = e.sphereColour = Pack(settings.coloursA[8]);
      } else {
        e.sphereFlagA = false;
        e.lineColour = Pack(settings.coloursA[7]);
      }
    }
    SetPosition(e, RadarScale(body.offset, scaleRange, mode));
    source.AddEntry(e);
  }
}

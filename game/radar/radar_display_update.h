// The radar display update: what the sensor contacts hand the radar display
// each frame, from what the component has resolved of the ship's
// surroundings (positions already in the ship's frame).
//
//   FillRadarDisplayValues  the source's values: settings, the animation
//                           step, jamming, plane effect, power, range;
//                           then the entries are cleared and every marker's
//                           touched flag with them
//   AddRadarBodyEntries     supercruise bodies: overlays by kind, spheres for
//                           near bodies and the destination, colours 7-9
//   AddRadarRockEntries     the nearby rocks, each with a lasting variant
//   AddRadarContactEntries  resolved contacts as symbols, weak ones as
//                           markers; counts the shown and the armed
// and RemoveUntouchedMarkers (radar_display_values.h) ends the update.
// Pure over the display source; game thread.
#pragma once

#include <cstdint>
#include <map>

#include "game/interfaces/sensor_contacts.h"
#include "game/radar/contacts_settings.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/radar_display_values.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace radar_display {
// The rocks' size terms and drop length, the variants' lifetime and the
// largest body overlay.
constexpr float kRockSizeFactor = 0.0021484375f;
constexpr float kRockMinimumSize = 0.05f;
constexpr float kRockDropLength = 1.25f;
constexpr float kVariantLifetime = 5.0f;
constexpr float kBodyMaximumScale = 3.0f;
}  // namespace radar_display

// The frame's values besides the entries.
struct RadarDisplayFrame {
  float dt = 0.0f;
  float scaleRange = 0.0f;  // R
  int32_t mode = 0;
  bool ecmJammed = false;
  float ecmRange = 0.0f;
  bool anySourceActive = false;
  oVector4 radarScalar = oVector4::Zero();
  float currentRange = 0.0f;
  float firstStep = 0.0f;  // of the active table
  float lastStep = 0.0f;
};

// Steps 5-7 and 9-11 of the update (the transforms are SetRadarTransforms).
void FillRadarDisplayValues(RadarDisplaySource& source, const ContactsSettings& settings,
                            const RadarDisplayFrame& frame);

// The display transforms from the cockpit frame M: with the view state's
// flag word zero, the alternate transform frameB x M, then the main one
// frameA in the frame of the "Location" object (when there is one; frameA
// as it is otherwise), which is drawn; else frameB x M, drawn.
void SetRadarTransforms(RadarDisplaySource& source, bool viewFlagZero, const oMatrix44& frameA, const oMatrix44& frameB,
                        const oMatrix44& cockpitFrame, const oMatrix44* locationObject);

// A contact as the display needs it, resolved by the component.
struct RadarDisplayContact {
  uint64_t key = 0;                    // its object (the marker's key)
  oVector4 offset = oVector4::Zero();  // in the ship's frame
  RadarContact value;
  ContactCategory category = ContactCategory::kOtherContact;
  bool isTarget = false;  // the weapons target
  bool held = false;      // listed as held
  bool incoming = false;  // a missile or drone aimed at the own ship
  bool armed = false;     // a ship with its hardpoints deployed
  bool owned = true;      // a ship whose owned flag is set
  bool munitionFlag = false;
};

struct RadarContactTally {
  uint32_t shownContacts = 0;
  uint32_t armedShips = 0;
};

// One entry per resolved contact (signal at least 1) and a marker per weak
// one, in the given order. A contact whose offset is not finite is
// skipped; while jammed only munitions of category 5 or 6 with their flag
// set are drawn. hasValidTarget selects colour table B for the others.
// random01 gives uniforms in [0, 1) for a new marker's offset.
template <class Random01>
RadarContactTally AddRadarContactEntries(RadarDisplaySource& source, const ContactsSettings& settings,
                                         const RadarDisplayContact* contacts, uint32_t count, float scaleRange,
                                         int32_t mode, bool ecmJammed, bool hasValidTarget, Random01&& random01);

// A nearby rock (in the ship's frame): identifier, offset, vector A's and
// vector B's first floats.
struct RadarNearbyRock {
  uint32_t id = 0;
  oVector4 offset = oVector4::Zero();
  float sizeA = 0.0f;
  float spinB = 0.0f;
};

struct RadarSymbolVariant {
  float timer = 0.0f;
  int32_t variant = 1;
};
using RadarSymbolVariants = std::map<uint32_t, RadarSymbolVariant>;

// The rocks within 1.25 of the radar's radius; a new identifier takes a
// variant 1-4 from random0to3 (an integer in [0, 3]) and every shown one
// restarts its timer. Answers how many were added.
template <class Random0to3>
uint32_t AddRadarRockEntries(RadarDisplaySource& source, const ContactsSettings& settings, const RadarNearbyRock* rocks,
                             uint32_t count, float currentRange, float scaleRange, int32_t mode,
                             RadarSymbolVariants& variants, Random0to3&& random0to3);
// The contact update's ageing: timers below 5 s grow by dt; a variant whose
// timer has reached 5 s goes.
void AgeRadarSymbolVariants(RadarSymbolVariants& variants, float dt);

// A body of the star system the exploration data lets the pilot see.
struct RadarDisplayBody {
  uint64_t id = 0;
  int32_t kind = 0;
  bool underKind2 = false;             // its nearest ancestor of a non-zero kind has kind 2
  oVector4 offset = oVector4::Zero();  // in the ship's frame
  float radius = 0.0f;
  float zoneRadius = 0.0f;
};

// One entry per body (supercruise).
void AddRadarBodyEntries(RadarDisplaySource& source, const ContactsSettings& settings, const RadarDisplayBody* bodies,
                         uint32_t count, float scaleRange, int32_t mode, bool hasDestination, uint64_t destinationId);

// --- template definitions ---------------------------------------------------

bool MakeRadarContactEntry(const ContactsSettings& settings, const RadarDisplayContact& contact, float scaleRange,
                           int32_t mode, bool ecmJammed, bool hasValidTarget, RadarDisplayEntry* entry,
                           oVector4* position, RadarContactTally* tally);
bool MakeRadarRockEntry(const RadarDisplayEntry& base, const RadarNearbyRock& rock, float currentRange,
                        float scaleRange, int32_t mode, RadarDisplayEntry* entry);
RadarDisplayEntry RadarRockTemplate(const ContactsSettings& settings, float currentRange);

template <class Random01>
RadarContactTally AddRadarContactEntries(RadarDisplaySource& source, const ContactsSettings& settings,
                                         const RadarDisplayContact* contacts, uint32_t count, float scaleRange,
                                         int32_t mode, bool ecmJammed, bool hasValidTarget, Random01&& random01) {
  RadarContactTally tally;
  for (uint32_t i = 0; i < count; ++i) {
    RadarDisplayEntry entry;
    oVector4 position;
    if (!MakeRadarContactEntry(settings, contacts[i], scaleRange, mode, ecmJammed, hasValidTarget, &entry, &position,
                               &tally)) {
      continue;
    }
    if (contacts[i].value.signal >= 1.0f) {
      source.AddEntry(entry);
      continue;
    }
    UpdateWeakMarker(source.Markers(), contacts[i].key, entry.overlayKind, position, contacts[i].value.signal,
                     random01);
  }
  return tally;
}

template <class Random0to3>
uint32_t AddRadarRockEntries(RadarDisplaySource& source, const ContactsSettings& settings, const RadarNearbyRock* rocks,
                             uint32_t count, float currentRange, float scaleRange, int32_t mode,
                             RadarSymbolVariants& variants, Random0to3&& random0to3) {
  const RadarDisplayEntry base = RadarRockTemplate(settings, currentRange);
  uint32_t added = 0;
  for (uint32_t i = 0; i < count; ++i) {
    RadarDisplayEntry entry;
    if (!MakeRadarRockEntry(base, rocks[i], currentRange, scaleRange, mode, &entry)) continue;
    auto found = variants.find(rocks[i].id);
    if (found == variants.end()) {
      RadarSymbolVariant made;
      made.variant = static_cast<int32_t>(random0to3()) + 1;
      found = variants.emplace(rocks[i].id, made).first;
    }
    found->second.timer = 0.0f;
    entry.overlayKind = found->second.variant;
    if (source.AddEntry(entry)) ++added;
  }
  return added;
}

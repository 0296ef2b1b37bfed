/*
 * Runs the functions that fill a RadarDisplaySource from contacts, rocks, bodies and frame data,
 * and checks what they leave in it, along with the reading of the settings they draw on.
 * FillRadarDisplayValues clears the entries and the markers' touched flags, the Add functions then
 * append or renew, and RemoveUntouchedMarkers drops the markers that no contact renewed. Since the
 * Add functions append, a fresh start needs a new source or a clear. Rock variants live outside
 * the source, in a map the caller keeps and ages. Callbacks with fixed results stand where random
 * ones would go, which keeps the expected values exact.
 */
#include "game/radar/radar_display_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/radar/radar_range.h"

namespace {

float Length(const float p[3]) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// Settings whose colour tables name their index: table A (i/10, 0, 0, 1),
// B (0, i/10, 0, 1), C (0, 0, i/10, 1).
ContactsSettings Colours() {
  ContactsSettings s;
  for (uint32_t i = 0; i < ContactsSettings::kColourCount; ++i) {
    // From index 1 to 10 each entry packs to a value of its own, so a packed colour names both its
    // table and its index: A[2] is 0.2 * 255 = 51, packed as 0xff330000.
    const float v = static_cast<float>(i) / 10.0f;
    s.coloursA[i] = oVector4(v, 0.0f, 0.0f, 1.0f);
    s.coloursB[i] = oVector4(0.0f, v, 0.0f, 1.0f);
    s.coloursC[i] = oVector4(0.0f, 0.0f, v, 1.0f);
  }
  // The two rates differ from each other and from the template's 1.0, so an entry's rate shows
  // which case set it.
  s.pulseRateIncoming = 4.0f;
  s.pulseRateHeld = 2.0f;
  s.rockColour = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  // Limits for a body's distance over its zone radius. The body test uses ratios 20, 5 and 1,
  // which fall above, between and below them.
  s.bodySphereRatio = 10.0f;
  s.bodyNearRatio = 2.0f;
  return s;
}

// Expected colours go through PackRadarColour so that they carry the same rounding to bytes as the
// packed colours they are compared with.
uint32_t PackOf(const oVector4& c) { return PackRadarColour(c.x(), c.y(), c.z(), c.w()); }

// Places the contact on the x axis, so its distance is x. The default signal of 1 gives a full
// entry; the weak contacts below, even at 0.99, become markers instead. Fields not set here keep
// their defaults, and the tests change them one by one.
RadarDisplayContact Contact(uint64_t key, float x, float signal = 1.0f, ContactKind kind = ContactKind::kShip,
                            ContactCategory category = ContactCategory::kHostileShip) {
  RadarDisplayContact c;
  c.key = key;
  c.offset = oVector4(x, 0.0f, 0.0f, 0.0f);
  c.value.signal = signal;
  c.value.kind = kind;
  c.category = category;
  return c;
}

// Passed as the callback of AddRadarContactEntries; a constant makes the results the same on each
// run.
float Zero01() { return 0.0f; }

TEST(RadarDisplayUpdate, ContactsArePlacedByTheScaleAndClampedToTheEdge) {
  const ContactsSettings s = Colours();
  struct Case {
    int32_t mode;
    float x;
    float length;
  };
  // With a range of 1000, squared mode gives 0.5 * 0.5 = 0.25 for 500 and linear mode gives 250 /
  // 1000 = 0.25. Were the two modes swapped, the lengths would be 0.5 and 0.0625.
  const Case cases[] = {
      {kRadarLogarithmic, 900.0f, 1.0f},   // on the edge
      {kRadarLogarithmic, 1.0f, 0.0707f},  // near the centre
      {kRadarLogarithmic, 0.0f, 0.0f},     // at the ship
      {kRadarLogarithmic, 9000.0f, 1.0f},  // 1.895 before the clamp
      {kRadarSquared, 500.0f, 0.25f},     {kRadarLinear, 250.0f, 0.25f},
  };
  for (const Case& c : cases) {
    RadarDisplaySource source;
    const RadarDisplayContact contact = Contact(1, c.x);
    const RadarContactTally tally =
        AddRadarContactEntries(source, s, &contact, 1, 1000.0f, c.mode, false, false, Zero01);
    ASSERT_EQ(source.Entries().size(), 1u) << c.x;
    // A contact at the ship has no direction to scale along. EXPECT_NEAR fails on NaN, so a
    // division by that zero length would show here. A contact past the edge is moved onto it and
    // still counts as shown.
    EXPECT_NEAR(Length(source.Entries()[0].position), c.length, 1e-4f) << c.mode << " " << c.x;
    EXPECT_EQ(tally.shownContacts, 1u);
  }
}

TEST(RadarDisplayUpdate, KindsTargetsAndHoldsChooseSymbolsColoursAndPulses) {
  const ContactsSettings s = Colours();
  RadarDisplayContact target = Contact(1, 100.0f);
  target.isTarget = true;
  RadarDisplayContact other = Contact(2, 100.0f, 1.0f, ContactKind::kShip, ContactCategory::kFriendlyShip);
  RadarDisplayContact held = Contact(3, 100.0f);
  held.held = true;
  // Differs from hollow below only in armed, which turns the hollow cube into a hollow pyramid and
  // is what armedShips counts.
  RadarDisplayContact armedHollow = Contact(4, 100.0f);
  armedHollow.armed = true;
  armedHollow.owned = false;
  RadarDisplayContact hollow = Contact(5, 100.0f);
  hollow.owned = false;
  RadarDisplayContact incoming = Contact(6, 100.0f, 1.0f, ContactKind::kMissile, ContactCategory::kWeapon);
  incoming.incoming = true;
  RadarDisplayContact drone = Contact(7, 100.0f, 1.0f, ContactKind::kDrone, ContactCategory::kWeapon);
  RadarDisplayContact rock = Contact(8, 100.0f, 1.0f, ContactKind::kOther, ContactCategory::kOtherContact);
  const RadarDisplayContact contacts[] = {target, other, held, armedHollow, hollow, incoming, drone, rock};

  RadarDisplaySource source;
  const RadarContactTally tally = AddRadarContactEntries(source, s, contacts, 8, 1000.0f, 0, false, true, Zero01);
  ASSERT_EQ(source.Entries().size(), 8u);
  EXPECT_EQ(tally.shownContacts, 8u);
  EXPECT_EQ(tally.armedShips, 1u);
  struct Want {
    int32_t symbol;
    int32_t overlay;
    uint32_t line;
    bool pulse;
    float rate;
    uint32_t symbolColour;
  };
  const uint32_t a0 = PackOf(s.coloursA[0]), b0 = PackOf(s.coloursB[0]);
  // Rows follow the order of the contacts. The colour index goes with the category: 0 hostile
  // ship, 2 friendly ship, 5 weapon, 10 other contact. A pulsing entry takes its line colour from
  // table B and its symbol colour from table C, the two ends of the pulse; a steady one has the
  // same colour in both fields. Overlay 0 is the bracket, and 10 is a kind for which a batch makes
  // no record.
  const Want want[] = {
      {0, 0, a0, false, 1.0f, a0},                                         // the target: bracket, table A
      {0, 10, PackOf(s.coloursB[2]), false, 1.0f, PackOf(s.coloursB[2])},  // others take table B
      {0, 10, b0, true, 2.0f, PackOf(s.coloursC[0])},                      // held: pulses in table C
      {3, 10, b0, false, 1.0f, b0},                                        // armed and not owned: hollow pyramid
      {1, 10, b0, false, 1.0f, b0},                                        // not owned: hollow cube
      {2, 10, PackOf(s.coloursB[5]), true, 4.0f, PackOf(s.coloursC[5])},
      {2, 10, PackOf(s.coloursB[5]), false, 1.0f, PackOf(s.coloursB[5])},
      {0, 10, PackOf(s.coloursB[10]), false, 1.0f, PackOf(s.coloursB[10])},
  };
  for (size_t i = 0; i < 8; ++i) {
    const RadarDisplayEntry& e = source.Entries()[i];
    EXPECT_EQ(e.symbolKind, want[i].symbol) << i;
    EXPECT_EQ(e.overlayKind, want[i].overlay) << i;
    EXPECT_EQ(e.lineColour, want[i].line) << i;
    EXPECT_EQ(e.pulse, want[i].pulse) << i;
    // Held contacts take pulseRateHeld and incoming ones pulseRateIncoming; the rest keep the
    // template's 1.
    EXPECT_EQ(e.pulseRate, want[i].rate) << i;
    EXPECT_EQ(e.symbolColour, want[i].symbolColour) << i;
    // The bracket template.
    EXPECT_EQ(e.stalkKind, 0) << i;
    EXPECT_EQ(e.silhouette, 0) << i;
    EXPECT_EQ(e.bracketValue, 1.0f) << i;
  }
}

TEST(RadarDisplayUpdate, JammingShowsOnlyFlaggedMunitionsAndPlacesThatAreNotNumbersAreSkipped) {
  const ContactsSettings s = Colours();
  RadarDisplayContact ship = Contact(1, 100.0f);
  RadarDisplayContact flagged = Contact(2, 100.0f, 1.0f, ContactKind::kMissile, ContactCategory::kJammedWeapon);
  flagged.munitionFlag = true;
  RadarDisplayContact unflagged = Contact(3, 100.0f, 1.0f, ContactKind::kMissile, ContactCategory::kWeapon);
  // Flagged like the munition that jamming lets through, so that only its place, which is not a
  // number, is left to keep it out.
  RadarDisplayContact lost = Contact(4, NAN);
  lost.munitionFlag = true;
  lost.category = ContactCategory::kWeapon;
  const RadarDisplayContact contacts[] = {ship, flagged, unflagged, lost};

  RadarDisplaySource jammed;
  AddRadarContactEntries(jammed, s, contacts, 4, 1000.0f, 0, true, false, Zero01);
  ASSERT_EQ(jammed.Entries().size(), 1u);
  // Index 6 goes with kJammedWeapon. The colour comes from table A although this contact is not
  // the target.
  EXPECT_EQ(jammed.Entries()[0].lineColour, PackOf(s.coloursA[6]));

  RadarDisplaySource clear;
  AddRadarContactEntries(clear, s, contacts, 4, 1000.0f, 0, false, false, Zero01);
  // Without jamming the munition flag does not matter: ship, flagged and unflagged appear, and
  // only the contact at NaN is left out.
  EXPECT_EQ(clear.Entries().size(), 3u);
}

TEST(RadarDisplayUpdate, WeakContactsAreMarkersThatLastWhileTheyAreSeen) {
  const ContactsSettings s = Colours();
  struct Case {
    float signal;
    float size;
  };
  // Both sizes fit 0.1 + 0.15 * (1 - signal): 0.1 + 0.15 * 0.5 = 0.175 and 0.1 + 0.15 * 0.01 =
  // 0.1015. The second case shows that a signal just short of 1 already makes a marker.
  for (const Case c : {Case{0.5f, 0.175f}, Case{0.99f, 0.1015f}}) {
    RadarDisplaySource source;
    RadarDisplayContact weak = Contact(42, 500.0f, c.signal);
    weak.isTarget = true;
    const RadarContactTally tally = AddRadarContactEntries(source, s, &weak, 1, 1000.0f, 0, false, false, Zero01);
    EXPECT_TRUE(source.Entries().empty());
    EXPECT_EQ(tally.shownContacts, 0u);
    // Markers are keyed by the contact's key. The assertion comes first because at() throws on a
    // missing key.
    ASSERT_EQ(source.Markers().count(42), 1u);
    const RadarMarker& marker = source.Markers().at(42);
    EXPECT_NEAR(marker.size.x(), c.size, 1e-6f);
    EXPECT_EQ(marker.overlay, 0);  // the target's bracket
    EXPECT_EQ(marker.position.x(), 0.5f);
    EXPECT_EQ(marker.kinds, (std::vector<int32_t>{2, 0}));
    EXPECT_TRUE(marker.touched);
  }

  // The next update keeps a marker still weak and drops one gone.
  RadarDisplaySource source;
  const RadarDisplayContact both[] = {Contact(1, 10.0f, 0.5f), Contact(2, 10.0f, 0.5f)};
  AddRadarContactEntries(source, s, both, 2, 1000.0f, 0, false, false, Zero01);
  RadarDisplayFrame frame;
  // Resets the touched flags that the first Add set. Without this step the marker of contact 2
  // would still pass as seen, and the removal below would keep it.
  FillRadarDisplayValues(source, s, frame);
  EXPECT_FALSE(source.Markers().at(1).touched);
  // A count of 1 passes only the first contact, so marker 1 is touched again and marker 2 is not.
  // The removal has to come after this call, or it would drop both.
  AddRadarContactEntries(source, s, both, 1, 1000.0f, 0, false, false, Zero01);
  RemoveUntouchedMarkers(source.Markers());
  EXPECT_EQ(source.Markers().size(), 1u);
  EXPECT_EQ(source.Markers().count(1), 1u);
}

TEST(RadarDisplayUpdate, RocksFadeWithRangeKeepTheirVariantAndFarOnesAreDropped) {
  ContactsSettings s = Colours();
  s.rockColour = oVector4(1.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    float range;
    float red;  // of the line colour
    int32_t stalk;
  };
  // At 2000 the colour has faded to nothing and the stalk kind is 2, for which a batch makes no
  // stalk.
  for (const Case c : {Case{500.0f, 0.75f, 0}, Case{1000.0f, 0.5625f, 0}, Case{2000.0f, 0.0f, 2}}) {
    const RadarDisplayEntry e = RadarRockTemplate(s, c.range);
    float rgba[4];
    UnpackRadarColour(e.lineColour, rgba);
    // The tolerance is one step of a colour byte: 0.5625 * 255 = 143.4 is stored as 143 and reads
    // back as about 0.5608.
    EXPECT_NEAR(rgba[0], c.red, 1.0f / 255.0f) << c.range;
    EXPECT_EQ(e.stalkKind, c.stalk) << c.range;
    EXPECT_EQ(e.silhouette, 0);
    EXPECT_EQ(e.symbolKind, 4);
  }

  RadarNearbyRock rocks[3];
  rocks[0].id = 7;
  rocks[0].offset = oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  rocks[0].sizeA = 100.0f;  // size 0.21484375
  rocks[0].spinB = 0.5f;
  rocks[1].id = 8;
  rocks[1].offset = oVector4(1300.0f, 0.0f, 0.0f, 0.0f);  // beyond 1.25 of the radius
  rocks[2].id = 9;
  rocks[2].offset = oVector4(0.0f, 200.0f, 0.0f, 0.0f);
  rocks[2].sizeA = 1.0f;  // the least size, 0.05
  RadarSymbolVariants variants;
  RadarDisplaySource source;
  int draws = 0;
  // Counts up where a random number would be drawn. The overlay kind is the draw plus 1, so the
  // first rock gets kind 1. The rock at 1300 lies beyond 1.25 * 1000 = 1250 and is dropped before
  // it draws, which is why rock 9 gets kind 2 and not 3, and why id 8 has no variant.
  const auto random = [&draws] { return draws++ % 4; };
  EXPECT_EQ(AddRadarRockEntries(source, s, rocks, 3, 1000.0f, 1000.0f, 0, variants, random), 2u);
  ASSERT_EQ(source.Entries().size(), 2u);
  const RadarDisplayEntry& near = source.Entries()[0];
  EXPECT_FLOAT_EQ(near.overlayScale, 0.21484375f);
  EXPECT_EQ(near.overlaySpin, 0.5f);
  EXPECT_EQ(near.overlayAngle, 100.0f);
  EXPECT_EQ(near.overlayKind, 1);
  EXPECT_EQ(near.position[0], 0.1f);
  EXPECT_FLOAT_EQ(source.Entries()[1].overlayScale, 0.05f);
  EXPECT_EQ(source.Entries()[1].overlayKind, 2);
  EXPECT_EQ(variants.count(8), 0u);

  // Seen again, a rock keeps its variant and its timer starts over; unseen
  // for 5 s its variant goes.
  AgeRadarSymbolVariants(variants, 3.0f);
  source.ClearEntries();
  // Only rock 7 is passed, so its timer returns from 3 to 0 while that of rock 9 stays at 3. A new
  // draw would be 2 and give kind 3, so kind 1 shows that the stored variant was used.
  AddRadarRockEntries(source, s, rocks, 1, 1000.0f, 1000.0f, 0, variants, random);
  EXPECT_EQ(source.Entries()[0].overlayKind, 1);
  EXPECT_EQ(variants.at(7).timer, 0.0f);
  // Rock 7 now stands at 3 and rock 9 at 6, so only rock 9 goes. The next 2 s bring rock 7 to
  // exactly 5, which is already enough to drop it.
  AgeRadarSymbolVariants(variants, 3.0f);
  EXPECT_EQ(variants.size(), 1u);
  AgeRadarSymbolVariants(variants, 2.0f);
  EXPECT_TRUE(variants.empty());
}

TEST(RadarDisplayUpdate, CruiseBodiesByDistanceAndDestination) {
  const ContactsSettings s = Colours();
  RadarDisplayBody bodies[4];
  // Distant (ratio 20), the destination (ratio 20), near (ratio 5) and
  // very near (ratio 1).
  const float distances[4] = {2000.0f, 2000.0f, 500.0f, 100.0f};
  for (uint32_t i = 0; i < 4; ++i) {
    bodies[i].id = 100 + i;
    bodies[i].kind = static_cast<int32_t>(i) + 1;
    bodies[i].offset = oVector4(distances[i], 0.0f, 0.0f, 0.0f);
    bodies[i].radius = 10.0f;
    bodies[i].zoneRadius = 100.0f;
  }
  bodies[1].underKind2 = true;
  RadarDisplaySource source;
  // The id 101 is 100 + 1, that of bodies[1]. That body is as far off as bodies[0], yet it has
  // sphere flag A set and bodies[0] does not.
  AddRadarBodyEntries(source, s, bodies, 4, 10000.0f, 0, true, 101);
  ASSERT_EQ(source.Entries().size(), 4u);
  const auto& e = source.Entries();
  const RadarDisplayEntry blank = RadarEntryTemplate();
  struct Want {
    int32_t overlay;
    int32_t silhouette;
    bool a;
    bool b;
    uint32_t line;
    float minimum;
  };
  // The bodies differ in kind as well as in distance, so a row reflects both. The last column is
  // the overlay scale: a radius of 10 in a range of 10000 is only 0.001, far below each of these
  // minimums.
  const Want want[] = {
      {5, 0, false, false, PackOf(s.coloursA[7]), 1.25f},
      {6, 0, true, false, PackOf(s.coloursA[8]), 0.25f},
      {8, 1, true, true, PackOf(s.coloursA[8]), 0.5f},
      {8, 1, true, true, PackOf(s.coloursA[9]), 0.5f},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].overlayKind, want[i].overlay) << i;
    EXPECT_EQ(e[i].silhouette, want[i].silhouette) << i;
    EXPECT_EQ(e[i].sphereFlagA, want[i].a) << i;
    EXPECT_EQ(e[i].sphereFlagB, want[i].b) << i;
    EXPECT_EQ(e[i].lineColour, want[i].line) << i;
    EXPECT_EQ(e[i].stalkKind, 0) << i;
    EXPECT_EQ(e[i].symbolKind, 4) << i;
    // Small bodies far off take the kind's least overlay.
    EXPECT_EQ(e[i].overlayScale, want[i].minimum) << i;
    EXPECT_FLOAT_EQ(e[i].position[0], distances[i] / 10000.0f) << i;
  }
  // A distant body keeps the template's sphere; the others span their zone.
  EXPECT_EQ(e[0].sphereColour, blank.sphereColour);
  EXPECT_EQ(e[0].sphereRadius, 0.5f);
  EXPECT_EQ(e[1].sphereColour, PackOf(s.coloursA[8]));
  // The zone radius on the display's scale: 100 / 10000 = 0.01.
  EXPECT_NEAR(e[1].sphereRadius, 0.01f, 1e-6f);
  EXPECT_NEAR(e[3].sphereRadius, 0.01f, 1e-6f);
  // A big near body's overlay is capped at 3.
  RadarDisplayBody big = bodies[3];
  big.radius = 1000.0f;
  // Appends to the same source, so the new entry is the last one. The radius is now ten times the
  // range, well past the cap.
  AddRadarBodyEntries(source, s, &big, 1, 100.0f, 0, false, 0);
  EXPECT_EQ(source.Entries().back().overlayScale, 3.0f);
}

TEST(RadarDisplayUpdate, FrameValuesClearTheEntriesAndFollowThePower) {
  ContactsSettings s = Colours();
  s.luminanceFactor = 2.5f;
  s.pulseCycle = 6.0f;
  s.pulseSpeed = 12.0f;
  RadarDisplaySource source;
  const RadarDisplayContact contact = Contact(1, 10.0f);
  // Gives the source an entry, so that the clearing below has something to remove.
  AddRadarContactEntries(source, s, &contact, 1, 1000.0f, 0, false, false, Zero01);
  RadarDisplayFrame frame;
  frame.dt = 0.1f;
  frame.scaleRange = 1000.0f;
  frame.anySourceActive = false;
  frame.radarScalar = oVector4(0.5f, 0.0f, 0.0f, 0.0f);
  frame.currentRange = 1500.0f;
  frame.firstStep = 1000.0f;
  frame.lastStep = 4000.0f;
  frame.ecmRange = 500.0f;
  frame.mode = kRadarLinear;
  // Entries added before this call are gone after it, so in a frame it has to run ahead of the Add
  // functions.
  FillRadarDisplayValues(source, s, frame);
  EXPECT_TRUE(source.Entries().empty());
  EXPECT_EQ(source.luminanceFactor, 2.5f);
  EXPECT_EQ(source.pulseCycle, 6.0f);
  EXPECT_EQ(source.pulseSpeed, 12.0f);
  EXPECT_EQ(source.radarScalar.x(), 0.5f);
  EXPECT_EQ(source.displayRange.x(), 1500.0f);
  EXPECT_EQ(source.firstRangeStep.x(), 1000.0f);
  EXPECT_EQ(source.lastRangeStep.x(), 4000.0f);
  // Unlike the display range and the steps, which are copied as they are, this range is put on the
  // display's scale: 500 / 1000 = 0.5 in linear mode.
  EXPECT_EQ(source.ecmRange, 0.5f);
  // On without an active source: powering down; then powering up.
  EXPECT_EQ(source.powerState, RadarDisplaySource::kPoweringDown);
  frame.anySourceActive = true;
  FillRadarDisplayValues(source, s, frame);
  EXPECT_EQ(source.powerState, RadarDisplaySource::kPoweringUp);
}

TEST(RadarDisplayUpdate, TransformsFollowTheCockpitOrTheLocationObject) {
  oMatrix44 frameA = oMatrix44::Identity();
  frameA.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  oMatrix44 frameB = oMatrix44::Identity();
  frameB.translation = oVector4(0.0f, 1.0f, 0.0f, 1.0f);
  oMatrix44 cockpit = oMatrix44::Identity();
  cockpit.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  // The location object turned a quarter about z, at (0, 0, 5).
  oMatrix44 location = oMatrix44::Identity();
  // The rows are the object's axes in the world: its x axis points along the world's y, and its y
  // axis along the world's negative x.
  location.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  location.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  location.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);

  RadarDisplaySource source;
  // With false the alternate transform is frameB carried by the cockpit, so the translations add
  // up: (0, 1, 0) + (100, 0, 0) = (100, 1, 0). The 10 of frameA does not appear, and the location
  // object passed along has no effect.
  SetRadarTransforms(source, false, frameA, frameB, cockpit, &location);
  EXPECT_TRUE(source.UsesAlternate());
  EXPECT_EQ(source.AlternateTransform()[3].x(), 100.0f);
  EXPECT_EQ(source.AlternateTransform()[3].y(), 1.0f);

  SetRadarTransforms(source, true, frameA, frameB, cockpit, &location);
  EXPECT_FALSE(source.UsesAlternate());
  const oVector4* main = source.MainTransform();
  // (10, 0, -5) in the object's frame: its x axis is the world's y.
  EXPECT_NEAR(main[3].x(), 0.0f, 1e-6f);
  // The object's y axis is (-1, 0, 0), so 10 along the world's x reads as -10 here.
  EXPECT_NEAR(main[3].y(), -10.0f, 1e-6f);
  EXPECT_NEAR(main[3].z(), -5.0f, 1e-6f);
  EXPECT_EQ(main[3].w(), 1.0f);
  // The rotation is converted too: frameA's x axis (1, 0, 0) points along the object's negative y.
  EXPECT_NEAR(main[0].y(), -1.0f, 1e-6f);
  // Without the object frameA is taken as it is.
  SetRadarTransforms(source, true, frameA, frameB, cockpit, nullptr);
  EXPECT_EQ(source.MainTransform()[3].x(), 10.0f);
}

TEST(RadarDisplayUpdate, TheSettingsRecordCarriesTheDisplayValuesAndRefusesOnesThatAreNotNumbers) {
  // Bytes that are not set below stay zero and read as 0.0, which is finite and so is accepted.
  std::vector<uint8_t> record(645, 0);
  // Copies the bytes with memcpy because a float inside a byte vector need not be aligned. The
  // offset is not checked: the highest one used is 640, and 640 + 4 = 644 still fits in 645.
  const auto put = [&record](uint32_t offset, float value) { std::memcpy(record.data() + offset, &value, 4); };
  put(44, 8.0f);
  put(48, 2.0f);
  put(52, 0.8f);
  put(56, 1.5f);
  put(60, 3.0f);
  put(64, 10.0f);
  put(68 + 16 * 3 + 2, 0.0f);
  // A colour is four floats, 16 bytes, so this one lies at 68 + 48 + 8 = 124. The tables start 176
  // bytes apart, which is eleven colours.
  put(68 + 16 * 3 + 8, 0.25f);    // A[3].z
  put(244 + 16 * 10, 0.5f);       // B[10].x
  put(420 + 16 * 5 + 12, 0.75f);  // C[5].w
  put(612 + 4, 0.6f);
  put(636, 4.0f);
  put(640, 2.0f);
  ContactsSettings s;
  const char* reason = nullptr;
  ASSERT_TRUE(ReadContactsSettings(record.data(), 645, &s, &reason));
  EXPECT_EQ(s.bodySphereRatio, 8.0f);
  EXPECT_EQ(s.bodyNearRatio, 2.0f);
  EXPECT_EQ(s.sizeScale, 0.8f);
  EXPECT_EQ(s.luminanceFactor, 1.5f);
  EXPECT_EQ(s.pulseCycle, 3.0f);
  EXPECT_EQ(s.pulseSpeed, 10.0f);
  EXPECT_EQ(s.coloursA[3].z(), 0.25f);
  EXPECT_EQ(s.coloursB[10].x(), 0.5f);
  EXPECT_EQ(s.coloursC[5].w(), 0.75f);
  EXPECT_EQ(s.rockColour.y(), 0.6f);
  EXPECT_EQ(s.pulseRateIncoming, 4.0f);
  EXPECT_EQ(s.pulseRateHeld, 2.0f);

  // Reuses s from the good read, where these two values were 0.5 and 1.5, so the zeros found below
  // were written by the second read. Both bad values are zeroed, so the first one does not end the
  // read, and the refusal does not wipe good values such as pulseRateHeld.
  put(244 + 16 * 10, INFINITY);
  put(56, NAN);
  EXPECT_FALSE(ReadContactsSettings(record.data(), 645, &s, &reason));
  EXPECT_STREQ(reason, "a display value is not a finite number");
  EXPECT_EQ(s.coloursB[10].x(), 0.0f);
  EXPECT_EQ(s.luminanceFactor, 0.0f);
  EXPECT_EQ(s.pulseRateHeld, 2.0f);
}

}  // namespace

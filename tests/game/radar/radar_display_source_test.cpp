/*
 * Checks how a RadarSourceBatch turns a RadarDisplaySource into lists of instance records. The
 * batch tests fill a source with entries or markers, set its frame values, call Update on a batch
 * built over it and read the records back by texcoord slot. The batch stays tied to its source: a
 * change to the source shows after the next Update, and the source is declared first so that it
 * outlives the batch. Slots are written out by number, so moving a value within a record means
 * changing the matching lines here. The last test leaves batches aside and checks the entry pool
 * that the sources share.
 */
#include "game/radar/radar_display_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Sums the lists that entries and markers can add to. Planes, player and range indicators are left
// out because a new batch already holds them, so a source that adds nothing counts 0. A list newly
// added to RadarSourceBatch belongs in this sum too, or a stray record in it would go unnoticed.
size_t Records(const RadarSourceBatch& b) {
  size_t n = b.stalks.size() + b.thinStalks.size() + b.silhouettes.size() + b.brackets.size() +
             b.asteroidOverlays.size() + b.cruiseOverlays.size() + b.spheres.size();
  for (const auto& list : b.symbols) n += list.size();
  return n;
}

TEST(RadarDisplaySource, TemplateAndColours) {
  const RadarDisplayEntry entry = RadarEntryTemplate();
  EXPECT_EQ(entry.lineColour, 0xffffffffu);
  EXPECT_EQ(entry.symbolColour, 0xffffffffu);
  EXPECT_EQ(entry.sphereColour, 0xff0d0dbfu);
  EXPECT_EQ(entry.sphereRadius, 0.5f);
  EXPECT_EQ(entry.pulseRate, 1.0f);
  // Packed as alpha, red, green, blue from the top byte down, with alpha 1 when none is given.
  // Channels are rounded, not cut: 0.34 * 255 = 86.7 gives 0x57, which is 87.
  EXPECT_EQ(PackRadarColour(1.0f, 0.34f, 0.0f), 0xffff5700u);
  // Values outside 0 to 1 are clamped, so 2.0 gives 0xff and -1.0 gives 0x00 without spilling into
  // a neighbouring byte. 0.5 * 255 = 127.5 rounds up to 0x80.
  EXPECT_EQ(PackRadarColour(2.0f, -1.0f, 0.5f, 0.0f), 0x00ff0080u);
  float c[4];
  // The output order is red, green, blue, alpha, so the top byte 0x80 comes out last.
  UnpackRadarColour(0x80ff4000u, c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);

  // The template entry adds no record; the planes, the player and the one
  // range indicator are always there.
  RadarDisplaySource source;
  source.AddEntry(entry);
  RadarSourceBatch batch(source);
  batch.Update();
  EXPECT_EQ(Records(batch), 0u);
  EXPECT_EQ(batch.rangeIndicators.size(), 1u);
}

// One row of the table below. set changes a single field of the template entry, so a record that
// appears comes from that field alone; a null list means that the value must add no record.
struct KindCase {
  const char* what;
  std::function<void(RadarDisplayEntry&)> set;
  std::function<size_t(const RadarSourceBatch&)> list;  // the list that gains one record
};

TEST(RadarDisplaySource, EachKindAddsItsRecordAndOthersAddNothing) {
  using B = const RadarSourceBatch&;
  // The rows without a list lie just outside the accepted kinds, such as -1, stalk 2 and overlay
  // 10.
  const KindCase cases[] = {
      {"cube", [](RadarDisplayEntry& e) { e.symbolKind = 0; }, [](B b) { return b.symbols[0].size(); }},
      {"hollow cube", [](RadarDisplayEntry& e) { e.symbolKind = 1; }, [](B b) { return b.symbols[1].size(); }},
      {"pyramid", [](RadarDisplayEntry& e) { e.symbolKind = 2; }, [](B b) { return b.symbols[2].size(); }},
      {"hollow pyramid", [](RadarDisplayEntry& e) { e.symbolKind = 3; }, [](B b) { return b.symbols[3].size(); }},
      {"stalk", [](RadarDisplayEntry& e) { e.stalkKind = 0; }, [](B b) { return b.stalks.size(); }},
      {"thin stalk", [](RadarDisplayEntry& e) { e.stalkKind = 1; }, [](B b) { return b.thinStalks.size(); }},
      {"silhouette", [](RadarDisplayEntry& e) { e.silhouette = 0; }, [](B b) { return b.silhouettes.size(); }},
      {"bracket", [](RadarDisplayEntry& e) { e.overlayKind = 0; }, [](B b) { return b.brackets.size(); }},
      {"asteroid", [](RadarDisplayEntry& e) { e.overlayKind = 3; }, [](B b) { return b.asteroidOverlays.size(); }},
      {"cruise icon", [](RadarDisplayEntry& e) { e.overlayKind = 9; }, [](B b) { return b.cruiseOverlays.size(); }},
      {"sphere A", [](RadarDisplayEntry& e) { e.sphereFlagA = true; }, [](B b) { return b.spheres.size(); }},
      {"sphere B", [](RadarDisplayEntry& e) { e.sphereFlagB = true; }, [](B b) { return b.spheres.size(); }},
      {"symbol -1", [](RadarDisplayEntry& e) { e.symbolKind = -1; }, nullptr},
      {"stalk 2", [](RadarDisplayEntry& e) { e.stalkKind = 2; }, nullptr},
      {"stalk -1", [](RadarDisplayEntry& e) { e.stalkKind = -1; }, nullptr},
      {"silhouette -1", [](RadarDisplayEntry& e) { e.silhouette = -1; }, nullptr},
      {"overlay 10", [](RadarDisplayEntry& e) { e.overlayKind = 10; }, nullptr},
      {"overlay -1", [](RadarDisplayEntry& e) { e.overlayKind = -1; }, nullptr},
  };
  for (const KindCase& c : cases) {
    RadarDisplaySource source;
    RadarDisplayEntry entry = RadarEntryTemplate();
    c.set(entry);
    source.AddEntry(entry);
    RadarSourceBatch batch(source);
    batch.Update();
    // A total of 1 together with 1 in the row's own list shows that no other list gained a record.
    EXPECT_EQ(Records(batch), c.list ? 1u : 0u) << c.what;
    // Calling an empty std::function throws, so rows without a list stop at the total.
    if (c.list) {
      EXPECT_EQ(c.list(batch), 1u) << c.what;
    }
    // The next frame's update rebuilds rather than adds.
    source.ClearEntries();
    batch.Update();
    EXPECT_EQ(Records(batch), 0u) << c.what;
  }
}

TEST(RadarDisplaySource, RecordsCarryTheEntrysValues) {
  RadarDisplaySource source;
  source.time = 0.0f;
  source.radarScalar = oVector4(0.5f, 0, 0, 0);
  source.displayRange = oVector4(3000, 0, 0, 0);
  RadarDisplayEntry entry = RadarEntryTemplate();
  entry.symbolKind = 2;
  entry.stalkKind = 0;
  entry.overlayKind = 0;
  entry.bracketValue = 0.75f;
  // Line and symbol colour share no channel, so red or green alone tells which of the two a record
  // took.
  entry.lineColour = 0x80ff0000u;    // red, half alpha
  entry.symbolColour = 0x0000ff00u;  // green, alpha 0 (the symbol is opaque)
  entry.position[0] = 0.1f, entry.position[1] = 0.2f, entry.position[2] = 0.3f;
  source.AddEntry(entry);
  // Copied once the fields above are set, so the two entries differ only in the pulse. The lists
  // keep the order of adding: index 0 is the plain entry, index 1 the pulsing one.
  RadarDisplayEntry pulsing = entry;
  pulsing.pulse = true;
  pulsing.pulseRate = 2.0f;
  source.AddEntry(pulsing);

  RadarSourceBatch batch(source);
  batch.Update();
  ASSERT_EQ(batch.symbols[2].size(), 2u);
  const RadarSymbolInstance& plain = batch.symbols[2][0];
  // texcoord1[0] holds radarScalar.x, texcoord2 the colour and texcoord3 the position. The
  // colour's alpha reads 1 although the symbol colour was given alpha 0.
  EXPECT_EQ(plain.texcoord1[0], 0.5f);
  EXPECT_EQ(plain.texcoord2[1], 1.0f);
  EXPECT_EQ(plain.texcoord2[3], 1.0f);
  EXPECT_EQ(plain.texcoord3[2], 0.3f);
  // Pulsing at time 0: exactly the line colour, with its alpha.
  const RadarSymbolInstance& pulse0 = batch.symbols[2][1];
  EXPECT_NEAR(pulse0.texcoord2[0], 1.0f, 1e-6f);
  EXPECT_NEAR(pulse0.texcoord2[1], 0.0f, 1e-6f);
  EXPECT_NEAR(pulse0.texcoord2[3], 128.0f / 255.0f, 1e-6f);
  // The stalk keeps the line colour; the bracket takes the bracket value
  // in place of the time.
  ASSERT_EQ(batch.stalks.size(), 2u);
  EXPECT_FLOAT_EQ(batch.stalks[0].texcoord2[3], 128.0f / 255.0f);
  ASSERT_EQ(batch.brackets.size(), 2u);
  EXPECT_EQ(batch.brackets[0].texcoord1[1], 0.75f);

  // At rate 2 the pulse peaks at time pi/12: the symbol colour.
  source.time = 3.14159265f / 12.0f;
  // Update reads the source's time anew, so the entries need not be added again. Rate 2 times pi /
  // 12 is pi / 6, where the mix has gone over fully: red from 1 to 0, green from 0 to 1, alpha
  // from 128 / 255 to 1.
  batch.Update();
  EXPECT_NEAR(batch.symbols[2][1].texcoord2[0], 0.0f, 1e-5f);
  EXPECT_NEAR(batch.symbols[2][1].texcoord2[1], 1.0f, 1e-5f);
  EXPECT_NEAR(batch.symbols[2][1].texcoord2[3], 1.0f, 1e-5f);
}

TEST(RadarDisplaySource, OverlayRectanglesAndSpheres) {
  struct Rect {
    int32_t kind;
    float ua, va, ub, vb;
  };
  // Two opposite corners, (ua, va) and (ub, vb). Kinds 1 to 4 each take about a quarter of the
  // texture, 0.001 in from its outer edges. Kinds 5 to 9 are squares in 1024ths whose v falls from
  // the first corner to the second: kind 5 spans 404 - 16 = 388 in u and 388 - 0 = 388 in v, kind
  // 9 spans 140 both ways.
  const Rect rects[] = {
      {1, 0.001f, 0.001f, 0.499f, 0.499f},
      {2, 0.501f, 0.001f, 0.999f, 0.501f},
      {3, 0.001f, 0.501f, 0.501f, 0.999f},
      {4, 0.501f, 0.501f, 0.999f, 0.999f},
      {5, 16 / 1024.0f, 388 / 1024.0f, 404 / 1024.0f, 0},
      {6, 16 / 1024.0f, 785 / 1024.0f, 404 / 1024.0f, 397 / 1024.0f},
      {7, 438 / 1024.0f, 388 / 1024.0f, 826 / 1024.0f, 0},
      {8, 558 / 1024.0f, 942 / 1024.0f, 706 / 1024.0f, 794 / 1024.0f},
      {9, 140 / 1024.0f, 943 / 1024.0f, 280 / 1024.0f, 803 / 1024.0f},
  };
  RadarDisplaySource source;
  source.time = 2.0f;
  source.displayRange = oVector4(500, 0, 0, 0);
  for (const Rect& r : rects) {
    RadarDisplayEntry entry = RadarEntryTemplate();
    entry.overlayKind = r.kind;
    entry.overlayScale = 1.5f;
    entry.overlaySpin = 0.25f;
    entry.overlayAngle = 0.125f;
    // Four different bytes, so a swapped channel would show: alpha 0x40 is 64 and red 0x10 is 16.
    entry.lineColour = 0x40102030u;
    source.AddEntry(entry);
  }
  RadarDisplayEntry sphere = RadarEntryTemplate();
  sphere.sphereFlagB = true;
  sphere.sphereRadius = 0.3f;
  sphere.position[1] = -0.5f;
  source.AddEntry(sphere);

  RadarSourceBatch batch(source);
  batch.Update();
  // The loop below indexes both lists by kind, so their sizes must hold first. Entries were added
  // in kind order and the lists keep it: kind 1 is asteroidOverlays[0], kind 5 is
  // cruiseOverlays[0].
  ASSERT_EQ(batch.asteroidOverlays.size(), 4u);
  ASSERT_EQ(batch.cruiseOverlays.size(), 5u);
  for (const Rect& r : rects) {
    const RadarOverlayInstance& o =
        r.kind <= 4 ? batch.asteroidOverlays[r.kind - 1] : batch.cruiseOverlays[r.kind - 5].overlay;
    EXPECT_FLOAT_EQ(o.texcoord3[0], r.ua) << r.kind;
    EXPECT_FLOAT_EQ(o.texcoord3[1], r.va) << r.kind;
    EXPECT_FLOAT_EQ(o.texcoord3[2], r.ub) << r.kind;
    EXPECT_FLOAT_EQ(o.texcoord3[3], r.vb) << r.kind;
    EXPECT_EQ(o.texcoord1[1], 2.0f) << r.kind;
    EXPECT_EQ(o.texcoord1[2], 500.0f) << r.kind;
    EXPECT_EQ(o.texcoord1[3], 0.25f) << r.kind;
    EXPECT_EQ(o.texcoord2[3], 1.5f) << r.kind;
    EXPECT_EQ(o.texcoord4, 0.125f) << r.kind;
  }
  // Supercruise icons carry the line colour with its alpha.
  EXPECT_FLOAT_EQ(batch.cruiseOverlays[0].position0[0], 16.0f / 255.0f);
  EXPECT_FLOAT_EQ(batch.cruiseOverlays[0].position0[3], 64.0f / 255.0f);

  ASSERT_EQ(batch.spheres.size(), 1u);
  const RadarSphereInstance& s = batch.spheres[0];
  // Only flag B was set, so the pair of flags reads 0 and 1.
  EXPECT_EQ(s.texcoord1[2], 0.0f);
  EXPECT_EQ(s.texcoord1[3], 1.0f);
  // Blue of the template's sphere colour 0xff0d0dbf: 0xbf is 191.
  EXPECT_FLOAT_EQ(s.texcoord2[2], 191.0f / 255.0f);
  EXPECT_EQ(s.texcoord3[1], -0.5f);
  EXPECT_EQ(s.texcoord3[3], 0.3f);
}

TEST(RadarDisplaySource, MarkersPlanesPlayerAndRangeIndicator) {
  RadarDisplaySource source;
  RadarSourceBatch batch(source);
  // A new batch's fixed records.
  EXPECT_EQ(batch.planes[1].texcoord1[3], 1.0f);
  EXPECT_EQ(batch.planes[0].texcoord3[0], 4.999f);
  EXPECT_EQ(batch.planes[0].texcoord3[1], 0.9f);
  EXPECT_EQ(batch.player.texcoord1[3], 1.0f);
  ASSERT_EQ(batch.rangeIndicators.size(), 1u);
  EXPECT_EQ(batch.rangeIndicators[0].texcoord3[2], 1.0f);
  EXPECT_EQ(batch.rangeIndicators[0].texcoord2[0], 0.78f);

  RadarMarker weak;
  weak.kinds = {2, 0};
  // kinds[kindIndex] chooses the symbol: index 1 of {2, 0} is kind 0, so this marker goes to
  // symbols[0].
  weak.kindIndex = 1;
  weak.colour = PackRadarColour(1.0f, 0.34f, 0.0f);
  weak.position = oVector4(0.1f, 0.2f, 0.3f, 0.0f);
  source.Markers()[7] = weak;
  RadarMarker noStalk = weak;
  // Index 0 of the same list is kind 2, so this marker goes to symbols[2], and its suppression
  // keeps it from adding a stalk.
  noStalk.kindIndex = 0;
  noStalk.stalkSuppression = 1;
  source.Markers()[3] = noStalk;
  RadarMarker noSymbol = weak;
  // Kind 4 adds no symbol, so three markers give two symbols, and one stalk in all.
  noSymbol.kinds = {4};
  noSymbol.kindIndex = 0;
  source.Markers()[9] = noSymbol;

  source.time = 1.5f;
  source.radarScalar = oVector4(1.0f, 0, 0, 0);
  source.displayRange = oVector4(2000, 0, 0, 0);
  source.firstRangeStep = oVector4(1000, 0, 0, 0);
  source.lastRangeStep = oVector4(8000, 0, 0, 0);
  // The 9s show that z and w are not carried over: planes[1].texcoord2 ends as 0.6, 0.8, 0, 1.
  // Note the shift of index, with source index 0 read back from planes[1].
  source.planeVectors[0] = oVector4(0.6f, 0.8f, 9, 9);
  source.planeParameters[0] = 0.5f;
  batch.Update();
  EXPECT_EQ(batch.symbols[0].size(), 1u);
  EXPECT_EQ(batch.symbols[2].size(), 1u);
  ASSERT_EQ(batch.stalks.size(), 1u);
  EXPECT_EQ(batch.stalks[0].texcoord3[1], 0.2f);
  // The colour passed through a packed byte, so 0.34 comes back as 87 / 255, about 0.3412.
  EXPECT_FLOAT_EQ(batch.stalks[0].texcoord2[1], 87.0f / 255.0f);
  EXPECT_EQ(batch.planes[0].texcoord1[2], 2000.0f);
  EXPECT_EQ(batch.planes[1].texcoord2[0], 0.6f);
  EXPECT_EQ(batch.planes[1].texcoord2[1], 0.8f);
  EXPECT_EQ(batch.planes[1].texcoord2[2], 0.0f);
  EXPECT_EQ(batch.planes[1].texcoord2[3], 1.0f);
  EXPECT_EQ(batch.planes[1].texcoord3[0], 0.5f);
  EXPECT_EQ(batch.player.texcoord1[1], 1.5f);
  EXPECT_EQ(batch.player.texcoord1[2], 1000.0f);
  // Update has replaced the 1.0 that a new batch holds in this slot.
  EXPECT_EQ(batch.player.texcoord1[3], 8000.0f);
  EXPECT_EQ(batch.player.texcoord2[3], 2000.0f);
  EXPECT_EQ(batch.rangeIndicators[0].texcoord3[0], 2000.0f);
  EXPECT_EQ(batch.rangeIndicators[0].texcoord3[2], 8000.0f);
  EXPECT_EQ(batch.rangeIndicators[0].texcoord1[2], 1.0f);
}

}  // namespace

TEST(RadarDisplaySource, EveryAddComesFromOneSharedPoolOf2048AndAddsPastItAreDropped) {
  // The pool outlives a single source and may already be in use, so the test measures from the
  // levels it finds instead of from 0.
  const uint32_t start = RadarEntryPool::InUse();
  const uint64_t dropped = RadarEntryPool::Dropped();
  const uint32_t room = RadarEntryPool::kCapacity - start;
  ASSERT_EQ(RadarEntryPool::kCapacity, 2048u);
  RadarDisplaySource first;
  // Leaves exactly 100 entries free. Adding 100 to i, rather than taking it from room, keeps the
  // unsigned arithmetic from wrapping if room were below 100.
  for (uint32_t i = 0; i + 100 < room; ++i) ASSERT_TRUE(first.AddEntry(RadarDisplayEntry()));
  {
    RadarDisplaySource second;
    uint32_t added = 0;
    // 150 adds meet 100 free entries: 100 return true, while 50 return false, leave the list as it
    // is and raise the dropped count.
    for (int i = 0; i < 150; ++i) added += second.AddEntry(RadarDisplayEntry()) ? 1 : 0;
    EXPECT_EQ(added, 100u) << "the other source took the rest";
    EXPECT_EQ(second.Entries().size(), 100u);
    EXPECT_EQ(RadarEntryPool::Dropped() - dropped, 50u);
    EXPECT_EQ(RadarEntryPool::InUse(), RadarEntryPool::kCapacity);
    first.ClearEntries();
    EXPECT_TRUE(second.AddEntry(RadarDisplayEntry())) << "a clear returns the entries";
  }
  // first is still alive but was cleared, so the level can only be back at start if the destructor
  // of second returned its 100 + 1 entries.
  EXPECT_EQ(RadarEntryPool::InUse(), start) << "a destroyed source returns its entries";
}

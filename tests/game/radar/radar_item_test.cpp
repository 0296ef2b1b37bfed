// The radar's verdict on a ping's items: range, docking, unbounded bodies,
// the threshold, the timed-state cap and the smallest listed signal.
#include <gtest/gtest.h>

#include "game/radar/radar_item.h"

namespace {

// Each case changes one contact that is in range at full strength, so a wrong verdict points to
// the facts that case sets.
TEST(RadarItem, ListedOrSkippedWithItsSignal) {
  // The sixth value, 0.2, is the threshold. The expected signals rescale what lies above it to
  // 0..1: raw 0.9 gives (0.9 - 0.2) / 0.8 = 0.875.
  const RadarSettings settings{4000.0f, 1.0f, {3000.0f, 2000.0f, 1500.0f}, 2.0f, 0.0f, 0.2f, 4.0f, 8.0f};
  struct Case {
    const char* what;
    RadarItemFacts item;
    bool listed;
    float signal;
    float raw;
  };
  RadarItemFacts base;
  base.distance = 3000.0f;
  base.raw = 1.0f;
  // Copies base for each case, so changes never leak between cases; base must be filled in before
  // the table is built.
  auto with = [&](auto change) {
    RadarItemFacts item = base;
    change(item);
    return item;
  };
  const Case cases[] = {
      {"resolved in range", base, true, 1.0f, 1.0f},
      {"weak: raw 0.9 gives 0.875, unresolved", with([](RadarItemFacts& i) { i.raw = 0.9f; }), true, 0.875f, 0.9f},
      {"at the range", with([](RadarItemFacts& i) { i.distance = 4000.0f; }), true, 1.0f, 1.0f},
      {"beyond the range", with([](RadarItemFacts& i) { i.distance = 4000.5f; }), false, 0.0f, 0.0f},
      {"docked, however strong", with([](RadarItemFacts& i) {
         i.docked = true;
         i.raw = 100.0f;
       }),
       false, 0.0f, 0.0f},
      {"timed state caps at 0.5", with([](RadarItemFacts& i) { i.timedState = true; }), true, 0.5f, 1.0f},
      {"timed state under the cap", with([](RadarItemFacts& i) {
         i.timedState = true;
         // (0.4 - 0.2) / 0.8 = 0.25 is under the 0.5 cap and so passes unchanged.
         i.raw = 0.4f;
       }),
       true, 0.25f, 0.4f},
      {"at the threshold", with([](RadarItemFacts& i) { i.raw = 0.2f; }), false, 0.0f, 0.0f},
      {"a strength that is not a number", with([](RadarItemFacts& i) { i.raw = std::nanf(""); }), false, 0.0f, 0.0f},
      {"unbounded, far beyond the range", with([](RadarItemFacts& i) {
         i.unbounded = true;
         i.distance = 1e12f;
         // Zero strength still expects raw 1, so the strength is replaced as well as the range
         // ignored.
         i.raw = 0.0f;
       }),
       true, 1.0f, 1.0f},
      {"unbounded, far apart in supercruise: its own strength", with([](RadarItemFacts& i) {
         i.unbounded = true;
         i.distance = 1e12f;
         i.raw = 0.6f;
         // With this flag the given strength counts again: (0.6 - 0.2) / 0.8 = 0.5.
         i.farApartInSupercruise = true;
       }),
       true, 0.5f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects a negative value, so an output left unwritten for a listed item fails below.
    float signal = -1.0f;
    float raw = -1.0f;
    ASSERT_EQ(RadarItemSignal(c.item, settings, &signal, &raw), c.listed);
    // The zeros in the skipped cases' rows are fillers and are not compared.
    if (!c.listed) continue;
    EXPECT_NEAR(signal, c.signal, 1e-6f);
    EXPECT_NEAR(raw, c.raw, 1e-6f);
  }
}

}  // namespace

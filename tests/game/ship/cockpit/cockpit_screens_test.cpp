// The cockpit screens' frame values: the glitch envelope, the boot mosaic,
// the cloud scroll's wrap, reboots and glitches of one or all screens, the
// boot's shake directions, the screen sounds and the settings checks that
// come before any of it.
#include "game/ship/cockpit/cockpit_screens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/hud/cockpit_panel.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/radar_display.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"
#include "tests/game/ship/cockpit/cockpit_fakes.h"

namespace cockpit_screens_test {

using Radar = cockpit_test::RecordingRadar;
using ScreenAudio = cockpit_test::RecordingCockpitAudio;

// The three times are in seconds and their sum is the length of the glitch. Fields not set here
// stay zero, so a tint of 1 in the first lane can only come from the profile.
ScreenGlitchProfile Profile(float in, float hold, float out) {
  ScreenGlitchProfile profile{};
  profile.fadeIn = in, profile.hold = hold, profile.fadeOut = out;
  profile.values.tint[0] = 1.0f;
  profile.velocityA[0] = 10.0f;
  return profile;
}

ScreenFrame Frame(float dt, float ax = 0.0f, float ay = 0.0f) {
  ScreenFrame frame{};
  frame.velocityA[0] = ax, frame.velocityA[1] = ay;
  frame.dt = dt;
  return frame;
}

// Reads back one lane of a named parameter. A missing name is recorded as a failure and gives -99,
// a value no test here expects, so the test goes on without following a null pointer.
float ScreenValue(CockpitScreen& screen, int block, const char* name, int lane = 0) {
  ScreenParam* param = screen.blocks[block].Find(name);
  EXPECT_NE(param, nullptr) << name;
  return param != nullptr ? param->value[lane] : -99.0f;
}

class CockpitScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to exist before the first symbol is made, and the fatal check keeps the test
    // body from running without it.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    variant_ = oSymbol(oStringA("pEnableRedComponent"));
  }
  void TearDown() override {
    // The fixture's members are destroyed only after TearDown, so the symbol and the screens are
    // emptied here, while the table is still held.
    variant_ = oSymbol();
    screens_.Clear();
    oSymbolTable::ReleaseGlobal();
  }
  CockpitScreen& AddScreen(const char* name, bool surfaces) {
    CockpitScreen screen = CockpitScreens::MakeScreen(name, "audio", variant_);
    screen.hasSurfaces = surfaces;
    screens_.Add(std::move(screen));
    // Refers to the stored screen, not to the local one that was moved from. Tests that keep
    // several screens take their references by index after the last add.
    return screens_.All().back();
  }

  oSymbol variant_;
  CockpitScreens screens_;
};

TEST(CockpitScreenValues, GlitchEnvelopeRisesHoldsAndFalls) {
  const ScreenGlitchProfile profile = Profile(1.0f, 2.0f, 1.0f);
  struct Case {
    float elapsed;
    float intensity;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f},
                        {3.0f, 1.0f}, {3.5f, 0.5f}, {4.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    // The function takes the time remaining, not the time elapsed. With a length of 4, an elapsed
    // 3.5 is passed as 0.5, halfway down the one-second fade out, and gives 0.5.
    EXPECT_NEAR(CockpitScreens::GlitchIntensity(&profile, 4.0f - c.elapsed), c.intensity, 1e-6f);
  }
  EXPECT_EQ(CockpitScreens::GlitchIntensity(nullptr, 2.0f), 0.0f);
  // Zero-length fades never give a value outside [0, 1] or not a number.
  const ScreenGlitchProfile flat = Profile(0.0f, 1.0f, 0.0f);
  // Remaining times at the end, middle and start of the one-second hold. At both ends a fade of
  // length zero could lead to a division by zero.
  for (float r : {0.0f, 0.5f, 1.0f}) {
    const float v = CockpitScreens::GlitchIntensity(&flat, r);
    // Comparisons with a NaN are false, so this one condition rejects it as well as values out of
    // range.
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << r;
  }
}

TEST(CockpitScreenValues, BootMosaicStartsNearPointEightFourAndCapsFromPointSevenSeven) {
  // The points fit a rise of 0.2 a second: 0.8444 + 0.2 * 0.27777 is 0.9, and at 0.77 it is
  // 0.9984, still below the cap. At 0.7778 the line reaches 1, where the cap just under 1 takes
  // over.
  EXPECT_NEAR(CockpitScreens::BootMosaic(0.0f), 0.8444f, 1e-4f);
  EXPECT_FLOAT_EQ(CockpitScreens::BootMosaic(0.27777f), 0.9f);
  EXPECT_LT(CockpitScreens::BootMosaic(0.77f), 0.999999f);
  for (float t : {0.7778f, 1.0f, 4.5f}) EXPECT_FLOAT_EQ(CockpitScreens::BootMosaic(t), 0.999999f) << t;
}

TEST(CockpitScreenValues, WrapKeepsOffsetsInTheUnitIntervalForNegativeValues) {
  // The tiny negative value is the hard case: 1 - 1e-9 rounds to 1.0f in single precision, so
  // subtracting the floor alone would give the excluded upper end.
  for (float x : {-1e-9f, -0.25f, -3.75f, 0.0f, 0.999f, 5.5f, -1.0f}) {
    const float w = CockpitScreens::Wrap(x);
    EXPECT_GE(w, 0.0f) << x;
    EXPECT_LT(w, 1.0f) << x;
  }
  EXPECT_FLOAT_EQ(CockpitScreens::Wrap(-0.25f), 0.75f);
  // A NaN becomes 0, so it cannot live on in an offset that is carried from frame to frame.
  EXPECT_EQ(CockpitScreens::Wrap(std::nanf("")), 0.0f);
}

TEST_F(CockpitScreensTest, NegativeScrollVelocitiesStayInsideTheUnitInterval) {
  CockpitScreen& screen = AddScreen("Surface", true);
  // 200 steps of 1/60 s are about 3.3 seconds. Velocity times time is then about -1.2 and -9.7,
  // far enough to leave the interval more than once without wrapping.
  for (int i = 0; i < 200; ++i) {
    CockpitScreens::UpdateScreen(screen, Frame(1 / 60.0f, -0.37f, -2.9f));
    for (const auto& layer : screen.cloudOffsets) {
      for (float v : layer) ASSERT_TRUE(v >= 0.0f && v < 1.0f) << v;
    }
  }
  // A tolerance of zero asks for the exact stored offset: the parameter must receive the wrapped
  // value itself.
  EXPECT_NEAR(ScreenValue(screen, 3, "pCloudynessScrollA"), screen.cloudOffsets[0][0], 0.0f);
}

TEST_F(CockpitScreensTest, OneScreenRebootHitsTheRadarOnceInNPlusOne) {
  AddScreen("A", true);
  AddScreen("B", true);
  AddScreen("C", false);
  Radar radar;
  SeedGlobalRandom(1234);
  const int trials = 4000;
  // False picks a single target and kind 0 is a reboot. The radar counts as one more target beside
  // the three screens.
  for (int i = 0; i < trials; ++i) screens_.TriggerEffect(false, 0, nullptr, nullptr, 0, &radar);
  // 1/4 with three screens; the generator is seeded, the band allows for it.
  EXPECT_NEAR(radar.reboots / static_cast<double>(trials), 0.25, 0.03);
  // 3 is the booting and the requested flag together. No update runs here to take the request, so
  // repeated reboots leave it at 3, and finding it on each screen shows that each was picked at
  // least once.
  for (const CockpitScreen& screen : screens_.All()) EXPECT_EQ(screen.flags, 3) << screen.name.Text();

  // All: every screen and the radar.
  Radar all;
  // With all targets chosen nothing is left to chance, and the radar is rebooted once, not once
  // for each screen.
  screens_.TriggerEffect(true, 0, nullptr, nullptr, 0, &all);
  EXPECT_EQ(all.reboots, 1);
  // No screens at all: the one reboot goes to the radar.
  CockpitScreens none;
  Radar alone;
  none.TriggerEffect(false, 0, nullptr, nullptr, 0, &alone);
  EXPECT_EQ(alone.reboots, 1);
}

TEST_F(CockpitScreensTest, RebootBootsForFourAndAHalfSecondsWithNewShakeDirections) {
  CockpitScreen& screen = AddScreen("Surface", true);
  EXPECT_FALSE(screen.Booting());
  SeedGlobalRandom(7);
  // A null radar is accepted, and the reboot then reaches the screens alone.
  screens_.TriggerEffect(true, 0, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(screen.flags, CockpitScreen::kBooting | CockpitScreen::kRebootRequested);
  // A step of zero seconds takes the request without moving the boot time, so the mosaic below can
  // be compared with its value at time 0.
  CockpitScreens::UpdateScreen(screen, Frame(0.0f));
  EXPECT_EQ(screen.flags, CockpitScreen::kBooting) << "the request is taken once";
  const float shake = ScreenValue(screen, 0, "pRedComponentShakeDirection1");
  EXPECT_NE(shake, 1.0f) << "a new direction replaces the initial (1, 0)";
  // Both blocks must get the same direction, so one draw is shared between them.
  EXPECT_EQ(ScreenValue(screen, 1, "pRedComponentShakeDirection1"), shake);
  EXPECT_NEAR(ScreenValue(screen, 0, "pMosaicPercentage"), 0.8444f, 1e-4f);
  EXPECT_EQ(ScreenValue(screen, 0, "pEnableGlitch"), 1.0f);
  CockpitScreens::UpdateScreen(screen, Frame(0.27777f));
  EXPECT_FLOAT_EQ(ScreenValue(screen, 1, "pMosaicPercentage"), 0.9f);
  EXPECT_EQ(ScreenValue(screen, 0, "pRedComponentShakeDirection1"), shake) << "no new direction without a request";
  // The boot time stands at 0.27777, so four more seconds give 4.27777 and the fifth passes 4.5.
  // The time must stop at exactly 4.5, not at 5.27777.
  for (int i = 0; i < 5; ++i) CockpitScreens::UpdateScreen(screen, Frame(1.0f));
  EXPECT_FALSE(screen.Booting());
  EXPECT_EQ(screen.bootTime, 4.5f);
  EXPECT_EQ(ScreenValue(screen, 0, "pEnableGlitch"), 0.0f);
}

TEST_F(CockpitScreensTest, GlitchesStartOnlyOnSurfacesWithProfilesAndOneAtATime) {
  AddScreen("Surface", true);
  AddScreen("MovieOnly", false);
  CockpitScreen& surface = screens_.All()[0];
  CockpitScreen& movie = screens_.All()[1];
  const ScreenGlitchProfile profiles[] = {Profile(1.0f, 2.0f, 1.0f)};
  screens_.TriggerEffect(true, 1, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(surface.Glitching()) << "no profiles: nothing";
  // Kind 1 is a glitch. With a single profile in the list the choice is fixed, and the remaining
  // time starts at 1 + 2 + 1 = 4.
  screens_.TriggerEffect(true, 1, nullptr, profiles, 1, nullptr);
  EXPECT_TRUE(surface.Glitching());
  EXPECT_FALSE(movie.Glitching()) << "a screen without surfaces never glitches";
  EXPECT_EQ(surface.glitchRemaining, 4.0f);
  CockpitScreens::UpdateScreen(surface, Frame(1.5f));
  // 1.5 of the 4 seconds have run. A restart would put the remaining time back to 4 instead of
  // leaving 2.5.
  screens_.TriggerEffect(true, 1, nullptr, profiles, 1, nullptr);
  EXPECT_EQ(surface.glitchRemaining, 2.5f) << "a running glitch is not restarted";
  // The tint follows the intensity (1 in the hold) from the base values.
  ScreenEffectValues base{};
  surface.baseValues = &base;
  // Leaves 2 seconds, so 2 have elapsed, inside the hold from 1 to 3. The base tint is 0 and the
  // profile's is 1, so full intensity gives exactly 1.
  CockpitScreens::UpdateScreen(surface, Frame(0.5f));
  EXPECT_EQ(surface.glitchIntensity, 1.0f);
  EXPECT_EQ(ScreenValue(surface, 2, "pGuiTint"), 1.0f);
  // Other kinds do nothing.
  const uint8_t flags = surface.flags;
  screens_.TriggerEffect(true, 2, nullptr, profiles, 1, nullptr);
  EXPECT_EQ(surface.flags, flags);
}

TEST_F(CockpitScreensTest, WritesCountChangesOnlyWhenAValueDiffers) {
  CockpitScreen& screen = AddScreen("Surface", true);
  ScreenParam* param = screen.blocks[0].Find("pAnimationTime");
  ASSERT_NE(param, nullptr);
  // Making the screen has already counted one change. The parameter then holds 4.5, the boot's end
  // time, which is why setting 4.5 again counts nothing.
  EXPECT_EQ(param->changes, 1u);
  param->Set(4.5f);
  EXPECT_EQ(param->changes, 1u) << "the same value";
  param->Set(1.0f);
  EXPECT_EQ(param->changes, 2u);
}

TEST_F(CockpitScreensTest, AudioAnnouncesOnceAndSummarisesShownScreens) {
  CockpitPanel hidden("Hidden", nullptr, true);
  AddScreen("A", true);
  AddScreen("B", true);
  CockpitScreen& a = screens_.All()[0];
  CockpitScreen& b = screens_.All()[1];
  b.panel = &hidden;  // neither shown flag set
  // The times and flags are written directly, so the expected lines depend on neither a trigger
  // nor an update.
  a.bootTime = 1.0f, a.flags = CockpitScreen::kBooting;
  b.bootTime = 0.5f, b.flags = CockpitScreen::kBooting;
  ScreenAudio audio;
  screens_.UpdateAudio(audio);
  screens_.UpdateAudio(audio);
  // The order matters: the announcements come first, then the boot and glitch lines of each
  // screen, then the cue and the summary. B reports 0 although its boot time is 0.5, because its
  // panel is hidden, and the summary takes A's time.
  const std::vector<std::string> once = {"add A audio",
                                         "add B audio",
                                         "boot A 1.000000/4.500000",
                                         "glitch A 0.000000",
                                         "boot B 0.000000/4.500000",
                                         "glitch B 0.000000",
                                         "boot cue",
                                         "boot times 1.000000/4.500000",
                                         "glitch times 0.000000/0.000000"};
  // Must be fatal, since the range copied below would run past the end of a shorter list.
  ASSERT_GE(audio.calls.size(), once.size());
  EXPECT_EQ(std::vector<std::string>(audio.calls.begin(), audio.calls.begin() + once.size()), once);
  // The second call repeats all but the two add lines: 9 + 7 = 16. The boot cue is among the
  // repeated lines.
  EXPECT_EQ(audio.calls.size(), once.size() * 2 - 2) << "announced only once";
}

// A settings block in the resource arena, with its texts and arrays after
// the record.
class CockpitSettingsTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kBytes = 2048;
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBytes, 16));
    // Zeroed memory means that slots and counts a test leaves alone read as null and 0.
    std::memset(block_, 0, kBytes);
    used_ = sizeof(CockpitUISettings);
    // The observer is handed this fixture as its user pointer, so TearDown has to unregister it
    // before the fixture is destroyed.
    SetObjectLogObserver(&CockpitSettingsTest::Observe, this);
  }
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    ResourceArena::Get()->Free(block_);
    ResourceArena::Stop();
  }
  static void Observe(uint32_t, const oStringA& line, void* user) {
    static_cast<CockpitSettingsTest*>(user)->log_.push_back(line.Text());
  }
  CockpitUISettings& Settings() { return *reinterpret_cast<CockpitUISettings*>(block_); }
  // Hands out the next free part of the block, rounded up to 16 bytes: a used_ of 100 becomes 112.
  // Nothing here compares used_ with kBytes, so a test must keep its total within the block.
  template <class T>
  T* Place(uint32_t count) {
    used_ = (used_ + 15) & ~15u;
    T* at = reinterpret_cast<T*>(block_ + used_);
    used_ += count * sizeof(T);
    return at;
  }
  Ptr32<const char> Text(const char* text) {
    char* at = Place<char>(static_cast<uint32_t>(std::strlen(text) + 1));
    std::memcpy(at, text, std::strlen(text) + 1);
    return Ptr32<const char>(at);
  }
  // Made afresh on each call from the block as it then stands. A smaller size presents the same
  // memory as a shorter block.
  CockpitSettingsReader Reader(uint32_t bytes = kBytes) { return CockpitSettingsReader(block_, bytes); }

  uint8_t* block_ = nullptr;
  uint32_t used_ = 0;
  std::vector<std::string> log_;
};

TEST_F(CockpitSettingsTest, DefinitionsWithASlotOutsideTheBlockAreSkippedWithALogLine) {
  CockpitScreenDef* defs = Place<CockpitScreenDef>(3);
  defs[0].model = Text("ScreenModel");
  defs[0].node = Text("NodeA");
  defs[1].movie = Text("InfoPanel");
  // Points 64 bytes past the block's end, so the slot is not null but must still be refused.
  defs[1].node = Ptr32<const char>::FromOffset(ResourceArena::Get()->OffsetOf(block_) + kBytes + 64);
  defs[2].movie = Text("GaugePanel");
  defs[2].overlays = Ptr32<const CockpitOverlayEntry>(Place<CockpitOverlayEntry>(1));
  defs[2].overlayCount = 1000;  // runs past the block
  Settings().screens = Ptr32<const CockpitScreenDef>(defs);
  Settings().screenCount = 3;
  const std::vector<CheckedScreenDef> screens = Reader().Screens();
  // Only the first definition survives. A bad one is dropped alone, with one log line each for the
  // second and third.
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_STREQ(screens[0].model, "ScreenModel");
  EXPECT_EQ(log_.size(), 2u);

  // A count that runs past the block: no definition at all.
  Settings().screenCount = 0x10000000u;
  // The size check must also withstand overflow: this count times a 16-byte record is 2^32, which
  // is 0 in 32 bits.
  EXPECT_TRUE(Reader().Screens().empty());
  // A block shorter than the record reads as none.
  EXPECT_EQ(Reader(100).Settings(), nullptr);
  EXPECT_TRUE(Reader(100).Screens().empty());
}

TEST_F(CockpitSettingsTest, UnterminatedTextsAndBadTablesReadAsEmpty) {
  CockpitScaleEntry* scales = Place<CockpitScaleEntry>(2);
  scales[0] = {Text("screenmodel"), 2.0f};
  scales[1] = {Text("SCREENMODEL"), 3.0f};
  Settings().scales = Ptr32<const CockpitScaleEntry>(scales);
  Settings().scaleCount = 2;
  EXPECT_EQ(Reader().ScaleOf("ScreenModel"), 3.0f) << "the last match wins, letter case ignored";
  EXPECT_EQ(Reader().ScaleOf("Other"), 1.0f);
  scales[1].name = Ptr32<const char>::FromOffset(1);  // outside the block
  // The first entry is still valid and would give 2, so a result of 1 shows that one bad name
  // discards the whole table, unlike the screen definitions.
  EXPECT_EQ(Reader().ScaleOf("ScreenModel"), 1.0f) << "a bad table is empty";

  ScreenGlitchProfile* profiles = Place<ScreenGlitchProfile>(2);
  Settings().glitchProfiles = Ptr32<const ScreenGlitchProfile>(profiles);
  Settings().glitchProfileCount = 2;
  uint32_t count = 0;
  // The profiles are returned in place, as a pointer into the block, not as a copy.
  EXPECT_EQ(Reader().GlitchProfiles(&count), profiles);
  EXPECT_EQ(count, 2u);
  Settings().glitchProfileCount = 100;
  EXPECT_EQ(Reader().GlitchProfiles(&count), nullptr);
  // The count held 2 from the call before, so a refused table must also reset it.
  EXPECT_EQ(count, 0u);

  // A text that runs to the block's end without its terminator.
  std::memset(block_ + kBytes - 8, 'x', 8);
  Settings().cockpitItem = Ptr32<const char>(reinterpret_cast<const char*>(block_ + kBytes - 8));
  // The search for the terminator has to stop at the block's last byte and give null, not a
  // shortened text.
  EXPECT_EQ(Reader().CockpitItem(), nullptr);
}

}  // namespace cockpit_screens_test

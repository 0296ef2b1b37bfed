// The map cameras: the galaxy map camera's block (refusals, degrees, the
// smallest distance raised above 0), the dolly, the focus box, the crane
// snap, flights and their easing, the home glide and the reopen time, the
// hold, the pad's pull and the transform.
#include "game/galaxymap/map_camera_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace map_camera_controller_test {

// Raw bytes of a camera parameter block that passes the read, so a test can spoil or change one
// float by its byte offset. Angles are in degrees here. The default and home angles differ (30 and
// 60, 10 and 0), which lets a test tell which pair a camera took.
struct Block {
  uint8_t bytes[GalaxyMapCameraParameters::kBlockBytes] = {};
  Block() {
    Set(8, 0.05f);     // PitchSpeed
    Set(12, 0.05f);    // YawSpeed
    Set(16, 1.0f);     // DollySpeed
    Set(20, 1.0f);     // TranslateSpeed
    Set(24, -10.0f);   // MinPitch
    Set(28, 80.0f);    // MaxPitch
    Set(32, 30.0f);    // DefaultPitch
    Set(40, 5.0f);     // MinDistance
    Set(44, 6000.0f);  // MaxDistance
    Set(48, 40.0f);    // SystemDistance
    Set(52, 0.25f);    // PitchSmoothing
    Set(56, 0.25f);    // YawSmoothing
    Set(60, 10.0f);    // DefaultYaw
    Set(64, 0.5f);     // FocusSmoothing
    Set(68, 1.0f);     // SnapStrength
    Set(72, 5.0f);     // SnapRadius
    Set(76, 1.0f);     // FlyToTime
    Set(80, 3.0f);     // HomeTime
    Set(84, 60.0f);    // HomePitch
    Set(88, 0.0f);     // HomeYaw
    Set(92, 300.0f);   // ReopenResetTime
  }
  void Set(size_t offset, float v) { std::memcpy(bytes + offset, &v, 4); }
  GalaxyMapCameraParameters Read() const {
    GalaxyMapCameraParameters p;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(GalaxyMapCameraParameters::Read(bytes, sizeof bytes, &p));
    return p;
  }
};

const oVector4 kSol(49985.0f, 40985.0f, 24105.0f, 0.0f);

TEST(MapCameraTest, TheBlockIsCheckedAndTheSmallestDistanceStaysAboveZero) {
  Block block;
  GalaxyMapCameraParameters p;
  // The last float takes bytes 92 to 95, so a block of 95 bytes is one short.
  EXPECT_FALSE(GalaxyMapCameraParameters::Read(block.bytes, 95, &p));
  for (size_t offset : {8u, 40u, 92u}) {
    Block bad;
    bad.Set(offset, std::nanf(""));
    EXPECT_FALSE(GalaxyMapCameraParameters::Read(bad.bytes, sizeof bad.bytes, &p)) << offset;
    bad.Set(offset, INFINITY);
    EXPECT_FALSE(GalaxyMapCameraParameters::Read(bad.bytes, sizeof bad.bytes, &p)) << offset;
  }
  Block unread;  // bytes 0-7 and 36-39 are not read
  unread.Set(0, std::nanf(""));
  unread.Set(36, std::nanf(""));
  p = unread.Read();
  // Angles come out in radians (0.017453292 is pi / 180), so 30 degrees reads as about 0.5236;
  // distances keep their value.
  EXPECT_FLOAT_EQ(p.defaultPitch, 30.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(p.maxPitch, 80.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(p.systemDistance, 40.0f);

  for (float given : {0.0f, -3.0f}) {
    Block zero;
    zero.Set(40, given);
    zero.Set(48, 0.0f);  // the opening distance 0 as well
    GalaxyMapCameraController camera(zero.Read());
    // 2^-23 takes the place of both 0 and -3. A distance of 0 could not be doubled back out again.
    EXPECT_FLOAT_EQ(camera.Parameters().minDistance, 1.1920929e-7f);
    camera.Initialise(kSol, false, false);
    camera.inputs.dolly = -50.0f;
    for (int frame = 0; frame < 20; ++frame) camera.Advance(1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(camera.current.distance)) << given;
    EXPECT_GT(camera.current.distance, 0.0f);
    EXPECT_TRUE(std::isfinite(camera.transform.translation.x()));
  }
}

TEST(MapCameraTest, EachMovementComesToRestOnItsTargetFarFromTheOrigin) {
  // Near Sol a light year's 1/256 is the smallest step a coordinate can take:
  // the smoothing must land on the target rather than stall short of it.
  struct Case {
    const char* what;
    void (*move)(MapCameraState&);
  } const cases[] = {
      {"the focus across", [](MapCameraState& t) { t.focus = t.focus + oVector4(3.0f, 0.0f, -7.3f, 0.0f); }},
      {"the focus up", [](MapCameraState& t) { t.focus = t.focus + oVector4(0.0f, 2.0f, 0.0f, 0.0f); }},
      {"the yaw", [](MapCameraState& t) { t.yaw += 0.7f; }},
      {"the pitch", [](MapCameraState& t) { t.pitch -= 0.3f; }},
      {"the zoom", [](MapCameraState& t) { t.distance = 777.0f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block block;
    block.Set(64, 0.2f);  // FocusSmoothing
    GalaxyMapCameraController camera(block.Read());
    camera.Initialise(kSol, false, false);
    camera.Advance(0.1f);
    // Writes the target directly, past the inputs, so the current state has to catch up through
    // the smoothing alone.
    c.move(camera.target);
    camera.Advance(0.1f);
    EXPECT_TRUE(camera.IsMoving());
    // Starts at 1 for the frame advanced just above. The limit of 2000 turns a stalled movement
    // into a failed check instead of an endless loop.
    int frames = 1;
    for (; frames < 2000 && camera.IsMoving(); ++frames) camera.Advance(0.1f);
    EXPECT_FALSE(camera.IsMoving()) << "still moving after " << frames << " frames";
    // Exact equality: a coordinate resting one step of 1/256 short would already fail. The same
    // six values are compared in each case, so one movement may not leave another part off its
    // target.
    EXPECT_EQ(camera.current.focus.x(), camera.target.focus.x());
    EXPECT_EQ(camera.current.focus.y(), camera.target.focus.y());
    EXPECT_EQ(camera.current.focus.z(), camera.target.focus.z());
    EXPECT_EQ(camera.current.yaw, camera.target.yaw);
    EXPECT_EQ(camera.current.pitch, camera.target.pitch);
    EXPECT_EQ(camera.current.distance, camera.target.distance);
  }
}

TEST(MapCameraTest, DollyDoublesTheTargetUpToTheLargestDistance) {
  GalaxyMapCameraController camera(Block().Read());
  camera.Initialise(kSol, false, false);
  // Set once, yet it acts in all nine frames, so Advance does not clear it. The doubling is per
  // frame, not per second.
  camera.inputs.dolly = 1.0f;
  std::vector<float> targets;
  for (int frame = 0; frame < 9; ++frame) {
    camera.Advance(1.0f / 60.0f);
    targets.push_back(camera.target.distance);
  }
  // From the opening distance of 40 the target runs 80, 160 and so on to 5120, whose double,
  // 10240, is cut to the MaxDistance of 6000.
  EXPECT_EQ(targets, (std::vector<float>{80, 160, 320, 640, 1280, 2560, 5120, 6000, 6000}));
  camera.inputs.dolly = -20.0f;
  camera.Advance(1.0f / 60.0f);
  // Twenty halvings of 6000 would give about 0.006, so the target stops at MinDistance.
  EXPECT_FLOAT_EQ(camera.target.distance, 5.0f);
  EXPECT_FLOAT_EQ(camera.ZoomInputRate(), 20.0f);
}

TEST(MapCameraTest, TheFocusStaysInTheBoxAndSnapsToWholeLightYearsWhenTheCraneIsLetGo) {
  GalaxyMapCameraController camera(Block().Read());
  camera.Initialise(kSol, false, false);
  camera.inputs.translateX = 1e6f;
  camera.inputs.translateY = -1e6f;
  camera.inputs.crane = 1e6f;
  camera.inputs.craning = true;
  camera.Advance(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(camera.target.focus.y(), 50000.0f);
  EXPECT_GE(camera.target.focus.x(), 0.0f);
  EXPECT_LE(camera.target.focus.x(), 100000.0f);
  EXPECT_GE(camera.target.focus.z(), 0.0f);
  EXPECT_LE(camera.target.focus.z(), 100000.0f);

  struct Case {
    bool craning;
    float crane;
    float y;  // after the frame, from 40000.6
  };
  // With the crane held, an idle crane input leaves 40000.6 alone. Once let go, the height moves
  // to the nearest whole number, 40001, where rounding down would give 40000.
  const Case cases[] = {{true, 0.0f, 40000.6f}, {false, 0.0f, 40001.0f}};
  for (const Case& c : cases) {
    GalaxyMapCameraController snapping(Block().Read());
    snapping.Initialise(kSol, false, false);
    snapping.target.focus = oVector4(kSol.x(), 40000.6f, kSol.z(), 0.0f);
    snapping.inputs.craning = c.craning;
    snapping.inputs.crane = c.crane;
    snapping.Advance(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(snapping.target.focus.y(), c.y) << c.craning;
  }
}

TEST(MapCameraTest, FlightsEaseFromTheCurrentStateAndOnlyZoomInWhenAlreadyThere) {
  GalaxyMapCameraController camera(Block().Read());
  // A height of 40985.7 opens at 40985; rounding to the nearest, as the crane snap does, would
  // give 40986.
  camera.Initialise(kSol + oVector4(0.0f, 0.7f, 0.0f, 0.0f), false, false);
  EXPECT_FLOAT_EQ(camera.target.focus.y(), 40985.0f);  // rounded down
  camera.FlyTo(kSol + oVector4(0.0f, 0.9f, 0.0f, 0.0f));
  EXPECT_FALSE(camera.IsTransitionRunning());  // already there within the system distance

  // Farther out over the same focus: the flight only zooms in.
  camera.target.distance = camera.current.distance = 600.0f;
  camera.FlyTo(kSol);
  EXPECT_TRUE(camera.IsTransitionRunning());
  EXPECT_FLOAT_EQ(camera.target.distance, 40.0f);
  // The logarithm takes 1 plus half the change in distance: 1 + (600 - 40) / 2 = 281. The rate is
  // progress per second, so this flight lasts about 2.95 s.
  EXPECT_FLOAT_EQ(camera.rate, 1.0f / (0.5f + std::log10(281.0f)));
  EXPECT_FLOAT_EQ(camera.target.focus.x(), kSol.x());

  // A flight 100 LY away: a quarter of the way in time is an eighth of the way.
  GalaxyMapCameraController flying(Block().Read());
  flying.Initialise(kSol, false, false);
  const oVector4 goal = kSol + oVector4(100.0f, 0.0f, 0.0f, 0.0f);
  flying.FlyTo(goal);
  // Here the focus moves by 100 and the distance stays at 40, so the logarithm takes 1 + 100 and
  // the flight lasts about 2.5 s.
  const float rate = 1.0f / (0.5f + std::log10(101.0f));
  EXPECT_FLOAT_EQ(flying.rate, rate);
  flying.Advance(0.25f / rate);
  EXPECT_NEAR(flying.progress, 0.25f, 1e-6f);
  // Ease(0.25) is 0.125, and 0.125 * 100 = 12.5. The tolerance leaves room for x's step of 1/256.
  EXPECT_NEAR(flying.current.focus.x() - kSol.x(), 12.5f, 1e-2f);
  EXPECT_GT(flying.focusSpeed, 0.0f);
  EXPECT_TRUE(flying.IsMoving());
  flying.Advance(0.5f / rate);
  EXPECT_NEAR(flying.current.focus.x() - kSol.x(), 87.5f, 1e-2f);
  flying.Advance(1.0f / rate);
  EXPECT_FALSE(flying.IsTransitionRunning());
  EXPECT_FLOAT_EQ(flying.current.focus.x(), goal.x());

  // The values fit 2t^2 up to one half and 1 - 2(1 - t)^2 after it; a smoothstep curve would give
  // 0.156 at 0.25.
  const float eases[][2] = {{0.0f, 0.0f}, {0.25f, 0.125f}, {0.5f, 0.5f}, {0.75f, 0.875f}, {1.0f, 1.0f}};
  for (const auto& e : eases) EXPECT_FLOAT_EQ(MapCameraController::Ease(e[0]), e[1]);
}

TEST(MapCameraTest, ReopeningAfterTheResetTimeGlidesInFromTheHomeView) {
  GalaxyMapCameraController camera(Block().Read());
  struct Case {
    bool host, hold;
    double now, last;
    bool home;
  };
  // Against a reset time of 300, 200 seconds is too soon and exactly 300 is enough. Without host,
  // or with hold set, even 1000 does not bring the camera home.
  const Case cases[] = {{true, false, 1000.0, 800.0, false},
                        {true, false, 1000.0, 700.0, true},
                        {true, false, 1000.0, 699.0, true},
                        {false, false, 1000.0, 0.0, false},
                        {true, true, 1000.0, 0.0, false}};
  for (const Case& c : cases) {
    camera.hold = c.hold;
    EXPECT_EQ(camera.ShouldReturnHome(c.host, c.now, c.last), c.home) << c.now - c.last;
  }
  camera.hold = false;
  camera.Initialise(kSol, true, false);
  // The glide starts at MaxDistance and off to the side of its goal: x is 6500 less than in kSol
  // and z 15000 more.
  EXPECT_FLOAT_EQ(camera.current.distance, 6000.0f);
  EXPECT_FLOAT_EQ(camera.current.focus.x(), 43485.0f);
  EXPECT_FLOAT_EQ(camera.current.focus.z(), 39105.0f);
  EXPECT_FLOAT_EQ(camera.current.pitch, 30.0f * 0.017453292f);
  EXPECT_TRUE(camera.interpolateAngles);
  // 90 frames are 1.5 s of the 3 s HomeTime. Ease(0.5) is 0.5, so the distance is midway between
  // 6000 and 40, which is 3020.
  for (int frame = 0; frame < 90; ++frame) camera.Advance(1.0f / 60.0f);  // half the home time
  EXPECT_NEAR(camera.current.distance, 3020.0f, 1.0f);
  for (int frame = 0; frame < 100; ++frame) camera.Advance(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(camera.current.distance, 40.0f);
  EXPECT_FLOAT_EQ(camera.current.pitch, 60.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(camera.current.focus.x(), kSol.x());
  EXPECT_FALSE(camera.IsMoving());

  // In stereo the system view opens level.
  GalaxyMapCameraController stereo(Block().Read());
  stereo.Initialise(kSol, false, true);
  EXPECT_EQ(stereo.current.pitch, 0.0f);
}

TEST(MapCameraTest, HoldFreezesTheCameraAndTheOpening) {
  GalaxyMapCameraController camera(Block().Read());
  camera.Initialise(kSol, false, false);
  camera.hold = true;
  camera.inputs.dolly = 1.0f;
  const MapCameraState before = camera.current;
  camera.Advance(1.0f / 60.0f);
  camera.Initialise(kSol + oVector4(500.0f, 0.0f, 0.0f, 0.0f), true, false);
  EXPECT_EQ(camera.target.distance, 40.0f);
  EXPECT_EQ(camera.current.focus.x(), before.focus.x());
  EXPECT_FALSE(camera.IsTransitionRunning());

  Block same;
  // An empty range of distances, over which a fraction would divide by zero; ZoomFraction has to
  // give 0.
  same.Set(44, 5.0f);  // MaxDistance = MinDistance
  GalaxyMapCameraController flat(same.Read());
  flat.Initialise(kSol, false, false);
  EXPECT_EQ(flat.ZoomFraction(), 0.0f);
  GalaxyMapCameraController normal(Block().Read());
  normal.PlaceAt(kSol);
  // PlaceAt goes below the MinDistance of 5 and puts the eye on the point itself: an offset of
  // 2^-23 vanishes in the rounding of coordinates as large as kSol's.
  EXPECT_FLOAT_EQ(normal.current.distance, 1.1920929e-7f);
  EXPECT_FLOAT_EQ(normal.transform.translation.x(), kSol.x());
}

TEST(MapCameraTest, ThePadPullsTowardsTheCentredSystemAndTheTransformLooksAtTheFocus) {
  GalaxyMapCameraController camera(Block().Read());
  camera.Initialise(kSol, false, false);
  camera.snap.active = true;
  camera.snap.hasSystem = true;
  camera.snap.system = kSol + oVector4(0.0f, 3.0f, 2.0f, 0.0f);
  camera.Update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(camera.target.focus.z(), kSol.z() + 2.0f);  // the whole way: no translation
  EXPECT_FLOAT_EQ(camera.target.focus.y(), kSol.y());         // the height is not pulled
  // The distance is measured across, without the height: 2, not the 3.6 that the height of 3 would
  // make it. The factor is therefore sqrt(0.6), about 0.775.
  EXPECT_FLOAT_EQ(camera.snapFactor, std::sqrt(1.0f - 2.0f / 5.0f));
  // The first pull left the focus at z + 2, so this system is 6 away from it, against a radius of
  // 5.
  camera.snap.system = kSol + oVector4(6.0f, 0.0f, 2.0f, 0.0f);  // beyond the snap radius
  // Cleared so that the value from the pull before cannot pass for this frame's.
  camera.snapFactor = 0.0f;
  camera.Update(1.0f / 60.0f);
  EXPECT_EQ(camera.snapFactor, 0.0f);

  const oVector4 focus(10.0f, 20.0f, 30.0f, 0.0f);
  MapCameraState s;
  s.focus = focus;
  s.distance = 10.0f;
  s.pitch = 0.5f;
  s.yaw = 1.0f;
  const oMatrix44 m = MapCameraController::Transform(s);
  const oVector4 eye = m.translation;
  EXPECT_GT(eye.y(), focus.y());  // a positive pitch looks down
  EXPECT_NEAR(Length3f(oVector4(eye.x(), eye.y(), eye.z(), 0.0f) - focus), 10.0f, 1e-4f);
  // Row 2 is the view direction: going the distance of 10 along it from the eye ends on the focus.
  const oVector4 ahead = oVector4(eye.x(), eye.y(), eye.z(), 0.0f) + m.rows[2] * oVector4::Splat(10.0f);
  EXPECT_NEAR(Length3f(ahead - focus), 0.0f, 1e-4f);
}

}  // namespace map_camera_controller_test

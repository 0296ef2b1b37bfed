/*
 * Runs HmdDevice against the scripted shmd runtime and compares its answers with numbers worked
 * out from the script. A test fills in a Script, installs it with SetScript, creates a device and
 * then reads the device's results, or the calls and frames the runtime recorded. Script and clock
 * are shared by the whole process, so the script has to be in place before Create, and the fixture
 * clears it after each test. Matrices are checked element by element, or by sending points through
 * them with Project.
 */
#include "engine/input/hmd/hmd_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/graphics/hmd_distortion_operator.h"
#include "platform/hmd/shmd.h"

namespace {

// Matrices here act on row vectors, so row 3 holds the translation: At(m, 3, 2) is a pose's z
// position, and rows 0 to 2 are its axes.
float At(const oMatrix44& m, int row, int col) {
  float v[4];
  m.Row(row).Store(v);
  return v[col];
}

// The list is kept in a local so that both iterators come from the same container, which two
// separate calls to Calls() would not guarantee.
bool Called(const char* name) {
  auto calls = shmd::Calls();
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

// The common starting point: a DK2 on monitor 1, a frame interval of 1/75 s, two latencies of 4 ms
// and 6 ms, and scan-out kind 2. It is returned by value, so a test can change its own copy before
// installing it.
shmd::Script Dk2Script() {
  shmd::Script s;
  s.desc = shmd::VirtualDesc(shmd::kKindDK2);
  s.desc.monitor = 1;
  s.timing = {1.0f / 75.0f, 0.004f, 0.006f, 2};
  return s;
}

class HmdDeviceTest : public ::testing::Test {
 protected:
  // The script outlives the fixture object; left in place, it would give the next test a headset
  // that it did not ask for.
  void TearDown() override { shmd::ClearScript(); }
};

// The second argument of Create is the mode: 0 accepts nothing but a real HMD, while 1 and 2 can
// end with a virtual one. IsValid has to agree with what Create returned.
TEST_F(HmdDeviceTest, WithoutARuntimeHmdOnlyTheVirtualModesSucceed) {
  shmd::ClearScript();
  struct Case {
    int32_t mode;
    bool created;
  } cases[] = {{0, false}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    HmdDevice device;
    EXPECT_EQ(device.Create(shmd::kKindDK1, c.mode), c.created) << c.mode;
    EXPECT_EQ(device.IsValid(), c.created);
  }
}

TEST_F(HmdDeviceTest, RealHmdGetsItsCapabilitiesAndTrackingAndFailsWhenTrackingDoesNotConfigure) {
  shmd::SetScript(Dk2Script());
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  EXPECT_TRUE(Called("SetEnabledCaps"));
  HmdDevice::HmdInfo info;
  device.GetHmdInfo(&info);
  // The 4 comes from the scripted headset. The kind passed to Create is 0 here and plays no part
  // when a real HMD is opened.
  EXPECT_EQ(info.kind, 4);
  EXPECT_TRUE(info.hasPositionTracking);
  EXPECT_GT(info.cameraFrustumH, 0.0f);

  shmd::Script noTracking = Dk2Script();
  noTracking.trackingConfigures = false;
  shmd::SetScript(noTracking);
  HmdDevice refused;
  EXPECT_FALSE(refused.Create(0, 0));
  EXPECT_FALSE(refused.IsValid());
  // Mode 1 falls back to a virtual HMD of the kind asked for.
  EXPECT_TRUE(refused.Create(shmd::kKindDK1, 1));
  // info still holds the first device's values, tracking true and a frustum above 0, so the checks
  // below also prove that GetHmdInfo overwrites these fields for a virtual HMD instead of leaving
  // them alone.
  refused.GetHmdInfo(&info);
  EXPECT_EQ(info.kind, 1);
  EXPECT_FALSE(info.hasPositionTracking);
  EXPECT_EQ(info.cameraFrustumH, 0.0f);

  // Even a virtual HMD needs a started runtime, so mode 1 fails here although it succeeds when
  // just the headset or its tracking is missing.
  shmd::Script noRuntime = Dk2Script();
  noRuntime.runtimeStarts = false;
  shmd::SetScript(noRuntime);
  HmdDevice none;
  EXPECT_FALSE(none.Create(shmd::kKindDK1, 1));
}

TEST_F(HmdDeviceTest, KindsAndScanOutKindsAreReportedInTheirRanges) {
  struct Case {
    int32_t runtimeKind;
    // Kinds 0, 1, 2 and 4 are reported unchanged, while 3 and 9 both come out as 5. No script is
    // set for this loop, so mode 2 builds a virtual HMD of the kind given.
    uint8_t kind;
  } kinds[] = {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 4}, {9, 5}};
  for (const Case& c : kinds) {
    HmdDevice device;
    ASSERT_TRUE(device.Create(c.runtimeKind, 2));
    HmdDevice::HmdInfo info;
    device.GetHmdInfo(&info);
    EXPECT_EQ(info.kind, c.kind) << c.runtimeKind;
  }
  for (int32_t scanOut : {-1, 0, 3, 4, 7}) {
    shmd::Script s = Dk2Script();
    s.timing.scanOutKind = scanOut;
    shmd::SetScript(s);
    HmdDevice device;
    ASSERT_TRUE(device.Create(0, 0));
    // 0 to 3 pass through and values outside that range are folded into 4, so -1 and 7 both read
    // back as 4.
    EXPECT_EQ(device.GetTimingInfo().scanOutKind, scanOut >= 0 && scanOut <= 3 ? scanOut : 4) << scanOut;
  }
}

TEST_F(HmdDeviceTest, DisplayIsFoundInDirectModeAndOnAnExtendedDesktopOnlyWithItsMonitor) {
  shmd::Script s = Dk2Script();
  // In direct mode the display is found without a monitor, so -1 does no harm. With the extended
  // desktop flag added below, the same -1 makes GetDisplayInfo fail, and it succeeds again once
  // the monitor is 2.
  s.desc.monitor = -1;
  shmd::SetScript(s);
  HmdDevice direct;
  ASSERT_TRUE(direct.Create(0, 0));
  HmdDevice::DisplayInfo info;
  EXPECT_FALSE(direct.IsExtendedDesktop());
  EXPECT_TRUE(direct.GetDisplayInfo(&info));
  EXPECT_EQ(info.width, 1920);

  // s is built up step by step: the flag set here stays on for the third device too, and each
  // change takes effect through a new SetScript before the next Create.
  s.desc.hmdCaps |= shmd::kHmdCapExtendDesktop;
  shmd::SetScript(s);
  HmdDevice lost;
  ASSERT_TRUE(lost.Create(0, 0));
  EXPECT_TRUE(lost.IsExtendedDesktop());
  EXPECT_FALSE(lost.GetDisplayInfo(&info));

  s.desc.monitor = 2;
  shmd::SetScript(s);
  HmdDevice found;
  ASSERT_TRUE(found.Create(0, 0));
  EXPECT_TRUE(found.GetDisplayInfo(&info));
  EXPECT_EQ(info.monitor, 2);
}

TEST_F(HmdDeviceTest, PosesFollowTheTimelineLoseTheirPositionAndRecentreOnTheCurrentYaw) {
  shmd::Script s = Dk2Script();
  // Each entry is a time, a yaw and a position x, y, z. An entry holds until the next one begins,
  // with no blending: at 0.5 z is still -0.3, where interpolation would give -0.4.
  s.poses = {{0.0, 0.0f, 0.1f, 0.2f, -0.3f}, {1.0, 0.5f, 0.0f, 0.0f, -0.5f}};
  // The interval includes its start but not its end: at 2.0 the 0x02 bit drops out of the flags
  // and at 3.0 it is back. The 0x01 bit stays set throughout.
  s.positionLost = {{2.0, 3.0}};
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  oMatrix44 m;
  EXPECT_EQ(device.PoseAt(0.5, &m), 0x03u);
  EXPECT_FLOAT_EQ(At(m, 3, 2), -0.3f);
  EXPECT_EQ(device.PoseAt(2.0, &m), 0x01u);
  EXPECT_EQ(device.PoseAt(3.0, &m), 0x03u);
  EXPECT_NEAR(At(m, 2, 0), std::sin(0.5f), 1e-6f);

  // The right eye sits along the head's own x axis.
  device.EyePoseAt(1, 3.0, &m);
  // With yaw 0.5 the head's x axis is (cos 0.5, 0, -sin 0.5). Moving 0.032 along it from (0, 0,
  // -0.5) gives x of about 0.0281 and z of about -0.5153.
  EXPECT_NEAR(At(m, 3, 0), 0.032f * std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(At(m, 3, 2), -0.5f - 0.032f * std::sin(0.5f), 1e-6f);

  // The clock has to pass 1.0 so that the yaw in force is 0.5 when RecenterPose reads it.
  // Recentring on the first entry's yaw of 0 would leave the pose at 3.0 showing cos 0.5, about
  // 0.878, instead of 1.
  shmd::AdvanceClock(1.5);
  device.RecenterPose();
  device.PoseAt(3.0, &m);
  EXPECT_NEAR(At(m, 0, 0), 1.0f, 1e-6f);
}

TEST_F(HmdDeviceTest, HealthWarningCountsDownAndDismissesOnlyOnceItMay) {
  shmd::Script s = Dk2Script();
  s.healthWarning = {true, 5.0};
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  EXPECT_DOUBLE_EQ(device.GetHealthWarningState().secondsUntilDismissible, 5.0);
  EXPECT_FALSE(device.DismissHealthWarning());
  // 7 s is more than the 5 s wait, so the remaining time must stop at 0 and not run on to -2. The
  // warning stays displayed until it is dismissed; the wait running out does not remove it.
  shmd::AdvanceClock(7.0);
  HmdDevice::HealthWarningState w = device.GetHealthWarningState();
  EXPECT_TRUE(w.displayed);
  EXPECT_DOUBLE_EQ(w.secondsUntilDismissible, 0.0);
  EXPECT_TRUE(device.DismissHealthWarning());
  EXPECT_FALSE(device.GetHealthWarningState().displayed);
}

TEST_F(HmdDeviceTest, DestroyingAnAttachedDeviceDetachesItFirst) {
  shmd::SetScript(Dk2Script());
  {
    // The inner scope ends the device's life before the calls are read, so the destructor's own
    // calls are in the list.
    HmdDevice device;
    ASSERT_TRUE(device.Create(0, 0));
    EXPECT_TRUE(device.AttachToWindow(0x1234));
    EXPECT_TRUE(device.IsAttached());
  }
  auto calls = shmd::Calls();
  auto detach = std::find(calls.begin(), calls.end(), "DetachFromWindow");
  ASSERT_NE(detach, calls.end());
  // The search starts at the detach entry, not at the beginning, so a Destroy recorded before the
  // detach would not count. This is what checks the order.
  EXPECT_NE(std::find(detach, calls.end(), "Destroy"), calls.end());
}

// (x, y, z, 1) through a row-vector matrix, divided by w.
void Project(const oMatrix44& m, const float p[3], float out[3]) {
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float in[4] = {p[0], p[1], p[2], 1.0f};
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) r[c] += in[row] * At(m, row, c);
  }
  // w must not be 0, so points sent through an eye projection have to lie in front of the eye.
  for (int c = 0; c < 3; ++c) out[c] = r[c] / r[3];
}

TEST_F(HmdDeviceTest, EyeProjectionsMapEachEyesOwnFieldOfViewOntoTheUnitSquare) {
  shmd::Script s = Dk2Script();
  s.desc.eyeFov[0] = 1.2f;  // up
  s.desc.eyeFov[1] = 0.8f;  // down
  s.desc.eyeFov[2] = 1.1f;  // left (outer, for the left eye)
  s.desc.eyeFov[3] = 0.9f;  // right
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  // The right eye mirrors the left: its outer side is its right. Depth is
  // checked on the near (0.5) and far (8) planes only.
  struct Case {
    int32_t eye;
    float point[3];
    // A vertical tangent t lands on (2t - (up - down)) / (up + down). Straight ahead, t = 0, with
    // 1.2 up and 0.8 down, that is -0.4 / 2 = -0.2. Depth runs from 0 on the near plane to 1 on
    // the far plane.
    float ndc[3];
  } cases[] = {
      {0, {0.9f * 0.5f, 0.0f, 0.5f}, {1.0f, -0.2f, 0.0f}},  // more above than below
      {0, {-1.1f * 8.0f, 1.2f * 8.0f, 8.0f}, {-1.0f, 1.0f, 1.0f}},
      {1, {1.1f * 0.5f, -0.8f * 0.5f, 0.5f}, {1.0f, -1.0f, 0.0f}},
      {1, {-0.9f * 2.0f, 0.0f, 2.0f}, {-1.0f, -0.2f, NAN}},
  };
  for (const Case& c : cases) {
    oMatrix44 projection;
    device.EyeProjection(c.eye, 0.5f, 8.0f, &projection);
    float ndc[3];
    Project(projection, c.point, ndc);
    for (int k = 0; k < 3; ++k) {
      // NAN marks a lane with no expected value. It has to be skipped, because a comparison with
      // NaN fails whatever the result is.
      if (!std::isnan(c.ndc[k])) {
        EXPECT_NEAR(ndc[k], c.ndc[k], 1e-5f) << "eye " << c.eye << " lane " << k;
      }
    }
  }
  // The per-eye values the interface forwards.
  EXPECT_FLOAT_EQ(device.GetEyeValue(1, HmdDevice::kFovLeft), 0.9f);
  EXPECT_FLOAT_EQ(device.GetEyeValue(1, HmdDevice::kFovRight), 1.1f);
  // The eyes sit on opposite sides of the head's centre at equal distances, so their offsets
  // differ in sign alone.
  EXPECT_FLOAT_EQ(device.GetEyeValue(0, HmdDevice::kViewOffsetX), -device.GetEyeValue(1, HmdDevice::kViewOffsetX));
  // The count is not itself a per-eye value, and asking for it yields 0.
  EXPECT_EQ(device.GetEyeValue(0, HmdDevice::kEyeValueCount), 0.0f);
}

// Each eye's distortion mesh covers its half of the output, its corners
// show the field of view's edges bent by the lens, and the eye render
// description takes the unbent edges onto the image's edges. The data passes
// the checks the combine operator makes before uploading it.
TEST_F(HmdDeviceTest, DistortionMeshesCoverEachEyesHalfAndMapItsFieldOfViewOntoItsImage) {
  HmdDevice none;
  HmdDistortionMeshes meshes;
  // A device that was never created has no meshes to give and says so by returning false.
  EXPECT_FALSE(none.GetDistortionMeshes(&meshes));
  shmd::Script s = Dk2Script();
  s.desc.eyeFov[0] = 1.2f;  // up
  s.desc.eyeFov[1] = 0.8f;  // down
  s.desc.eyeFov[2] = 1.1f;  // left (outer, for the left eye)
  s.desc.eyeFov[3] = 0.9f;  // right
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  ASSERT_TRUE(device.GetDistortionMeshes(&meshes));
  // CheckMeshes returns nullptr when it has nothing to object to.
  EXPECT_EQ(HmdDistortionOperator::CheckMeshes(meshes), nullptr);
  // A grid has one more vertex than cells along each side, and each cell is two triangles of three
  // indices. With 2 cells a side that would be 3 * 3 = 9 vertices and 6 * 2 * 2 = 24 indices.
  constexpr uint32_t side = HmdDevice::kDistortionCells + 1;
  const float bend = 1.0f + shmd::kLensFactor;  // at the corners
  struct Eye {
    float left, right;  // the eye's tangents
    float xMin, xMax;   // its part of the output
  } eyes[2] = {{1.1f, 0.9f, -1.0f, 0.0f}, {0.9f, 1.1f, 0.0f, 1.0f}};
  for (uint32_t e = 0; e < 2; ++e) {
    SCOPED_TRACE(e);
    const HmdDistortionMeshes::Eye& mesh = meshes.eyes[e];
    ASSERT_EQ(mesh.vertexCount, side * side);
    EXPECT_EQ(mesh.indexCount, 6u * HmdDevice::kDistortionCells * HmdDevice::kDistortionCells);
    const float* v = static_cast<const float*>(mesh.vertices);
    // The top-left and bottom-right corners: place, then tangents.
    const float* first = v;
    // A vertex is four floats, so the last one starts 4 * (side * side - 1) floats in.
    const float* last = v + 4 * (side * side - 1);
    EXPECT_FLOAT_EQ(first[0], eyes[e].xMin);
    EXPECT_FLOAT_EQ(first[1], 1.0f);
    EXPECT_FLOAT_EQ(last[0], eyes[e].xMax);
    EXPECT_FLOAT_EQ(last[1], -1.0f);
    EXPECT_FLOAT_EQ(first[2], -eyes[e].left * bend);
    EXPECT_FLOAT_EQ(first[3], 1.2f * bend);
    EXPECT_FLOAT_EQ(last[2], eyes[e].right * bend);
    EXPECT_FLOAT_EQ(last[3], -0.8f * bend);
    // u = tan x * scale + offset: 0 at the left edge, 1 at the right; v 0
    // at the top, 1 at the bottom.
    const oVector4& scale = meshes.description[e];
    // description holds both scales first and then both offsets. For the left eye, scale x 0.5 and
    // offset x 0.55 satisfy the checks: -1.1 * 0.5 + 0.55 = 0 and 0.9 * 0.5 + 0.55 = 1. Vertically
    // the scale is negative, -0.5 with offset 0.6, because v grows downwards while the tangent
    // grows upwards.
    const oVector4& offset = meshes.description[2 + e];
    EXPECT_NEAR(-eyes[e].left * scale.Lane(0) + offset.Lane(0), 0.0f, 1e-6f);
    EXPECT_NEAR(eyes[e].right * scale.Lane(0) + offset.Lane(0), 1.0f, 1e-6f);
    EXPECT_NEAR(1.2f * scale.Lane(1) + offset.Lane(1), 0.0f, 1e-6f);
    EXPECT_NEAR(-0.8f * scale.Lane(1) + offset.Lane(1), 1.0f, 1e-6f);
  }
}

// Each layer point is drawn twice, once flat through the orthographic matrix and once as a point
// on the plane through the eye's perspective. Both must land on the same x and y. Depth is not
// compared, so the near and far values given to EyeProjection do not affect the result.
TEST_F(HmdDeviceTest, AnOrthographicLayerLandsWhereTheEyeSeesItsPlane) {
  shmd::SetScript(Dk2Script());
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  const float scale[2] = {0.002f, 0.003f};
  const float distance = 1.5f;
  const float layer[][2] = {{0.0f, 0.0f}, {200.0f, -100.0f}, {-350.0f, 40.0f}};
  for (int32_t eye = 0; eye < 2; ++eye) {
    oMatrix44 ortho, projection;
    device.EyeOrthoProjection(eye, scale[0], scale[1], distance, &ortho);
    device.EyeProjection(eye, 0.1f, 100.0f, &projection);
    const float offset = device.GetEyeValue(eye, HmdDevice::kViewOffsetX);
    for (const auto& p : layer) {
      // The layer hangs centred before the head, so each eye sees it shifted
      // by its own offset.
      const float onPlane[3] = {p[0] * scale[0] - offset, p[1] * scale[1], distance};
      const float flat[3] = {p[0], p[1], 0.0f};
      float seen[3], drawn[3];
      Project(projection, onPlane, seen);
      Project(ortho, flat, drawn);
      EXPECT_NEAR(drawn[0], seen[0], 1e-5f) << eye << " " << p[0];
      EXPECT_NEAR(drawn[1], seen[1], 1e-5f) << eye << " " << p[1];
    }
  }
  oMatrix44 none;
  device.EyeOrthoProjection(0, 1.0f, 1.0f, 0.0f, &none);
  EXPECT_EQ(At(none, 0, 0), 1.0f) << "a distance of 0 gives the identity, never a division by 0";
}

TEST_F(HmdDeviceTest, RenderingRunsFrameAfterFrameOnceConfigured) {
  shmd::Script s = Dk2Script();
  s.startTime = 5.0;
  s.poses = {{0.0, 0.0f, 0.0f, 0.0f, 0.0f}, {5.5, 0.3f, 0.0f, 0.0f, 0.0f}};
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  // The textures are opaque to the device, so two distinct addresses are enough; they are compared
  // as pointers and not read as textures.
  const void* textures[2] = {&s, &device};
  EXPECT_EQ(device.GetRenderingState(), HmdDevice::kNotConfigured);
  EXPECT_EQ(device.EndFrame(textures).frameIndex, 0u) << "nothing is submitted before the set-up";
  // A width of 0 is refused. The state stays negative and no frame reaches the runtime.
  EXPECT_FALSE(device.ConfigureRendering({0, 1080, false}));
  EXPECT_LT(device.GetRenderingState(), 0);
  EXPECT_TRUE(shmd::SubmittedFrames().empty());

  // The texture sizes follow the density.
  HmdDevice::TextureSizes full = device.GetFovTextureSizes(1.0f);
  HmdDevice::TextureSizes half = device.GetFovTextureSizes(0.5f);
  EXPECT_EQ(full.width[0], 960);
  EXPECT_EQ(full.height[1], 1080);
  EXPECT_EQ(half.width[1], 480);
  EXPECT_EQ(device.GetFovTextureSizes(0.0f).width[0], 0);

  ASSERT_TRUE(device.ConfigureRendering({1920, 1080, true}));
  EXPECT_EQ(device.GetRenderingState(), HmdDevice::kRuntimeRenders);
  oMatrix44 pose;
  // The flag decides whether the pose is kept for the frame being built. The right eye's pose is
  // merely read here, with false.
  device.RuntimeEyePose(0, true, &pose);
  device.RuntimeEyePose(1, false, &pose);
  // EndFrame submits frame 1 and returns the timing of the frame that follows, hence index 2. The
  // clock has not moved, so that frame starts at 5.0 and the next one 1/75 s later.
  HmdDevice::FrameTiming second = device.EndFrame(textures);
  EXPECT_EQ(second.frameIndex, 2u);
  EXPECT_DOUBLE_EQ(second.thisFrame, 5.0);
  EXPECT_NEAR(second.nextFrame, 5.0 + 1.0 / 75.0, 1e-9);
  shmd::AdvanceClock(0.5);
  // The clock now stands at 5.5, where the yaw 0.3 entry begins, and the right eye's pose alone is
  // kept for this frame.
  device.RuntimeEyePose(1, true, &pose);
  device.EndFrame(textures);
  auto frames = shmd::SubmittedFrames();
  // EndFrame ran three times, but the call before the set-up left no record. Asserting the size
  // also guards the indexing below.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].frameIndex, 1u);
  EXPECT_EQ(frames[0].textures[1], &device);
  EXPECT_FLOAT_EQ(frames[1].eyePoseYaw[1], 0.3f) << "the eye pose kept for the frame";
  EXPECT_FLOAT_EQ(frames[1].eyePoseYaw[0], 0.0f) << "a pose kept for an earlier frame is not reused";
}

TEST_F(HmdDeviceTest, TimewarpCarriesTheHeadTurnSinceTheRenderPose) {
  shmd::Script s = Dk2Script();
  s.poses = {{0.0, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0, 0.1f, 0.0f, 0.0f, 0.0f}, {2.0, 0.25f, 0.0f, 0.0f, 0.0f}};
  shmd::SetScript(s);
  HmdDevice device;
  ASSERT_TRUE(device.Create(0, 0));
  oMatrix44 rendered;
  device.EyePoseAt(0, 1.0, &rendered);  // yaw 0.1
  oMatrix44 warp[2];
  // warp[0] belongs to the start time 1.5, where the yaw is still the rendered 0.1, and warp[1] to
  // the end time 2.5, where it is 0.25. The second matrix therefore turns by 0.25 - 0.1 = 0.15.
  device.TimewarpMatrices(0, rendered, 1.5, 2.5, warp);
  // Unchanged at the start: the identity; by the end 0.15 further.
  EXPECT_NEAR(At(warp[0], 0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(At(warp[0], 0, 2), 0.0f, 1e-6f);
  EXPECT_NEAR(At(warp[1], 0, 0), std::cos(0.15f), 1e-6f);
  EXPECT_NEAR(At(warp[1], 0, 2), -std::sin(0.15f), 1e-6f);
  EXPECT_NEAR(At(warp[1], 1, 1), 1.0f, 1e-6f);
  EXPECT_EQ(At(warp[1], 3, 0), 0.0f) << "a rotation only";
}

}  // namespace

#include "engine/input/hmd/hmd_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/hmd/shmd.h"

namespace {

float At(const oMatrix44& m, int row, int col) {
  float v[4];
  m.Row(row).Store(v);
  return v[col];
}

bool Called(const char* name) {
  auto calls = shmd::Calls();
  return std::find(calls.begin(), calls.end(), name) != calls.end();
}

shmd::Script Dk2Script() {
  shmd::Script s;
  s.desc = shmd::VirtualDesc(shmd::kKindDK2);
  s.desc.monitor = 1;
  s.timing = {1.0f / 75.0f, 0.004f, 0.006f, 2};
  return s;
}

class HmdDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { shmd::ClearScript(); }
};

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
  refused.GetHmdInfo(&info);
  EXPECT_EQ(info.kind, 1);
  EXPECT_FALSE(info.hasPositionTracking);
  EXPECT_EQ(info.cameraFrustumH, 0.0f);

  shmd::Script noRuntime = Dk2Script();
  noRuntime.runtimeStarts = false;
  shmd::SetScript(noRuntime);
  HmdDevice none;
  EXPECT_FALSE(none.Create(shmd::kKindDK1, 1));
}

TEST_F(HmdDeviceTest, KindsAndScanOutKindsAreReportedInTheirRanges) {
  struct Case {
    int32_t runtimeKind;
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
    EXPECT_EQ(device.GetTimingInfo().scanOutKind, scanOut >= 0 && scanOut <= 3 ? scanOut : 4) << scanOut;
  }
}

TEST_F(HmdDeviceTest, DisplayIsFoundInDirectModeAndOnAnExtendedDesktopOnlyWithItsMonitor) {
  shmd::Script s = Dk2Script();
  s.desc.monitor = -1;
  shmd::SetScript(s);
  HmdDevice direct;
  ASSERT_TRUE(direct.Create(0, 0));
  HmdDevice::DisplayInfo info;
  EXPECT_FALSE(direct.IsExtendedDesktop());
  EXPECT_TRUE(direct.GetDisplayInfo(&info));
  EXPECT_EQ(info.width, 1920);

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
  s.poses = {{0.0, 0.0f, 0.1f, 0.2f, -0.3f}, {1.0, 0.5f, 0.0f, 0.0f, -0.5f}};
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
  EXPECT_NEAR(At(m, 3, 0), 0.032f * std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(At(m, 3, 2), -0.5f - 0.032f * std::sin(0.5f), 1e-6f);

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
    HmdDevice device;
    ASSERT_TRUE(device.Create(0, 0));
    EXPECT_TRUE(device.AttachToWindow(0x1234));
    EXPECT_TRUE(device.IsAttached());
  }
  auto calls = shmd::Calls();
  auto detach = std::find(calls.begin(), calls.end(), "DetachFromWindow");
  ASSERT_NE(detach, calls.end());
  EXPECT_NE(std::find(detach, calls.end(), "Destroy"), calls.end());
}

}  // namespace

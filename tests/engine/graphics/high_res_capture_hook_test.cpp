// The graphics manager's high-resolution screenshot on the recording
// device: the capture states driving the frame capture controller, the
// recording switch as the capture-active flag, and the BMP it leaves.
#include "engine/graphics/high_res_capture_hook.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/core/file/file_test_support.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

class HighResCaptureHookTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    oStringA name;
    NormalisePath(name, oStringA(temp_.Path().c_str()));
    // The file system takes the normalised name with backslashes, while the test later reads the
    // image through the platform path.
    folder_ = std::string(name.Text()) + "\\shots";
  }
  void TearDown() override {
    // Shut down in the reverse order of SetUp, the file system before the device fixture.
    oFileSystem::ShutDown();
    DrawTest::TearDown();
  }
  // 8x4 matches the view size the tests pass to BeforeRender, and the expected image size is
  // worked out from it.
  o3dSurface* Tile() { return Keep(device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 8, 4, kO3dUsageRenderTarget)); }

  test_support::TempFolder temp_{"engine_high_res_hook_test_"};
  std::string folder_;
};

TEST_F(HighResCaptureHookTest, WithoutACaptureTheCameraIsUntouchedAndNothingIsStored) {
  HighResCaptureHook hook(nullptr);
  RenderCamera camera;
  camera.fieldOfView = 1.0f;
  camera.shiftX = 0.25f;
  hook.BeforeRender(&camera, 8, 4);
  hook.BeforeRender(nullptr, 8, 4);
  EXPECT_EQ(camera.fieldOfView, 1.0f);
  EXPECT_EQ(camera.shiftX, 0.25f);
  hook.AfterRender(Tile());
  EXPECT_EQ(hook.FrameCounter(), 0u);
  EXPECT_FALSE(hook.IsCaptureActive());
  EXPECT_FALSE(hook.IsBusy());
  // State 0 stays 0 even with a valid scale, so a capture starts only when the caller sets state
  // 1.
  EXPECT_EQ(hook.AdvanceState(0, 2, 0), 0);
}

// Each case runs the states from 1 with one rendered frame after each
// update until the state is back at 0.
struct HookCase {
  const char* name;
  uint32_t scale, level;
  bool switchedOnBefore;  // the recording switch was on before the key
  uint32_t frames;        // frames stored
  bool writesImage;
};

TEST_F(HighResCaptureHookTest, TheStatesArmConfigureRunAndReturnToIdle) {
  // The stored frames are tiles times sub-frames: 2 * 2 * 1 = 4 in the first case and 1 * 4 = 4 in
  // the second. A refused case stores nothing and names no image.
  const HookCase cases[] = {
      {"2x2 tiles, one sub-frame", 2, 0, false, 4, true},  {"1 tile, four sub-frames", 1, 2, false, 4, true},
      {"switch already on stays on", 1, 0, true, 1, true}, {"scale 0 is refused", 0, 0, false, 0, false},
      {"level 4 is refused", 1, 4, false, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const HookCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // A folder for each case keeps its image apart from those of the other cases.
    const std::string sub = "case" + std::to_string(i);
    HighResCaptureHook hook(nullptr);
    hook.SetOutputFolder(oStringA((folder_ + "\\" + sub).c_str()));
    if (c.switchedOnBefore) hook.ToggleRecording();
    RenderCamera camera;
    camera.fieldOfView = 1.0f;
    o3dSurface* surface = Tile();

    std::vector<int32_t> states;
    uint32_t stored = 0;
    bool activeWhileRunning = true;
    int32_t state = 1;
    // The bound of 40 ends the loop if a capture does not finish, and the assertion on the state
    // below then reports it.
    for (int frame = 0; frame < 40 && (states.empty() || state != 0); ++frame) {
      state = hook.AdvanceState(state, c.scale, c.level);
      states.push_back(state);
      RenderCamera view;
      // The hook gets a new copy each frame, so what it changes for one tile does not carry over
      // into the next.
      view.CopyFrom(camera);
      hook.BeforeRender(&view, 8, 4);
      // Asked between the two hook calls, while the frame is prepared but not yet handed over.
      if (hook.FramePrepared()) {
        activeWhileRunning = activeWhileRunning && hook.IsCaptureActive();
        ++stored;
      }
      hook.AfterRender(surface);
    }
    ASSERT_EQ(state, 0);
    // Armed, then held at 3 while a frame is stored (or a refused start is
    // tried once), then idle.
    std::vector<int32_t> expected{2};
    // Four frames give 2, 3, 3, 3, 3, 0. A refused start still spends one update in state 3,
    // giving 2, 3, 0.
    expected.insert(expected.end(), c.frames == 0 ? 1 : c.frames, 3);
    expected.push_back(0);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(stored, c.frames);
    EXPECT_TRUE(activeWhileRunning);
    EXPECT_FALSE(hook.IsBusy());
    // The capture switches recording on for its own run and must leave the switch as it found it.
    EXPECT_EQ(hook.IsCaptureActive(), c.switchedOnBefore);
    EXPECT_EQ(hook.Recording(), c.switchedOnBefore);
    if (c.writesImage) {
      const std::string name = hook.LastImageName().Text();
      EXPECT_NE(name.find("HighResScreenShot_"), std::string::npos) << name;
      const std::string bmp = file_test::ReadPlatformFile(temp_.Path() + "/shots/" + sub + "/" +
                                                          name.substr(name.find("HighResScreenShot_")));
      const size_t w = 8 * c.scale, h = 4 * c.scale;
      // A 24-bit BMP has 54 header bytes and rows padded to a multiple of four, and w % 4 is the
      // padding for 3 * w bytes. Scale 2 gives 8 * 48 + 54 = 438 bytes.
      EXPECT_EQ(bmp.size(), h * (3 * w + w % 4) + 54) << name;
    } else {
      EXPECT_STREQ(hook.LastImageName().Text(), "");
    }
  }
}

}  // namespace

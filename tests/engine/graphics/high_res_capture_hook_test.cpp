#include "engine/graphics/high_res_capture_hook.h"

#include <gtest/gtest.h>

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace {

class HighResCaptureHookTest : public o3d_test::DrawTest {
 protected:
  o3dSurface* Tile() { return Keep(device->CreateSurface(o3dFormat_R8G8B8A8un_In8, 0, 4, 4, kO3dUsageRenderTarget)); }
};

TEST_F(HighResCaptureHookTest, WithoutACaptureTheCameraIsUntouchedAndNothingIsRead) {
  HighResCaptureHook hook(nullptr);
  RenderCamera camera;
  camera.fieldOfView = 1.0f;
  camera.shiftX = 0.25f;
  hook.BeforeRender(&camera, 640, 360);
  EXPECT_EQ(camera.fieldOfView, 1.0f);
  EXPECT_EQ(camera.shiftX, 0.25f);
  hook.AfterRender(Tile());
  EXPECT_EQ(hook.TilesRead(), 0u);
  EXPECT_FALSE(hook.IsCaptureActive());
  EXPECT_EQ(hook.AdvanceState(0, 2), 0);
}

TEST_F(HighResCaptureHookTest, StateMachineRunsACaptureTileByTileAndReturnsToIdle) {
  HighResCaptureHook hook(nullptr);
  hook.SetOutputFolder(oStringA("Shots"));
  EXPECT_STREQ(hook.OutputFolder().Text(), "Shots");
  RenderCamera camera;
  camera.fieldOfView = 1.0f;
  o3dSurface* surface = Tile();

  int32_t state = hook.AdvanceState(1, 2);
  EXPECT_EQ(state, 2);
  state = hook.AdvanceState(state, 2);
  EXPECT_EQ(state, 3);
  EXPECT_TRUE(hook.IsPending());

  float shifts[4][2];
  for (int tile = 0; tile < 4; ++tile) {
    SCOPED_TRACE(tile);
    RenderCamera frame;
    frame.CopyFrom(camera);
    hook.BeforeRender(&frame, 640, 360);
    EXPECT_TRUE(hook.IsCaptureActive());
    EXPECT_LT(frame.fieldOfView, 1.0f);
    shifts[tile][0] = frame.shiftX;
    shifts[tile][1] = frame.shiftY;
    hook.AfterRender(surface);
    state = hook.AdvanceState(state, 2);
    EXPECT_EQ(state, 3);  // busy: held at 3
  }
  EXPECT_EQ(hook.TilesRead(), 4u);
  EXPECT_EQ(shifts[0][0], -1.0f);
  EXPECT_EQ(shifts[1][0], 1.0f);
  EXPECT_EQ(shifts[0][1], 1.0f);
  EXPECT_EQ(shifts[2][1], -1.0f);

  // The next frame tears the finished capture down; the state then returns
  // to idle on the first frame the capture is no longer busy.
  RenderCamera frame;
  frame.CopyFrom(camera);
  hook.BeforeRender(&frame, 640, 360);
  EXPECT_FALSE(hook.IsCaptureActive());
  EXPECT_EQ(frame.fieldOfView, 1.0f);
  EXPECT_EQ(hook.AdvanceState(state, 2), 0);
}

}  // namespace

// The global debug-draw instance: made once by the renderer start-up at the
// display size (negative sizes count as 0), kept by a second start-up and
// gone with its module object at shutdown.
#include "game/lighting/global_debug_draw.h"

#include <gtest/gtest.h>

#include "engine/ui/font/font_debug_draw.h"

namespace global_debug_draw_test {
namespace {

TEST(GlobalDebugDrawTest, TheStartUpMakesOneInstanceAtTheDisplaySize) {
  struct Case {
    int32_t width, height;
    uint32_t expectedWidth, expectedHeight;
    float halfWidth;
  } cases[] = {{1920, 1080, 1920, 1080, 960.0f}, {1281, 720, 1281, 720, 640.5f}, {-5, 600, 0, 600, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(GetGlobalDebugDraw(), nullptr);
    EXPECT_EQ(GetGlobalDebugDrawModule(), nullptr);
    ASSERT_TRUE(global_debug_draw::StartUp(nullptr, c.width, c.height));
    FontDebugDraw* draw = GetGlobalDebugDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_NE(GetGlobalDebugDrawModule(), nullptr);
    EXPECT_EQ(draw->Width(), c.expectedWidth);
    EXPECT_EQ(draw->Height(), c.expectedHeight);
    EXPECT_EQ(draw->HalfSize().x, c.halfWidth);
    EXPECT_FALSE(global_debug_draw::StartUp(nullptr, 10, 10)) << "a second start-up keeps the first instance";
    EXPECT_EQ(GetGlobalDebugDraw(), draw);
    EXPECT_EQ(draw->Width(), c.expectedWidth);
    global_debug_draw::ShutDown();
    EXPECT_EQ(GetGlobalDebugDraw(), nullptr);
    EXPECT_EQ(GetGlobalDebugDrawModule(), nullptr);
    global_debug_draw::ShutDown();  // not started: nothing happens
  }
}

}  // namespace
}  // namespace global_debug_draw_test

// The last whole frame's draws in a device log: only those between the last
// two presents, each with the kernel of the vertex shader last set on its
// own context (also when that was set before the frame), and none without
// two presents; the kernels of a choice of draws counted by name.
#include "tools/galaxymap/frame_draws.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace galaxy_map_tool {
namespace {

using sd3d::Call;

sd3d::LogEntry Entry(uint32_t context, Call call, const std::string& text, std::vector<uint32_t> objects = {}) {
  sd3d::LogEntry e{};
  e.context = context;
  e.call = call;
  e.text = text;
  e.objects = std::move(objects);
  return e;
}

const std::map<uint32_t, std::string> kKernels = {{11, "model_vs"}, {12, "line_vs"}};

std::string KernelOf(uint32_t id) {
  const auto found = kKernels.find(id);
  return found != kKernels.end() ? found->second : std::string();
}

// Two deferred contexts and the immediate one: the model shader is set on
// context 7 in the frame before, the line shader on 8 inside the frame.
std::vector<sd3d::LogEntry> TwoFrames() {
  return {
      Entry(7, Call::VSSetShader, "VSSetShader(vs#11)", {11}),
      Entry(7, Call::DrawIndexed, "DrawIndexed(999, 0, 0)"),  // the frame before
      Entry(0, Call::Present, "Present(swapchain#1, 1, 0)"),
      Entry(7, Call::DrawIndexed, "DrawIndexed(192, 0, 0)"),
      Entry(8, Call::DrawIndexed, "DrawIndexed(192, 0, 0)"),  // no shader seen on context 8 yet
      Entry(8, Call::VSSetShader, "VSSetShader(vs#12)", {12}),
      Entry(8, Call::DrawInstanced, "DrawInstanced(6, 46, 0, 0)"),
      Entry(7, Call::DrawIndexed, "DrawIndexed(192, 6, 0)"),
      Entry(7, Call::VSSetShader, "VSSetShader(vs#40)", {40}),  // a shader no kernel names
      Entry(7, Call::Draw, "Draw(4, 0)"),
      Entry(7, Call::DrawIndexedInstanced, "DrawIndexedInstanced(36, 3, 0, 0, 0)"),
      Entry(7, Call::DrawIndexed, ""),  // a counters-only entry
      Entry(0, Call::Present, "Present(swapchain#1, 1, 0)"),
      Entry(7, Call::DrawIndexed, "DrawIndexed(777, 0, 0)"),  // the next frame, begun
  };
}

TEST(FrameDraws, TheLastWholeFramesDrawsWithTheirVertexKernels) {
  const std::vector<FrameDraw> draws = LastFrameDraws(TwoFrames(), KernelOf);
  struct Expected {
    const char* kernel;
    Call call;
    uint32_t count;
    uint32_t instances;
  };
  const Expected expected[] = {
      {"model_vs", Call::DrawIndexed, 192, 1}, {"", Call::DrawIndexed, 192, 1}, {"line_vs", Call::DrawInstanced, 6, 46},
      {"model_vs", Call::DrawIndexed, 192, 1}, {"", Call::Draw, 4, 1},          {"", Call::DrawIndexedInstanced, 36, 3},
  };
  ASSERT_EQ(draws.size(), std::size(expected));
  for (size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].kernel, expected[i].kernel);
    EXPECT_EQ(draws[i].call, expected[i].call);
    EXPECT_EQ(draws[i].count, expected[i].count);
    EXPECT_EQ(draws[i].instances, expected[i].instances);
  }

  // Fewer than two presents hold no whole frame.
  std::vector<sd3d::LogEntry> one = TwoFrames();
  one.erase(one.begin() + 2);
  EXPECT_TRUE(LastFrameDraws(one, KernelOf).empty());
  EXPECT_TRUE(LastFrameDraws({}, KernelOf).empty());
}

TEST(FrameDraws, TheChosenDrawsCountedByKernelName) {
  const std::vector<FrameDraw> draws = LastFrameDraws(TwoFrames(), KernelOf);
  const struct {
    uint32_t count;
    const char* text;
    uint32_t total;
  } cases[] = {
      {192, "? 1, model_vs 2", 3}, {6, "line_vs 1", 1}, {999, "", 0},  // drawn only in the frame before
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t total = 99;
    EXPECT_EQ(KernelsOf(
                  draws, [&c](const FrameDraw& d) { return d.count == c.count; }, &total),
              c.text);
    EXPECT_EQ(total, c.total);
  }
}

}  // namespace
}  // namespace galaxy_map_tool

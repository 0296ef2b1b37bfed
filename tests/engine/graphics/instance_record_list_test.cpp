// The motion indicator line list: each line goes up as two vertices, at
// most as many lines as the buffer takes, and switching the list off
// empties it.
#include "engine/graphics/instance_record_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "tests/core/o3d/o3d_draw_fixture.h"

namespace instance_record_list_test {
namespace {

// Collect ignores its user pointer and finds the running test's list here. It is null between
// tests, and a line that arrives then is dropped.
std::vector<std::string>* g_lines = nullptr;
void Collect(const oStringA& text, void*) {
  if (g_lines != nullptr) g_lines->push_back(text.Text());
}

class LineListTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    declaration =
        Declaration({{o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "normal", 0}});
    // 800 vertices at two for each line make room for 400 lines, the capacity the tests count on.
    buffer = Keep(device->CreateVertexBuffer(declaration, 800, 0));
    ASSERT_NE(buffer, nullptr);
    g_lines = &lines;
    SetGraphicsLogObserver(Collect, nullptr);
  }
  void TearDown() override {
    SetGraphicsLogObserver(nullptr, nullptr);
    g_lines = nullptr;
    DrawTest::TearDown();
  }
  // Reads vertices back through a lock, 8 floats each: four of position, then four of colour. A
  // failed lock gives an empty list, so a comparison with expected values fails instead of reading
  // through null.
  std::vector<float> Vertices(uint32_t first, uint32_t count) {
    const auto* p = static_cast<const float*>(buffer->Lock(first, count, 0));
    std::vector<float> out;
    if (p != nullptr) out.assign(p, p + count * 8);
    o3dStreamBuffer::Unlock(buffer, 0);
    return out;
  }
  // Every number follows from k, so a vertex shows which line and end it came from: k = 20 starts
  // at 20, 21, 22, ends at 23, 24, 25 and has 20 as its fourth colour value.
  static LineRecord Line(float k) {
    return LineRecord{{k, k + 1, k + 2}, {k + 3, k + 4, k + 5}, {0.1f, 0.2f, 0.3f, k}};
  }

  o3dVertexDeclaration* declaration = nullptr;
  o3dVertexBuffer* buffer = nullptr;
  std::vector<std::string> lines;
};

TEST_F(LineListTest, EachLineBecomesTwoVerticesWithWOneAndTheColour) {
  InstanceRecordList list(buffer);
  list.Append(Line(10));
  list.Append(Line(20));
  // Switching on uploads by itself; no call of Upload is needed before the count is read.
  list.SetEnabled(true);
  EXPECT_EQ(list.DrawCount(), 2u);
  EXPECT_GT(list.ChargedBytes(), 0u);
  EXPECT_EQ(Vertices(2, 2), (std::vector<float>{20, 21, 22, 1, 0.1f, 0.2f, 0.3f, 20,  //
                                                23, 24, 25, 1, 0.1f, 0.2f, 0.3f, 20}));
  EXPECT_TRUE(lines.empty());
}

TEST_F(LineListTest, AtMost400LinesGoUpAndTheRestAreReported) {
  InstanceRecordList list(buffer);
  EXPECT_EQ(list.Capacity(), 400u);
  for (int i = 0; i < 450; ++i) list.Append(Line(static_cast<float>(i)));
  list.Upload();
  EXPECT_EQ(list.DrawCount(), 400u);
  EXPECT_EQ(Vertices(799, 1)[0], 402.0f) << "the end of line 399 is the last vertex";
  ASSERT_EQ(lines.size(), 1u);
  // The report names the 450 lines that were asked for, in one message and not one for each line
  // dropped.
  EXPECT_NE(lines[0].find("450"), std::string::npos) << lines[0];
  EXPECT_TRUE(recorder.UnexpectedViolations().empty());
}

TEST_F(LineListTest, AnEmptyListDrawsNothingAndLeavesTheBufferAloneAndOffEmptiesTheList) {
  InstanceRecordList list(buffer);
  list.Append(Line(1));
  const uint64_t upload = recorder.Mark();
  list.SetEnabled(true);
  ASSERT_EQ(list.DrawCount(), 1u);
  EXPECT_FALSE(recorder.Texts(upload).empty()) << "a list with lines writes the buffer";
  // Marked after the upload, so any buffer access found later comes from switching off.
  const uint64_t mark = recorder.Mark();
  list.SetEnabled(false);
  EXPECT_FALSE(list.Enabled());
  EXPECT_EQ(list.RecordCount(), 0u);
  EXPECT_EQ(list.DrawCount(), 0u);
  EXPECT_TRUE(recorder.Texts(mark).empty()) << "no lock of the buffer";
}

}  // namespace
}  // namespace instance_record_list_test

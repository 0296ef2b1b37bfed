// The shared vertex formats of second-format streams: which declarations
// and sizes each format key gets, and that equal keys share one record.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/models/model2_vertex_format.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tests/core/o3d/o3d_device_fixture.h"

namespace {

// Holds the device and the one file declaration the formats are built from. The formats themselves
// sit in a cache outside the fixture, so ids starting at 0 depend on it having been cleared before
// the test.
class Model2VertexFormatTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    ASSERT_TRUE(MakeDevice());
    const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
    file_ = device->GetVertexDeclaration(&uv, 1, 0, 8);
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    // The cached records go first, while the arena, the device and the file declaration still
    // exist. TearDown also runs when an assertion ends SetUp early, hence the null test on file_.
    model2_formats::Clear();
    if (file_ != nullptr) file_->Release();
    ResourceArena::Stop();
    DeviceTest::TearDown();
  }
  // The device's shared declarations compare semantics without case and
  // spell "colour" "color": names in lower case.
  static std::vector<std::string> Names(const o3dVertexDeclaration* d) {
    std::vector<std::string> out;
    // A null declaration gives an empty list, so formats without a skinned source compare equal to
    // {}.
    for (uint32_t i = 0; d != nullptr && i < d->ElementCount(); ++i) {
      out.push_back(std::string(d->GetElement(i).semantic) + std::to_string(d->GetElement(i).semanticIndex) + ":" +
                    std::to_string(d->GetElement(i).format));
      for (char& ch : out.back()) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return out;
  }

  o3dVertexDeclaration* file_ = nullptr;
};

TEST_F(Model2VertexFormatTest, FormatKeysChooseDeclarationsAndSizes) {
  struct Case {
    const char* name;
    uint32_t key;
    std::vector<std::string> main;
    std::vector<std::string> source;  // skinned only
    uint32_t sourceStride, outputStride, motionStride, temporary, lastByte;
  };
  // The low two bits of a key choose the skinning and the next two count the tangents: 0x3B is
  // 0x30 + 2 x 4 + 3, so packed skinning, two tangents, half positions and colour. Where the CPU
  // skins, position, normal and tangents are in the skinned source, and only uv stays in the main
  // declaration.
  const Case cases[] = {
      {"rigid, one tangent", 0x4, {"position0:6", "normal0:74", "tangent0:74", "uv0:11"}, {}, 0, 0, 0, 0, 8},
      {"vertex-shader skinned, half positions, colour",
       0x31,
       {"position0:38", "normal0:74", "uv0:11"},
       {},
       0,
       0,
       0,
       0,
       12},
      {"CPU skinned, three floats, no tangent or colour",
       0x2,
       {"uv0:11"},
       {"blendpalette0:57", "position0:6", "normal0:74"},
       24,
       20,
       32,
       48,
       8},
      {"packed, half positions, two tangents, colour",
       0x3B,
       {"uv0:11"},
       {"blendpalette0:57", "position0:38", "normal0:74", "tangent0:74", "tangent1:74", "color0:59"},
       28,
       28,
       40,
       64,
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omModel2_VertexFormat* f = model2_formats::GetVertexFormat(device, file_, c.key);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Names(f->mainDeclaration), c.main);
    EXPECT_EQ(Names(f->skinnedSource), c.source);
    EXPECT_EQ(f->sourceStride, c.sourceStride);
    EXPECT_EQ(f->outputStride, c.outputStride);
    EXPECT_EQ(f->outputMotionStride, c.motionStride);
    EXPECT_EQ(f->temporarySize, c.temporary);
    EXPECT_EQ(f->lastByte, c.lastByte);
    EXPECT_EQ(f->mainStride, f->mainDeclaration->Stride());
    // Modes 2 and 3 have a skinned output. Its motion variant starts with a three-float motion
    // element, 12 bytes more: 20 becomes 32 and 28 becomes 40.
    if ((c.key & 3) >= 2) {
      EXPECT_EQ(f->skinnedOutput->Stride(), c.outputStride);
      EXPECT_EQ(Names(f->skinnedOutputMotion).front(), "motion0:6");
    }
  }
}

TEST_F(Model2VertexFormatTest, EqualKeysShareOneRecordAndItsId) {
  omModel2_VertexFormat* a = model2_formats::GetVertexFormat(device, file_, 0x2);
  // Bits above the format key do not make another record.
  omModel2_VertexFormat* b = model2_formats::GetVertexFormat(device, file_, 0x2 | 0x40 | 0x80);
  // 0x6 adds one tangent to 0x2, a real difference in format. Ids count up from 0 in order of
  // creation, so c getting 1 also shows that b used none.
  omModel2_VertexFormat* c = model2_formats::GetVertexFormat(device, file_, 0x6);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->formatId, 0u);
  EXPECT_EQ(c->formatId, 1u);
  EXPECT_EQ(model2_formats::VertexFormatCount(), 2u);
  EXPECT_EQ(model2_formats::GetSimDeclaration(file_), model2_formats::GetSimDeclaration(file_));
  EXPECT_EQ(model2_formats::SimDeclarationCount(), 1u);
  model2_formats::Clear();
  EXPECT_EQ(model2_formats::VertexFormatCount(), 0u);
}

}  // namespace

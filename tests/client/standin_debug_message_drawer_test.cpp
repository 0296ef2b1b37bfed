// The stand-in debug-message drawer: the two roots laid out in pixels of
// the back buffer and drawn in clip coordinates, root 1 down from the top
// left and root 0 up from the bottom left, each label's left end at the
// margin; roots without a description, and frames without a debug draw,
// draw nothing. With the stand-in overlay font a posted row's text reaches
// the device as glyphs.
#include "client/standin_debug_message_drawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/client_screen_draw.h"
#include "engine/devtools/debug_message_node.h"
#include "engine/ui/font/font_debug_draw.h"
#include "game/lighting/global_debug_draw.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/ui/font/font_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// A debug draw on the recording device whose font makes each character 10
// wide at line height 20 (sizes scale both), keeping where its texts went.
class RecordingDraw final : public DebugDraw {
 public:
  explicit RecordingDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 64, 64, 640, 480) { SetFontReady(true); }
  struct Text {
    std::string text;
    DebugVector position;
  };
  std::vector<Text> texts;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 10.0f * static_cast<float>(length);
    *line = 20.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char* text, uint32_t length, float, const DebugVector& position,
                       const DebugVector[3], uint32_t) override {
    std::memset(vertices, 0, 6 * 24 * length);
    texts.push_back(Text{std::string(text, length), position});
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
};

class StandInDebugMessageDrawerTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ResourceArena* arena = ResourceArena::Get();
    level_ = new (arena->Allocate(sizeof(DebugLayoutDesc))) DebugLayoutDesc();
    auto* names = static_cast<Ptr32<const char>*>(arena->Allocate(sizeof(Ptr32<const char>)));
    char* name = static_cast<char*>(arena->Allocate(16));
    std::memcpy(name, "Lines", 6);
    new (names) Ptr32<const char>(name);
    level_->names = names;
    level_->nameCount = 1;
  }
  void TearDown() override {
    ResourceArena::Stop();
    if (effects_ != nullptr) effects_->Release();
    DeviceTest::TearDown();
  }
  // A root of the level holding one text row of that label, 4 high.
  DebugRef<DebugLayoutNode> Root(bool growsUp, const char* label, bool described = true) {
    DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
    root->growsUp = growsUp;
    root->description = described ? level_ : nullptr;
    DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kText));
    row->SetTextC(label);
    row->SetSharedFloat(4.0f);
    root->AddChild("Lines", row);
    return root;
  }
  static float ClipX(float pixels) { return 2.0f * pixels / 640.0f - 1.0f; }
  static float ClipY(float pixels) { return 2.0f * pixels / 480.0f - 1.0f; }

  o3dxEffectSystem* effects_ = nullptr;
  DebugLayoutDesc* level_ = nullptr;
};

TEST_F(StandInDebugMessageDrawerTest, TheRootsGoDownFromTheTopLeftAndUpFromTheBottomLeft) {
  RecordingDraw draw(effects_);
  DebugRef<DebugLayoutNode> top = Root(false, "Top");
  DebugRef<DebugLayoutNode> bottom = Root(true, "Bottom");
  StandInDebugMessageDrawer::DrawRoots(top.Get(), bottom.Get(), &draw, 640, 480);
  ASSERT_EQ(draw.texts.size(), 2u);
  // A label's left end at the 16-pixel margin (4 high: 2 a character), its
  // top at the top margin, or its foot at the bottom one.
  EXPECT_EQ(draw.texts[0].text, "Top");
  EXPECT_NEAR(draw.texts[0].position.x, ClipX(16.0f), 1e-5f);
  EXPECT_NEAR(draw.texts[0].position.y, ClipY(480.0f - 16.0f), 1e-5f);
  EXPECT_EQ(draw.texts[1].text, "Bottom");
  EXPECT_NEAR(draw.texts[1].position.x, ClipX(16.0f), 1e-5f);
  EXPECT_NEAR(draw.texts[1].position.y, ClipY(16.0f + 4.0f), 1e-5f);
  // Each root's spine.
  EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldLines).Count(), 2u);
}

TEST_F(StandInDebugMessageDrawerTest, NothingIsDrawnWithoutADescriptionADrawOrASize) {
  const struct {
    bool described;
    bool withDraw;
    uint32_t width;
  } cases[] = {{false, true, 640}, {true, false, 640}, {true, true, 0}};
  for (const auto& c : cases) {
    RecordingDraw draw(effects_);
    DebugRef<DebugLayoutNode> top = Root(false, "Top", c.described);
    StandInDebugMessageDrawer::DrawRoots(top.Get(), nullptr, c.withDraw ? &draw : nullptr, c.width, 480);
    EXPECT_TRUE(draw.texts.empty()) << c.described << c.withDraw << c.width;
    EXPECT_EQ(draw.GetBatch(DebugDraw::kWorldLines).Count(), 0u);
  }
}

}  // namespace

namespace standin_font_text {

using font_test::Vertex;

// The client's debug draw with the stand-in overlay font the UI's overlay
// loads (StandInMono), over the recording device.
class DebugMessageTextTest : public font_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_TRUE(omFont::InitialiseFontSystem(device, nullptr, 1024, 512, omFont::kFixedLayout));
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    ASSERT_TRUE(global_debug_draw::StartUp(effects_, 640, 480));
    FontDesc face;
    std::string error;
    ASSERT_TRUE(FontWriter::Compile(test_support::ReadWholeFile(STANDIN_FONT_SOURCE), &face, &error)) << error;
    font_ = Load(face);
    level_ = static_cast<DebugLayoutDesc*>(ResourceArena::Get()->Allocate(sizeof(DebugLayoutDesc)));
    *level_ = DebugLayoutDesc();
    auto* names = static_cast<Ptr32<const char>*>(ResourceArena::Get()->Allocate(sizeof(Ptr32<const char>)));
    char* name = static_cast<char*>(ResourceArena::Get()->Allocate(16));
    std::memcpy(name, kGroup, std::strlen(kGroup) + 1);
    new (names) Ptr32<const char>(name);
    level_->names = names;
    level_->nameCount = 1;
  }
  void TearDown() override {
    global_debug_draw::ShutDown();
    if (effects_ != nullptr) effects_->Release();
    FontTest::TearDown();
  }
  // Root 1 with one label row of that text, 10 pixels high.
  DebugRef<DebugLayoutNode> Posted(const char* text) {
    DebugRef<DebugLayoutNode> root(new DebugLayoutNode());
    root->description = level_;
    DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kText));
    row->SetTextC(text);
    row->SetSharedFloat(10.0f);
    root->AddChild(kGroup, row);
    return root;
  }
  // The glyph quads of the world text batch that cover texels (a glyph's
  // colour is the label's; empty triangles are 0).
  static uint32_t DrawnGlyphs(DebugDraw* draw) {
    const PrimitiveBatch& batch = draw->GetBatch(DebugDraw::kWorldText);
    const auto* v = reinterpret_cast<const Vertex*>(batch.Storage());
    uint32_t glyphs = 0;
    for (uint32_t i = 0; i + 6 <= batch.Count() * 3; i += 6) glyphs += v[i].colour == 0xFFFFFFFFu ? 1u : 0u;
    return glyphs;
  }

  static constexpr const char* kGroup = "Motivations";
  o3dxEffectSystem* effects_ = nullptr;
  omFont::FontRecord* font_ = nullptr;
  DebugLayoutDesc* level_ = nullptr;
};

TEST_F(DebugMessageTextTest, APostedMessagesTextReachesTheDeviceAsGlyphDraws) {
  FontDebugDraw* draw = GetGlobalDebugDraw();
  ASSERT_NE(draw, nullptr);
  KeepDebugDrawFont(draw);
  EXPECT_EQ(draw->Font(), font_);
  DebugRef<DebugLayoutNode> root = Posted("SPEED 42");
  StandInDebugMessageDrawer::DrawRoots(root.Get(), nullptr, draw, 640, 480);
  EXPECT_EQ(DrawnGlyphs(draw), 8u) << "one glyph a character";
  // At the top left, in clip coordinates.
  const auto* first = reinterpret_cast<const Vertex*>(draw->GetBatch(DebugDraw::kWorldText).Storage());
  EXPECT_GT(first->x, -1.0f);
  EXPECT_LT(first->x, -0.9f);
  EXPECT_GT(first->y, 0.9f);
  EXPECT_LT(first->y, 1.0f);
  const uint64_t mark = recorder.Mark();
  draw->Flush();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  draw->Render(identity);
  const std::vector<std::string> draws = recorder.Texts(mark, {sd3d::Call::Draw});
  EXPECT_NE(std::find(draws.begin(), draws.end(), "Draw(48, 0)"), draws.end())
      << "two triangles a character: " << ::testing::PrintToString(draws);
}

TEST_F(DebugMessageTextTest, AFontThatLeftTheSystemIsDroppedAndTheNextOneTaken) {
  FontDebugDraw* draw = GetGlobalDebugDraw();
  KeepDebugDrawFont(draw);
  ASSERT_EQ(draw->Font(), font_);
  omFont::OnFontUnload(font_);
  KeepDebugDrawFont(draw);
  EXPECT_EQ(draw->Font(), nullptr) << "no font left";
  DebugRef<DebugLayoutNode> root = Posted("SPEED");
  StandInDebugMessageDrawer::DrawRoots(root.Get(), nullptr, draw, 640, 480);
  EXPECT_EQ(draw->GetBatch(DebugDraw::kWorldText).Count(), 0u) << "text without a font draws nothing";
  // The overlay loaded again: its font is taken up.
  FontDesc face;
  std::string error;
  ASSERT_TRUE(FontWriter::Compile(test_support::ReadWholeFile(STANDIN_FONT_SOURCE), &face, &error)) << error;
  omFont::FontRecord* again = Load(face);
  KeepDebugDrawFont(draw);
  EXPECT_EQ(draw->Font(), again);
}

}  // namespace standin_font_text

/*
 * Checks the recorder that writes rendered targets to image files in a dump folder. BeginDump
 * creates the folder and starts afresh, AddNode and AddDeferredShading register what is to be
 * recorded, and the On... calls write files until an entry is finished. The name and format
 * helpers are tested without a device, the rest with real textures and a temporary folder. Files
 * are checked on disk, and log lines are collected through the graphics log observer.
 */
#include "engine/graphics/pipeline_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/renderer/render_node.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// The month counts from 0 and the day from 1, so month 11 prints as 12 while day 14 stays 14.
// Month, day and time fields are padded to two digits; the year is printed in full, even beyond 32
// bits.
TEST(PipelineDumpNameTest, UtcTimeFormsTheFolderName) {
  struct Row {
    int64_t year;
    int32_t month;
    uint8_t day, hour, minute, second;
    const char* expected;
  };
  const Row rows[] = {
      {2014, 11, 14, 9, 5, 7, "PipelineDump_2014-12-14_09-05-07"},
      {2026, 0, 1, 23, 59, 0, "PipelineDump_2026-01-01_23-59-00"},
      {12345678901, 5, 30, 0, 0, 1, "PipelineDump_12345678901-06-30_00-00-01"},
  };
  for (const Row& row : rows) {
    oDateTime t;
    t.year = row.year;
    t.month = row.month;
    t.day = row.day;
    t.hour = row.hour;
    t.minute = row.minute;
    t.second = row.second;
    EXPECT_STREQ(PipelineDumpRecorder::DumpName(t).Text(), row.expected);
  }
}

// Being a float format is not enough to be mapped: R11G11B10f has no entry, just like the depth,
// plain integer and block-compressed rows.
TEST(PipelineDumpNameTest, FloatFormatsBecomeHdrColourFormatsBmpOthersHaveNoEntry) {
  struct Row {
    uint32_t format;
    bool mapped;
    uint32_t copy, kind;
  };
  const Row rows[] = {
      {o3dFormat_R16G16B16A16f_In16, true, o3dFormat_R32G32B32A32f_In32, 6},
      {o3dFormat_R32f_In32, true, o3dFormat_R32G32B32A32f_In32, 6},
      {o3dFormat_G16R16f_In16, true, o3dFormat_R32G32B32A32f_In32, 6},
      {o3dFormat_B8G8R8A8un_In8, true, o3dFormat_R8G8B8A8un_In8, 0},
      {o3dFormat_R5G5B5A1un_In16, true, o3dFormat_R8G8B8A8un_In8, 0},
      {o3dFormat_R16un_In16, true, o3dFormat_R8G8B8A8un_In8, 0},
      {o3dFormat_D24unS8u_In32, false, 0, 0},
      {o3dFormat_R32u_In32, false, 0, 0},
      {o3dFormat_R11G11B10f_In32, false, 0, 0},
      {o3dFormat_BC_DXT1, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    uint32_t copy = 0, kind = 0;
    EXPECT_EQ(PipelineDumpRecorder::CopyFormatOf(row.format, &copy, &kind), row.mapped);
    // For a format without an entry only the false result is a promise, so the output values are
    // not looked at.
    if (row.mapped) {
      EXPECT_EQ(copy, row.copy);
      EXPECT_EQ(kind, row.kind);
    }
  }
}

// A node that draws nothing: the tests call the recorder's notifications themselves and use the
// node's address as its identity.
class DumpNode : public RenderNode {
 public:
  using RenderNode::RenderNode;
  void Render(oFragmentPipelineThreadManager*) override {}
};

class PipelineDumpTest : public o3d_test::DrawTest {
 protected:
  // The base fixture comes up first because it supplies the device, and TearDown undoes the steps
  // in reverse. The normalised temporary path becomes the base folder under which each dump folder
  // is made.
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    NormalisePath(base_, oStringA(temp_.Path().c_str()));
    SetGraphicsLogObserver(
        [](const oStringA& text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text.Text()); },
        &lines);
  }
  void TearDown() override {
    SetGraphicsLogObserver(nullptr, nullptr);
    oFileSystem::ShutDown();
    DrawTest::TearDown();
  }
  o3dTexture* Texture(uint32_t format) { return Keep(device->CreateTexture(format, 4, 2, 1, 2)); }
  o3dSurface* SurfaceOf(o3dTexture* texture) { return Keep(texture->GetSurface(0, 0)); }
  // The folder name is fixed, so a test has to pass "PipelineDump_test" to BeginDump for this
  // check to see its files.
  bool Written(const std::string& file) const {
    return std::filesystem::exists(temp_.Path() + "/PipelineDump_test/" + file);
  }

  test_support::TempFolder temp_{"engine_pipeline_dump_test_"};
  oStringA base_;
  std::vector<std::string> lines;
};

TEST_F(PipelineDumpTest, RegisteredNodesWriteTheirTargetsWithConsecutiveNumbersUntilDone) {
  RenderPipeline pipeline(nullptr, device);
  DumpNode main(&pipeline), other(&pipeline);
  PipelineDumpRecorder dump(device, base_);
  ASSERT_TRUE(dump.BeginDump(oStringA("PipelineDump_test")));
  // Nodes are added after BeginDump because starting a dump clears the entries.
  dump.AddNode(&main, oStringA("Primary_MainView"));
  o3dSurface* colour = SurfaceOf(Texture(o3dFormat_R8G8B8A8un_In8));
  o3dSurface* lit = SurfaceOf(Texture(o3dFormat_R16G16B16A16f_In16));

  // File names are built as number, entry name, target name and an extension chosen by format,
  // which gives 0_Primary_MainView_Colour.bmp and then the .hdr file with number 1.
  dump.OnTargetRendered(&main, colour, "Colour");
  dump.OnTargetRendered(&main, lit, "Lit");
  dump.OnTargetRendered(&other, colour, "Colour");  // not registered
  EXPECT_TRUE(Written("0_Primary_MainView_Colour.bmp"));
  EXPECT_TRUE(Written("1_Primary_MainView_Lit.hdr"));
  // The call for the unregistered node used up no number, so two files leave the counter at 2.
  EXPECT_EQ(dump.FileCounter(), 2u);

  dump.OnNodeDone(&main);
  EXPECT_EQ(dump.NodeEntries(), 0u);
  dump.OnTargetRendered(&main, colour, "Again");
  EXPECT_FALSE(Written("2_Primary_MainView_Again.bmp"));
  EXPECT_TRUE(lines.empty());
}

TEST_F(PipelineDumpTest, DeferredShadingTargetsShareOneNumberAndUnmappedFormatsAreSkippedWithOneLine) {
  PipelineDumpRecorder dump(device, base_);
  ASSERT_TRUE(dump.BeginDump(oStringA("PipelineDump_test")));
  // Only the address serves as a key, so a plain int can stand in for the light object.
  int lightObject = 0;
  dump.AddDeferredShading(&lightObject, oStringA("Primary_DeferredShading"));
  DumpTextureTarget targets[3];
  // The flag picks the texture: set, current is written; clear, second is. In entry 1 current
  // holds an unmapped depth format, so a wrong pick would leave no .hdr file.
  targets[0].alternate = true;
  targets[0].current = Texture(o3dFormat_R8G8B8A8un_In8);
  targets[1].second = Texture(o3dFormat_R16G16B16A16f_In16);  // alternate clear: the second texture
  targets[1].current = Texture(o3dFormat_D24unS8u_In32);
  targets[2].second = Texture(o3dFormat_R32u_In32);
  dump.OnDeferredShadingRendered(&lightObject, targets, 3);
  EXPECT_TRUE(Written("0_Primary_DeferredShading_0.bmp"));
  EXPECT_TRUE(Written("0_Primary_DeferredShading_1.hdr"));
  EXPECT_FALSE(Written("0_Primary_DeferredShading_2.bmp"));
  // The counter moves once per call, not per file: both files start with 0 and differ in the
  // target index at the end. The skipped third target does not change that.
  EXPECT_EQ(dump.FileCounter(), 1u);
  EXPECT_EQ(dump.DeferredShadingEntries(), 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Pipeline dump: targets of format"), std::string::npos);

  // Only the first render of the object is written.
  dump.OnDeferredShadingRendered(&lightObject, targets, 3);
  EXPECT_EQ(dump.FileCounter(), 1u);
}

TEST_F(PipelineDumpTest, ANewDumpDropsTheEntriesOfAnUnfinishedOne) {
  RenderPipeline pipeline(nullptr, device);
  DumpNode node(&pipeline);
  PipelineDumpRecorder dump(device, base_);
  ASSERT_TRUE(dump.BeginDump(oStringA("PipelineDump_first")));
  dump.AddNode(&node, oStringA("Secondary_GUI"));
  dump.OnTargetRendered(&node, SurfaceOf(Texture(o3dFormat_R8G8B8A8un_In8)), "Colour");
  // The node was never reported done, so its entry is still open when the second dump begins.
  ASSERT_TRUE(dump.BeginDump(oStringA("PipelineDump_test")));
  EXPECT_EQ(dump.NodeEntries(), 0u);
  EXPECT_EQ(dump.FileCounter(), 0u);
  // The folder exists as soon as BeginDump returns, before a target has been written, and files of
  // the earlier dump stay where they are.
  EXPECT_TRUE(std::filesystem::is_directory(temp_.Path() + "/PipelineDump_test"));
  EXPECT_TRUE(std::filesystem::exists(temp_.Path() + "/PipelineDump_first/0_Secondary_GUI_Colour.bmp"));
}

}  // namespace

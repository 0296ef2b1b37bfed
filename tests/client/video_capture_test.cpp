// The video capture: which names may become a capture's folder, the folder
// made and cleared of an earlier capture's frames, and the client's
// capture writing each finished frame of the recording device as a BMP
// (headless: nothing).
#include "client/client_video_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_surface.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks which names a capture accepts, how its folder is prepared and what lands on disk for a
// frame. The fixture sets the capture's public fields directly; StartCapture then works from them,
// and CaptureFrame runs after the device's EndFrame. Output goes under _VideoCapture in a
// temporary root, in a folder named after the capture, so the tests look at the file system for
// written and refused output alike.
void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(VideoCaptureNames, OnlyNamesThatStayInsideTheCaptureFolder) {
  // Separators, a colon, control characters (7 and 127 included) and the empty name are refused.
  // Two dots in a row are refused even inside a name, so a..b fails although it is no step upward;
  // spaces and hyphens pass.
  const struct {
    const char* name;
    bool accepted;
  } cases[] = {{"Scenario_01", true}, {"Ship Fly-By", true}, {"", false},     {"a/b", false},
               {"a\\b", false},       {"..", false},         {"a..b", false}, {"line\nbreak", false},
               {"bell\x07", false},   {"del\x7f", false},    {"c:", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(video_capture::IsCaptureName(oStringA(c.name)), c.accepted);
  }
}

TEST(VideoCaptureFolder, TheFolderIsMadeAndTheEarlierFramesOfItsNameDeleted) {
  test_support::TempFolder root("video_capture");
  ASSERT_TRUE(root.Made());
  const fs::path folder = fs::path(root.Path()) / "_VideoCapture" / "Run";
  fs::create_directories(folder);
  for (const char* name : {"Screenshot_000000.bmp", "Screenshot_000001.bmp", "Screenshot_000003.bmp",
                           "Depthshot_000000.bmp", "Specularshot_000000.bmp", "Screenshot_000000.tga", "notes.txt"}) {
    Touch(folder / name);
  }
  oStringA made;
  ASSERT_TRUE(video_capture::PrepareCaptureFolder(oStringA(root.Path().c_str()), oStringA("Run"), 0, &made));
  EXPECT_EQ(fs::path(made.Text()), folder);
  // From 0 upward while they exist: the frame after a gap stays, as do
  // other kinds and other files.
  for (const char* gone :
       {"Screenshot_000000.bmp", "Screenshot_000001.bmp", "Depthshot_000000.bmp", "Specularshot_000000.bmp"}) {
    EXPECT_FALSE(fs::exists(folder / gone)) << gone;
  }
  for (const char* kept : {"Screenshot_000003.bmp", "Screenshot_000000.tga", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  }
  // The frame number is padded to six digits, 12 giving 000012, and a last argument of 6 gives the
  // .hdr ending.
  EXPECT_STREQ(video_capture::CaptureFramePath(made, 12, 6).Text(), (folder / "Screenshot_000012.hdr").c_str());

  oStringA untouched("unchanged");
  // From _VideoCapture, ../Run would lead to Run directly under the root, which is why that path
  // is checked below. A refusal also leaves the output string as it was.
  EXPECT_FALSE(video_capture::PrepareCaptureFolder(oStringA(root.Path().c_str()), oStringA("../Run"), 0, &untouched));
  EXPECT_STREQ(untouched.Text(), "unchanged");
  EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "Run"));
}

class ClientVideoCaptureTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(root_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    capture_.SetRoot(oStringA(root_.Path().c_str()));
  }
  void TearDown() override {
    // The capture lets go of its device objects while the device still exists;
    // DeviceTest::TearDown has to come last.
    capture_.ReleaseDeviceObjects();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  fs::path Folder(const char* name) const { return fs::path(root_.Path()) / "_VideoCapture" / name; }
  void Start(const char* name, uint32_t kind) {
    capture_.active = 1;
    capture_.name = oStringA(name);
    capture_.kind = kind;
    capture_.frameCounter = 0;
    capture_.mode = 3;
  }

  test_support::TempFolder root_{"client_video_capture"};
  ClientVideoCapture capture_;
};

TEST_F(ClientVideoCaptureTest, EachFinishedFrameBecomesANumberedBitmap) {
  ASSERT_TRUE(MakeDevice());
  capture_.SetDisplay(true);
  Start("Scenario01", 3);  // png is written as a bitmap
  ASSERT_TRUE(capture_.StartCapture());
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(device->BeginFrame());
    device->EndFrame();
    capture_.CaptureFrame(device);
  }
  // The counter is the number of the next file: frames 0 and 1 written leave it at 2.
  EXPECT_EQ(capture_.frameCounter, 2u);
  for (const char* name : {"Screenshot_000000.bmp", "Screenshot_000001.bmp"}) {
    std::ifstream in(Folder("Scenario01") / name, std::ios::binary);
    ASSERT_TRUE(in.good()) << name;
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM") << name;
    // The whole back buffer: a 54-byte header and rows of 24-bit pixels.
    const uint64_t width = device->GetBackBufferSurface()->Width();
    const uint64_t height = device->GetBackBufferSurface()->Height();
    // BMP rows are padded to a multiple of 4 bytes. As 3 * width + width is 4 * width, the padding
    // equals width modulo 4: a width of 5 gives 15 + 1 = 16 bytes, a width of 6 gives 18 + 2 = 20.
    EXPECT_EQ(fs::file_size(Folder("Scenario01") / name), 54 + height * (3 * width + (width & 3))) << name;
  }
  // Stopped: nothing more.
  capture_.active = 0;
  capture_.CaptureFrame(device);
  EXPECT_FALSE(fs::exists(Folder("Scenario01") / "Screenshot_000002.bmp"));
}

TEST_F(ClientVideoCaptureTest, ABadNameOrNoDisplayWritesNothing) {
  ASSERT_TRUE(MakeDevice());
  capture_.SetDisplay(true);
  Start("../outside", 0);
  EXPECT_FALSE(capture_.StartCapture());
  // The failed start clears active, so the CaptureFrame that follows writes nothing and not even
  // the _VideoCapture folder is made.
  EXPECT_EQ(capture_.active, 0);
  capture_.CaptureFrame(device);
  EXPECT_FALSE(fs::exists(fs::path(root_.Path()) / "_VideoCapture"));

  capture_.SetDisplay(false);
  Start("Headless", 0);
  // Without a display the start still succeeds, but no folder is made and the counter stays at 0.
  EXPECT_TRUE(capture_.StartCapture());
  capture_.CaptureFrame(device);
  EXPECT_EQ(capture_.frameCounter, 0u);
  EXPECT_FALSE(fs::exists(Folder("Headless")));
}

}  // namespace

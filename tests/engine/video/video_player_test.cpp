// Video into textures on the recording device: the letterbox and volume
// arithmetic, the texture renderer's media types and frame hand-over, and
// a player over a small stand-in WebM: opening, textures, the RGBA picture
// of "YUVRGBA" against the encoded stripes, playing to the end (rewound,
// the last frame kept), looping, stopping, and a letterboxed VideoQuad.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "engine/video/video_player.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_video/webm_writer.h"

namespace {

TEST(VideoArithmetic, LetterboxVolumeAndColourFollowTheirFormulas) {
  const struct {
    uint32_t tw, th, vw, vh;
    float w, h;
  } boxes[] = {
      {1280, 720, 640, 480, 0.75f, 1.0f},  // pillarboxed
      {640, 480, 1280, 720, 1.0f, 0.75f},  // letterboxed
      {800, 600, 640, 480, 1.0f, 1.0f},    // same shape
      {128, 48, 64, 48, 0.5f, 1.0f},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(testing::Message() << b.tw << "x" << b.th << " showing " << b.vw << "x" << b.vh);
    float w = 0, h = 0;
    VideoQuad::HalfExtents(b.tw, b.th, b.vw, b.vh, &w, &h);
    EXPECT_FLOAT_EQ(w, b.w);
    EXPECT_FLOAT_EQ(h, b.h);
  }
  const struct {
    float volume;
    int32_t hundredths;
  } volumes[] = {{0.5f, -602},
                 {0.0f, -10000},
                 {0.001f, -10000},
                 {-1.0f, -10000},
                 {1.0f, 0},
                 {2.0f, 0},
                 // truncated toward zero: 2000 log10(0.1f) is -1999.99...
                 {0.1f, -1999}};
  for (const auto& v : volumes) EXPECT_EQ(VideoVolumeControl::ToHundredths(v.volume), v.hundredths) << v.volume;
  EXPECT_NEAR(VideoVolumeControl::FromHundredths(-602), 0.5f, 0.001f);
  EXPECT_EQ(VideoVolumeControl::FromHundredths(-10000), 0.0f);
  EXPECT_EQ(VideoVolumeControl::FromHundredths(0), 1.0f);
  // Studio-range white, black and neutral grey.
  float rgba[4];
  YuvToRgba(235 / 255.0f, 128 / 255.0f, 128 / 255.0f, rgba);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c], 1.0f, 0.01f) << c;
  EXPECT_EQ(rgba[3], 1.0f);
  YuvToRgba(16 / 255.0f, 128 / 255.0f, 128 / 255.0f, rgba);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c], 0.0f, 0.01f) << c;
  // Pure blue's chroma: U high, V low.
  YuvToRgba(41 / 255.0f, 240 / 255.0f, 110 / 255.0f, rgba);
  EXPECT_NEAR(rgba[2], 1.0f, 0.02f);
  EXPECT_NEAR(rgba[0], 0.0f, 0.02f);
}

TEST(VideoTextureRenderer, TakesOnlyYv12VideoAndNeverQueuesFrames) {
  VideoTextureRenderer* renderer = new VideoTextureRenderer;
  svid::MediaType type;
  type.major = svid::kMediaTypeVideo;
  type.subtype = svid::kSubtypeYV12;
  type.format = svid::kFormatVideoInfo;
  type.bitmap.width = 64;
  type.bitmap.height = -48;  // top-down
  svid::MediaType otherFormat = type;
  otherFormat.format = svid::kFormatWaveFormat;
  svid::MediaType otherSubtype = type;
  otherSubtype.subtype = svid::kSubtypeVP80;
  svid::MediaType audio = type;
  audio.major = svid::kMediaTypeAudio;
  EXPECT_EQ(renderer->CheckMediaType(nullptr), svid::kPointer);
  EXPECT_EQ(renderer->CheckMediaType(&otherFormat), svid::kInvalidArgument);
  EXPECT_EQ(renderer->CheckMediaType(&otherSubtype), svid::kFail);
  EXPECT_EQ(renderer->CheckMediaType(&audio), svid::kFail);
  EXPECT_EQ(renderer->CheckMediaType(&type), svid::kOk);
  ASSERT_EQ(renderer->SetMediaType(&type), svid::kOk);
  EXPECT_EQ(renderer->Width(), 64u);
  EXPECT_EQ(renderer->Height(), 48u);
  ASSERT_EQ(renderer->Frame().size(), 64u * 48 * 3 / 2);
  EXPECT_EQ(renderer->Frame()[100], 0);

  EXPECT_EQ(renderer->DoRenderSample(nullptr), svid::kPointer);
  std::vector<uint8_t> first(100, 7), second(64 * 48 * 2, 9);
  svid::Sample sample;
  sample.data = first.data();
  sample.size = first.size();  // shorter than a frame: only its bytes
  ASSERT_EQ(renderer->DoRenderSample(&sample), svid::kOk);
  EXPECT_TRUE(renderer->FrameReady());
  EXPECT_EQ(renderer->Frame()[99], 7);
  EXPECT_EQ(renderer->Frame()[100], 0);
  sample.data = second.data();
  sample.size = second.size();
  ASSERT_EQ(renderer->DoRenderSample(&sample), svid::kOk);  // dropped: the first waits
  EXPECT_EQ(renderer->Dropped(), 1u);
  EXPECT_EQ(renderer->Frame()[0], 7);
  renderer->ClearFrameReady();
  ASSERT_EQ(renderer->DoRenderSample(&sample), svid::kOk);  // larger than a frame: the frame's bytes
  EXPECT_EQ(renderer->Frame().back(), 9);
  EXPECT_EQ(renderer->Frame().size(), 64u * 48 * 3 / 2);
  renderer->Release();
}

StandInVideoParams SmallVideo() {
  StandInVideoParams p;
  p.width = 64;
  p.height = 48;
  p.framesPerSecond = 10;
  p.seconds = 1;
  p.stripeWidth = 8;
  p.stripeSpeed = 2;
  p.bitrateKbps = 2000;
  return p;
}

class VideoPlayerTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    effects_ = o3dxEffectSystem::Create(device, 65536);
    ASSERT_NE(effects_, nullptr);
    ASSERT_TRUE(temp_.Made());
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WebmWriter::Write(SmallVideo(), &bytes, &error)) << error;
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    if (effects_ != nullptr) effects_->Release();
    DeviceTest::TearDown();
  }
  // The RGBA bytes of a B8G8R8A8 surface's pixel.
  static std::vector<uint8_t> Pixel(o3dSurface* surface, uint32_t x, uint32_t y) {
    const o3dLockedRect r = surface->Lock(nullptr, 0);
    std::vector<uint8_t> out(4, 0);
    if (r.bits != nullptr) {
      const uint8_t* p = static_cast<const uint8_t*>(r.bits) + static_cast<size_t>(y) * r.pitch + 4 * x;
      out = {p[2], p[1], p[0], p[3]};
      surface->Unlock();
    }
    return out;
  }
  // Updates until the state is reached (a hang guard only).
  static bool UpdateUntil(VideoPlayer& player, uint32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (player.GetState() != state && std::chrono::steady_clock::now() < deadline) {
      player.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return player.GetState() == state;
  }

  o3dxEffectSystem* effects_ = nullptr;
  test_support::TempFolder temp_{"video_player_"};
  const std::string path_ = temp_.PathOf("stand-in.webm");
};

TEST_F(VideoPlayerTest, ThePictureReachesTheOutputTextureAsRgba) {
  VideoPlayer player(path_.c_str(), device, effects_);
  EXPECT_FALSE(player.CreateTextures());  // not opened
  ASSERT_TRUE(player.Open());
  EXPECT_EQ(player.GetState(), VideoPlayer::kOpened);
  EXPECT_EQ(player.Width(), 64u);
  EXPECT_EQ(player.Height(), 48u);
  EXPECT_EQ(player.DurationMs(), 1000u);
  EXPECT_FALSE(player.Seek(500));  // no textures yet
  EXPECT_FALSE(player.Open());     // only when closed
  ASSERT_TRUE(player.CreateTextures());
  EXPECT_EQ(player.GetState(), VideoPlayer::kReady);
  ASSERT_NE(player.Effect(), nullptr);
  EXPECT_FALSE(player.CreateTextures());  // once
  // The cued first frame: stripes of 8 pixels, bright from x = 0.
  o3dTexture* output = player.RenderToTexture();
  ASSERT_NE(output, nullptr);

  EXPECT_EQ(output->Format(), uint32_t{o3dFormat_B8G8R8A8un_In32});
  EXPECT_TRUE(player.FrontSet().HasResource());
  o3dSurface* surface = output->GetSurface(0, 0);
  ASSERT_NE(surface, nullptr);
  const StandInVideoParams p = SmallVideo();
  for (uint32_t x : {3u, 12u, 20u, 28u, 35u, 44u}) {
    SCOPED_TRACE(x);
    const bool bright = StandInStripeLuma(p, x, 0) == 235;
    const std::vector<uint8_t> rgba = Pixel(surface, x, 24);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgba[c], bright ? 255 : 0, 40) << c;
    EXPECT_EQ(rgba[3], 255);
  }
  surface->Release();
  EXPECT_TRUE(player.Close());
  EXPECT_EQ(player.GetState(), VideoPlayer::kClosed);
  EXPECT_EQ(player.Effect(), nullptr);
}

TEST_F(VideoPlayerTest, PlayingToTheEndRewindsAndLoopingPlaysAgain) {
  VideoPlayer player(path_.c_str(), device, effects_);
  ASSERT_TRUE(player.Open());
  ASSERT_TRUE(player.CreateTextures());
  player.SetVolume(0.5f);
  EXPECT_NEAR(player.GetVolume(), 0.5f, 0.001f);
  ASSERT_TRUE(player.Play());
  EXPECT_EQ(player.GetState(), VideoPlayer::kPlaying);
  // At the end of a non-looping video: state 2 at position 0, the last
  // frame still in the front set.
  ASSERT_TRUE(UpdateUntil(player, VideoPlayer::kReady));
  EXPECT_EQ(player.GetPosition(), 0);
  EXPECT_TRUE(player.FrontSet().HasResource());

  // Seeks and stop requests in states 2 to 5 only.
  EXPECT_TRUE(player.Seek(500));
  EXPECT_EQ(player.GetPosition(), 500);
  EXPECT_TRUE(player.Pause());
  EXPECT_EQ(player.GetState(), VideoPlayer::kPaused);
  EXPECT_TRUE(player.RequestStop());
  EXPECT_EQ(player.GetState(), VideoPlayer::kStopped);
  EXPECT_FALSE(player.Seek(100));
  EXPECT_FALSE(player.RequestStop());

  // Looping: after the end it plays again.
  player.SetLooping(true);
  ASSERT_TRUE(player.Play());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int64_t last = 0;
  bool wrapped = false;
  while (!wrapped && std::chrono::steady_clock::now() < deadline) {
    player.Update();
    const int64_t now = player.GetPosition();
    wrapped = now < last && player.GetState() == VideoPlayer::kPlaying;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(wrapped);
  EXPECT_TRUE(player.RequestStop());  // playing: stopped and rewound
  EXPECT_EQ(player.GetState(), VideoPlayer::kStopped);
  EXPECT_EQ(player.GetPosition(), 0);
}

TEST_F(VideoPlayerTest, AFileThatIsNotAVideoLeavesThePlayerClosed) {
  std::ofstream(temp_.PathOf("bad.webm")) << "not a video";
  for (const std::string& file : {temp_.PathOf("bad.webm"), temp_.PathOf("missing.webm")}) {
    SCOPED_TRACE(file);
    VideoPlayer player(file.c_str(), device, effects_);
    EXPECT_FALSE(player.Open());
    EXPECT_EQ(player.GetState(), VideoPlayer::kClosed);
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetState(), VideoPlayer::kError);
    EXPECT_TRUE(player.Close());
    EXPECT_EQ(player.GetState(), VideoPlayer::kClosed);
  }
}

TEST_F(VideoPlayerTest, AVideoQuadDrawsTheFrontSetPillarboxed) {
  VideoPlayer player(path_.c_str(), device, effects_);
  ASSERT_TRUE(player.Open());
  ASSERT_TRUE(player.CreateTextures());
  VideoQuad quad(device, effects_);
  o3dSurface* target = device->CreateSurface(o3dFormat_B8G8R8A8un_In32, 0, 128, 48, 2);
  ASSERT_NE(target, nullptr);
  o3dDeviceContext* context = device->GetImmediateContext();
  quad.Draw(context, &player.FrontSet());  // no upload yet: nothing
  EXPECT_FALSE(quad.Dirty());
  const VideoPlaneSet* set = player.Update();
  ASSERT_TRUE(set->HasResource());
  context->SetRenderTarget(0, target);
  context->SetDepthStencil(nullptr);
  context->Clear(0x1, 0xFF204060, 1.0f, 0);
  quad.SetTargetSize(128, 48);
  EXPECT_TRUE(quad.Dirty());
  quad.Draw(context, set);
  EXPECT_FALSE(quad.Dirty());
  quad.SetTargetSize(128, 48);  // the same size: still clean
  EXPECT_FALSE(quad.Dirty());
  // Half extents (0.5, 1): the picture fills x 32 to 96, the bars keep the
  // clear colour.
  for (uint32_t x : {5u, 30u, 100u, 125u}) {
    EXPECT_EQ(Pixel(target, x, 24), (std::vector<uint8_t>{0x20, 0x40, 0x60, 0xFF})) << x;
  }
  // Inside, the first frame's stripes at half the video's scale (the quad is
  // 64 pixels wide, the video 64): x 35 shows video x 3, bright.
  const std::vector<uint8_t> inside = Pixel(target, 35, 24);
  EXPECT_GT(inside[0], 200);
  const std::vector<uint8_t> dark = Pixel(target, 32 + 12, 24);
  EXPECT_LT(dark[0], 60);
  target->Release();
}

}  // namespace

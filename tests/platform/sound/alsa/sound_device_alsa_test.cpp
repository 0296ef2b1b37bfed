// The "device" output on a sound device this test makes: an ALSA "null" PCM
// as the default device (in a home folder of its own, read by ALSA when
// PortAudio first starts). The null device takes samples as fast as they
// come, so the render thread runs unpaced here.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sound/ssnd_output.h"
#include "tests/platform/sound/sound_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class SoundDeviceAlsaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new test_support::TempFolder("ssnd_alsa_");
    std::ofstream(home_->PathOf(".asoundrc")) << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
    setenv("HOME", home_->Path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static test_support::TempFolder* home_;
};

test_support::TempFolder* SoundDeviceAlsaTest::home_ = nullptr;

TEST_F(SoundDeviceAlsaTest, PortAudioSeesTheTestDevice) {
  std::string device;
  const std::string version = ssnd::DeviceOutputDescription(&device);
  EXPECT_NE(version.find("19.6"), std::string::npos) << version;
  EXPECT_FALSE(device.empty()) << "no default output device";
}

TEST_F(SoundDeviceAlsaTest, TheEnginePlaysOnTheDeviceOutput) {
  ASSERT_EQ(ssnd::memory::Init(32), ssnd::kSuccess);
  ssnd::InitSettings init;
  init.output = "device";
  ssnd::PlatformSettings platform;
  ASSERT_EQ(ssnd::engine::Init(init, platform), ssnd::kSuccess) << ssnd::engine::LastError();
  const auto image = ssnd::WriteBank(ssnd_test::TestBank());
  ssnd::BankId bank = 0;
  ASSERT_EQ(ssnd::engine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &bank), ssnd::kSuccess);
  ASSERT_EQ(ssnd::engine::RegisterGameObj(1, "object"), ssnd::kSuccess);
  struct Ended {
    std::atomic<int> count{0};
    static void On(ssnd::CallbackType, ssnd::CallbackInfo* info) {
      static_cast<Ended*>(info->cookie)->count.fetch_add(1);
    }
  } ended;
  // One second of tone: it ends once the device has taken its blocks.
  ASSERT_NE(ssnd::engine::PostEvent("play_tone", 1, ssnd::kEndOfEvent, Ended::On, &ended), 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ended.count.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ended.count.load(), 1);
  EXPECT_GE(ssnd::engine::BlocksRendered(), 47u);  // 48,000 frames in blocks of 1,024
  EXPECT_EQ(ssnd::engine::MaxVoices(), 1u);
  ssnd::engine::Term();
  ssnd::memory::Term();
}

}  // namespace

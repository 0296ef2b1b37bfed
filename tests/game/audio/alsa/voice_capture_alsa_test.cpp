// Voice capture from a sound device this test makes: ALSA's default PCM is
// a "file" plugin behind "plug" whose input is a raw file of float samples
// (a 1 kHz tone), with the "null" PCM taking the output side; ALSA reads
// the configuration from a home folder of its own when PortAudio first
// starts. The device runs unpaced, so the callbacks come as fast as the
// file can be read.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/audio/portaudio_stream.h"
#include "game/audio/voice_capture.h"
#include "src/core/platform/time.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(VoiceCaptureAlsaTest, CapturesTheDevicesToneIntoVoicePackets) {
  InitPerformanceCounter();
  test_support::TempFolder home("voice_alsa_");
  {
    std::vector<float> tone(48000 * 4);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float>(i) / 48000.0f);
    std::ofstream(home.PathOf("tone.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * sizeof(float)));
  }
  std::ofstream(home.PathOf(".asoundrc"))
      << "pcm.!default {\n  type plug\n  slave.pcm {\n    type file\n    slave.pcm null\n    file \"/dev/null\"\n"
      << "    infile \"" << home.PathOf("tone.raw") << "\"\n    format \"raw\"\n  }\n}\n"
      << "ctl.!default { type hw card 0 }\n";
  setenv("HOME", home.Path().c_str(), 1);

  PortAudioSystem system;
  system.SetState(PortAudioSystem::kInitialiseRequested);
  system.Initialise();
  ASSERT_TRUE(system.IsReady());
  const PortAudioDevice device = PortAudioDevice::DefaultInput();
  ASSERT_TRUE(device.IsValid()) << "no default input device";

  VoiceCaptureSettings settings;
  settings.sampleRate = 48000;
  settings.framesPerBuffer = 960;
  settings.threshold = 0.05f;
  settings.attackTime = 0.0f;
  settings.releaseTime = 0.25f;
  settings.lowPassCutoff = 3400.0f;
  settings.highPassCutoff = 300.0f;
  oNet2::VoiceCodecFactory codecs;
  oNet2::VoiceEncoderRef encoder;
  codecs.CreateEncoder(encoder, 1, 48000, 24000, VoiceCaptureService::kVoiceApplication);
  std::vector<VoicePacket> packets;
  {
    VoiceCaptureStream stream(settings, device, std::move(encoder));
    ASSERT_TRUE(stream.IsOpen());
    ASSERT_EQ(stream.Start(), 0);
    // A hang guard only: the device delivers as fast as it reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (packets.size() < 20 && std::chrono::steady_clock::now() < deadline) {
      for (VoicePacket& packet : stream.TakeSendQueue()) packets.push_back(std::move(packet));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stream.Stop();
    EXPECT_FALSE(stream.IsStarted());
    EXPECT_TRUE(stream.TimingStarted());
    EXPECT_GT(stream.Gate().HighestLevel(), 0.2f);
  }
  ASSERT_GE(packets.size(), 20u);
  for (const VoicePacket& packet : packets) {
    ASSERT_GT(packet->Length(), 0);
    ASSERT_LE(packet->Length(), static_cast<int32_t>(oNet2::kMaxVoicePacket));
  }
  system.SetState(PortAudioSystem::kTerminateRequested);
  system.Terminate();
}

}  // namespace

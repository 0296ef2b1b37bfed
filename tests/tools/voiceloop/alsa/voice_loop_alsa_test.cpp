// The voice loop from a sound device this test makes: ALSA's default PCM is
// a "file" plugin behind "plug" whose input is a raw file of float samples
// (a swelling tone), with the "null" PCM on the output side; ALSA reads the
// configuration from a home folder of its own when PortAudio first starts.
// The device runs unpaced: the loop writes a block for each packet as the
// packets come, so the output keeps the input's time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/tools/voiceloop/voice_signals.h"
#include "tools/voiceloop/voice_loop.h"

namespace {

TEST(VoiceLoopAlsaTest, TheDevicesSpeechComesOutOfTheListenersMixCarryingTheInput) {
  test_support::TempFolder home("voiceloop_alsa_");
  ASSERT_TRUE(home.Made());
  // Three seconds of speech in the file, two captured: the device never
  // runs dry before the loop is done.
  const std::vector<float> speech = voice_signals::Swell(3.0f, 1000.0f, 0.5f, 2.0f);
  std::ofstream(home.PathOf("speech.raw"), std::ios::binary)
      .write(reinterpret_cast<const char*>(speech.data()), static_cast<std::streamsize>(speech.size() * sizeof(float)));
  std::ofstream(home.PathOf(".asoundrc"))
      << "pcm.!default {\n  type plug\n  slave.pcm {\n    type file\n    slave.pcm null\n    file \"/dev/null\"\n"
      << "    infile \"" << home.PathOf("speech.raw") << "\"\n    format \"raw\"\n  }\n}\n"
      << "ctl.!default { type hw card 0 }\n";
  setenv("HOME", home.Path().c_str(), 1);

  VoiceLoopOptions options;
  options.device = true;
  options.seconds = 2.0f;
  options.output = home.PathOf("heard.wav");
  options.bankFolder = STANDIN_AUDIO_BANKS;
  VoiceLoopReport report;
  std::string error;
  ASSERT_TRUE(RunVoiceLoop(options, &report, &error)) << error;
  EXPECT_GT(report.packets, 50u) << DescribeVoiceLoop(report);
  EXPECT_EQ(report.decodeErrors, 0u);
  EXPECT_EQ(report.droppedBlocks, 0u);
  // The first 1.5 s of the speech against what was heard: the device's
  // own start-up delay is among the lags compared.
  const std::vector<float> heard = voice_signals::LeftChannel(options.output);
  const std::vector<float> sent(speech.begin(), speech.begin() + voice_signals::kRate * 3 / 2);
  const voice_signals::Match match = voice_signals::Compare(sent, heard);
  EXPECT_GT(match.envelope, 0.9) << DescribeVoiceLoop(report) << ", lag " << match.lag;
  EXPECT_GT(match.wave, 0.8) << DescribeVoiceLoop(report) << ", lag " << match.lag;
}

}  // namespace

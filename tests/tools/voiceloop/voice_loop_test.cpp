// The voice loop over WAV files: speech comes out of the listener's mix
// carrying the input, the gate and its band keep out what voice chat must
// not send, the WAV reader takes what it says and refuses the rest, and the
// program runs as its usage says.
#include "tools/voiceloop/voice_loop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/tools/voiceloop/voice_signals.h"

namespace {

using voice_signals::kRate;

// Gives each test its own folder and a set of options for a file-to-file run, with the bank folder
// already filled in. Tests either call Send, which writes the input, runs the loop and reads the
// output back, or change options_ to provoke a refusal. Both paths use the same in.wav and
// out.wav, so a later run in one test replaces what an earlier one wrote.
class VoiceLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    options_.bankFolder = STANDIN_AUDIO_BANKS;
    options_.input = folder_.PathOf("in.wav");
    options_.output = folder_.PathOf("out.wav");
  }
  // Sends the samples (16-bit mono) and answers the output's left channel.
  std::vector<float> Send(const std::vector<float>& samples, VoiceLoopReport* report) {
    voice_signals::Write(options_.input, voice_signals::Wav(samples, 1, 1));
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
    // After a failed run the test goes on with whatever LeftChannel finds, which is an empty
    // vector if there is no output file.
    EXPECT_TRUE(RunVoiceLoop(options_, report, &error)) << error;
    return voice_signals::LeftChannel(options_.output);
  }

  test_support::TempFolder folder_{"voiceloop_"};
  VoiceLoopOptions options_;
};

TEST_F(VoiceLoopTest, SpeechComesOutOfTheListenersMixCarryingTheInput) {
  // Two seconds at 48000 Hz are 96000 samples, or 100 buffers of 960. At two swells a second the
  // level falls to zero every half second, which gives the gate reason to close.
  const std::vector<float> speech = voice_signals::Swell(2.0f, 1000.0f, 0.5f, 2.0f);
  VoiceLoopReport report;
  const std::vector<float> heard = Send(speech, &report);
  // A buffer and a packet each 20 ms, a block for each and the tail.
  EXPECT_EQ(report.buffers, 100u);
  EXPECT_GT(report.openBuffers, 50u);
  EXPECT_LT(report.openBuffers, report.buffers) << "the gate closes in the swells' troughs";
  EXPECT_GE(report.packets, report.openBuffers);
  // 1 + 100 + 25 = 126 blocks for this input; the program test below meets the same sum with 25
  // buffers, 1 + 25 + 25 = 51.
  EXPECT_EQ(report.blocks, 1u + report.buffers + 25u);
  EXPECT_EQ(report.decodeErrors, 0u);
  EXPECT_EQ(report.droppedBlocks, 0u);
  // Compare scores a lag as 0 when the shifted input would run past the end of the output, so the
  // output has to be longer than the input by at least the loop's delay for a match to be found.
  ASSERT_GE(heard.size(), speech.size());
  const voice_signals::Match match = voice_signals::Compare(speech, heard);
  EXPECT_GT(match.envelope, 0.95) << "lag " << match.lag;
  EXPECT_GT(match.wave, 0.9) << "lag " << match.lag;
  // Centred in the mix: each channel carries the voice times sqrt(1/2).
  EXPECT_NEAR(voice_signals::Peak(heard), 0.5 * std::sqrt(0.5), 0.1);
}

// What voice chat keeps out: a level under the gate's threshold, and sounds
// outside the band the gate listens to; in the band and loud enough, the
// same sound is heard.
TEST_F(VoiceLoopTest, TheGateAndItsBandDecideWhatIsSent) {
  // Each silent case differs from the first in one value only, either the amplitude or the
  // frequency, so a failure points at the threshold or at one edge of the band.
  struct Case {
    const char* what;
    float frequency, amplitude;
    bool heard;
  } cases[] = {
      {"1 kHz at 0.5", 1000.0f, 0.5f, true},
      {"1 kHz under the threshold", 1000.0f, 0.03f, false},
      {"60 Hz hum below the band", 60.0f, 0.5f, false},
      {"12 kHz above the band", 12000.0f, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VoiceLoopReport report;
    // No swells: a steady tone keeps its level, so the gate must be open for all 50 buffers of the
    // second or for none of them.
    const std::vector<float> heard = Send(voice_signals::Swell(1.0f, c.frequency, c.amplitude, 0.0f), &report);
    EXPECT_EQ(report.buffers, 50u);
    if (c.heard) {
      EXPECT_EQ(report.openBuffers, 50u);
      EXPECT_GE(report.packets, 50u);
      EXPECT_GT(voice_signals::Peak(heard), 0.25);
    } else {
      EXPECT_EQ(report.openBuffers, 0u);
      EXPECT_EQ(report.packets, 0u);
      // Exact zero is right here: with no packet sent, even a faint sound in the output would be
      // an error.
      EXPECT_EQ(voice_signals::Peak(heard), 0.0) << "nothing is sent, nothing plays";
    }
  }
}

TEST_F(VoiceLoopTest, TheWavReaderTakesPcmAndFloatMonoOrStereoAndRefusesTheRest) {
  // 4800 samples, a tenth of a second at kRate.
  const std::vector<float> tone = voice_signals::Swell(0.1f, 440.0f, 0.5f, 0.0f);
  // The error is the part after the path, since the reader puts the file's name in front. "cut
  // short" keeps 1000 of 9644 bytes while its data chunk still claims 9600. "no samples" keeps
  // only the 12-byte RIFF header and the 24-byte format chunk, so it has no data chunk at all.
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"16-bit mono", voice_signals::Wav(tone, 1, 1), ""},
      {"16-bit stereo", voice_signals::Wav(tone, 1, 2), ""},
      {"float stereo", voice_signals::Wav(tone, 3, 2), ""},
      {"44.1 kHz", voice_signals::Wav(tone, 1, 1, 44100), ": 48000 Hz expected, not 44100"},
      {"8-bit", voice_signals::Wav(tone, 1, 1, kRate, 8), ": 16-bit PCM or 32-bit float samples expected"},
      {"three channels", voice_signals::Wav(tone, 1, 3), ": one or two channels expected"},
      {"not a WAV", "RIFX----WAVE", ": not a WAV file"},
      {"cut short", voice_signals::Wav(tone, 1, 1).substr(0, 1000), ": a chunk runs past the end"},
      {"no samples", voice_signals::Wav({}, 1, 1).substr(0, 36), ": no samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_.PathOf("read.wav");
    voice_signals::Write(path, c.bytes);
    std::vector<float> samples;
    std::string error;
    const bool read = ReadMonoWav(path, kRate, &samples, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << error;
      // The stereo files hold twice as many values, so an equal count shows that the reader
      // returns one sample per frame.
      ASSERT_EQ(samples.size(), tone.size());
      // One sample in 97 is enough to catch a wrong scale or offset. The tolerance of 1e-4 is
      // about three 16-bit steps of 1/32768.
      for (size_t i = 0; i < tone.size(); i += 97) ASSERT_NEAR(samples[i], tone[i], 1e-4f) << i;
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, path + c.error);
    }
  }
  std::string error;
  std::vector<float> samples;
  // A file that cannot be opened has the path at the end of its message, unlike the format errors
  // above, which begin with it.
  EXPECT_FALSE(ReadMonoWav(folder_.PathOf("missing.wav"), kRate, &samples, &error));
  EXPECT_EQ(error, "cannot read " + folder_.PathOf("missing.wav"));
}

TEST_F(VoiceLoopTest, ARunThatCannotStartSaysWhyAndWritesNothing) {
  VoiceLoopReport report;
  std::string error;
  options_.input = folder_.PathOf("missing.wav");
  EXPECT_FALSE(RunVoiceLoop(options_, &report, &error));
  EXPECT_EQ(error, "cannot read " + options_.input);
  // The input still names the missing file, yet the error is now about the length: a device run
  // reports its seconds and not the input.
  options_.device = true;
  // Zero itself is refused, as is a length just over the upper limit of 600.
  for (float seconds : {0.0f, -1.0f, 601.0f}) {
    options_.seconds = seconds;
    EXPECT_FALSE(RunVoiceLoop(options_, &report, &error)) << seconds;
    EXPECT_EQ(error, "a capture lasts more than 0 and at most 600 seconds");
  }
  options_.device = false;
  // The input is made valid again so that the bank folder is the only thing left to refuse.
  voice_signals::Write(folder_.PathOf("in.wav"), voice_signals::Wav(voice_signals::Swell(0.1f, 440, 0.5f, 0), 1, 1));
  options_.input = folder_.PathOf("in.wav");
  options_.bankFolder = folder_.PathOf("no-banks");
  EXPECT_FALSE(RunVoiceLoop(options_, &report, &error));
  EXPECT_EQ(error, "no bank documents in " + options_.bankFolder);
  // Covers every refused run above, as they all share this output path.
  EXPECT_FALSE(std::filesystem::exists(options_.output)) << "no half-written output";
}

// The program: its usage, and a run over a WAV file with its one line.
TEST_F(VoiceLoopTest, TheProgramSendsAWavAndPrintsWhatItDid) {
  voice_signals::Write(options_.input, voice_signals::Wav(voice_signals::Swell(0.5f, 800.0f, 0.5f, 0.0f), 1, 1));
  const auto run = [&](const std::string& arguments, std::string* printed) {
    const std::string log = folder_.PathOf("printed.txt");
    // Sends both stdout and stderr to the log, so usage and error texts are caught wherever the
    // program prints them.
    const int status = std::system((std::string(VOICELOOP_PROGRAM) + " " + arguments + " > " + log + " 2>&1").c_str());
    *printed = test_support::ReadWholeFile(log);
    // A program ended by a signal has no exit status; -1 then differs from every status expected
    // below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string printed;
  EXPECT_EQ(run(options_.input + " " + options_.output, &printed), 0) << printed;
  EXPECT_EQ(printed,
            "voiceloop: 25 buffers (25 with the gate open), 25 packets, 51 blocks written; 0 decode errors, "
            "0 blocks dropped to " +
                options_.output + "\n");
  // Bad command lines exit with 2 and the usage text, whereas a well-formed one whose run fails
  // exits with 1 and the reason. "--device x out.wav" has the right number of arguments but no
  // number of seconds.
  for (const char* bad : {"", "only-one.wav", "--device", "--device x out.wav", "a.wav b.wav c.wav"}) {
    EXPECT_EQ(run(bad, &printed), 2) << bad;
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(printed.rfind("usage: voiceloop", 0), 0u) << printed;
  }
  EXPECT_EQ(run(folder_.PathOf("missing.wav") + " " + options_.output, &printed), 1);
  EXPECT_EQ(printed, "voiceloop: cannot read " + folder_.PathOf("missing.wav") + "\n");
}

}  // namespace

// Events of the stand-in banks rendered as the game loads them: the start-up
// set's audio overlays through the resource system, the sound engine's
// start-up, file I/O and bank loader, then the mixer into a WAV file. The
// rendered sound is checked against what the bank documents say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/audiorender/audio_render.h"

namespace {

struct Wav {
  std::vector<float> left, right;
};

Wav ReadWav(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Wav wav;
  for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    int16_t l = 0, r = 0;
    std::memcpy(&l, bytes.data() + at, 2);
    std::memcpy(&r, bytes.data() + at + 2, 2);
    wav.left.push_back(l / 32768.0f);
    wav.right.push_back(r / 32768.0f);
  }
  return wav;
}

double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  to = std::min(to, s.size());
  if (to <= from) return 0;
  for (size_t i = from; i < to; ++i) sum += double{s[i]} * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The fundamental over [from, to) by autocorrelation (24-480 Hz): the
// shortest lag that correlates within 10 % of the best (the engine's send
// to the reverb bus adds its echoes, which zero crossings would count).
double Pitch(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<double> r(2001, 0);
  double best = 0;
  for (size_t lag = 100; lag <= 2000; ++lag) {
    for (size_t i = from; i + lag < to && i + lag < s.size(); ++i) r[lag] += double{s[i]} * s[i + lag];
    best = std::max(best, r[lag]);
  }
  for (size_t lag = 100; lag <= 2000; ++lag) {
    // A peak: the first lag near the best that is higher than its neighbours.
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return 48000.0 / lag;
  }
  return 0;
}

// Upward zero crossings a second over [from, to).
double Frequency(const std::vector<float>& s, size_t from, size_t to) {
  uint32_t crossings = 0;
  for (size_t i = from + 1; i < to && i < s.size(); ++i) crossings += s[i - 1] <= 0 && s[i] > 0;
  return crossings * 48000.0 / static_cast<double>(to - from);
}

class AudioRenderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.Made()); }

  // Renders with the command line's options; the report in report_.
  bool Render(std::vector<std::string> args, std::string* error) {
    std::vector<std::string> all = {"audiorender", STANDIN_STARTUP_DATA};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.begin() + 3, temp_.PathOf("out.wav"));
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    AudioRenderOptions options;
    if (!AudioRender::ParseArguments(static_cast<int>(argv.size()), argv.data(), &options, error)) return false;
    report_.clear();
    return AudioRender::Run(options, &report_, error);
  }

  test_support::TempFolder temp_{"audiorender_"};
  std::string report_;
};

TEST_F(AudioRenderTest, EventsOfBothBanksSoundAsTheirDocumentsSay) {
  const size_t second = 48000;
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* voices;  // in the report's last line
    std::function<void(const Wav&)> check;
  } cases[] = {
      // The initialisation bank's bed, loaded by name from its auxiliary file.
      {"environment bed",
       {"environment_play", "--seconds", "1"},
       "1 voices at most",
       [](const Wav& w) { EXPECT_GT(Rms(w.left, 0, 48000), 0.01); }},
      // Its pause state takes the master bus down by 96 dB, below the volume
      // threshold: the voice goes virtual.
      {"paused",
       {"environment_play", "--seconds", "1", "--state", "pause=paused"},
       "0 voices at most",
       [](const Wav& w) { EXPECT_LT(Rms(w.left, 0, 48000), 1e-4); }},
      // Fully to the right: the pan law leaves the left channel silent; the
      // beep's amplitude 0.5 arrives whole on the right.
      {"beep to the right",
       {"beep_play", "--seconds", "0.5", "--path", "10,0,0"},
       "1 voices at most",
       [](const Wav& w) {
         EXPECT_EQ(Rms(w.left, 0, 24000), 0);
         float peak = 0;
         for (float v : w.right) peak = std::max(peak, std::fabs(v));
         EXPECT_NEAR(peak, 0.5, 0.01);
       }},
      // The switch container: idle by default (55 Hz), boost on its switch
      // (82.5 Hz); the pitch parameter at 100 raises idle by 1200 cents.
      {"engine idle",
       {"engine_b", "--seconds", "1", "--path", "0,0,1"},
       "1 voices at most",
       [&](const Wav& w) { EXPECT_NEAR(Pitch(w.left, second / 2, second), 55, 2); }},
      {"engine boost",
       {"engine_b", "--seconds", "1", "--path", "0,0,1", "--switch", "engine_mode=boost"},
       "1 voices at most",
       [&](const Wav& w) { EXPECT_NEAR(Pitch(w.left, second / 2, second), 82.5, 3); }},
      {"engine pitched",
       {"engine_b", "--seconds", "1", "--path", "0,0,1", "--rtpc", "engine_speed=100"},
       "1 voices at most",
       [&](const Wav& w) { EXPECT_NEAR(Pitch(w.left, second / 2, second), 110, 4); }},
      // Its loop keeps it going past its one second of samples.
      {"engine loops",
       {"engine_b", "--seconds", "2.5", "--path", "0,0,1"},
       "1 voices at most",
       [&](const Wav& w) { EXPECT_GT(Rms(w.left, 2 * second, 2 * second + second / 2), 0.01); }},
      // Past its 500-unit radius it plays virtually: nothing is heard.
      {"engine far away",
       {"engine_b", "--seconds", "0.5", "--path", "0,0,1000"},
       "0 voices at most",
       [](const Wav& w) { EXPECT_EQ(Rms(w.left, 0, 24000), 0); }},
      // The streamed theme, read from the bank's media file.
      {"streamed music",
       {"music_play", "--seconds", "1"},
       "1 voices at most",
       [](const Wav& w) { EXPECT_GT(Rms(w.left, 0, 48000), 0.01); }},
      // The external source's file from the ExternSource group (660 Hz
      // falling to 440 Hz over half a second); without it nothing plays.
      {"external voice",
       {"voice_play", "--seconds", "1", "--external", "voice_line=voice_hello.wem"},
       "1 voices at most",
       [&](const Wav& w) { EXPECT_NEAR(Frequency(w.left, 0, second / 2), 550, 25); }},
      {"external missing",
       {"voice_play", "--seconds", "0.5"},
       "0 voices at most",
       [](const Wav& w) { EXPECT_EQ(Rms(w.left, 0, 24000), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(Render(c.args, &error)) << error;
    EXPECT_NE(report_.find("AudioBank 'Init' loaded\n"), std::string::npos) << report_;
    EXPECT_NE(report_.find("AudioBank 'StandInSfx' loaded\n"), std::string::npos) << report_;
    EXPECT_NE(report_.find(c.voices), std::string::npos) << report_;
    c.check(ReadWav(temp_.PathOf("out.wav")));
  }
}

TEST_F(AudioRenderTest, RefusedRunsAndCommandLinesSayWhy) {
  std::string error;
  EXPECT_FALSE(Render({"no_such_event"}, &error));
  EXPECT_EQ(error, "event \"no_such_event\" was refused");

  AudioRenderOptions options;
  options.folder = temp_.Path();
  options.event = "beep_play";
  options.wavPath = temp_.PathOf("x.wav");
  std::string report;
  EXPECT_FALSE(AudioRender::Run(options, &report, &error));
  EXPECT_NE(error.find("no audio overlays in"), std::string::npos) << error;

  const struct {
    std::vector<std::string> args;
    const char* error;
  } lines[] = {
      {{"f", "e"}, "needs <folder> <event> <out.wav>"},
      {{"--device", "f", "e", "x"}, "--device takes <folder> <event>"},
      {{"f", "e", "o", "--seconds", "0"}, "--seconds out of (0, 600]"},
      {{"f", "e", "o", "--channels", "3"}, "--channels must be 1 or 2"},
      {{"f", "e", "o", "--path", "1,2"}, "--path takes x,y,z points"},
      {{"f", "e", "o", "--rtpc", "speed"}, "--rtpc takes name=value"},
      {{"f", "e", "o", "--rtpc", "speed=fast"}, "--rtpc takes name=value"},
      {{"f", "e", "o", "--switch", "=on"}, "--switch takes name=value"},
      {{"f", "e", "o", "--loud"}, "unknown option --loud"},
  };
  for (const auto& l : lines) {
    std::vector<std::string> all = {"audiorender"};
    all.insert(all.end(), l.args.begin(), l.args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    AudioRenderOptions parsed;
    SCOPED_TRACE(l.error);
    EXPECT_FALSE(AudioRender::ParseArguments(static_cast<int>(argv.size()), argv.data(), &parsed, &error));
    EXPECT_NE(error.find(l.error), std::string::npos) << error;
  }
}

}  // namespace

// The audio-input source: a sound fed by the program's callbacks, resampled
// from the rate its format gives, silent while the source has nothing, ended
// when the source stops, and refused without the plug-in or with a format
// other than 32-bit float of the sound's channels.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "tests/platform/sound/sound_fixture.h"

namespace {

using ssnd_test::H;

// What the test's source does, read by the static callbacks.
struct Source {
  uint32_t rate = 16000;
  double hz = 1000, amplitude = 0.5;
  uint64_t given = 0;  // frames handed out
  uint64_t stopAfter = ~0ull;
  bool silent = false;
  ssnd::engine::AudioInputFormat format;
  int formatCalls = 0, fillCalls = 0;
  bool lockFree = true;  // the engine answered inside every callback
};
Source* source = nullptr;

void OnFormat(ssnd::PlayingId, ssnd::engine::AudioInputFormat* format) {
  ++source->formatCalls;
  source->lockFree = source->lockFree && ssnd::engine::IsInitialised();  // takes the engine lock
  *format = source->format;
  format->sampleRate = source->rate;
}

void OnFill(ssnd::PlayingId, ssnd::engine::AudioInputBuffer* buffer) {
  ++source->fillCalls;
  source->lockFree = source->lockFree && ssnd::engine::IsInitialised();
  buffer->status = ssnd::engine::kAudioInputReady;
  buffer->validFrames = 0;
  if (source->silent) return;
  for (uint32_t i = 0; i < buffer->maxFrames && source->given < source->stopAfter; ++i, ++source->given) {
    buffer->samples[i] =
        static_cast<float>(source->amplitude * std::sin(2 * M_PI * source->hz * source->given / source->rate));
    ++buffer->validFrames;
  }
  if (source->given >= source->stopAfter) buffer->status = 17;  // no more data
}

class AudioInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = &source_;
    source_.format.channels = 1;
    source_.format.bitsPerSample = 32;
    source_.format.blockAlign = 4;
    source_.format.sampleType = 1;
    source_.format.interleaved = false;
    ssnd::log::Clear();
    ASSERT_EQ(ssnd::memory::Init(32), ssnd::kSuccess);
    ssnd::InitSettings init;
    init.output = "memory";
    init.manualRender = true;
    ssnd::PlatformSettings platform;
    ASSERT_EQ(ssnd::engine::Init(init, platform), ssnd::kSuccess);
    ssnd::BankContent c;
    c.id = H("Voice");
    ssnd::BankSound s;
    s.id = H("voice_in");
    s.flags = ssnd::kSoundAudioInput;
    c.sounds.push_back(s);
    c.events.push_back({H("voice_play"), 0, 1});
    c.actions.push_back({ssnd::kActionPlay, s.id, 0});
    image_ = ssnd::WriteBank(c);
    ssnd::BankId bank = 0;
    ASSERT_EQ(ssnd::engine::LoadBank(image_.data(), static_cast<uint32_t>(image_.size()), &bank), ssnd::kSuccess);
    ASSERT_EQ(ssnd::engine::RegisterGameObj(1, "talker"), ssnd::kSuccess);
  }
  void TearDown() override {
    ssnd::engine::Term();
    ssnd::memory::Term();
    source = nullptr;
  }
  void Start(bool plugin = true) {
    if (plugin) ssnd::engine::RegisterPlugin(2, 0, 200);
    ssnd::engine::SetAudioInputCallbacks(OnFill, OnFormat);
  }
  ssnd::PlayingId Post() { return ssnd::engine::PostEvent("voice_play", 1, ssnd::kEndOfEvent, OnEnd, &ended_); }
  static void OnEnd(ssnd::CallbackType, ssnd::CallbackInfo* info) { ++*static_cast<int*>(info->cookie); }
  std::vector<float> Render(int blocks) {
    for (int i = 0; i < blocks; ++i) ssnd::engine::RenderAudio();
    return ssnd::MemoryOutputSamples();
  }

  Source source_;
  std::vector<uint8_t> image_;
  int ended_ = 0;
};

TEST_F(AudioInputTest, TheSourcePlaysResampledFromItsFormatsRate) {
  Start();
  ASSERT_NE(Post(), 0u);
  const auto out = Render(20);  // 20,480 frames at 48 kHz
  EXPECT_EQ(source_.formatCalls, 1);
  EXPECT_TRUE(source_.lockFree);
  // Centred on the listener: each channel has the equal-power share of the
  // tone's RMS, 0.5 / sqrt(2) * sqrt(1/2).
  EXPECT_NEAR(ssnd_test::Rms(out, 2, 0, 2048, 20480), 0.25, 0.01);
  // 1 kHz at 16 kHz in, 1 kHz at 48 kHz out.
  uint32_t crossings = 0;
  for (size_t i = 2049; i < 20480; ++i) crossings += out[(i - 1) * 2] <= 0 && out[i * 2] > 0;
  EXPECT_NEAR(crossings * 48000.0 / (20480 - 2049), 1000, 10);
  // A third of the output's frames were asked of the source, and no more
  // than a block ahead.
  EXPECT_GE(source_.given, 20480u / 3);
  EXPECT_LE(source_.given, 20480u / 3 + 1024);
  EXPECT_EQ(ended_, 0);
}

TEST_F(AudioInputTest, AnEmptySourcePlaysSilenceAndAStoppedOneEnds) {
  Start();
  source_.silent = true;
  ASSERT_NE(Post(), 0u);
  auto out = Render(10);
  EXPECT_EQ(ssnd_test::Rms(out, 2, 0, 0, 10240), 0);
  EXPECT_EQ(ended_, 0);  // still playing
  EXPECT_EQ(ssnd::engine::MaxVoices(), 1u);

  source_.silent = false;
  source_.stopAfter = 4000;  // a quarter of a second at 16 kHz, then no more data
  out = Render(30);
  EXPECT_EQ(ended_, 1);
  EXPECT_EQ(source_.given, 4000u);
  EXPECT_GT(ssnd_test::Rms(out, 2, 0, 10240, 10240 + 12000), 0.2);
  EXPECT_EQ(ssnd_test::Rms(out, 2, 0, 10240 + 12100, out.size() / 2), 0);
}

TEST_F(AudioInputTest, RefusedSourcesEndTheirVoice) {
  const struct {
    const char* name;
    bool plugin;
    uint32_t sampleType, bits, channels, blockAlign;
    const char* logged;
  } cases[] = {
      // First: the plug-in, once registered, stays for the engine's run.
      {"no plug-in", false, 1, 32, 1, 4, "PostEvent.PluginMissing"},
      {"integer samples", true, 0, 16, 1, 2, "AudioInput.FormatRefused"},
      {"two channels", true, 1, 32, 2, 8, "AudioInput.FormatRefused"},
      {"misaligned", true, 1, 32, 1, 8, "AudioInput.FormatRefused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ssnd::log::Clear();
    ended_ = 0;
    source_.fillCalls = 0;
    source_.format.sampleType = c.sampleType;
    source_.format.bitsPerSample = c.bits;
    source_.format.channels = c.channels;
    source_.format.blockAlign = c.blockAlign;
    if (c.plugin) ssnd::engine::RegisterPlugin(2, 0, 200);
    ssnd::engine::SetAudioInputCallbacks(OnFill, OnFormat);
    ASSERT_NE(Post(), 0u);
    Render(2);
    EXPECT_EQ(ended_, 1);
    EXPECT_EQ(source_.fillCalls, 0);
    EXPECT_EQ(ssnd::log::CountOf(c.logged), 1u);
  }
  // Without callbacks the voice ends at once.
  ended_ = 0;
  source_.format.sampleType = 1;
  source_.format.bitsPerSample = 32;
  source_.format.channels = 1;
  source_.format.blockAlign = 4;
  ssnd::engine::SetAudioInputCallbacks(nullptr, nullptr);
  ASSERT_NE(Post(), 0u);
  Render(2);
  EXPECT_EQ(ended_, 1);
}

// Stream voices: written samples play centred at their own rate and volume,
// silence while nothing is queued, the queue bounded, played out on close.
TEST_F(AudioInputTest, StreamVoicesPlayWhatIsWrittenAndEndWhenClosed) {
  EXPECT_EQ(ssnd::engine::OpenStreamVoice(100, 1), 0u);
  EXPECT_EQ(ssnd::engine::OpenStreamVoice(48000, 3), 0u);
  const ssnd::engine::StreamVoiceId voice = ssnd::engine::OpenStreamVoice(24000, 1);
  ASSERT_NE(voice, 0u);
  EXPECT_EQ(ssnd::engine::SetStreamVoiceVolume(voice, NAN), ssnd::kInvalidParameter);
  ASSERT_EQ(ssnd::engine::SetStreamVoiceVolume(voice, 0.5f), ssnd::kSuccess);
  Render(4);  // nothing written yet: silence
  std::vector<float> tone(12000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / 24000));
  ASSERT_EQ(ssnd::engine::WriteStreamVoice(voice, tone.data(), 12000), 12000u);
  EXPECT_EQ(ssnd::engine::StreamVoiceQueued(voice), 12000u);
  // Half a second at 24 kHz is 24,000 frames at 48 kHz.
  const auto out = Render(30);
  EXPECT_EQ(ssnd_test::Rms(out, 2, 0, 0, 4096), 0);
  // 0.5 / sqrt(2) of the tone, halved, by the equal-power share of 0.7071.
  EXPECT_NEAR(ssnd_test::Rms(out, 2, 0, 4096 + 1000, 4096 + 23000), 0.125, 0.005);
  EXPECT_EQ(ssnd_test::Rms(out, 2, 0, 4096 + 24100, out.size() / 2), 0);
  EXPECT_EQ(ssnd::engine::StreamVoiceQueued(voice), 0u);
  // At most four seconds are queued at once.
  std::vector<float> long_(24000 * 5, 0.1f);
  EXPECT_EQ(ssnd::engine::WriteStreamVoice(voice, long_.data(), 24000 * 5), 24000u * 4);
  ssnd::engine::CloseStreamVoice(voice);
  EXPECT_EQ(ssnd::engine::WriteStreamVoice(voice, tone.data(), 10), 0u);  // closed: nothing taken
  Render(200);  // four seconds at 48 kHz are 188 blocks of 1,024: the queue plays out
  EXPECT_EQ(ssnd::engine::StreamVoiceQueued(voice), 0u);
  EXPECT_EQ(ssnd::engine::SetStreamVoiceVolume(voice, 1), ssnd::kFail);  // ended
}

}  // namespace

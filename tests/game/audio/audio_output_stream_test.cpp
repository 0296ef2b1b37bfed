// Voice output streams: the rate rule, the stream's events and names, the
// queue and packet history with their bounds, bad packets, the kit's pulls
// and format, the frame pass (linger, statistics, rate RTPC), lifetimes
// against the manager, and real Opus speech reaching the kit's output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/voice_encoder.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_output_stream.h"
#include "platform/sound/ssnd_output.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/audio_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

using audio_test::H;

// The lengths and rates match those the fixture gives the manager, so results worked out here also
// hold for the stream tests. Low < target < high is the normal shape; the table below breaks it on
// purpose.
AudioOutputStreamSettings RateSettings() {
  AudioOutputStreamSettings s;
  s.targetBlocks = 4;
  s.lowBlocks = 1;
  s.highBlocks = 8;
  s.slowestRate = -0.3f;
  s.fastestRate = 0.5f;
  return s;
}

// The target runs in a straight line on each side of the target length. Six queued blocks are (6 -
// 4) / (8 - 4) = half way up, so 0.5 * 0.5 = 0.25. One block is the full way down, -0.3. Lengths
// outside low and high are clamped first, and a span of zero or less gives 0 instead of a
// division.
TEST(VoiceQueueRate, TargetsFollowTheQueueAndDegenerateSpansGiveSlopeZero) {
  const struct {
    const char* what;
    uint32_t queued, target, low, high;
    float expected;
    bool atTarget;
  } cases[] = {
      {"at the high length", 8, 4, 1, 8, 0.5f, false},
      {"past the high length, clamped", 20, 4, 1, 8, 0.5f, false},
      {"half way up", 6, 4, 1, 8, 0.25f, false},
      {"at the low length", 1, 4, 1, 8, -0.3f, false},
      {"empty, clamped", 0, 4, 1, 8, -0.3f, false},
      {"exactly at the target", 4, 4, 1, 8, 0.0f, true},
      {"high equal to the target", 9, 4, 1, 4, 0.0f, false},
      {"high below the target", 9, 4, 1, 2, 0.0f, false},
      {"low equal to the target", 2, 4, 4, 8, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AudioOutputStreamSettings s = RateSettings();
    s.targetBlocks = c.target;
    s.lowBlocks = c.low;
    s.highBlocks = c.high;
    // Starts as the opposite of the expected answer, so a call that never writes the flag fails.
    // The flag means "exactly at the target length", not "rate 0": the degenerate rows expect 0
    // with the flag false.
    bool atTarget = !c.atTarget;
    const float target = VoiceQueueRate::Target(c.queued, s, &atTarget);
    EXPECT_FLOAT_EQ(target, c.expected);
    EXPECT_TRUE(std::isfinite(target));
    EXPECT_EQ(atTarget, c.atTarget);
  }
}

// The step is sqrt(distance) * 100 * dt, limited to the distance itself. The root shrinks more
// slowly than the distance, so the rate arrives in a finite number of frames instead of creeping
// up on the target. The third row goes downwards and the last has no distance left, even with a
// long frame.
TEST(VoiceQueueRate, TheRateMovesBySqrtOfTheDistanceAndNeverPastTheTarget) {
  const struct {
    float rate, target, dt, expected;
  } cases[] = {
      // sqrt(0.25) * 100 / 60 is past the distance: there in one frame.
      {0.0f, 0.25f, 1.0f / 60.0f, 0.25f},
      // sqrt(0.5) * 100 / 6000 = 0.01179 of the way.
      {0.0f, 0.5f, 1.0f / 6000.0f, 0.0117851f},
      {0.2f, -0.3f, 1.0f / 6000.0f, 0.2f - 0.0117851f},
      {0.1f, 0.1f, 1.0f, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " to " << c.target);
    EXPECT_NEAR(VoiceQueueRate::Step(c.rate, c.target, c.dt), c.expected, 1e-6f);
  }
}

// The sound side of a talker: one audio-input sound the stream event plays
// and stops, and an empty event for each other begin and end.
std::vector<uint8_t> VoiceBank() {
  // The sound is an audio input: it has no samples in the bank, and the kit pulls them from the
  // stream's callback while it plays.
  ssnd::BankContent c;
  c.id = H("VoiceTest");
  ssnd::BankSound in;
  in.id = H("voice_in");
  in.flags = ssnd::kSoundAudioInput;
  in.channels = 1;
  c.sounds.push_back(in);
  // Events name a range of this list by first index and count. "Voice_Stream_bo" takes action 0,
  // the play, and "Voice_Stream_eo" takes action 1, the stop, so the order here matters.
  c.actions = {{ssnd::kActionPlay, in.id, 0}, {ssnd::kActionStop, in.id, 0}};
  c.events = {{H("Voice_Stream_bo"), 0, 1}, {H("Voice_Stream_eo"), 1, 1}};
  for (const char* name :
       {"Voice_Start_bo", "Voice_Start_eo", "Voice_Active_bo", "Voice_Active_eo", "Voice_First_bo", "Voice_First_eo"}) {
    // A count of zero makes the event known to the kit without any action, so posting it has no
    // effect on the sound but can still be found in the log.
    c.events.push_back({H(name), 0, 0});
  }
  return ssnd::WriteBank(c);
}

// The start index is counted from the beginning of the tone, not of the block, so blocks made one
// after another join without a jump. A 960-sample block holds 8.8 periods of 440 Hz, so restarting
// at 0 would break the wave at every join.
std::vector<float> Tone(uint32_t frames, uint32_t from, float amplitude = 0.5f) {
  std::vector<float> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (from + i) / 48000.0));
  }
  return samples;
}

class AudioOutputStreamTest : public audio_test::AudioServiceTest {
 protected:
  // The symbol table, arena and block must exist before the data's texts are written, and the
  // service must be active before the bank is loaded. The data is filled in completely before the
  // manager is made from it.
  void SetUp() override {
    AudioServiceTest::SetUp();
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(1024);
    StartAndActivate();
    voiceBank_ = VoiceBank();
    ssnd::BankId bank = 0;
    ASSERT_EQ(ssnd::engine::LoadBank(voiceBank_.data(), static_cast<uint32_t>(voiceBank_.size()), &bank),
              ssnd::kSuccess);
    data_.streamEvent = Ptr32<const char>::FromOffset(block_->Text("Voice_Stream"));
    data_.namePrefix = Ptr32<const char>::FromOffset(block_->Text("Voice_"));
    data_.startEvent = Ptr32<const char>::FromOffset(block_->Text("Voice_Start"));
    data_.activeEvent = Ptr32<const char>::FromOffset(block_->Text("Voice_Active"));
    data_.firstActivationEvent = Ptr32<const char>::FromOffset(block_->Text("Voice_First"));
    data_.lingerTime = 2.0f;
    // The tone, the encoder and this format must agree: 960 samples at 48 kHz are 20 ms, so one
    // packet decodes to exactly one block.
    data_.sampleRate = 48000;
    data_.channels = 1;
    data_.blockLength = 960;
    data_.rateRtpc = Ptr32<const char>::FromOffset(block_->Text("Voice_Rate"));
    data_.targetBlocks = 4;
    data_.lowBlocks = 1;
    data_.highBlocks = 8;
    data_.slowestRate = -0.3f;
    data_.fastestRate = 0.5f;
    MakeManager();
  }
  // The manager goes first because its data points to texts in the block. The block goes before
  // the arena that holds it, and the audio service goes last.
  void TearDown() override {
    manager_.reset();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
    AudioServiceTest::TearDown();
  }
  // Sets the data size and services before the readiness phase, after which the manager must
  // report ready. It is a void function, as ASSERT macros need, so a failure returns from here but
  // not from the caller.
  void MakeManager() {
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(service_.get()));
    manager_ = std::make_unique<AudioOutputStreamManager>(nullptr, &data_);
    manager_->SetDataBytes(sizeof(data_));
    manager_->BindServices(services_);
    ReadinessReporter reporter(true);
    ASSERT_TRUE(manager_->ReadinessPhase2(reporter));
    ASSERT_TRUE(manager_->IsReady());
  }
  // One Opus packet of the tone's next 20 ms.
  std::shared_ptr<const oStringA> Packet() {
    // Moves the tone on by one block per call, and the encoder is shared too, so packets must be
    // pushed in the order they were made if the decoded speech is to be continuous.
    const std::vector<float> frame = Tone(960, toneAt_);
    toneAt_ += 960;
    return std::make_shared<const oStringA>(encoder_->Encode({960, frame.data()}));
  }
  // The kit's pull of `frames` samples; answers the status and valid count.
  std::pair<int32_t, uint32_t> Pull(AudioOutputStream& stream, uint32_t frames, std::vector<float>* out = nullptr) {
    // The 7.0 fill and the status of -1 are values the callback does not write, so a pull that
    // finds no stream can be told from one that delivers silence.
    std::vector<float> buffer(frames, 7.0f);
    ssnd::engine::AudioInputBuffer b;
    b.samples = buffer.data();
    b.maxFrames = frames;
    b.status = -1;
    // Goes through the static callback the kit uses, which has to find the stream by its playing
    // id; the stream passed in serves for nothing but that id.
    AudioOutputStream::OnEngineFill(stream.PlayingId(), &b);
    if (out != nullptr) *out = buffer;
    return {b.status, b.validFrames};
  }
  // A stream started and pulled once, its cushion taken out again.
  AudioOutputStreamRef PlayingStream() {
    AudioOutputStreamRef stream = manager_->CreateOutputStream();
    stream->Start(true);
    EXPECT_NE(stream->PlayingId(), 0u);
    Pull(*stream, 960);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_EQ(stream->QueuedBlocks(), 2u);
    Pull(*stream, 960);
    Pull(*stream, 960);
    EXPECT_EQ(stream->QueuedBlocks(), 0u);
    return stream;
  }
  // Whether a post of the event on the object is logged since the mark.
  static bool Posted(const char* mark, const char* event, uint64_t object) {
    // The trailing space ends the object id, so that id 12 does not match a line for id 123.
    // Finding the text at position 0 makes it a prefix match, whatever follows on the line.
    const std::string post = audio_test::Line("PostEvent", {H(event), object}) + " ";
    for (const std::string& line : ssnd::log::LinesSince(mark)) {
      if (line.rfind(post, 0) == 0) return true;
    }
    return false;
  }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  std::vector<uint8_t> voiceBank_;
  AudioOutputStreamData data_{};
  std::unique_ptr<AudioOutputStreamManager> manager_;
  oNet2::VoiceEncoderRef encoder_ = oNet2::VoiceEncoderRef::Adopt(new oNet2::VoiceEncoder(1, 48000, 24000, 2048));
  // Position in the tone of the next packet's first sample.
  uint32_t toneAt_ = 0;
};

TEST_F(AudioOutputStreamTest, StreamsAreNamedInOrderAndPostTheirEventsOnTheirOwnObject) {
  AudioOutputStreamRef streams[] = {manager_->CreateOutputStream(), manager_->CreateOutputStream(),
                                    manager_->CreateOutputStream()};
  const char* names[] = {"Voice_0", "Voice_1", "Voice_2"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(streams[i]->Name().Text(), names[i]);
    ASSERT_NE(streams[i]->Object(), nullptr);
    EXPECT_STREQ(streams[i]->Object()->Name().Text(), names[i]);
    EXPECT_EQ(streams[i]->Object()->Flags() & AudioObject::kStopOnRelease, AudioObject::kStopOnRelease);
  }
  EXPECT_EQ(AudioOutputStreamManager::LiveStreamCount(), 3u);
  // 30 s of 960-sample blocks at 48 kHz.
  EXPECT_EQ(streams[0]->HistoryLimit(), 1500u);

  // The middle stream is used, so that a post sent to the first or the latest object by mistake
  // would be missed on this one.
  AudioOutputStream& s = *streams[1];
  const uint64_t object = s.Object()->EngineId();
  // The rows build on one another: each starts in the state the previous one left. Going inactive
  // ends the active event but not the first-activation one, which lingers; the stop ends it at
  // once without waiting.
  const struct {
    const char* what;
    void (*step)(AudioOutputStream&);
    std::vector<const char*> posted, notPosted;
  } steps[] = {
      {"start active",
       [](AudioOutputStream& x) { x.Start(true); },
       {"Voice_Stream_bo", "Voice_First_bo", "Voice_Active_bo", "Voice_Start_bo"},
       {}},
      {"inactive", [](AudioOutputStream& x) { x.SetActive(false); }, {"Voice_Active_eo"}, {"Voice_First_eo"}},
      // The first activation has played: only the active event again.
      {"active again", [](AudioOutputStream& x) { x.SetActive(true); }, {"Voice_Active_bo"}, {"Voice_First_bo"}},
      {"stop",
       [](AudioOutputStream& x) { x.Stop(); },
       {"Voice_Start_eo", "Voice_Active_eo", "Voice_First_eo", "Voice_Stream_eo"},
       {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The row's text doubles as the log mark, so posts from earlier rows are not counted.
    ssnd::log::Mark(step.what);
    step.step(s);
    for (const char* e : step.posted) EXPECT_TRUE(Posted(step.what, e, object)) << e;
    for (const char* e : step.notPosted) EXPECT_FALSE(Posted(step.what, e, object)) << e;
  }
  EXPECT_EQ(s.PlayingId(), 0u);
  EXPECT_FALSE(s.IsPlaying());
}

// Follows one stream from started, through its first pull, to stopped, with packets pushed in each
// state. Those pushed before the pull or after the stop must leave the counter, the history and
// the queue as they were.
TEST_F(AudioOutputStreamTest, PacketsQueueOnlyFromTheFirstPullUntilTheStop) {
  AudioOutputStreamRef stream = manager_->CreateOutputStream();
  stream->Start(true);
  // Not yet pulled: dropped without trace.
  stream->PushPacket(Packet());
  EXPECT_EQ(stream->PacketsTotal(), 0u);
  EXPECT_TRUE(stream->GetPacketHistory().empty());

  // The first pull underruns: silence, all frames valid, two blocks of
  // cushion.
  std::vector<float> out;
  // Asks for more than one 960-frame block, to show that the silence fills the whole request and
  // is not taken from the cushion, which still has both blocks afterwards.
  const auto [status, valid] = Pull(*stream, 1024, &out);
  EXPECT_EQ(status, ssnd::engine::kAudioInputReady);
  EXPECT_EQ(valid, 1024u);
  for (float x : out) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(stream->QueuedBlocks(), 2u);
  EXPECT_EQ(stream->PeakQueueLength(), 2u);
  EXPECT_EQ(stream->TimeSinceUnderrun(), 0.0f);

  const auto packet = Packet();
  stream->PushPacket(packet);
  EXPECT_EQ(stream->QueuedBlocks(), 3u);
  EXPECT_EQ(stream->PacketsTotal(), 1u);
  ASSERT_EQ(stream->GetPacketHistory().size(), 1u);
  // Compares pointers: the history shares the packet that was pushed and does not hold a copy.
  EXPECT_EQ(stream->GetPacketHistory()[0], packet);

  // Blocks leave in order: two of cushion, then the speech; a smaller pull
  // takes the block's start and the next one the rest.
  EXPECT_EQ(Pull(*stream, 960).second, 960u);
  EXPECT_EQ(Pull(*stream, 960).second, 960u);
  std::vector<float> rest;
  // A block taken in part stays in the queue and is still counted. Of its 960 frames, 500 leave
  // here and 460 remain.
  const auto [speechStatus, speechValid] = Pull(*stream, 500, &out);
  EXPECT_EQ(speechStatus, ssnd::engine::kAudioInputReady);
  EXPECT_EQ(speechValid, 500u);
  EXPECT_EQ(stream->QueuedBlocks(), 1u);
  // A pull larger than what is left answers the 460 frames with a smaller valid count. It adds no
  // silence, and no new cushion either, as the queue is then empty.
  EXPECT_EQ(Pull(*stream, 960, &rest).second, 460u);
  EXPECT_EQ(stream->QueuedBlocks(), 0u);
  // One block of the tone: sample 500 follows sample 499.
  EXPECT_LT(std::fabs(rest[0] - out[499]), 0.1f);
  // The continuity check alone would also hold for silence, so the block must carry some sound.
  // Neighbouring samples of this tone differ by at most 0.5 * 2 * pi * 440 / 48000 = 0.029, which
  // leaves the 0.1 limit room for coding loss.
  double energy = 0;
  for (float x : out) energy += x * x;
  EXPECT_GT(energy, 0.0);

  stream->Stop();
  stream->PushPacket(Packet());
  EXPECT_EQ(stream->PacketsTotal(), 1u);
  EXPECT_EQ(stream->QueuedBlocks(), 0u);
}

TEST_F(AudioOutputStreamTest, PullsAndFormatRequestsForAnUnknownIdChangeNothing) {
  AudioOutputStreamRef stream = manager_->CreateOutputStream();
  stream->Start(false);
  std::vector<float> buffer(16, 7.0f);
  ssnd::engine::AudioInputBuffer b;
  b.samples = buffer.data();
  b.maxFrames = 16;
  b.status = -1;
  // An id that belongs to no stream must leave the buffer as it was and must not mark the real
  // stream as pulled, which would let packets in too early.
  AudioOutputStream::OnEngineFill(stream->PlayingId() + 1000, &b);
  EXPECT_EQ(b.status, -1);
  EXPECT_EQ(b.validFrames, 0u);
  EXPECT_EQ(buffer[0], 7.0f);
  EXPECT_FALSE(stream->IsPlaying());
  ssnd::engine::AudioInputFormat unknown;
  AudioOutputStream::OnEngineFormat(stream->PlayingId() + 1000, &unknown);
  EXPECT_EQ(unknown.sampleRate, 0u);

  ssnd::engine::AudioInputFormat format;
  AudioOutputStream::OnEngineFormat(stream->PlayingId(), &format);
  EXPECT_EQ(format.sampleRate, 48000u);
  EXPECT_EQ(format.channels, 1u);
  // Samples are 32-bit, so with one channel a frame takes 4 bytes, the block alignment below.
  EXPECT_EQ(format.bitsPerSample, 32u);
  EXPECT_EQ(format.blockAlign, 4u);
  EXPECT_EQ(format.sampleType, 1u);
  EXPECT_FALSE(format.interleaved);
}

// Each row reads changes in the counters, not totals. Refused packets count as errors and stay out
// of the history, while a null packet stands for a lost one: it adds a concealing block, is kept
// in the history and is no error.
TEST_F(AudioOutputStreamTest, BadPacketsQueueNothingAndGapsAreConcealed) {
  AudioOutputStreamRef stream = PlayingStream();
  const struct {
    const char* what;
    std::shared_ptr<const oStringA> packet;
    size_t blocks;
    uint32_t errors;
    bool kept;
  } cases[] = {
      {"over the packet limit", std::make_shared<const oStringA>(std::string(oNet2::kMaxVoicePacket + 1, 'x').c_str()),
       0, 1, false},
      // Frame count code 3 without its count byte.
      {"malformed", std::make_shared<const oStringA>("\x03"), 0, 1, false},
      {"a gap", nullptr, 1, 0, true},
      {"speech", Packet(), 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t history = stream->GetPacketHistory().size();
    const uint32_t errors = stream->DecodeErrors();
    stream->PushPacket(c.packet);
    EXPECT_EQ(stream->QueuedBlocks(), c.blocks);
    EXPECT_EQ(stream->DecodeErrors() - errors, c.errors);
    EXPECT_EQ(stream->GetPacketHistory().size() - history, c.kept ? 1u : 0u);
    if (c.blocks != 0) {
      // Empties the queue for the next row, whose block count is absolute. Asking for 2000 also
      // shows that one packet gave one block of 960 frames and no more.
      EXPECT_EQ(Pull(*stream, 2000).second, 960u);
    }
  }
}

// The queue is held to 2 * 8 = 16 blocks, so 1600 - 16 = 1584 are dropped, yet all packets count
// in the total. The history has its own limit of 1500 and loses the oldest first, so it begins at
// packet 1600 - 1500 = 100. The peak of 16 shows that it never records a length above the bound.
TEST_F(AudioOutputStreamTest, AFloodingPeerKeepsTwiceTheHighLengthAnd1500PacketsOfHistory) {
  AudioOutputStreamRef stream = PlayingStream();
  std::vector<std::shared_ptr<const oStringA>> sent;
  for (int i = 0; i < 1600; ++i) {
    sent.push_back(Packet());
    stream->PushPacket(sent.back());
  }
  EXPECT_EQ(stream->QueuedBlocks(), 16u);
  EXPECT_EQ(stream->PeakQueueLength(), 16u);
  EXPECT_EQ(stream->DroppedBlocks(), 1600u - 16u);
  EXPECT_EQ(stream->PacketsTotal(), 1600u);
  const auto history = stream->GetPacketHistory();
  ASSERT_EQ(history.size(), 1500u);
  EXPECT_EQ(history.front(), sent[100]);
  EXPECT_EQ(history.back(), sent.back());
}

TEST_F(AudioOutputStreamTest, TheFramePassDrivesTheRateRtpcTowardsTheQueuesTarget) {
  AudioOutputStreamRef stream = PlayingStream();
  auto rtpc = [&] {
    // A value outside the rate range, so a parameter that was never set does not look like a rate.
    float value = -9.0f;
    ssnd::engine::GetRTPCValue(H("Voice_Rate"), stream->Object()->EngineId(), &value);
    return value;
  };
  // Eight blocks are the high length, so the target is the fastest rate, 0.5.
  for (int i = 0; i < 8; ++i) stream->PushPacket(Packet());
  // Step by step towards 0.5 (a frame of 1/6000 s moves 0.0118).
  manager_->Update(1.0f / 6000.0f);
  EXPECT_NEAR(stream->Rate(), 0.0117851f, 1e-6f);
  EXPECT_FLOAT_EQ(rtpc(), stream->Rate());
  // The first of these frames could move more than a whole unit and so lands on 0.5; the others
  // show that the rate stays there.
  for (int i = 0; i < 10; ++i) manager_->Update(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(stream->Rate(), 0.5f);
  EXPECT_FLOAT_EQ(rtpc(), 0.5f);
  // Exactly the target length: 0 at once.
  for (int i = 0; i < 4; ++i) Pull(*stream, 960);
  // The frame is as short as the first, which could move the rate by about 0.0118. Falling from
  // 0.5 to 0 in one such frame shows that the exact target length skips the gradual step.
  manager_->Update(1.0f / 6000.0f);
  EXPECT_EQ(stream->Rate(), 0.0f);
  EXPECT_EQ(rtpc(), 0.0f);
  // Short of it: slower.
  for (int i = 0; i < 3; ++i) Pull(*stream, 960);
  // Three more pulls leave one block, the low length. A frame of a whole second is long enough to
  // reach -0.3 at once.
  manager_->Update(1.0f);
  EXPECT_FLOAT_EQ(stream->Rate(), -0.3f);
}

// The active manager stays in its frame-end list: each frame end moves the
// rate on, not only the first.
TEST_F(AudioOutputStreamTest, TheActiveManagerRunsAtEveryFrameEnd) {
  AudioOutputStreamRef stream = PlayingStream();
  for (int i = 0; i < 8; ++i) stream->PushPacket(Packet());
  manager_->OnActivated();
  std::vector<float> rates;
  for (int i = 0; i < 3; ++i) {
    // Such a short frame moves the rate by about 0.012, so after three it is still far from 0.5
    // and each can be seen to raise it. A frame of 1/60 s would reach the target at once and the
    // later ones would change nothing.
    float dt = 1.0f / 6000.0f;
    gFrameEndHub.Run(&dt);
    rates.push_back(stream->Rate());
  }
  // The manager leaves the frame-end list here, before the fixture destroys it.
  manager_->OnDeactivated();
  EXPECT_GT(rates[0], 0.0f);
  EXPECT_GT(rates[1], rates[0]);
  EXPECT_GT(rates[2], rates[1]);
}

// The time since going inactive runs 0.5, 1.0, 1.75, 2.0, 3.0. The three packets appear once the
// first second is full, and the next full second shows 0. The linger time of 2.0 ends in the
// fourth frame. These fractions are exact in binary, so the sums meet the limits without rounding.
TEST_F(AudioOutputStreamTest, TheFirstActivationLingersAndPacketsAreCountedPerSecond) {
  AudioOutputStreamRef stream = PlayingStream();
  const uint64_t object = stream->Object()->EngineId();
  for (int i = 0; i < 3; ++i) stream->PushPacket(Packet());
  stream->SetActive(false);
  const struct {
    float dt;
    bool stopped;
    uint32_t lastSecond, seconds;
  } frames[] = {
      {0.5f, false, 0, 0}, {0.5f, false, 3, 1}, {0.75f, false, 3, 1}, {0.25f, true, 0, 2}, {1.0f, false, 0, 3}};
  for (const auto& f : frames) {
    SCOPED_TRACE(testing::Message() << "seconds " << f.seconds);
    ssnd::log::Mark("frame");
    manager_->Update(f.dt);
    EXPECT_EQ(Posted("frame", "Voice_First_eo", object), f.stopped);
    EXPECT_EQ(stream->PacketsLastSecond(), f.lastSecond);
    EXPECT_EQ(stream->SecondsCounted(), f.seconds);
  }
  // Once the linger has run out, the next activation counts as a first one again. Reactivating
  // before that posts the active event alone.
  EXPECT_FALSE(stream->FirstActivationPlayed());
  ssnd::log::Mark("again");
  stream->SetActive(true);
  EXPECT_TRUE(Posted("again", "Voice_First_bo", object));
}

TEST_F(AudioOutputStreamTest, TheTalkChannelsControlsStartSwitchAndStopTheStream) {
  VoiceStreamRef voice = manager_->NewVoiceStream();
  auto* stream = static_cast<AudioOutputStream*>(voice.get());
  const uint64_t object = stream->Object()->EngineId();
  ssnd::log::Mark("on");
  // On a stream not yet started, the call starts it, with the flag as its active state.
  voice->ControlA(false);
  EXPECT_TRUE(Posted("on", "Voice_Stream_bo", object));
  EXPECT_FALSE(voice->IsActive());
  const ssnd::PlayingId playing = stream->PlayingId();
  ASSERT_NE(playing, 0u);
  ssnd::log::Mark("active");
  // On a running stream the same call changes the active state and nothing else. The playing id
  // must stay the same, since a second play would give the kit another voice.
  voice->ControlA(true);
  EXPECT_TRUE(voice->IsActive());
  EXPECT_FALSE(Posted("active", "Voice_Stream_bo", object));
  EXPECT_EQ(stream->PlayingId(), playing);
  Pull(*stream, 960);
  voice->AppendPacket(Packet());
  // Counts packets, not blocks: the pull above also left two blocks of cushion, which do not
  // appear here.
  EXPECT_EQ(voice->QueuedPackets().size(), 1u);
  voice->ControlB();
  EXPECT_EQ(stream->PlayingId(), 0u);
  EXPECT_EQ(AudioOutputStreamManager::LiveStreamCount(), 1u);
  // The stop ends the sound but not the object, which lives until the last reference is let go.
  voice.reset();
  EXPECT_EQ(AudioOutputStreamManager::LiveStreamCount(), 0u);
}

// Covers a stream made before the manager shuts down and one made after. Both outlive the manager,
// so letting them go must not reach back into it, and the live count can be read without one.
TEST_F(AudioOutputStreamTest, StreamsHeldPastTheManagerDeleteThemselves) {
  AudioOutputStreamRef early = PlayingStream();
  ReadinessReporter reporter(true);
  ASSERT_TRUE(manager_->ReadinessPhase4(reporter));
  EXPECT_FALSE(manager_->IsReady());
  // The kit finds no stream any more.
  EXPECT_EQ(Pull(*early, 16).first, -1);
  AudioOutputStreamRef late = manager_->CreateOutputStream();
  manager_.reset();
  early.Reset();
  late.Reset();
  EXPECT_EQ(AudioOutputStreamManager::LiveStreamCount(), 0u);
}

// Takes the whole path: encoder, packets, decoder, queue, the kit's callback and the mixed output.
// One block is rendered before the speech, 25 with it and 4 after it, which drain what the cushion
// delayed.
TEST_F(AudioOutputStreamTest, SpeechPushedAsPacketsPlaysOnTheKitsOutput) {
  AudioOutputStreamRef stream = manager_->CreateOutputStream();
  stream->Start(true);
  ssnd::ClearMemoryOutput();
  // The kit's first block asks the format and pulls: the stream plays.
  ssnd::engine::RenderAudio();
  ASSERT_TRUE(stream->IsPlaying());
  // Half a second of speech, rendered block by block as it arrives.
  for (int i = 0; i < 25; ++i) {
    stream->PushPacket(Packet());
    ssnd::engine::RenderAudio();
  }
  for (int i = 0; i < 4; ++i) ssnd::engine::RenderAudio();
  const std::vector<float> out = ssnd::MemoryOutputSamples();
  // The output interleaves two channels, so there are half as many frames as samples.
  const size_t frames = out.size() / 2;
  ASSERT_GE(frames, 25u * 960u);
  // Centred: each channel carries the tone's RMS (0.5 / sqrt 2) times
  // sqrt(1/2), over the frames the speech covers.
  double peak = 0;
  for (float x : out) peak = std::max(peak, static_cast<double>(std::fabs(x)));
  // Centred, the tone's amplitude is 0.5 * 0.707 = 0.35, so 0.2 leaves room for coding loss.
  EXPECT_GT(peak, 0.2);
  double sum = 0;
  size_t loud = 0;
  for (size_t i = 0; i < frames; ++i) {
    // Reads the first channel alone; a centred sound is the same in both.
    const double x = out[i * 2];
    sum += x * x;
    // The comparison adds 1 for each frame above 0.05, which leaves out the silent blocks and the
    // short stretches near the wave's zero crossings.
    loud += std::fabs(x) > 0.05;
  }
  // About 20 of the 30 blocks carry speech.
  EXPECT_GT(loud, 15u * 960u / 2);
  // Dividing by the loud frames, not by all, keeps the silence at the start and end from lowering
  // the result. The expected RMS is 0.5 / sqrt(2) * sqrt(1/2) = 0.25.
  EXPECT_GT(std::sqrt(sum / static_cast<double>(loud)), 0.15);
  EXPECT_EQ(stream->DecodeErrors(), 0u);
}

}  // namespace

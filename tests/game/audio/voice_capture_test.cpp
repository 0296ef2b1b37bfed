// Voice capture: the band-pass sections' responses, the gate's attack and
// release ramps and what it measures and scales, the capture stream's
// packets (history limit, muting) on a stepped clock, and the service's
// readiness, frame handover to the transport, refusals, the lost device and
// PortAudio's re-initialisation on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/voice_capture.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/platform/time.h"
#include "src/core/text/symbol.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/support/arena_data_block.h"

// Named, for the unity build's neighbours.
namespace voice_capture_test {

constexpr float kRate = 48000.0f;
constexpr uint32_t kFrames = 960;
// 1/64 s in nanoseconds: a step float sums exactly.
constexpr int64_t kTicksPerCallback = 15'625'000;
constexpr float kStep = 1.0f / 64.0f;

int64_t gTicks = 0;
int64_t SteppedClock() { return gTicks; }

// The steady-state RMS gain of a section for a sine of the frequency.
float SineResponse(BiquadFilter filter, float frequency) {
  double in = 0.0, out = 0.0;
  for (int i = 0; i < 96000; ++i) {
    const float x = std::sin(2.0f * std::numbers::pi_v<float> * frequency * static_cast<float>(i) / kRate);
    const float y = filter.Process(x);
    if (i >= 48000) {
      in += x * x;
      out += y * y;
    }
  }
  return static_cast<float>(std::sqrt(out / in));
}

TEST(BiquadFilterTest, SectionsPassTheirBandAndAreDownThreeDecibelsAtTheCutoff) {
  struct Case {
    const char* name;
    bool lowPass;
    float cutoff;
    float frequency;
    float gain;
    float tolerance;
  };
  const Case cases[] = {
      {"low-pass, well below", true, 3400.0f, 100.0f, 1.0f, 0.01f},
      {"low-pass, at the cut-off", true, 3400.0f, 3400.0f, 0.7071f, 0.01f},
      {"low-pass, far above", true, 3400.0f, 20000.0f, 0.0f, 0.02f},
      {"high-pass, well above", false, 300.0f, 6000.0f, 1.0f, 0.01f},
      {"high-pass, at the cut-off", false, 300.0f, 300.0f, 0.7071f, 0.01f},
      {"high-pass, far below", false, 300.0f, 20.0f, 0.0f, 0.01f},
      // At or above half the rate the cut-off is 0.45 of the rate.
      {"low-pass at half the rate", true, 24000.0f, 21600.0f, 0.7071f, 0.02f},
      {"low-pass above half the rate", true, 30000.0f, 21600.0f, 0.7071f, 0.02f},
      {"high-pass at half the rate", false, 24000.0f, 21600.0f, 0.7071f, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BiquadFilter filter;
    if (c.lowPass)
      filter.DesignLowPass(c.cutoff, kRate);
    else
      filter.DesignHighPass(c.cutoff, kRate);
    if (c.cutoff >= kRate / 2) {
      EXPECT_FLOAT_EQ(filter.cutoff, 0.45f * kRate);
    }
    EXPECT_NEAR(SineResponse(filter, c.frequency), c.gain, c.tolerance);
  }
}

// A gate without its filter, so the level is the buffer's own RMS.
void MakePlain(VoiceGate& gate, float attack, float release) {
  gate.Configure(0.1f, attack, release);
  gate.SetFilterEnabled(false);
}

void Feed(VoiceGate& gate, float amplitude, float dt, std::vector<float>* out = nullptr) {
  std::vector<float> buffer(kFrames, amplitude);
  gate.Process(buffer.data(), kFrames, dt);
  if (out != nullptr) *out = buffer;
}

TEST(VoiceGateTest, AttackAndReleaseRamps) {
  struct Case {
    const char* name;
    float attack;
    float release;
    float amplitude;
    int callbacks;
    float gain;
    bool open;
    bool silent;
  };
  // Callbacks of 1/64 s; a loud stretch starts from the closed gate, a
  // quiet one after ten loud callbacks at full gain.
  const Case cases[] = {
      {"attack 1/16: one callback", 0.0625f, 0.5f, 0.5f, 1, 0.25f, true, false},
      {"attack 1/16: three", 0.0625f, 0.5f, 0.5f, 3, 0.75f, true, false},
      {"attack 1/16: reached", 0.0625f, 0.5f, 0.5f, 4, 1.0f, true, false},
      {"attack 1/16: held", 0.0625f, 0.5f, 0.5f, 9, 1.0f, true, false},
      {"attack 0 opens at once", 0.0f, 0.5f, 0.5f, 1, 1.0f, true, false},
      {"below the threshold stays shut", 0.0625f, 0.5f, 0.05f, 3, 0.0f, false, true},
      {"release 0.5: one callback", 0.0625f, 0.5f, -1.0f, 1, 0.96875f, false, false},
      {"release 0.5: 0.25 s", 0.0625f, 0.5f, -1.0f, 16, 0.5f, false, false},
      {"release 0.5: one callback short", 0.0625f, 0.5f, -1.0f, 31, 0.03125f, false, false},
      {"release 0.5: 0.5 s", 0.0625f, 0.5f, -1.0f, 32, 0.0f, false, true},
      {"release 0 closes at once", 0.0625f, 0.0f, -1.0f, 1, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceGate gate;
    MakePlain(gate, c.attack, c.release);
    EXPECT_TRUE(gate.IsSilent());
    if (c.amplitude < 0.0f) {
      for (int i = 0; i < 10; ++i) Feed(gate, 0.5f, kStep);
      ASSERT_FLOAT_EQ(gate.Gain(), 1.0f);
    }
    const float amplitude = c.amplitude < 0.0f ? 0.0f : c.amplitude;
    for (int i = 0; i < c.callbacks; ++i) Feed(gate, amplitude, kStep);
    EXPECT_FLOAT_EQ(gate.Gain(), c.gain);
    EXPECT_EQ(gate.IsOpen(), c.open);
    EXPECT_EQ(gate.IsSilent(), c.silent);
  }
}

TEST(VoiceGateTest, ScalesByTheCurvedGainAndMeasuresTheFilteredSignal) {
  // Half open: the samples are scaled by 0.5^(e^0.05).
  VoiceGate gate;
  MakePlain(gate, 0.0625f, 0.5f);
  std::vector<float> out;
  for (int i = 0; i < 2; ++i) Feed(gate, 0.5f, kStep, &out);
  ASSERT_FLOAT_EQ(gate.Gain(), 0.5f);
  EXPECT_NEAR(out[100], 0.5f * std::pow(0.5f, std::exp(0.05f)), 1e-6f);
  EXPECT_FLOAT_EQ(gate.Level(), 0.5f);

  // The filter on, its output off: a loud constant (all below the high-pass
  // band) measures near 0 and keeps the gate shut; the buffer is the input
  // scaled, not the filtered copy.
  VoiceGate filtered;
  filtered.Configure(0.1f, 0.0f, 0.5f);
  filtered.DesignFilters(3400.0f, 300.0f, kRate);
  std::vector<float> constant;
  for (int i = 0; i < 20; ++i) Feed(filtered, 0.5f, 0.01f, &constant);
  EXPECT_FALSE(filtered.IsOpen());
  EXPECT_LT(filtered.Level(), 0.01f);
  EXPECT_GT(filtered.HighestLevel(), filtered.LowestLevel());

  // A 1 kHz tone opens it (attack 0: gain 1), and with filtered output the
  // buffer carries the filtered tone instead of the input.
  std::vector<float> tone(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i)
    tone[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float>(i) / kRate);
  std::vector<float> raw = tone;
  filtered.Process(raw.data(), kFrames, 0.01f);
  EXPECT_TRUE(filtered.IsOpen());
  EXPECT_FLOAT_EQ(raw[10], tone[10]);
  filtered.SetFilteredOutput(true);
  std::vector<float> shaped = tone;
  filtered.Process(shaped.data(), kFrames, 0.01f);
  double difference = 0.0;
  for (uint32_t i = 0; i < kFrames; ++i) difference += std::fabs(shaped[i] - tone[i]);
  EXPECT_GT(difference, 1.0);
}

VoiceCaptureSettings Settings() {
  VoiceCaptureSettings s;
  s.sampleRate = 48000;
  s.framesPerBuffer = kFrames;
  s.threshold = 0.05f;
  s.attackTime = 0.0f;
  s.releaseTime = 0.125f;
  s.lowPassCutoff = 3400.0f;
  s.highPassCutoff = 300.0f;
  return s;
}

oNet2::VoiceEncoderRef Encoder() {
  oNet2::VoiceCodecFactory codecs;
  oNet2::VoiceEncoderRef encoder;
  codecs.CreateEncoder(encoder, 1, 48000, 24000, VoiceCaptureService::kVoiceApplication);
  return encoder;
}

class ToneSource {
 public:
  // One buffer of 1/64 s of a 1 kHz tone (or silence) on the stepped clock.
  void Callback(VoiceCaptureStream& stream, float amplitude) {
    std::vector<float> samples(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i, ++n_)
      samples[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float>(n_) / kRate);
    gTicks += kTicksPerCallback;
    stream.OnPortAudioCallback(samples.data(), kFrames);
  }

 private:
  uint64_t n_ = 0;
};

class VoiceCaptureStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPerformanceCounter();
    gTicks = 1'000'000'000;
  }
  ToneSource source_;
};

TEST_F(VoiceCaptureStreamTest, KeepsThirtySecondsOfPacketsAndSendsEachOnce) {
  VoiceCaptureStream stream(Settings(), PortAudioDevice(), Encoder(), &SteppedClock);
  EXPECT_FALSE(stream.IsOpen());
  ASSERT_EQ(stream.HistoryLimit(), 1500u);
  EXPECT_FALSE(stream.TimingStarted());
  for (int i = 0; i < 1502; ++i) source_.Callback(stream, 0.5f);
  EXPECT_TRUE(stream.TimingStarted());
  EXPECT_EQ(stream.LastCallback(), gTicks);
  const std::vector<VoicePacket> sent = stream.TakeSendQueue();
  ASSERT_EQ(sent.size(), 1502u);
  EXPECT_TRUE(stream.TakeSendQueue().empty());
  const std::vector<VoicePacket> history = stream.PacketHistory();
  ASSERT_EQ(history.size(), 1500u);
  // The two oldest went.
  EXPECT_EQ(history.front(), sent[2]);
  EXPECT_EQ(history.back(), sent.back());
  for (const VoicePacket& packet : sent) {
    ASSERT_GT(packet->Length(), 0);
    ASSERT_LE(packet->Length(), static_cast<int32_t>(oNet2::kMaxVoicePacket));
  }
}

TEST_F(VoiceCaptureStreamTest, SilenceMutingAndTheReleaseTail) {
  VoiceCaptureStream stream(Settings(), PortAudioDevice(), Encoder(), &SteppedClock);
  // The first callback has dt 0; a quiet gate encodes nothing.
  for (int i = 0; i < 3; ++i) source_.Callback(stream, 0.0f);
  EXPECT_TRUE(stream.TakeSendQueue().empty());

  // Muted: the gate still opens, nothing is encoded.
  stream.SetMuted(true);
  source_.Callback(stream, 0.5f);
  EXPECT_TRUE(stream.Gate().IsOpen());
  EXPECT_TRUE(stream.TakeSendQueue().empty());
  EXPECT_TRUE(stream.PacketHistory().empty());
  stream.SetMuted(false);

  source_.Callback(stream, 0.5f);
  EXPECT_EQ(stream.TakeSendQueue().size(), 1u);
  // Release 1/8 s at callbacks of 1/64 s: the first quiet callback closes
  // the gate (its timer capped at the attack time 0), seven more still
  // send, the ninth runs the ramp out.
  int sent = 0;
  for (int i = 0; i < 12; ++i) {
    source_.Callback(stream, 0.0f);
    sent += static_cast<int>(stream.TakeSendQueue().size());
  }
  EXPECT_EQ(sent, 8);
  EXPECT_TRUE(stream.Gate().IsSilent());
}

// --- the service ---

class RecordingTransport final : public IVoiceTransport {
 public:
  void SendVoicePacket(const VoicePacket& packet) override { packets.push_back(packet); }
  void SetTalking(bool talking) override { talks.push_back(talking); }
  std::vector<VoicePacket> packets;
  std::vector<bool> talks;
};

class StreamManager final : public IAudioOutputStreamManager {
 public:
  VoiceStreamRef NewVoiceStream() override { return nullptr; }
  bool IsReady() const override { return ready; }
  bool ready = false;
};

class Controls final : public IInputManager {
 public:
  Controls() {
    for (const char* name : {"PushToTalk", "VoiceMuted"})
      records[name] = InputControlRef(InputControlRef::NewRecord(oStringA(name), nullptr));
  }
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return {}; }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return {}; }
  InputControlRef GetControl(const char* name) override {
    asked.push_back(name);
    return records[name];
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  std::map<std::string, InputControlRef> records;
  std::vector<std::string> asked;
  ControlGroupTable groups;
};

int32_t gDevice = -1;
PortAudioDevice TestDevice() { return PortAudioDevice(gDevice); }

void CollectLog(uint32_t, const oStringA& line, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(line.Text());
}

class VoiceCaptureServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPerformanceCounter();
    gTicks = 1'000'000'000;
    gDevice = 4096;  // a device PortAudio does not know: the stream opens nothing
    symbols_ = oSymbolTable::Acquire();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    block_ = std::make_unique<ArenaDataBlock>(512);
    auto text = [this](const char* t) { return Ptr32<const char>::FromOffset(block_->Text(t)); };
    data_ = VoiceCaptureData{};
    data_.encoderChannels = 1;
    data_.sampleRate = 48000;
    data_.framesPerBuffer = kFrames;
    data_.gateThreshold = 0.05f;
    data_.attackTime = 0.0f;
    data_.releaseTime = 0.125f;
    data_.callbackTimeout = 1.0f;
    data_.retryInterval = 2.0f;
    data_.bindingName = text("PushToTalk");
    data_.stateName = text("VoiceMuted");
    data_.levelRtpc = text("VoiceLevel");
    data_.lowPassCutoff = 3400.0f;
    data_.highPassCutoff = 300.0f;
    data_.bitRate = 24000;
    services_.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio_));
    services_.Register(InterfaceIdFor<IVoiceTransport>(), static_cast<IVoiceTransport*>(&transport_));
    services_.Register(InterfaceIdFor<IAudioOutputStreamManager>(), static_cast<IAudioOutputStreamManager*>(&streams_));
    services_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&controls_));
  }
  void TearDown() override {
    ShutDown();
    block_.reset();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }
  void Make() {
    service_ = std::make_unique<VoiceCaptureService>(nullptr, &data_);
    service_->SetDataBytes(sizeof(data_));
    service_->SetDeviceSource(&TestDevice);
    service_->SetClock(&SteppedClock);
    service_->BindServices(services_);
  }
  // Phase 2, then waits (a hang guard only) for the thread's answer.
  void Start() {
    streams_.ready = true;
    ReadinessReporter reporter(true);
    ASSERT_TRUE(service_->ReadinessPhase2(reporter));
    ASSERT_TRUE(WaitForState(PortAudioSystem::kInitialised));
  }
  bool WaitForState(int32_t state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service_->Runtime().GetState() != state) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The thread has terminated PortAudio once the request is gone (the
  // service may already have asked for the next initialisation, so the
  // terminated state itself can pass unseen). A hang guard only.
  bool WaitUntilTerminated() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service_->Runtime().GetState() == PortAudioSystem::kTerminateRequested) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Frames that take no time (the retry timer stands still) until the
  // service has PortAudio back and has searched for a device. A hang guard
  // only.
  bool UpdateUntilReinitialised() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      service_->Update(0.0f);
      if (!service_->ReinitialiseRequested()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void ShutDown() {
    if (service_ == nullptr) return;
    service_->OnDeactivated();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      ReadinessReporter reporter(true);
      if (service_->ReadinessPhase4(reporter)) break;
      ASSERT_EQ(std::string(reporter.Text().Text()), VoiceCaptureService::kShutdownWait);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(service_->IsStarted());
    EXPECT_EQ(service_->Runtime().GetState(), PortAudioSystem::kTerminated);
    service_.reset();
  }
  std::vector<std::string> Rtpcs() { return std::exchange(audio_.rtpcs, {}); }

  oSymbolTable* symbols_ = nullptr;
  std::unique_ptr<ArenaDataBlock> block_;
  VoiceCaptureData data_{};
  audio_test::RecordingAudio audio_;
  RecordingTransport transport_;
  StreamManager streams_;
  Controls controls_;
  ServiceRegistry services_;
  std::unique_ptr<VoiceCaptureService> service_;
  ToneSource source_;
};

TEST_F(VoiceCaptureServiceTest, WaitsForTheStreamManagerThenStartsPortAudioOnItsThread) {
  Make();
  EXPECT_EQ(service_->Runtime().GetState(), PortAudioSystem::kTerminated);
  ReadinessReporter waiting(true);
  EXPECT_FALSE(service_->ReadinessPhase2(waiting));
  EXPECT_NE(std::string(waiting.Text().Text()).find("AudioOutputStreamManager"), std::string::npos);
  EXPECT_FALSE(service_->IsStarted());
  Start();
  EXPECT_TRUE(service_->IsStarted());
  EXPECT_TRUE(service_->Runtime().IsReady());
  EXPECT_FALSE(service_->IsTalking());
  EXPECT_TRUE(service_->GetPacketHistory().empty());
}

TEST_F(VoiceCaptureServiceTest, HandsPacketsAndTheTalkingStateToTheTransport) {
  Make();
  Start();
  service_->OnActivated();
  EXPECT_EQ(controls_.asked, (std::vector<std::string>{"PushToTalk", "VoiceMuted"}));
  VoiceCaptureStream* stream = service_->CaptureStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(service_->DeviceIndex(), 4096);
  // Frames through the service's frame list, which it stays in.
  const auto Frame = [] {
    float dt = 0.02f;
    gFrameUpdateHub.Run(&dt);
  };

  Frame();
  EXPECT_TRUE(transport_.talks.empty());
  EXPECT_EQ(Rtpcs(), (std::vector<std::string>{"VoiceLevel=0.000000"}));

  for (int i = 0; i < 3; ++i) source_.Callback(*stream, 0.5f);
  EXPECT_TRUE(service_->IsTalking());
  EXPECT_TRUE(service_->IsAboveActivationLevel());
  Frame();
  ASSERT_EQ(transport_.packets.size(), 3u);
  EXPECT_EQ(transport_.packets, service_->GetPacketHistory());
  EXPECT_EQ(transport_.talks, (std::vector<bool>{true}));
  EXPECT_EQ(Rtpcs(), (std::vector<std::string>{"VoiceLevel=1.000000"}));

  // Muted by the state record: nothing more is sent, the level still is.
  controls_.records["VoiceMuted"]->down = 1;
  Frame();
  source_.Callback(*stream, 0.5f);
  Frame();
  EXPECT_EQ(transport_.packets.size(), 3u);
  EXPECT_EQ(Rtpcs(), (std::vector<std::string>{"VoiceLevel=1.000000", "VoiceLevel=1.000000"}));
  controls_.records["VoiceMuted"]->down = 0;
  Frame();

  // The release tail is sent; the transport hears once that talking ended.
  for (int i = 0; i < 12; ++i) {
    source_.Callback(*stream, 0.0f);
    Frame();
  }
  EXPECT_EQ(transport_.packets.size(), 11u);
  EXPECT_EQ(transport_.talks, (std::vector<bool>{true, false}));
  EXPECT_FALSE(service_->IsTalking());
}

TEST_F(VoiceCaptureServiceTest, RefusesASettingThatWouldReadPastTheMonoBuffer) {
  struct Case {
    const char* name;
    uint32_t channels;
    uint32_t frames;
    const char* log;
  };
  const Case cases[] = {
      {"two encoder channels", 2, kFrames, "VoiceCaptureService: the encoder's 2 channels do not match"},
      {"no frames per buffer", 1, 0, "VoiceCaptureService: 0 frames per buffer; no stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_.encoderChannels = c.channels;
    data_.framesPerBuffer = c.frames;
    std::vector<std::string> log;
    SetObjectLogObserver(&CollectLog, &log);
    Make();
    Start();
    service_->OnActivated();
    SetObjectLogObserver(nullptr, nullptr);
    EXPECT_EQ(service_->CaptureStream(), nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind(c.log, 0), 0u) << log[0];
    service_->Update(0.02f);
    EXPECT_EQ(Rtpcs(), (std::vector<std::string>{"VoiceLevel=0.000000"}));
    ShutDown();
  }
}

TEST_F(VoiceCaptureServiceTest, ALostDeviceIsDroppedAndFoundAgainAfterReinitialisation) {
  Make();
  Start();
  service_->OnActivated();
  ASSERT_NE(service_->CaptureStream(), nullptr);
  source_.Callback(*service_->CaptureStream(), 0.5f);
  // No callback for just under the timeout: kept; at the timeout: dropped.
  gTicks += 63 * kTicksPerCallback;
  service_->Update(0.02f);
  ASSERT_NE(service_->CaptureStream(), nullptr);
  gTicks += kTicksPerCallback;
  service_->Update(0.02f);
  EXPECT_EQ(service_->CaptureStream(), nullptr);
  EXPECT_EQ(service_->DeviceIndex(), -1);
  Rtpcs();

  // No device now: each retry interval terminates and re-initialises
  // PortAudio, and finds nothing.
  gDevice = -1;
  service_->Update(1.9f);
  EXPECT_FALSE(service_->ReinitialiseRequested());
  EXPECT_EQ(Rtpcs(), (std::vector<std::string>{"VoiceLevel=0.000000"}));
  service_->Update(0.1f);
  EXPECT_TRUE(service_->ReinitialiseRequested());
  ASSERT_TRUE(WaitUntilTerminated());
  ASSERT_TRUE(UpdateUntilReinitialised());
  EXPECT_EQ(service_->Runtime().GetState(), PortAudioSystem::kInitialised);
  EXPECT_EQ(service_->CaptureStream(), nullptr);

  // The device is back: the next retry opens a stream on it.
  gDevice = 4096;
  service_->Update(2.0f);
  ASSERT_TRUE(WaitUntilTerminated());
  ASSERT_TRUE(UpdateUntilReinitialised());
  ASSERT_NE(service_->CaptureStream(), nullptr);
  EXPECT_EQ(service_->DeviceIndex(), 4096);
}

}  // namespace voice_capture_test

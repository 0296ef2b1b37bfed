// One voice capture callback against the bare Opus encode of the same
// buffer: 960 frames of a 1 kHz tone at 48000 Hz, mono, 24000 bit/s, Opus's
// voice application. The callback copies the buffer, runs the band-pass
// filter and the level gate (open: the tone is above the threshold), encodes
// and queues the packet in the send queue and the 30-second history; the
// send queue is emptied every 250 callbacks, as the game thread does each
// frame. The goal is at most 1.2 times the bare encode.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target voice_capture_benchmark
//   taskset -c 2,3 build-bench/benchmarks/voice_capture_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/portaudio_stream.h"
#include "engine/net/voice_codec_factory.h"
#include "engine/net/voice_encoder.h"
#include "game/audio/voice_capture.h"
#include "src/core/platform/time.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 960;
constexpr int64_t kTicksPerCallback = 20'000'000;  // 960 frames at 48000 Hz
constexpr int kDrainEvery = 250;

int64_t gTicks = 1'000'000'000;
int64_t SteppedClock() { return gTicks; }

// Successive buffers of the tone, so the encoder sees a running signal.
class Tone {
 public:
  const float* Next() {
    for (uint32_t i = 0; i < kFrames; ++i, ++n_) {
      buffer_[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * static_cast<float>(n_) /
                                   static_cast<float>(kRate));
    }
    return buffer_.data();
  }

 private:
  std::vector<float> buffer_ = std::vector<float>(kFrames);
  uint64_t n_ = 0;
};

oNet2::VoiceEncoderRef MakeEncoder() {
  oNet2::VoiceCodecFactory codecs;
  oNet2::VoiceEncoderRef encoder;
  codecs.CreateEncoder(encoder, 1, static_cast<int32_t>(kRate), 24000, VoiceCaptureService::kVoiceApplication);
  return encoder;
}

VoiceCaptureSettings Settings() {
  VoiceCaptureSettings s;
  s.sampleRate = kRate;
  s.framesPerBuffer = kFrames;
  s.threshold = 0.05f;
  s.attackTime = 0.0f;
  s.releaseTime = 0.125f;
  s.lowPassCutoff = 3400.0f;
  s.highPassCutoff = 300.0f;
  return s;
}

// 64 buffers of the tone, one after the other.
std::vector<std::vector<float>> ToneBuffers() {
  Tone tone;
  std::vector<std::vector<float>> buffers(64);
  for (std::vector<float>& buffer : buffers) {
    const float* next = tone.Next();
    buffer.assign(next, next + kFrames);
  }
  return buffers;
}

void BM_BareOpusEncode(benchmark::State& state) {
  oNet2::VoiceEncoderRef encoder = MakeEncoder();
  // The tone is made outside the timing loop, as the callback's input is.
  const std::vector<std::vector<float>> buffers = ToneBuffers();
  size_t i = 0;
  for (auto _ : state) {
    oNet2::VoiceFrame frame;
    frame.count = kFrames;
    frame.samples = buffers[i++ % buffers.size()].data();
    oStringA packet = encoder->Encode(frame);
    benchmark::DoNotOptimize(packet.Length());
  }
}
BENCHMARK(BM_BareOpusEncode)->Unit(benchmark::kMicrosecond);

void BM_CaptureCallback(benchmark::State& state) {
  InitPerformanceCounter();
  VoiceCaptureStream stream(Settings(), PortAudioDevice(), MakeEncoder(), &SteppedClock);
  const std::vector<std::vector<float>> buffers = ToneBuffers();
  size_t i = 0;
  int sinceDrain = 0;
  for (auto _ : state) {
    gTicks += kTicksPerCallback;
    stream.OnPortAudioCallback(buffers[i++ % buffers.size()].data(), kFrames);
    if (++sinceDrain == kDrainEvery) {
      sinceDrain = 0;
      benchmark::DoNotOptimize(stream.TakeSendQueue().size());
    }
  }
  if (!stream.Gate().IsOpen()) state.SkipWithError("the gate never opened");
}
BENCHMARK(BM_CaptureCallback)->Unit(benchmark::kMicrosecond);

}  // namespace

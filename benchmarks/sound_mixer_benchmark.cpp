// The sound engine stand-in's mixer: 64 looping voices at 48 kHz stereo,
// one second of audio per iteration, beside a plain loop that sums the same
// 64 buffers with fixed gains; and a frame of 200 posts and 1,000 RTPC
// changes followed by the render call.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target sound_mixer_benchmark && build-bench/benchmarks/sound_mixer_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_memory.h"

namespace {

constexpr int kVoices = 64;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBlock = 1024;
// A tenth of a second at 48 kHz, so a tone whose frequency is a multiple of 10 Hz fits a whole
// number of cycles in the loop: 100 Hz gives 10, 730 Hz gives 73. Other frequencies would jump
// where the loop wraps.
constexpr uint32_t kLoopFrames = 4800;

std::vector<int16_t> Tone(float hz) {
  std::vector<int16_t> out(kLoopFrames);
  for (uint32_t i = 0; i < kLoopFrames; ++i) out[i] = static_cast<int16_t>(8000 * std::sin(6.2831853 * hz * i / kRate));
  return out;
}

// Builds the bank image in memory: one bus, then a looping sound, an event and a play action for
// each voice, and one curve on the bus volume.
std::vector<uint8_t> Bank() {
  ssnd::BankContent c;
  c.id = ssnd::HashName("Bench");
  c.buses.push_back({ssnd::HashName("Master"), 0, 0, ssnd::kEffectNone, 0});
  for (int v = 0; v < kVoices; ++v) {
    const std::string name = "tone" + std::to_string(v);
    ssnd::BankSound s;
    s.id = ssnd::HashName(name.c_str());
    s.bus = ssnd::HashName("Master");
    s.flags = ssnd::kSoundLoop;
    // A byte offset into the shared 16-bit samples, so it is read before this tone is appended:
    // sound 0 starts at 0, sound 1 at 4800 * 2 = 9600.
    s.dataOffset = static_cast<uint32_t>(c.samples.size() * 2);
    s.frames = kLoopFrames;
    s.radius = 1000;
    const auto tone = Tone(100.0f + 10.0f * v);
    c.samples.insert(c.samples.end(), tone.begin(), tone.end());
    c.sounds.push_back(s);
    const std::string event = "play" + std::to_string(v);
    // The event holds the index its action is about to get, so this push must come before the one
    // into the actions.
    c.events.push_back({ssnd::HashName(event.c_str()), static_cast<uint32_t>(c.actions.size()), 1});
    c.actions.push_back({ssnd::kActionPlay, s.id, 0});
  }
  c.curves.push_back({ssnd::HashName("level"), ssnd::HashName("Master"), ssnd::kPropertyVolume, 0, 2});
  c.points.push_back({0, -12});
  c.points.push_back({100, 0});
  return ssnd::WriteBank(c);
}

struct Engine {
  // Manual: RenderAudio mixes a block on the caller's thread; otherwise the
  // render thread mixes and RenderAudio is the game thread's call only.
  explicit Engine(bool manual) {
    ssnd::memory::Init(8);
    ssnd::InitSettings init;
    init.manualRender = manual;
    init.blockFrames = kBlock;
    ssnd::engine::Init(init, ssnd::PlatformSettings{});
    image = Bank();
    ssnd::BankId id;
    ssnd::engine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &id);
    for (int v = 0; v < kVoices; ++v) {
      ssnd::engine::RegisterGameObj(100 + v);
      ssnd::Transform t;
      // Spreads the objects over an 8 by 8 grid, x from -4 to 3 and z from 0 to 7; voice 10 stands
      // at x -2, z 1.
      t.position = {static_cast<float>(v % 8) - 4, 0, static_cast<float>(v / 8)};
      ssnd::engine::SetPosition(100 + v, t);
    }
  }
  ~Engine() {
    // Terminates in the reverse order of the constructor. The image is a member, so its bytes
    // outlive both calls.
    ssnd::engine::Term();
    ssnd::memory::Term();
  }
  std::vector<uint8_t> image;
};

void BM_Mix64Voices(benchmark::State& state) {
  Engine engine(true);
  // Posted once, outside the timed loop: the sounds loop, so they need no new posts between
  // iterations.
  for (int v = 0; v < kVoices; ++v) ssnd::engine::PostEvent(("play" + std::to_string(v)).c_str(), 100 + v);
  // Rounds up: 48000 / 1024 is 46.875, so 47 blocks, or 48128 frames, are mixed.
  const int blocks = (kRate + kBlock - 1) / kBlock;  // one second
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) ssnd::engine::RenderAudio();
  }
  state.counters["voices"] = ssnd::engine::MaxVoices();
  state.SetLabel("one second of audio per iteration");
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond);

void BM_PlainSum64Buffers(benchmark::State& state) {
  std::vector<std::vector<int16_t>> tones;
  for (int v = 0; v < kVoices; ++v) tones.push_back(Tone(100.0f + 10.0f * v));
  std::vector<float> mix(kBlock * 2);
  const int blocks = (kRate + kBlock - 1) / kBlock;
  for (auto _ : state) {
    uint32_t position = 0;
    for (int b = 0; b < blocks; ++b) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      for (int v = 0; v < kVoices; ++v) {
        const int16_t* t = tones[v].data();
        // The two gains sum to 1, and each voice has its own pair: voice 63 gets 0.563 and 0.437.
        const float left = 0.5f + v * 0.001f, right = 0.5f - v * 0.001f;
        for (uint32_t i = 0; i < kBlock; ++i) {
          // The wrap is taken per sample because a block can cross the loop's end: the fifth
          // starts at 4096 and wraps after 704 frames.
          const float s = t[(position + i) % kLoopFrames] / 32768.0f;
          mix[i * 2] += s * left;
          mix[i * 2 + 1] += s * right;
        }
      }
      position = (position + kBlock) % kLoopFrames;
      benchmark::DoNotOptimize(mix.data());
    }
  }
  state.SetLabel("one second of audio per iteration");
}
BENCHMARK(BM_PlainSum64Buffers)->Unit(benchmark::kMillisecond);

void BM_FrameOf200PostsAnd1000Rtpcs(benchmark::State& state) {
  Engine engine(false);
  std::vector<ssnd::UniqueId> events;
  for (int v = 0; v < kVoices; ++v) events.push_back(ssnd::HashName(("play" + std::to_string(v)).c_str()));
  const ssnd::UniqueId level = ssnd::HashName("level");
  int frame = 0;
  for (auto _ : state) {
    for (int p = 0; p < 200; ++p) {
      const ssnd::PlayingId id =
          ssnd::engine::PostEvent(ssnd::HashName(("play" + std::to_string(p % kVoices)).c_str()), 100 + p % kVoices);
      // Stops every second post at once, leaving 100 looping sounds for the render call.
      if (p % 2 == 0) ssnd::engine::StopPlayingID(id);
    }
    for (int r = 0; r < 1000; ++r)
      ssnd::engine::SetRTPCValue(level, static_cast<float>((r + frame) % 100), 100 + r % kVoices);
    ssnd::engine::RenderAudio();
    // Without this the looping sounds left from each frame would pile up over the iterations.
    ssnd::engine::StopAll();
    ++frame;
  }
}
BENCHMARK(BM_FrameOf200PostsAnd1000Rtpcs)->Unit(benchmark::kMicrosecond);

}  // namespace

// A small bank for the kit's tests: a 1 kHz mono tone at half scale (one
// second, 48 kHz) on bus "Sfx", events that play it once, loop it, stop it,
// play a switch container, set a state, and a music segment with a marker.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"
#include "platform/sound/ssnd_log.h"
#include "platform/sound/ssnd_memory.h"
#include "platform/sound/ssnd_output.h"

namespace ssnd_test {

inline std::vector<int16_t> Tone(float hz, float amplitude, uint32_t frames, uint32_t rate = 48000) {
  std::vector<int16_t> out(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * 3.14159265358979 * hz * i / rate)));
  }
  return out;
}

inline uint32_t H(const char* name) { return ssnd::HashName(name); }

// Adds a mono sound of the given samples.
inline ssnd::BankSound& AddSound(ssnd::BankContent& c, const char* name, const std::vector<int16_t>& samples,
                                 uint32_t bus) {
  ssnd::BankSound s;
  s.id = H(name);
  s.bus = bus;
  s.dataOffset = static_cast<uint32_t>(c.samples.size() * 2);
  s.frames = static_cast<uint32_t>(samples.size());
  c.samples.insert(c.samples.end(), samples.begin(), samples.end());
  c.sounds.push_back(s);
  return c.sounds.back();
}

inline void AddEvent(ssnd::BankContent& c, const char* name, std::vector<ssnd::BankAction> actions) {
  c.events.push_back({H(name), static_cast<uint32_t>(c.actions.size()), static_cast<uint32_t>(actions.size())});
  c.actions.insert(c.actions.end(), actions.begin(), actions.end());
}

inline ssnd::BankContent TestBank() {
  using namespace ssnd;
  BankContent c;
  c.id = H("Test");
  c.buses.push_back({H("Master"), 0, 0, kEffectNone, 0});
  c.buses.push_back({H("Sfx"), H("Master"), 0, kEffectNone, 0});
  c.buses.push_back({H("Reverb"), H("Master"), 0, kEffectReverb, 0.5f});
  AddSound(c, "tone", Tone(1000, 0.5f, 48000), H("Sfx"));
  AddSound(c, "short", Tone(1000, 0.5f, 1500), H("Sfx"));
  BankSound& loop = AddSound(c, "loop", Tone(1000, 0.5f, 480), H("Sfx"));
  loop.flags = kSoundLoop;
  AddSound(c, "low", Tone(500, 0.5f, 48000), H("Sfx"));
  AddSound(c, "far", Tone(1000, 0.5f, 48000), H("Sfx")).radius = 100;
  BankSound& music = AddSound(c, "segment", Tone(250, 0.25f, 4800), H("Sfx"));
  music.flags = kSoundMusic;
  music.exitCue = 3000;
  c.markers.push_back({H("segment"), 1200, 77});
  c.containers.push_back({H("engine"), H("thrust"), H("tone"), 0, 2});
  c.children.push_back({H("high"), H("tone")});
  c.children.push_back({H("low"), H("low")});
  AddEvent(c, "play_tone", {{kActionPlay, H("tone"), 0}});
  AddEvent(c, "play_short", {{kActionPlay, H("short"), 0}});
  AddEvent(c, "loop_b", {{kActionPlay, H("loop"), 0}});
  AddEvent(c, "loop_e", {{kActionStop, H("loop"), 0}});
  AddEvent(c, "play_far", {{kActionPlay, H("far"), 0}});
  AddEvent(c, "play_engine", {{kActionPlay, H("engine"), 0}});
  AddEvent(c, "play_segment", {{kActionPlay, H("segment"), 0}});
  AddEvent(c, "Pause_b", {{kActionSetState, H("pause"), H("on")}});
  // The tone's volume follows "level" (0 dB at 100, -20 dB at 0); its pitch
  // follows "speed" (+1200 cents at 100).
  c.curves.push_back({H("level"), H("tone"), kPropertyVolume, 0, 2});
  c.points.push_back({0, -20});
  c.points.push_back({100, 0});
  c.curves.push_back({H("speed"), H("tone"), kPropertyPitch, 2, 2});
  c.points.push_back({0, 0});
  c.points.push_back({100, 1200});
  c.states.push_back({H("pause"), H("on"), H("Sfx"), -6.0206f});
  return c;
}

// RMS of one channel of interleaved samples, from frame `from` to `to`.
inline double Rms(const std::vector<float>& s, uint32_t channels, uint32_t channel, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i * channels + channel]) * s[i * channels + channel];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// A running engine in manual mode on the memory output, with the test bank loaded.
class SoundEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ssnd::log::Clear();
    ssnd::log::ClearFaults();
    ASSERT_EQ(ssnd::memory::Init(32), ssnd::kSuccess);
    ssnd::InitSettings init;
    init.output = "memory";
    init.manualRender = true;
    ssnd::PlatformSettings platform;
    ASSERT_EQ(ssnd::engine::Init(init, platform), ssnd::kSuccess) << ssnd::engine::LastError();
    image_ = ssnd::WriteBank(TestBank());
    ASSERT_EQ(ssnd::engine::LoadBank(image_.data(), static_cast<uint32_t>(image_.size()), &bank_), ssnd::kSuccess);
    ASSERT_EQ(ssnd::engine::RegisterGameObj(kObject, "object"), ssnd::kSuccess);
  }
  void TearDown() override {
    ssnd::engine::Term();
    ssnd::memory::Term();
  }
  // Renders n blocks and returns all samples since the engine started.
  std::vector<float> Render(int blocks) {
    for (int i = 0; i < blocks; ++i) ssnd::engine::RenderAudio();
    return ssnd::MemoryOutputSamples();
  }
  static constexpr ssnd::GameObjectId kObject = 100;
  std::vector<uint8_t> image_;
  ssnd::BankId bank_ = 0;
};

}  // namespace ssnd_test

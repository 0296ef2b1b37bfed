// The cockpit's screen work of one frame with 12 screens: the frame pass's
// screen update (boot, mosaic, glitch, scroll, parameter blocks) and the
// audio pass's screen values, half the screens booting and the other half
// glitching at every frame (reboots and glitches restarted as they end).
// The budget is 0.1 ms for both passes.
#include <benchmark/benchmark.h>

#include <string>

#include "game/interfaces/cockpit_audio.h"
#include "game/ship/cockpit/cockpit_screens.h"
#include "src/core/text/symbol.h"
#include "tests/game/cockpit_audio_stub.h"

namespace {

// The screen sound's calls, kept as a sum so that none is left out.
class SummingCockpitAudio final : public CockpitAudioStub {
 public:
  void SetScreenBoot(float time, float length, const oSymbol&) override { sum += time + length; }
  void SetScreenGlitch(float intensity, const oSymbol&) override { sum += intensity; }
  void SetScreenBootTimes(float time, float length) override { sum += time + length; }
  void SetScreenGlitchTimes(float remaining, float intensity) override { sum += remaining + intensity; }

  float sum = 0.0f;
};

void BM_CockpitScreenFrameAndAudioPasses12Screens(benchmark::State& state) {
  if (oSymbolTable::Acquire() == nullptr) {
    state.SkipWithError("no symbol table");
    return;
  }
  {
    CockpitUISettings settings{};
    for (float& tint : settings.baseValues.tint) tint = 1.0f;
    settings.baseValues.cloudScale = 1.0f;
    ScreenGlitchProfile profile{};
    profile.values = settings.baseValues;
    profile.velocityA[0] = 0.5f;
    profile.fadeIn = 0.1f;
    profile.hold = 0.3f;
    profile.fadeOut = 0.2f;
    const oSymbol variant(oStringA("pEnableRedComponent"));
    CockpitScreens booting, glitching;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "Screen" + std::to_string(i);
      (i % 2 == 0 ? booting : glitching).Add(CockpitScreens::MakeScreen(name.c_str(), name.c_str(), variant));
    }
    SummingCockpitAudio audio;
    ScreenFrame frame{};
    frame.velocityA[0] = 0.1f;
    frame.velocityB[1] = 0.05f;
    frame.dt = 1.0f / 60.0f;
    uint32_t frames = 0;
    for (auto _ : state) {
      // Restarted before they end: a boot lasts 4.5 s, a glitch 0.6 s.
      if (frames % 30 == 0) {
        booting.TriggerEffect(true, 0, &settings, &profile, 1, nullptr);
        glitching.TriggerEffect(true, 1, &settings, &profile, 1, nullptr);
      }
      ++frames;
      booting.Update(frame);
      glitching.Update(frame);
      booting.UpdateAudio(audio);
      glitching.UpdateAudio(audio);
    }
    benchmark::DoNotOptimize(audio.sum);
  }
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_CockpitScreenFrameAndAudioPasses12Screens)->Unit(benchmark::kMicrosecond);

}  // namespace

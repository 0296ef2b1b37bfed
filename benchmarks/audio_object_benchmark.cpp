// A game frame of sound through the audio service: 200 event posts and
// 1,000 game-parameter changes on 64 audio objects, then the service's
// update (objects, listener, the kit's per-frame call); the kit renders on
// its own thread into the null output, as the client runs it. Beside it the
// same calls on the kit directly.
//
//   cmake -S . -B build-bench -G Ninja -DENGINE_BENCHMARKS=ON
//   cmake --build build-bench --target audio_object_benchmark && build-bench/benchmarks/audio_object_benchmark
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/audio/audio_event_callbacks.h"
#include "game/audio/audio_object.h"
#include "game/audio/audio_service.h"
#include "game/interfaces/resource_service.h"
#include "platform/sound/ssnd_bank.h"
#include "platform/sound/ssnd_engine.h"

namespace {

constexpr int kObjects = 64;

std::vector<uint8_t> Bank() {
  ssnd::BankContent c;
  c.id = ssnd::HashName("Bench");
  c.buses.push_back({ssnd::HashName("Master"), 0, 0, ssnd::kEffectNone, 0});
  std::vector<int16_t> tone(4800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(6.2831853 * 440 * i / 48000));
  c.samples = tone;
  ssnd::BankSound s;
  s.id = ssnd::HashName("tone");
  s.bus = ssnd::HashName("Master");
  s.flags = ssnd::kSoundLoop;
  s.frames = 4800;
  s.radius = 1000;
  c.sounds.push_back(s);
  c.events.push_back({ssnd::HashName("tone_play"), 0, 1});
  c.actions.push_back({ssnd::kActionPlay, s.id, 0});
  c.curves.push_back({ssnd::HashName("level"), ssnd::HashName("Master"), ssnd::kPropertyVolume, 0, 2});
  c.points.push_back({0, -12});
  c.points.push_back({100, 0});
  return ssnd::WriteBank(c);
}

class ReadyResources final : public IResourceService {
 public:
  bool IsReady() const override { return true; }
};

void BM_FrameThroughAudioObjects(benchmark::State& state) {
  AudioService::SetEngineOutput(AudioEngineOutput());  // null, the render thread
  ReadyResources resources;
  ServiceRegistry services;
  AudioEventCallbackRegistry registry(nullptr, nullptr);
  services.Register(InterfaceIdFor<AudioEventCallbackRegistry>(), &registry);
  services.Register(InterfaceIdFor<IResourceService>(), static_cast<IResourceService*>(&resources));
  {
    AudioService service(nullptr, nullptr);
    service.BindServices(services);
    service.OnAttached();
    const auto image = Bank();
    ssnd::BankId bank = 0;
    ssnd::engine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), &bank);
    std::vector<AudioObject*> objects;
    for (int i = 0; i < kObjects; ++i) {
      AudioObject* o = service.CreateAudioObject(("bench" + std::to_string(i)).c_str(), 0);
      o->SetPositionVectors(oVector4(static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8), 1));
      objects.push_back(o);
    }
    int frame = 0;
    for (auto _ : state) {
      for (int p = 0; p < 200; ++p) objects[p % kObjects]->PostEvent("tone_play");
      for (int r = 0; r < 1000; ++r) objects[r % kObjects]->SetRtpc("level", static_cast<float>((r + frame) % 100));
      service.Update(1.0f / 60.0f);
      registry.Update(1.0f / 60.0f);
      for (AudioObject* o : objects) o->StopAll();
      ++frame;
    }
    for (AudioObject* o : objects) o->Release();
  }
}
BENCHMARK(BM_FrameThroughAudioObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

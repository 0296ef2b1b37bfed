// Advancing a star system of 100 bodies (a star, planets with moons and
// rings), with and without a reference body, and filling a ring's cells.
#include <benchmark/benchmark.h>

#include <memory>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace {

// Builds star systems through the body factory and times two jobs on them: advancing a whole
// system by one step, and filling the cells of a ring. HundredBodies returns the system and passes
// back the last moon it made, which the advance benchmark can take as its reference body. Both
// benchmarks link the system after its bodies are made and before they set a reference or start
// timing.
std::unique_ptr<StarSystem> HundredBodies(PlanetBody** moon) {
  auto system = std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, system.get());
  uint32_t made = 1;
  // A full round makes ten bodies: a planet, eight moons and a ring. Nine rounds bring the star's
  // 1 to 91; the tenth stops at 100 after its eighth moon, so that planet has no ring.
  for (int p = 0; made < 100; ++p) {
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, system.get());
    planet->SetOrbit(Orbit(0.01 * p, 0.2, 0.1 * p, 1.0e10 * (p + 1), 3.0e6 * (p + 1), 0.05, 0, 0, 0));
    planet->spin = Spin(0.3, 1e-4, {0.0, 1.0, 0.0}, 1e-9);
    ++made;
    for (int m = 0; m < 8 && made < 100; ++m, ++made) {
      PlanetBody* body = body_factory::MakePlanet(nullptr, planet, system.get());
      body->SetOrbit(Orbit(0.1 * m, 0.0, 0.2, 4.0e8 * (m + 1), 2.0e5 * (m + 1), 0.1, 0, 0, 0));
      *moon = body;
    }
    if (made < 100) {
      body_factory::MakeRing(kBodyRing, nullptr, planet, system.get(), 1.0e7, 2.0e7, 1.0e3, Orbit());
      ++made;
    }
  }
  system->Link();
  return system;
}

void BM_AdvanceHundredBodies(benchmark::State& state) {
  PlanetBody* moon = nullptr;
  std::unique_ptr<StarSystem> system = HundredBodies(&moon);
  if (state.range(0) != 0) system->SetReference(BodyReference(moon->Address(), oMatrix44d::Identity()));
  for (auto _ : state) {
    system->Advance(0.016);
    benchmark::DoNotOptimize(system->FrameRecords()[99]);
  }
}
BENCHMARK(BM_AdvanceHundredBodies)->Arg(0)->Arg(1);

void BM_FillRingCells(benchmark::State& state) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, &system, 1.0e7, 2.0e7, 1.0e3, Orbit());
  system.Link();
  // Midway between the 1.0e7 and 2.0e7 the ring was made with.
  system.SetReference(BodyReference(star->Address(), frame_maths::Translation({1.5e7, 0.0, 0.0})));
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    ring->ResetCellPoint();
    ring->UpdateCells(origin, false);
    benchmark::DoNotOptimize(ring->FineCells().Count());
    // Emptying the cells stays out of the measured time.
    state.PauseTiming();
    ring->ClearCells();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillRingCells);

}  // namespace

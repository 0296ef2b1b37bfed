// Input routing over 64 open movies: each frame one movie is raised (the
// list is sorted again) and one changes whether it wants the input, then
// the source ranks its receivers, applies the exclusive cut-offs and hands
// the frame to every receiver. Priorities 0-7 with two exclusive movies.
// Goal: at most 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ui/ui_input_sources.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "src/core/text/symbol.h"

namespace {

constexpr int kMovies = 64;

// A source that counts what it delivers.
class CountingSource final : public UIInputSource {
 public:
  explicit CountingSource(Kind kind) : UIInputSource(kind) {}
  uint64_t delivered = 0;

 protected:
  void Deliver(UIMovieInterface*) override { ++delivered; }
};

void RouteFrame(benchmark::State& state, UIInputSource::Kind kind) {
  oSymbolTable::Acquire();
  {
    std::vector<std::unique_ptr<UIMovieDefinition>> definitions;
    std::vector<std::unique_ptr<UIMovieInterface>> movies;
    CountingSource source(kind);
    for (int i = 0; i < kMovies; ++i) {
      auto definition = std::make_unique<UIMovieDefinition>();
      definition->priority = static_cast<uint16_t>((i * 5) % 8);
      movies.push_back(std::make_unique<UIMovieInterface>(static_cast<uint32_t>(i + 1), definition.get(), 0, nullptr));
      definitions.push_back(std::move(definition));
      source.Register(movies.back().get(), true, i == 20 || i == 41, false);
    }
    uint32_t frame = 0;
    for (auto _ : state) {
      source.SetCapture(movies[frame % kMovies].get(), (frame & 1) != 0);
      source.SetWants(movies[(frame * 7) % kMovies].get(), (frame & 2) != 0);
      source.Update(1 / 60.0f);
      ++frame;
    }
    state.counters["receivers"] = static_cast<double>(source.ActiveCount());
    state.counters["delivered"] =
        benchmark::Counter(static_cast<double>(source.delivered), benchmark::Counter::kAvgIterations);
    for (auto& movie : movies) source.Withdraw(movie.get());
  }
  oSymbolTable::ReleaseGlobal();
}

void NavigationRouting(benchmark::State& state) { RouteFrame(state, UIInputSource::kNavigation); }
BENCHMARK(NavigationRouting)->Unit(benchmark::kMicrosecond);

void PointerRouting(benchmark::State& state) { RouteFrame(state, UIInputSource::kPointerOrText); }
BENCHMARK(PointerRouting)->Unit(benchmark::kMicrosecond);

}  // namespace

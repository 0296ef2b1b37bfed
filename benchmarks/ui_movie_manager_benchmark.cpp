// The movie loop under load. ManagerFrame: 20 open movies, each taking 50
// invokes of a six-field data object and 10 game events a frame; one frame
// is the manager's Update (the advance jobs on four workers) and EndFrame
// (events to a handler table). Goal: at most 1.7 ms a frame.
// QueuedCalls / DirectCalls: one movie's 50 calls a frame through the
// invoke queue and the advance that flushes it, side by side with handing
// the same calls to the movie's communication manager directly (the same
// conversions to kit values, the same listeners) before the same advance.
// Goal: queued at most 1.5 times direct. EightThreadsInvoke: eight threads
// invoking into one movie while a ninth advances it. Goal: at least 1 M
// invokes a second. OpenScreen: what opening a list screen costs: the
// ready check, "Open", a "SetData" of 60 twelve-field rows and the advance
// that turns them into the movie's values. Goal: at most 2 ms (12 % of a
// 16.7 ms frame).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/support/twelve_field_row.h"
#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_system.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/symbol.h"

namespace {

constexpr int kMovies = 20, kInvokes = 50, kEvents = 10;

using BenchAllocator = sui::HeapSysAllocator;

// The script's listener: counts its calls.
class CountingListener final : public sui::FunctionHandler {
 public:
  void Call(const sui::CallParams& params) override { calls.fetch_add(params.argCount, std::memory_order_relaxed); }
  std::atomic<uint64_t> calls{0};
};

class Definitions final : public IUIMovieDefinitionSource {
 public:
  bool FindMovieDefinition(const char* name, UIMovieDefinition* out) override {
    out->name = name;
    return true;
  }
};

// Plain 16 x 16 movies, each with its communication manager.
class Loader final : public IUIMovieLoader {
 public:
  bool LoadMovie(UIMovieInterface* target, std::unique_ptr<UIMovieView>* view,
                 std::unique_ptr<UICommunicationBridge>* bridge) override {
    sui::MovieData data;
    data.width = data.height = 16;
    auto* def = new sui::MovieDef(std::move(data), "bench.suim", sui::LoaderStates{});
    view->reset(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    auto manager = std::make_unique<UICommunicationManager>(target);
    managers.push_back(manager.get());
    *bridge = std::move(manager);
    return *view != nullptr;
  }
  std::vector<UICommunicationManager*> managers;
};

// The kit, the value pool, the symbols and four job workers.
struct World {
  BenchAllocator allocator;
  World() {
    oSymbolTable::Acquire();
    sui::System::Init(&allocator, sui::RootHeapDesc{});
    UIValuePool::Create(128);
    JobSystem::Init(8);
    JobSystem::Instance()->StartWorkers(nullptr, 0, 4, nullptr);
  }
  ~World() {
    JobSystem::Shutdown();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
};

// Registers the listener under the name and says the movie is ready, as
// its script would.
void Offer(UICommunicationManager* manager, sui::Movie* movie, CountingListener* listener, const char* name) {
  sui::Value function, ignored;
  movie->CreateFunction(&function, listener);
  const sui::Value args[2] = {sui::Value::MakeString(name), function};
  manager->DispatchNativeCall(2, sui::CallParams{movie, sui::Value(), args, 2, &ignored, nullptr});
  manager->DispatchNativeCall(1, sui::CallParams{movie, sui::Value(), nullptr, 0, &ignored, nullptr});
}

UIRef<UIValueArray> SixFieldCall(int i) {
  UIRef<UIDataObject> data = UIDataObject6::Create();
  data->SetInt(0, "id", i);
  data->SetText(1, "label", "Docking granted");
  data->SetFloat(2, "distance", 1234.5f);
  data->SetBool(3, "alert", (i & 1) != 0);
  data->SetUInt(4, "state", 3u);
  data->SetText(5, "location", "Sol");
  UIRef<UIValueArray> args = UIValueArray::Create(1);
  args->Append(data);
  return args;
}

struct Panel final : UIInterfaceListener {
  Panel() { table.Register("Shown", &Panel::Shown); }
  const UIHandlerTable* Handlers() const override { return &table; }
  static void Shown(void* owner, const UIValueRef&) { ++static_cast<Panel*>(owner)->events; }
  UIHandlerTable table;
  uint64_t events = 0;
};

void ManagerFrame(benchmark::State& state) {
  World world;
  Definitions definitions;
  Loader loader;
  {
    ScaleformManager manager(&definitions, &loader, nullptr);
    manager.InitScaleformManager(0);
    std::vector<UIMovieInterface*> movies;
    CountingListener* listener = new CountingListener();
    Panel panel;
    for (int i = 0; i < kMovies; ++i) {
      UIMovieInterface* movie = manager.Acquire(("Movie" + std::to_string(i)).c_str());
      movie->Open();
      movie->AttachListener(&panel);
      movies.push_back(movie);
    }
    manager.Update(1 / 60.0f);
    manager.EndFrame();
    for (int i = 0; i < kMovies; ++i) {
      movies[i]->View()->BindToCurrentThread();
      Offer(loader.managers[i], movies[i]->View()->Movie(), listener, "SetData");
    }
    const oSymbol shown(oStringA("Shown"));
    for (auto _ : state) {
      state.PauseTiming();
      for (UIMovieInterface* movie : movies) {
        for (int k = 0; k < kInvokes; ++k) movie->Invoke("SetData", SixFieldCall(k));
        for (int k = 0; k < kEvents; ++k) movie->QueueGameEvent(shown, UIValue::MakeInt(k));
      }
      state.ResumeTiming();
      manager.Update(1 / 60.0f);
      manager.EndFrame();
    }
    state.counters["listener_args"] = static_cast<double>(listener->calls.load());
    state.counters["events"] = static_cast<double>(panel.events);
    for (UIMovieInterface* movie : movies) movie->DetachListener(&panel);
    for (int i = 0; i < kMovies; ++i) manager.Release(("Movie" + std::to_string(i)).c_str());
    manager.Update(0);
    manager.EndFrame();
    manager.WaitForJobs();
    listener->Release();
  }
}
BENCHMARK(ManagerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One movie, loaded and ready, without the manager.
struct OneMovie {
  UIMovieDefinition definition;
  std::unique_ptr<UIMovieInterface> movie;
  UICommunicationManager* manager = nullptr;
  CountingListener* listener = new CountingListener();
  OneMovie() {
    definition.name = "Bench";
    movie = std::make_unique<UIMovieInterface>(1, &definition, 0, nullptr);
    Loader loader;
    std::unique_ptr<UIMovieView> view;
    std::unique_ptr<UICommunicationBridge> bridge;
    loader.LoadMovie(movie.get(), &view, &bridge);
    manager = loader.managers[0];
    sui::Movie* kit = view->Movie();
    movie->Load(std::move(view), std::move(bridge));
    movie->View()->BindToCurrentThread();
    Offer(manager, kit, listener, "SetData");
    movie->Open();
    movie->Advance(1 / 60.0f);
    movie->Advance(1 / 60.0f);
  }
  ~OneMovie() {
    movie.reset();
    listener->Release();
  }
};

void QueuedCalls(benchmark::State& state) {
  World world;
  {
    OneMovie one;
    std::vector<UIRef<UIValueArray>> calls;
    for (auto _ : state) {
      state.PauseTiming();
      calls.clear();
      for (int k = 0; k < kInvokes; ++k) calls.push_back(SixFieldCall(k));
      state.ResumeTiming();
      for (UIRef<UIValueArray>& c : calls) one.movie->Invoke("SetData", std::move(c));
      one.movie->Advance(1 / 60.0f);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInvokes);
}
BENCHMARK(QueuedCalls)->Unit(benchmark::kMicrosecond);

void DirectCalls(benchmark::State& state) {
  World world;
  {
    OneMovie one;
    const oSymbol name(oStringA("SetData"));
    std::vector<UIRef<UIValueArray>> calls;
    for (auto _ : state) {
      state.PauseTiming();
      calls.clear();
      for (int k = 0; k < kInvokes; ++k) calls.push_back(SixFieldCall(k));
      state.ResumeTiming();
      for (UIRef<UIValueArray>& c : calls) one.manager->Deliver(name, c.Get());
      calls.clear();
      one.movie->Advance(1 / 60.0f);
    }
  }
  state.SetItemsProcessed(state.iterations() * kInvokes);
}
BENCHMARK(DirectCalls)->Unit(benchmark::kMicrosecond);

void OpenScreen(benchmark::State& state) {
  World world;
  {
    OneMovie one;
    constexpr int kRows = 60;
    for (auto _ : state) {
      state.PauseTiming();
      one.movie->Close();
      one.movie->Advance(1 / 60.0f);
      state.ResumeTiming();
      if (!one.movie->IsReadyForInvokes()) state.SkipWithError("the movie is not ready");
      one.movie->Open();
      UIRef<UIValueArray> rows = UIValueArray::Create(kRows);
      for (int i = 0; i < kRows; ++i) rows->Append(bench::TwelveFieldRow(i));
      UIRef<UIValueArray> args = UIValueArray::Create(1);
      args->Append(rows);
      one.movie->Invoke("SetData", std::move(args));
      one.movie->Advance(1 / 60.0f);
    }
    state.counters["listener_args"] = static_cast<double>(one.listener->calls.load());
  }
}
BENCHMARK(OpenScreen)->Unit(benchmark::kMicrosecond);

// Eight threads invoking into one movie that a ninth advances.
World* gWorld = nullptr;
OneMovie* gOne = nullptr;
std::atomic<bool> gAdvancing{false};
std::thread gAdvancer;
oSymbol* gName = nullptr;  // made by thread 0 before the threads' start barrier

void EightThreadsInvoke(benchmark::State& state) {
  if (state.thread_index() == 0) {
    gWorld = new World();
    gOne = new OneMovie();
    gAdvancing = true;
    gName = new oSymbol(oStringA("SetData"));
    gAdvancer = std::thread([] {
      while (gAdvancing.load()) gOne->movie->Advance(1 / 60.0f);
    });
  }
  for (auto _ : state) {
    UIRef<UIValueArray> args = UIValueArray::Create(1);
    args->Append(UIValue::MakeInt(1));
    benchmark::DoNotOptimize(gOne->movie->Invoke(*gName, std::move(args)));
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    gAdvancing = false;
    gAdvancer.join();
    gOne->movie->Advance(1 / 60.0f);
    gOne->movie->Advance(1 / 60.0f);
    delete gName;
    delete gOne;
    delete gWorld;
  }
}
BENCHMARK(EightThreadsInvoke)->Threads(8)->UseRealTime();

}  // namespace

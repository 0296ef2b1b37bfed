// The panels' values: a 10,000-entry list (friends and detailed contact
// rows) built as UI values and converted into the movie's values on its
// advance, against a plain loop building the same nested standard
// containers (and against the same rows with each field's name looked up
// by its text); and 100,000 distance and price keys against snprintf of the
// same numbers into a fixed buffer. Aims: the list within 8 ms (half a
// 16.7 ms frame) and at least 0.5x the plain loop; the keys at least 0.5x
// snprintf. The values come from a pool of the element size the
// application starts the kit with, and the movie is collected after each
// advance, as the movie manager does every few frames: the kit objects of
// the list replaced are destroyed inside the measured loop, as the plain
// loop's containers are.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/ui/ui_communication_manager.h"
#include "engine/ui/ui_data_row.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_movie_definition.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_view.h"
#include "engine/ui/ui_value.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/value_keys.h"
#include "platform/uikit/sui_heap_allocator.h"
#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_recorder.h"
#include "platform/uikit/sui_system.h"
#include "src/core/text/symbol.h"
#include "tools/uimovie/ui_movie_compiler.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kKeys = 100000;

// The value size the application's kit start gives the pool.
uint32_t ApplicationValueSize() {
  UIKitStartParams params;
  params.SetApplicationValues(0, 1280, 720);
  return params.valueSize;
}

// Half friends, half detailed contact rows.
UIValueRef BuildList() {
  UIRef<UIValueArray> list = UIValueArray::Create(kEntries);
  const oStringA distance("$DISTANCE:#value=1500.000000;");
  const oStringA pilot("Ann");
  for (int i = 0; i < kEntries; ++i) {
    if (i % 2 == 0) {
      list->Append(UIData::MakeFriendEntry(static_cast<uint32_t>(i), "Ann", "Sol", 120, false));
    } else {
      list->Append(UIData::MakeContactListRow(static_cast<uint32_t>(i), 2, distance, true, false, pilot, 4));
    }
  }
  return list;
}

// The same rows made with every field named by its text (each field looks
// its name up in the field-name table), as the builders did before their
// names were interned once per shape.
UIValueRef BuildListNamedByText() {
  UIRef<UIValueArray> list = UIValueArray::Create(kEntries);
  const oStringA distance("$DISTANCE:#value=1500.000000;");
  const oStringA pilot("Ann");
  for (int i = 0; i < kEntries; ++i) {
    if (i % 2 == 0) {
      list->Append(UIData::Fields<5>()
                       .UInt("playerId", static_cast<uint32_t>(i))
                       .Text("playerName", "Ann")
                       .Text("playerLocation", "Sol")
                       .UInt("lastOnline", 120)
                       .Bool("isBlocked", false)
                       .Done());
    } else {
      list->Append(UIData::Fields<7>()
                       .UInt("uid", static_cast<uint32_t>(i))
                       .Int("relationship", 2)
                       .String("distance", distance)
                       .Bool("surgeDetected", true)
                       .Bool("hyperspacing", false)
                       .String("pilotName", pilot)
                       .Int("rankIndex", 4)
                       .Done());
    }
  }
  return list;
}

// The same rows as nested standard containers.
using Field = std::variant<uint32_t, int32_t, bool, std::string>;
using Row = std::vector<std::pair<std::string, Field>>;
std::vector<Row> BuildPlainList() {
  std::vector<Row> list;
  list.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    if (i % 2 == 0) {
      list.push_back({{"playerId", static_cast<uint32_t>(i)},
                      {"playerName", std::string("Ann")},
                      {"playerLocation", std::string("Sol")},
                      {"lastOnline", uint32_t{120}},
                      {"isBlocked", false}});
    } else {
      list.push_back({{"uid", static_cast<uint32_t>(i)},
                      {"relationship", int32_t{2}},
                      {"distance", std::string("$DISTANCE:#value=1500.000000;")},
                      {"surgeDetected", true},
                      {"hyperspacing", false},
                      {"pilotName", std::string("Ann")},
                      {"rankIndex", int32_t{4}}});
    }
  }
  return list;
}

// The stand-in panels movie, loaded through its manager and ready.
class PanelsMovie {
 public:
  PanelsMovie() {
    sui::Install(&recorder_);
    oSymbolTable::Acquire();
    sui::System::Init(&allocator_, sui::RootHeapDesc{});
    UIValuePool::Create(ApplicationValueSize());
    std::ifstream file(std::string(STANDIN_UI_SOURCE) + "/StandInPanels.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    sui::MovieData data;
    std::string error;
    if (!UIMovieCompiler::Compile(text.str(), &data, &error)) return;
    sui::LoaderStates states;
    states.scripts = true;
    auto* def = new sui::MovieDef(std::move(data), "StandInPanels.suim", states);
    definition_.name = "StandInPanels";
    target_ = std::make_unique<UIMovieInterface>(1, &definition_, 0, nullptr);
    std::unique_ptr<UIMovieView> view(UIMovieView::Create(def, 1.0f, 2.0f, false));
    def->Release();
    if (view == nullptr) return;
    sui::Movie* kit = view->Movie();
    auto owned = std::make_unique<UICommunicationManager>(target_.get());
    UICommunicationManager* manager = owned.get();
    target_->Load(std::move(view), std::move(owned));
    manager->Initialise(kit);
    target_->Open();
    for (int frame = 0; frame < 4 && !target_->IsReadyForInvokes(); ++frame) target_->Advance(1 / 60.0f);
  }
  ~PanelsMovie() {
    if (target_ != nullptr) target_->Unload();
    target_.reset();
    UIValuePool::Destroy();
    sui::System::Shutdown();
    oSymbolTable::ReleaseGlobal();
    sui::Install(nullptr);
  }
  bool Ready() const { return target_ != nullptr && target_->IsReadyForInvokes(); }
  UIMovieInterface* Target() { return target_.get(); }
  // Frees the kit objects no longer reachable (the list a call replaced).
  void Collect() { target_->View()->Movie()->CollectGarbage(); }

 private:
  sui::HeapSysAllocator allocator_;
  sui::Recorder recorder_;
  UIMovieDefinition definition_;
  std::unique_ptr<UIMovieInterface> target_;
};

void BM_ListBuiltAndConvertedOnAdvance(benchmark::State& state) {
  PanelsMovie movie;
  if (!movie.Ready()) {
    state.SkipWithError("the stand-in panels movie is not ready");
    return;
  }
  UIMovieProxy proxy(movie.Target());
  for (auto _ : state) {
    proxy.Invoke("SetData", BuildList());
    movie.Target()->Advance(1 / 60.0f);
    movie.Collect();
  }
}
BENCHMARK(BM_ListBuiltAndConvertedOnAdvance)->Unit(benchmark::kMillisecond);

void BM_ListBuiltAsUIValues(benchmark::State& state) {
  oSymbolTable::Acquire();
  UIValuePool::Create(ApplicationValueSize());
  for (auto _ : state) {
    UIValueRef list = BuildList();
    benchmark::DoNotOptimize(list.Get());
  }
  UIValuePool::Destroy();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_ListBuiltAsUIValues)->Unit(benchmark::kMillisecond);

void BM_ListBuiltAsUIValuesNamedByText(benchmark::State& state) {
  oSymbolTable::Acquire();
  UIValuePool::Create(ApplicationValueSize());
  for (auto _ : state) {
    UIValueRef list = BuildListNamedByText();
    benchmark::DoNotOptimize(list.Get());
  }
  UIValuePool::Destroy();
  oSymbolTable::ReleaseGlobal();
}
BENCHMARK(BM_ListBuiltAsUIValuesNamedByText)->Unit(benchmark::kMillisecond);

void BM_ListBuiltAsStandardContainers(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Row> list = BuildPlainList();
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ListBuiltAsStandardContainers)->Unit(benchmark::kMillisecond);

void BM_DistanceKeys(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      oStringA key = FormatDistanceKey(true, static_cast<float>(i) * 1.5f);
      benchmark::DoNotOptimize(key.Text());
    }
  }
}
BENCHMARK(BM_DistanceKeys)->Unit(benchmark::kMillisecond);

void BM_DistanceSnprintf(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      std::snprintf(buffer, sizeof buffer, "$DISTANCE:#value=%f;", static_cast<double>(static_cast<float>(i) * 1.5f));
      benchmark::DoNotOptimize(buffer);
    }
  }
}
BENCHMARK(BM_DistanceSnprintf)->Unit(benchmark::kMillisecond);

void BM_PriceKeys(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      oStringA key = FormatPriceKey64(static_cast<int64_t>(i) * 977 - 5000);
      benchmark::DoNotOptimize(key.Text());
    }
  }
}
BENCHMARK(BM_PriceKeys)->Unit(benchmark::kMillisecond);

void BM_PriceSnprintf(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {
    for (int i = 0; i < kKeys; ++i) {
      std::snprintf(buffer, sizeof buffer, "$PRICE:#value=%" PRId64 ";", static_cast<int64_t>(i) * 977 - 5000);
      benchmark::DoNotOptimize(buffer);
    }
  }
}
BENCHMARK(BM_PriceSnprintf)->Unit(benchmark::kMillisecond);

}  // namespace

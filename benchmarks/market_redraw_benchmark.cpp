// The commodity market's redraw (MarketInteraction::Redraw, the screen's
// "SetData" with every row): 300 listings against a 500-unit hold, each
// row its own-cargo and stolen-cargo passes over the hold (the black
// market's two filters as well as the ordinary market's own-cargo one) and
// its trade-route columns (three linked systems, each with amounts of every
// commodity). The world is the station screens' test world: live
// commander, ship and station objects, the recording movie and the
// stand-in web API answering the market list once.
//
// Goal: a redraw within 1 ms on one core (6 % of a 16.7 ms frame). Run
// pinned, repetitions interleaved, medians:
//   taskset -c 2,3 build-bench/benchmarks/market_redraw_benchmark
//       --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/stationservices/market_interaction.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace {

constexpr int kListings = 300;
constexpr int kUnits = 500;
constexpr const char* kListPath = "1.5/vantor/market/list";
constexpr uint64_t kHere = 1001;
constexpr uint64_t kLinked[3] = {2002, 3003, 4004};

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Goods%03d", i);
  return name;
}

std::string Listing() {
  std::string s = "<reply><commodities>";
  for (int i = 0; i < kListings; ++i) {
    s += "<c><name>" + Name(i) + "</name><legality>" + (i % 10 == 9 ? "I" : "") +
         "</legality><fencePrice>40</fencePrice><categoryname>Goods</categoryname><id>" + std::to_string(i + 1) +
         "</id><buyPrice>120</buyPrice><sellPrice>100</sellPrice><meanPrice>110</meanPrice><stock>" +
         std::to_string(50 + i) +
         "</stock><stockBracket>2</stockBracket><demand>4</demand><demandBracket>1</demandBracket><consumer>1"
         "</consumer><producer>0</producer><rare>0</rare></c>";
  }
  return s + "</commodities></reply>";
}

// One world for the process (the UI kit starts once); one market open at a
// time in it.
class MarketWorld final : public live_station_test::LiveStationWorld {
 public:
  void TestBody() override {}

  // False when the world could not be made.
  bool Make() {
    std::string pack;
    for (int i = 0; i < kListings; ++i) {
      pack += items_test::Item(Name(i), nullptr, {}, "<Null/><U32>0</U32><Block><U32>100</U32></Block>");
    }
    SetUpWorld(items_test::Pack(pack), MarketInteraction::kMovie, UIMethodLists::kMarket);
    if (::testing::Test::HasFatalFailure() || shipPart_ == nullptr) return false;
    // What is measured is the redraw, not the recorder's value trees.
    loader.log.trees = false;
    // The hold: 500 units over the listing, every fifth one stolen.
    shipPart_->hold.capacity = kUnits;
    for (int u = 0; u < kUnits; ++u) {
      shipPart_->hold.Add(Name(u % kListings).c_str(), u % 5 == 4 ? GameObjectHandle() : player_, 90);
    }
    // Three linked systems trading every commodity both ways.
    shipPart_->systemAddress = kHere;
    commander_->routeSystem = kHere;
    for (int i = 0; i < kListings; ++i) {
      for (uint64_t there : kLinked) {
        commander_->AddRoute(there, kHere, Name(i).c_str(), 0.25f + 0.001f * static_cast<float>(i));
        commander_->AddRoute(kHere, there, Name(i).c_str(), 0.5f);
      }
    }
    type_ = std::make_unique<ActivityType<MarketInteraction>>(MarketInteraction::kClassName,
                                                              StationInteraction::kPoolElements);
    return true;
  }
  // Opens the market (black or not) unless it is the one open; false when
  // it lists nothing.
  bool Open(bool blackMarket) {
    if (market_ != nullptr && blackMarket_ == blackMarket) return true;
    Close();
    webapi_standin::ScriptedReply list;
    list.body = Listing();
    server_->Script(kListPath, list);
    market_ = static_cast<MarketInteraction*>(type_->Create(
        &owner,
        data->Block(type_->ClassKey(), {data->StateOffset(1), data->StateOffset(2), 600, blackMarket ? 1u : 0u}), 5));
    if (market_ == nullptr || !WaitReady(market_)) return false;
    blackMarket_ = blackMarket;
    market_->StartAll();
    // The first list: its reply drawn once.
    for (int i = 0; i < 2000 && (market_->HasRequest() || market_->Rows().empty()); ++i) Step();
    loader.log.Take();
    return !market_->Rows().empty();
  }
  void Close() {
    if (market_ == nullptr) return;
    market_->StopAll();
    market_->Destroy();
    market_ = nullptr;
    Step();
  }
  void Redraw() {
    market_->Redraw();
    loader.log.Take();
  }
  void Frame() { Step(); }
  size_t RowCount() const { return market_->Rows().size(); }

 private:
  std::unique_ptr<ActivityType<MarketInteraction>> type_;
  MarketInteraction* market_ = nullptr;
  bool blackMarket_ = false;
};

MarketWorld* World() {
  static MarketWorld* world = [] {
    auto* made = new MarketWorld();
    return made->Make() ? made : nullptr;
  }();
  return world;
}

void Redraw(benchmark::State& state) {
  MarketWorld* world = World();
  if (world == nullptr || !world->Open(state.range(0) != 0)) {
    state.SkipWithError("the market world could not be made");
    return;
  }
  for (auto _ : state) {
    world->Redraw();
    // The frame between two redraws (the UI lets go of the last rows),
    // not measured.
    state.PauseTiming();
    world->Frame();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(world->RowCount());
}
// 0: the ordinary market (legal goods, own cargo); 1: the black market
// (illegal goods and every stolen row).
BENCHMARK(Redraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

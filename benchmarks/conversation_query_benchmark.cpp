// The conversation piece registry's query over 10,000 published pieces,
// each with the parameters "Part" (Response or Options), "Speaker" (one of
// 100) and "Mood" (one of 10): three conditions, one a wildcard, gathered
// from the most selective one. The aim is at most 0.2 ms a query.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/frontend/conversation_pieces.h"

namespace {

constexpr int kPieces = 10000;

void BM_ConversationQueryThreeConditions(benchmark::State& state) {
  ConversationPieceIndex index;
  std::vector<std::unique_ptr<ConversationPiece>> pieces;
  pieces.reserve(kPieces);
  for (int i = 0; i < kPieces; ++i) {
    pieces.push_back(std::make_unique<ConversationPiece>(&index, oStringA("Line")));
    ConversationPiece& piece = *pieces.back();
    piece.Set(oStringA("Part"), oStringA(i % 2 == 0 ? "Response" : "Options"), nullptr);
    piece.Set(oStringA("Speaker"), oStringA(("Speaker" + std::to_string(i % 100)).c_str()), nullptr);
    piece.Set(oStringA("Mood"), oStringA(("Mood" + std::to_string(i % 10)).c_str()), nullptr);
    piece.Publish();
  }
  const IConversationPieceRegistry::Conditions conditions = {{oStringA("Part"), oStringA("Options")},
                                                             {oStringA("Speaker"), oStringA("Speaker41")},
                                                             {oStringA("Mood"), oStringA("*")}};
  IConversationPieceRegistry::PieceSet found;
  for (auto _ : state) {
    index.Query(&found, conditions);
    benchmark::DoNotOptimize(found.size());
  }
  state.counters["found"] = static_cast<double>(found.size());
}
BENCHMARK(BM_ConversationQueryThreeConditions)->Unit(benchmark::kMicrosecond);

}  // namespace

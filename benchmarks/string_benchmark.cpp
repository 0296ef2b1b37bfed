// Counted strings against std::string: copies (a counted string shares its
// buffer, std::string copies the characters) and appends.
#include <benchmark/benchmark.h>

#include <string>

#include "src/core/text/string.h"

namespace {

const char kSample[] = "Controlled by the Harbour Council of Independent Pilots";

void BM_CopyCountedString(benchmark::State& state) {
  oStringA source(kSample);
  for (auto _ : state) {
    oStringA copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyCountedString);

void BM_CopyStdString(benchmark::State& state) {
  std::string source(kSample);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyStdString);

// A copy that is then written to: the counted string pays for its private
// copy at the first write.
void BM_CopyAndWriteCountedString(benchmark::State& state) {
  oStringA source(kSample);
  for (auto _ : state) {
    oStringA copy(source);
    copy.AppendChar('!');
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyAndWriteCountedString);

void BM_CopyAndWriteStdString(benchmark::State& state) {
  std::string source(kSample);
  for (auto _ : state) {
    std::string copy(source);
    copy.push_back('!');
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyAndWriteStdString);

// Builds a string of n pieces.
void BM_AppendCountedString(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  for (auto _ : state) {
    oStringA text;
    for (int i = 0; i < pieces; ++i) {
      text.AppendCString("piece ");
      text.AppendInt(i);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_AppendCountedString)->Arg(16)->Arg(1024);

void BM_AppendStdString(benchmark::State& state) {
  const int pieces = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < pieces; ++i) {
      text.append("piece ");
      text.append(std::to_string(i));
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_AppendStdString)->Arg(16)->Arg(1024);

}  // namespace

// Expat with bare callbacks, the peer the XML readers are measured against:
// each element and its text are counted, nothing is built.
#pragma once

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <string>

struct ExpatBareCounts {
  uint64_t elements = 0;
  uint64_t attributes = 0;
  uint64_t textBytes = 0;
};

template <bool kCountAttributes>
void ExpatBareStart(void* user, const XML_Char*, const XML_Char** attributes) {
  ExpatBareCounts* counts = static_cast<ExpatBareCounts*>(user);
  ++counts->elements;
  if constexpr (kCountAttributes) {
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) ++counts->attributes;
  }
}
inline void ExpatBareEnd(void*, const XML_Char*) {}
inline void ExpatBareText(void* user, const XML_Char*, int length) {
  static_cast<ExpatBareCounts*>(user)->textBytes += length;
}

// One parse of the text an iteration; the bytes processed are the text's.
template <bool kCountAttributes>
void RunExpatBareCallbacks(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ExpatBareCounts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, ExpatBareStart<kCountAttributes>, ExpatBareEnd);
    XML_SetCharacterDataHandler(parser, ExpatBareText);
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
      state.SkipWithError("expat failed");
    }
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

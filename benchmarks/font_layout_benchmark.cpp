// Laying out 10,000 glyphs of the font system (the 8-bit flat form into
// 24-byte vertices, glyph look-up and the glyph scratch included) against a
// plain loop that writes the same vertices from glyph records found in
// advance. Goal: the layout at most 2x the plain loop.
//
// Run by hand, for example:
//   taskset -c 3 build-bench/benchmarks/font_layout_benchmark --benchmark_repetitions=15
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ui/font/font_layout.h"
#include "engine/ui/font/font_system.h"
#include "src/core/memory/resource_arena.h"
#include "tools/fontwriter/font_writer.h"

namespace {

constexpr uint32_t kGlyphs = 10000;

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The stand-in face's shape: 95 glyphs of 5 x 7 texels in a fixed atlas
// kept without a device, a text cycling through them.
struct Setup {
  omFont::FontRecord* font = nullptr;
  std::string text;
  std::vector<Vertex> vertices = std::vector<Vertex>(6 * kGlyphs);

  Setup() {
    ResourceArena::Start(64);
    omFont::InitialiseFontSystem(nullptr, nullptr, 1024, 512, omFont::kFixedLayout);
    FontDesc desc;
    desc.scale = 0.1f;
    desc.upper = 8.0f;
    desc.lower = -2.0f;
    for (uint32_t code = 32; code < 127; ++code) {
      FontGlyphDesc g;
      g.width = 5;
      g.height = 7;
      g.coverage.assign(35, static_cast<uint8_t>(code));
      desc.AddGlyph(g, code);
    }
    const std::vector<uint8_t> data = FontWriter::Data(desc);
    ResourceArena* arena = ResourceArena::Get();
    font = static_cast<omFont::FontRecord*>(arena->Allocate(sizeof(omFont::FontRecord)));
    auto* bytes = static_cast<uint8_t*>(arena->Allocate(data.size()));
    std::memcpy(bytes, data.data(), data.size());
    *font = omFont::FontRecord{};
    font->scale = desc.scale;
    font->upper = desc.upper;
    font->lower = desc.lower;
    font->data = reinterpret_cast<omFont::FontDataHeader*>(bytes);
    font->dataSize = static_cast<uint32_t>(data.size());
    omFont::OnFontLoaded(font);
    for (uint32_t i = 0; i < kGlyphs; ++i) text.push_back(static_cast<char>(33 + i % 94));
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_LayoutText(benchmark::State& state) {
  Setup& s = Shared();
  omFont::LayoutStreams streams;
  streams.positions = reinterpret_cast<uint8_t*>(s.vertices.data());
  streams.colours = streams.positions + 12;
  streams.texCoords = streams.positions + 16;
  const float pen[4] = {20, 690, 0, 0};
  for (auto _ : state) {
    omFont::LayoutText(s.font, 10.0f, 1.0f, s.text.data(), kGlyphs, nullptr, streams, pen, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(s.vertices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_LayoutText);

void BM_PlainLoop(benchmark::State& state) {
  Setup& s = Shared();
  std::vector<const omFont::FontGlyph*> glyphs(kGlyphs);
  omFont::FontDataHeader* data = omFont::LoadedData(s.font);
  for (uint32_t i = 0; i < kGlyphs; ++i) glyphs[i] = omFont::FindGlyph(data, static_cast<uint8_t>(s.text[i]), 0);
  const float scale = omFont::TextScale(s.font, 10.0f);
  const uint32_t colour = 0xFFFFFFFFu;
  for (auto _ : state) {
    Vertex* v = s.vertices.data();
    float pen = 20.0f;
    for (const omFont::FontGlyph* g : glyphs) {
      const float x0 = pen + g->xOffset * scale, x1 = x0 + (g->right - g->left) * scale;
      const float y0 = 690.0f - g->yOffset * scale, y1 = y0 + (g->top - g->bottom) * scale;
      v[0] = {x0, y0, 0, colour, g->left, g->bottom};
      v[1] = {x1, y0, 0, colour, g->right, g->bottom};
      v[2] = {x1, y1, 0, colour, g->right, g->top};
      v[3] = v[2];
      v[4] = {x0, y1, 0, colour, g->left, g->top};
      v[5] = v[0];
      v += 6;
      pen += (g->right - g->left + g->extraAdvance) * scale;
    }
    benchmark::DoNotOptimize(s.vertices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_PlainLoop);

}  // namespace

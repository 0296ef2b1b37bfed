// Laying out and drawing a debug-message root of 1,000 label rows (a
// label and a box bar each) on the stand-in device: once with the rows'
// cached bounds, once with every row's label changed before the frame
// (each change refreshes the chain, so the whole layout is measured
// again). A frame is Layout, Draw and the debug renderer's Flush.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/devtools/debug_message_node.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

// Builds a tree of one layout node with 1,000 label rows and times whole frames of it. Messages
// owns everything a frame needs, and MeasuringDraw replaces text measuring and glyph output with
// trivial versions, so the time goes to the layout and drawing code around them. Both benchmarks
// run one frame before timing; they differ in whether the labels are rewritten between frames.
constexpr uint32_t kRows = 1000;

// A fixed-width font: 8 units a character at line height 16.
class MeasuringDraw final : public DebugDraw {
 public:
  explicit MeasuringDraw(o3dxEffectSystem* effects) : DebugDraw(effects, 1 << 16, 1 << 16, 1280, 720) {
    SetFontReady(true);
  }

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  // The width depends on the length alone, so Row 7 with its five characters measures 40 by 16.
  void MeasureText(const char*, uint32_t length, float* width, float* line) override {
    *width = 8.0f * static_cast<float>(length);
    *line = 16.0f;
  }
  void EmitWorldGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {
    // The glyph space is filled with zeros, 144 bytes a character, so the buffer holds defined
    // data without any glyph being worked out.
    std::memset(vertices, 0, 6 * 24 * length);
  }
  void EmitScreenGlyphs(uint8_t* vertices, const char*, uint32_t length, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {
    std::memset(vertices, 0, 6 * 24 * length);
  }
};

struct Messages {
  Messages() {
    ResourceArena::Start(16);
    effects = o3dxEffectSystem::Create(standIn.device, 65536);
    draw = new MeasuringDraw(effects);
    ResourceArena* arena = ResourceArena::Get();
    // The layout description and its name table are placed in the arena and never deleted one by
    // one; they go when the arena stops, so the root must be gone by then.
    auto* level = new (arena->Allocate(sizeof(DebugLayoutDesc))) DebugLayoutDesc();
    auto* names = static_cast<Ptr32<const char>*>(arena->Allocate(sizeof(Ptr32<const char>)));
    char* name = static_cast<char*>(arena->Allocate(16));
    // Five bytes are the four letters and the terminator. AddChild below uses the same name for
    // every row.
    std::memcpy(name, "Rows", 5);
    new (names) Ptr32<const char>(name);
    level->names = names;
    level->nameCount = 1;
    root = DebugRef<DebugLayoutNode>(new DebugLayoutNode());
    root->growsUp = true;
    root->description = level;
    for (uint32_t i = 0; i < kRows; ++i) {
      DebugRef<DebugLabelValueRow> row(new DebugLabelValueRow(DebugLabelValueRow::Value::kBox));
      char text[32];
      std::snprintf(text, sizeof text, "Row %u", i);
      row->SetTextC(text);
      row->SetSharedFloat(12.0f);
      row->SetValueSize(12.0f);
      // Bar widths repeat from 0 to 199, so rows 0, 200, 400 and so on have a bar of no width.
      row->SetBoxWidth(static_cast<float>(i % 200));
      root->AddChild("Rows", row);
      rows.push_back(row);
    }
    oMatrix44 base = oMatrix44::Identity();
    base.translation = oVector4(16.0f, 16.0f, 0.0f, 1.0f);
    root->SetWorldTransform(base);
  }
  // The order matters: the rows and the root let go of their nodes first, then the draw object
  // goes before the effect system it was built on, and the arena holding the description stops
  // last.
  ~Messages() {
    rows.clear();
    root.Reset();
    delete draw;
    if (effects != nullptr) effects->Release();
    ResourceArena::Stop();
  }
  void Frame() {
    root->Layout(draw);
    root->Draw(draw);
    draw->Flush();
  }

  // Declared first, the device exists before the constructor body uses it and outlives the release
  // of the effect system in the destructor body.
  standin_device::StandInDevice standIn;
  o3dxEffectSystem* effects = nullptr;
  MeasuringDraw* draw = nullptr;
  DebugRef<DebugLayoutNode> root;
  std::vector<DebugRef<DebugLabelValueRow>> rows;
};

void BM_DebugMessagesCachedRows(benchmark::State& state) {
  Messages messages;
  // This first frame measures every row, so the timed frames find the bounds already cached.
  messages.Frame();
  for (auto _ : state) messages.Frame();
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_DebugMessagesCachedRows)->Unit(benchmark::kMicrosecond);

void BM_DebugMessagesEveryRowChanged(benchmark::State& state) {
  Messages messages;
  messages.Frame();
  uint32_t frame = 0;
  char text[32];
  for (auto _ : state) {
    ++frame;
    for (uint32_t i = 0; i < kRows; ++i) {
      // The frame number makes each label differ from the one before it. Formatting and setting
      // the text are inside the timed loop, so their cost is part of the result.
      std::snprintf(text, sizeof text, "Row %u: %u", i, frame);
      messages.rows[i]->SetTextC(text);
    }
    messages.Frame();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_DebugMessagesEveryRowChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

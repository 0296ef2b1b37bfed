// Effects on the recording device (log in counters mode): Apply that
// changes nothing, Apply rewriting a 64-byte constant range with the draw
// that flushes it (against the bare draw), and a debug-draw flush and
// render of 100,000 lines against a memcpy of the same vertex bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/debug_draw.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "tools/effectwriter/effect_builder.h"

namespace {

// Times effect application, draws and debug lines on one device and effect shared by the
// benchmarks that use TheRig. The first of them to run builds the effect in memory, binds a vertex
// buffer and makes one Apply and one draw; the later ones go on from the state that is left. The
// bare draw is the baseline for the constant update, as both issue the same draw call. The line
// benchmark puts its own debug drawer on the rig's effect system, with the text hooks stubbed
// because it adds nothing but lines.
class NoFontDraw : public DebugDraw {
 public:
  using DebugDraw::DebugDraw;

 protected:
  o3dTexture* FontTexture() override { return nullptr; }
  void MeasureText(const char*, uint32_t, float* w, float* h) override { *w = *h = 0; }
  void EmitWorldGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, const DebugVector[3],
                       uint32_t) override {}
  void EmitScreenGlyphs(uint8_t*, const char*, uint32_t, float, const DebugVector&, uint32_t,
                        const DebugVector&) override {}
};

struct Rig {
  Rig() {
    context = device->GetImmediateContext();
    effects = o3dxEffectSystem::Create(device, 65536);
    effectwriter::EffectDescription description;
    description.name = "Bench";
    effectwriter::ParamDescription matrix;
    matrix.name = "c_matrix";
    matrix.kind = 9;
    matrix.rows = matrix.columns = 4;
    // The one parameter is a 4 by 4 matrix: 16 floats, the 64 bytes that BM_ApplyConstantsAndDraw
    // rewrites. The vertex stage lists it by name under its constants, and FindParameter looks it
    // up by that name again, so the three strings must match.
    description.params.push_back(matrix);
    effectwriter::TechniqueDescription t;
    t.name = "Main";
    effectwriter::VariantDescription v;
    v.stage[0].present = true;
    v.stage[0].kernel = "bench_vs";
    v.stage[0].inputs = {{"POSITION0", 1, 0, 3}};
    v.stage[0].constants = {{"c_matrix"}};
    v.stage[1].present = true;
    v.stage[1].kernel = "bench_ps";
    t.variants.push_back(v);
    description.techniques.push_back(t);
    effectwriter::GlobalRegisters registers;
    // The registers take in the description before BuildEffect is given both.
    registers.Add(description);
    effectwriter::BuiltEffect built;
    std::string error;
    effectwriter::BuildEffect(description, registers, &built, &error);
    const std::vector<uint8_t> image = built.Image();
    effect = effects->GetEffect(image.data(), image.size());
    param = effect->FindParameter("c_matrix");
    o3dVertexElement e{o3dFormat_R32G32B32f_In32, "POSITION", 0};
    declaration = device->GetVertexDeclaration(&e, 1, 1, -1);
    buffer = device->CreateVertexBuffer(declaration, 1024, 0);
    buffer->EnsureResource();
    context->SetStreamSource(0, buffer, 0, nullptr);
    // One Apply and one draw here keep first-use work out of the timed loops, and leave
    // BM_ApplyUnchanged with an effect that has already been applied.
    effect->Apply();
    context->DrawPrimitive(4, 1, 0);
  }
  ~Rig() {
    buffer->Release();
    declaration->Release();
    if (effect != nullptr) effect->Release();
    effects->Release();
  }

  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
  o3dDeviceContext* context = nullptr;
  o3dxEffectSystem* effects = nullptr;
  o3dxEffect* effect = nullptr;
  const o3dxEffectParam* param = nullptr;
  o3dVertexDeclaration* declaration = nullptr;
  o3dVertexBuffer* buffer = nullptr;
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

void BM_ApplyUnchanged(benchmark::State& state) {
  Rig& rig = TheRig();
  // Nothing sets a parameter between the calls, so the loop measures the path where Apply finds no
  // change.
  for (auto _ : state) benchmark::DoNotOptimize(rig.effect->Apply());
}
BENCHMARK(BM_ApplyUnchanged);

void BM_BareDraw(benchmark::State& state) {
  Rig& rig = TheRig();
  for (auto _ : state) rig.context->DrawPrimitive(4, 1, 0);
}
BENCHMARK(BM_BareDraw);

// Take BM_BareDraw's time from this one to get the cost of setting the matrix, applying it and
// flushing it with the draw.
void BM_ApplyConstantsAndDraw(benchmark::State& state) {
  Rig& rig = TheRig();
  float m[16] = {};
  for (auto _ : state) {
    m[0] += 1.0f;
    rig.effect->SetMatrix4x4(rig.param, m);
    rig.effect->Apply();
    rig.context->DrawPrimitive(4, 1, 0);
  }
}
BENCHMARK(BM_ApplyConstantsAndDraw);

constexpr uint32_t kLines = 100000;

void BM_DebugDrawLines(benchmark::State& state) {
  Rig& rig = TheRig();
  NoFontDraw draw(rig.effects, 16, kLines, 640, 480);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A full round of lines is added and flushed before the loop, so that first-use costs of that
  // size fall outside the timing.
  for (uint32_t i = 0; i < kLines; ++i) draw.AddLine({0, 0, 0, 1}, {1, 1, 1, 1}, 0xFFFFFFFFu);
  draw.Flush();
  for (auto _ : state) {
    // Filling the line list is left out of the timing; only Flush and Render count. The lines are
    // added anew in each iteration, the same 100,000 as in the round before the loop.
    state.PauseTiming();
    for (uint32_t i = 0; i < kLines; ++i) draw.AddLine({0, 0, 0, 1}, {1, 1, 1, 1}, 0xFFFFFFFFu);
    state.ResumeTiming();
    draw.Flush();
    benchmark::DoNotOptimize(draw.Render(identity));
  }
  // Counts 32 bytes a line, 3,200,000 an iteration, the same amount BM_MemcpyLineBytes copies, so
  // the two throughputs compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLines * 32);
}
BENCHMARK(BM_DebugDrawLines)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLineBytes(benchmark::State& state) {
  std::vector<uint8_t> from(kLines * 32, 1), to(kLines * 32);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLines * 32);
}
BENCHMARK(BM_MemcpyLineBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

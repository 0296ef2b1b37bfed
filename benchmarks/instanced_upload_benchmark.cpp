// Uploading 10,000 stream-2 instance records (24 bytes each) of one
// second-format stream into the instanced renderer's buffer on the
// recording device, against memcpy of the same bytes. Run by hand; compare
// the times side by side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/models/instanced_model2_renderer.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_vertex_format.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// Both benchmarks work on this many records, 240,000 bytes a pass, which is what makes their
// throughput figures comparable.
constexpr uint32_t kInstances = 10000;

void* ArenaBlock(size_t bytes) {
  void* p = ResourceArena::Get()->Allocate(bytes, 16);
  // Zeroing the block lets the caller set only the fields that matter. The blocks are not freed
  // one by one; they last until the arena is stopped.
  std::memset(p, 0, bytes);
  return p;
}

std::vector<uint8_t> Records() {
  std::vector<uint8_t> out(size_t{24} * kInstances);
  for (uint32_t i = 0; i < kInstances; ++i) {
    // The instances form a flat grid of 100 by 100. Record 1234 starts at byte 29,616 and holds
    // the position 34, 12, 5, 1, followed by four 16-bit values that fill its last eight bytes.
    const float position[4] = {float(i % 100), float(i / 100), 5.0f, 1.0f};
    std::memcpy(out.data() + 24ull * i, position, 16);
    const int16_t q[4] = {0, 0, 0, 32767};
    std::memcpy(out.data() + 24ull * i + 16, q, 8);
  }
  return out;
}

void BM_MemcpyRecords(benchmark::State& state) {
  const std::vector<uint8_t> in = Records();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    // These two calls make the copied bytes count as used; otherwise the compiler could drop the
    // memcpy and the baseline would measure nothing.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(in.size()));
}
BENCHMARK(BM_MemcpyRecords);

void BM_UploadStream2(benchmark::State& state) {
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return;
  }
  {
    standin_device::StandInDevice standIn;
    o3dDevice* device = standIn.device;
    if (device == nullptr) {
      state.SkipWithError("no device");
    } else {
      const o3dVertexElement uv = {o3dFormat_R32G32f_In32, "uv", 0};
      o3dVertexDeclaration* declaration = device->GetVertexDeclaration(&uv, 1, 0, 8);
      auto* part = static_cast<omModel2Part*>(ArenaBlock(sizeof(omModel2Part)));
      auto* stream = static_cast<omModel2Stream*>(ArenaBlock(sizeof(omModel2Stream)));
      omModel2_VertexFormat* format = model2_formats::GetVertexFormat(device, declaration, 0);
      // Links between arena records are stored as 32-bit offsets, so the part must itself lie in
      // the arena.
      stream->partWord = Ptr32<omModel2Part>(part).Offset();
      stream->formatWord = format != nullptr ? format->cell : 0;
      stream->vertexCount = 24;
      stream->indexCount = 36;
      // The block starts zeroed, and zero would be an offset like any other, so this field is set
      // to -1 explicitly.
      stream->remapOffset = -1;
      auto* link = static_cast<omModel2Link*>(ArenaBlock(sizeof(omModel2Link)));
      auto* level = static_cast<omModel2Level*>(ArenaBlock(sizeof(omModel2Level)));
      level->endStreamLink = 1;
      // The four extra bytes hold the one-entry part table, which starts directly behind the
      // header.
      auto* set = static_cast<omModel2SetHeader*>(ArenaBlock(sizeof(omModel2SetHeader) + 4));
      auto* table = reinterpret_cast<uint32_t*>(set + 1);
      *table = omModel2SetHeader::kInFile;
      set->partCount = 1;
      set->partStreams = table;
      auto* model = static_cast<omModel2Model*>(ArenaBlock(sizeof(omModel2Model)));
      model->set = set;
      model->levelCount = 1;
      model->levels = level;
      model->linkCount = 1;
      model->links = link;
      model->streamCount = 1;
      model->streams = stream;
      {
        // The inner scope destroys the renderer before the formats are cleared and the declaration
        // is released, while the outer one ends the device's life before the arena stops.
        omInstancedModel2Renderer renderer(device);
        Model2MaterialPass pass;
        Model2Material material;
        material.passes[0] = &pass;
        InstancedParameters parameters;
        parameters.bindings = {&material};
        InstancedRenderObject object;
        InstanceSet instances;
        const std::vector<uint8_t> records = Records();
        const float camera[3] = {10.0f, 20.0f, 30.0f};
        if (!renderer.CreateResources()) state.SkipWithError("no declarations");
        renderer.BeginFrame();
        renderer.Bind(&instances, ~0u);
        renderer.Begin(model, 0, &parameters, &object);
        // Instances are gathered and collected once, ahead of the timed loop, so that only Upload
        // is measured.
        for (uint32_t i = 0; i < kInstances; ++i) renderer.AddInstance(records.data() + 24ull * i);
        renderer.End();
        renderer.Collect(&instances, Model2PassDescription{});
        for (auto _ : state) {
          renderer.Upload(&instances, camera);
          benchmark::ClobberMemory();
        }
        // Without this check, an upload that did nothing would show up as an excellent time.
        if (renderer.InstanceBuffer(2) == nullptr) state.SkipWithError("nothing uploaded");
        state.SetBytesProcessed(state.iterations() * int64_t(records.size()));
      }
      model2_formats::Clear();
      if (declaration != nullptr) declaration->Release();
    }
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_UploadStream2);

}  // namespace

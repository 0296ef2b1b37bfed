// The device context's draw path against the recording device's bare draw
// (log in counters mode), a draw after a shader, four-texture and 256-byte
// constant change, and a state-cache hit (lock included) against an unlocked
// std::map lookup of the same packed key.
#include <benchmark/benchmark.h>

#include <map>

#include "benchmarks/support/standin_device.h"
#include "platform/d3d11/sd3d_context.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_shader.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "tools/effectwriter/shader_record_writer.h"

namespace {

// Sets up a device with everything a draw needs, then times draws at several levels of state
// change, and a state-cache lookup against a plain map. Each benchmark builds its own Rig before
// its loop, so resource creation is not timed. Shaders come in pairs and textures in two sets of
// four, which lets a benchmark alternate between two complete sets of state. The constructor binds
// the first pair and draws once, so the loops start after a first draw has been made.
struct Rig {
  Rig() {
    context = device->GetImmediateContext();
    o3dVertexElement e{o3dFormat_R32G32B32f_In32, "POSITION", 0};
    declaration = device->GetVertexDeclaration(&e, 1, 1, -1);
    buffer = device->CreateVertexBuffer(declaration, 1024, 0);
    buffer->EnsureResource();
    for (int i = 0; i < 2; ++i) {
      effectwriter::ShaderRecordDesc vs;
      // Different keys keep the two vertex shaders apart (10 and 11), as they do the pixel shaders
      // below (20 and 21).
      vs.key[0] = 10 + i;
      vs.inputs = {{"POSITION0", 1, 0, 3}};
      vs.ownRegisterCount = 16;
      // The byte code is derived from the description, so the fields above must be filled in
      // first.
      vs.byteCode = effectwriter::MatchingByteCode(vs);
      auto vr = effectwriter::WriteShaderRecord(vs);
      vertex[i] = device->CreateShader(vr.data(), vr.size());
      effectwriter::ShaderRecordDesc ps;
      ps.key[0] = 20 + i;
      ps.kind = 1;
      // Four bits for four samplers, each mapped to the register of its own number, to match the
      // four textures set per draw.
      ps.samplerMask = 0xF;
      for (int s = 0; s < 4; ++s) ps.samplerRegisters[s] = static_cast<uint8_t>(s);
      ps.ownRegisterCount = 16;
      ps.byteCode = effectwriter::MatchingByteCode(ps);
      auto pr = effectwriter::WriteShaderRecord(ps);
      pixel[i] = device->CreateShader(pr.data(), pr.size());
    }
    o3dSamplerDesc sd{7, 0, 0, 0, 0, 9, 0, 0.0f, 0, 0, 0};
    sampler = device->GetSamplerState(sd);
    for (int t = 0; t < 8; ++t) {
      textures[t] = device->CreateTexture(o3dFormat_R8G8B8A8un_In8, 16, 16, 1, 0);
      textures[t]->EnsureResource();
      bindings[t] = device->GetTextureBinding(textures[t], sampler);
    }
    context->SetVertexShader(vertex[0]);
    context->SetPixelShader(pixel[0]);
    context->SetStreamSource(0, buffer, 0, nullptr);
    // This draw takes the newly set state through the draw path once, so that
    // BM_DrawPrimitiveNothingDirty times draws with no state set in between.
    context->DrawPrimitive(4, 1, 0);
  }
  ~Rig() {
    // The bindings were made from the textures and the sampler, so they are released before them.
    for (auto* b : bindings) b->Release();
    for (auto* t : textures) t->Release();
    sampler->Release();
    for (auto* s : vertex) s->Release();
    for (auto* s : pixel) s->Release();
    buffer->Release();
    declaration->Release();
  }
  // Must stay the first member: device is initialised from it, and it is destroyed last, after the
  // destructor body has released the resources.
  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
  o3dDeviceContext* context;
  o3dVertexDeclaration* declaration;
  o3dVertexBuffer* buffer;
  o3dShader* vertex[2];
  o3dShader* pixel[2];
  o3dSamplerState* sampler;
  o3dTexture* textures[8];
  o3dTextureBindingObject* bindings[8];
};

void BM_BareDraw(benchmark::State& state) {
  Rig rig;
  // Fetched outside the loop, so only the bare draw call is timed, without the o3d context's own
  // work.
  sd3d::DeviceContext* d3d = rig.device->GetD3DImmediateContext();
  for (auto _ : state) d3d->Draw(3, 0);
}
BENCHMARK(BM_BareDraw);

void BM_DrawPrimitiveNothingDirty(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.context->DrawPrimitive(4, 1, 0);
}
BENCHMARK(BM_DrawPrimitiveNothingDirty);

void BM_DrawAfterShaderTexturesAndConstants(benchmark::State& state) {
  Rig rig;
  alignas(16) float constants[64] = {};
  int flip = 0;
  for (auto _ : state) {
    // The constructor bound shader 0 and the first pass uses 1, so even that pass is a real
    // change. The textures switch sets as well: flip 1 with s 2 picks binding 6.
    flip ^= 1;
    rig.context->SetVertexShader(rig.vertex[flip]);
    rig.context->SetPixelShader(rig.pixel[flip]);
    for (uint32_t s = 0; s < 4; ++s) rig.context->SetTexture(1, s, rig.bindings[flip * 4 + s]);
    // The first float alternates between 1 and 0, so the 256 bytes (64 floats) differ from the
    // previous write.
    constants[0] = static_cast<float>(flip);
    rig.context->WriteConstants(0, 0, constants, sizeof(constants));
    rig.context->DrawPrimitive(4, 1, 0);
  }
}
BENCHMARK(BM_DrawAfterShaderTexturesAndConstants);

void BM_StateCacheHit(benchmark::State& state) {
  Rig rig;
  o3dBlendDesc desc = o3dDefaultBlendDesc();
  for (auto _ : state) {
    o3dBlendState* s = rig.device->GetBlendState(desc);
    benchmark::DoNotOptimize(s);
    // The reference is given back each time, so the count does not grow with the iterations; the
    // release is part of the measured time.
    s->Release();
  }
}
BENCHMARK(BM_StateCacheHit);

void BM_UnlockedMapLookup(benchmark::State& state) {
  std::map<uint64_t, void*> map;
  const auto k = o3dStateCaches::PackBlend(o3dDefaultBlendDesc());
  // Filler entries, so the search has a tree to walk: i = 3 gives the key 0x30000000003.
  for (uint64_t i = 0; i < 16; ++i) map[(i << 40) | i] = nullptr;
  map[uint64_t{k[1]} << 32 | k[0]] = &map;
  const o3dBlendDesc desc = o3dDefaultBlendDesc();
  for (auto _ : state) {
    // Packing stays inside the loop, so the figure covers building the key as well as finding it.
    // The key is joined as it was on insertion, second word high and first word low, or the lookup
    // would miss.
    const auto key = o3dStateCaches::PackBlend(desc);
    auto it = map.find(uint64_t{key[1]} << 32 | key[0]);
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_UnlockedMapLookup);

}  // namespace

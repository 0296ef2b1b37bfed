// CPU skinning of second-format streams against a plain SSE loop over the
// same positions and normals as unpacked floats, skinning with eight morph
// targets against skinning without, and three cloth steps of a 256-particle,
// 1024-link piece. Run by hand; compare the times side by side.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/models/model2_records.h"
#include "engine/models/model2_simulation.h"
#include "engine/models/model2_skinning.h"
#include "engine/models/model2_vertex_format.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Builds synthetic vertex, morph and cloth data from fixed seeds and formulas, then times the
// skinning job and the cloth simulation on it. The plain loop and the packed runs share the vertex
// count, the bone count and the palette, and all report items per second by vertex, so their rates
// can be set side by side. The cloth run builds a whole one-piece model by hand in the resource
// arena, whose start and stop must enclose everything placed there.
constexpr uint32_t kVertices = 10000;
constexpr uint32_t kBones = 16;

// Sixteen floats a bone, 256 in all. The values are random rather than rigid transforms, since
// only the time is of interest here.
std::vector<float> Palette() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> out(16 * kBones);
  for (float& f : out) f = d(rng);
  return out;
}

omModel2_VertexFormat Format() {
  omModel2_VertexFormat f{};
  f.formatKey = 2 | 1 << 2;  // CPU skinned, one tangent, three-float positions
  // The strides are looked up from the key, so a changed key also changes the size of the buffers
  // made from this format.
  const Model2SkinnedSizes& s = Model2SkinnedFormat(f.formatKey);
  f.sourceStride = s.source;
  f.outputStride = s.output;
  f.outputMotionStride = s.outputMotion;
  f.temporarySize = s.temporary;
  return f;
}

// Writes 24 bytes a vertex: bone word at 0, position at 4, normal at 16, tangent at 20. The stride
// must therefore be at least 24, and bytes beyond that stay zero. Vertex 100, for example, gets
// bone 4 and position (3, 11, 17).
std::vector<uint8_t> Packed(uint32_t stride) {
  std::vector<uint8_t> out(size_t{stride} * kVertices);
  std::mt19937 rng(5);
  for (uint32_t v = 0; v < kVertices; ++v) {
    uint8_t* p = out.data() + size_t{stride} * v;
    const uint32_t bone = v % kBones;
    const float position[3] = {float(v % 97), float(v % 89), float(v % 83)};
    const uint32_t normal = rng(), tangent = rng();
    std::memcpy(p, &bone, 4);
    std::memcpy(p + 4, position, 12);
    std::memcpy(p + 16, &normal, 4);
    std::memcpy(p + 20, &tangent, 4);
  }
  return out;
}

void BM_PlainSseTransform(benchmark::State& state) {
  const std::vector<float> palette = Palette();
  // Eight floats a vertex: the position starts at 0 and the normal at 4, so each result can be
  // stored as one four-float vector.
  std::vector<float> in(8 * kVertices, 0.5f), out(8 * kVertices);
  for (auto _ : state) {
    for (uint32_t v = 0; v < kVertices; ++v) {
      const float* m = palette.data() + 16 * (v % kBones);
      const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
      const float* p = in.data() + 8 * v;
      // Row-vector form: x·r0 + y·r1 + z·r2 + r3, with r3 as the translation.
      const __m128 pos = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), r0), _mm_mul_ps(_mm_set1_ps(p[1]), r1)),
                                    _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[2]), r2), r3));
      // The normal leaves out r3 because a translation must not move a direction. It is not
      // renormalised.
      const __m128 nor = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[4]), r0), _mm_mul_ps(_mm_set1_ps(p[5]), r1)),
                                    _mm_mul_ps(_mm_set1_ps(p[6]), r2));
      _mm_storeu_ps(out.data() + 8 * v, pos);
      _mm_storeu_ps(out.data() + 8 * v + 4, nor);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainSseTransform);

void Skin(benchmark::State& state, uint32_t morphs) {
  const std::vector<float> palette = Palette();
  const omModel2_VertexFormat f = Format();
  const std::vector<uint8_t> source = Packed(f.sourceStride);
  std::vector<uint8_t> out(size_t{f.outputStride} * kVertices);
  // Every target: one run of each block's vertices with small deltas.
  std::vector<uint8_t> deltas;
  // Splits the 10,000 vertices into 39 blocks of 256 and a last one of 16. Each block is a
  // four-byte control word followed by eight bytes a vertex, making 40 · 4 + 10,000 · 8 = 80,160
  // bytes.
  for (uint32_t left = kVertices; left > 0;) {
    const uint32_t n = left < 256 ? left : 256;
    const uint32_t control = n;
    deltas.insert(deltas.end(), reinterpret_cast<const uint8_t*>(&control),
                  reinterpret_cast<const uint8_t*>(&control) + 4);
    for (uint32_t i = 0; i < n; ++i) {
      // The first word packs 3, 5 and 7 at bits 0, 11 and 22.
      const uint32_t words[2] = {3u | 5u << 11 | 7u << 22, 0x01020304u};
      deltas.insert(deltas.end(), reinterpret_cast<const uint8_t*>(words), reinterpret_cast<const uint8_t*>(words) + 8);
    }
    left -= n;
  }
  for (auto _ : state) {
    // The job is filled in again on each iteration, so this small set-up is part of the measured
    // time, while the buffers it points to are made once outside the loop.
    Model2SkinningJob job{};
    job.destination = out.data();
    job.source = source.data();
    job.currentPalette = palette.data();
    job.format = &f;
    job.vertexCount = kVertices;
    job.paletteCount = kBones;
    job.deltaScale = 1.0f;
    job.morphCount = morphs;
    // All targets read the same delta stream and differ only in their factor, 0.1 for the first up
    // to 0.8 for the eighth. With no morphs the stream is built but not referenced.
    for (uint32_t m = 0; m < morphs; ++m) job.morphs[m] = {deltas.data(), 0.1f * (m + 1)};
    model2_skinning::Run(&job);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SkinPacked(benchmark::State& state) { Skin(state, 0); }
BENCHMARK(BM_SkinPacked);
void BM_SkinPackedEightMorphs(benchmark::State& state) { Skin(state, 8); }
BENCHMARK(BM_SkinPackedEightMorphs);

// A 16 x 16 sheet: the top row pinned, links to the right and down in set
// 0, diagonals in set 1 (1024 links in all, the first 1016 in groups).
void BM_ClothThreeSteps(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count, so each call starts the arena and stops it again at the end.
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) {
    state.SkipWithError("no resource arena");
    return;
  }
  ResourceArena* arena = ResourceArena::Get();
  constexpr uint32_t kSide = 16, kParticles = kSide * kSide;
  std::vector<omModel2SimLink> links;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint16_t i = static_cast<uint16_t>(y * kSide + x);
      // The edge tests drop links that would leave the sheet, giving 15 · 16 = 240 to the right
      // and 240 down.
      if (x + 1 < kSide) links.push_back({i, static_cast<uint16_t>(i + 1), 0.1f, 0.5f});
      if (y + 1 < kSide) links.push_back({i, static_cast<uint16_t>(i + kSide), 0.1f, 0.5f});
    }
  }
  const uint32_t set0 = static_cast<uint32_t>(links.size());  // 480
  // One pass over the sheet yields only 15 · 15 = 225 diagonals, so y wraps and the same diagonals
  // are added again until the total is 1024. Set 1 thus holds 544 links: two full passes and 94
  // more.
  for (uint32_t y = 0; links.size() < 1024; y = (y + 1) % (kSide - 1)) {
    for (uint32_t x = 0; x + 1 < kSide && links.size() < 1024; ++x) {
      const uint16_t i = static_cast<uint16_t>(y * kSide + x);
      links.push_back({i, static_cast<uint16_t>(i + kSide + 1), 0.1414f, 0.5f});
    }
  }
  // One block holds, in order, 20-byte particles, two float arrays and 12-byte links, with 64
  // bytes to spare. The offsets computed below must follow this layout: 5120, 6144 and 7168.
  const uint32_t cpuBytes = kParticles * 20 + kParticles * 8 + 1024 * 12 + 64;
  auto* cpu = static_cast<uint8_t*>(arena->Allocate(cpuBytes, 16));
  std::memset(cpu, 0, cpuBytes);
  for (uint32_t i = 0; i < kParticles; ++i) {
    // Neighbours start 0.1 apart, matching the 0.1 and 0.1414 given to the links. Particle 17 lies
    // at (0.1, -0.1).
    const omModel2SimParticle p{{0, 0, 0, 0}, {255, 0, 0, 0}, {0.1f * (i % kSide), -0.1f * (i / kSide), 0}};
    std::memcpy(cpu + 20 * i, &p, 20);
  }
  const uint32_t weights = kParticles * 20, factors = weights + kParticles * 4, linkAt = factors + kParticles * 4;
  for (uint32_t i = 0; i < kParticles; ++i) {
    const float one = 1.0f;
    std::memcpy(cpu + weights + 4 * i, &one, 4);
    std::memcpy(cpu + factors + 4 * i, &one, 4);
  }
  std::memcpy(cpu + linkAt, links.data(), 12 * links.size());
  auto* part = static_cast<omModel2Part*>(arena->Allocate(sizeof(omModel2Part), 16));
  std::memset(static_cast<void*>(part), 0, sizeof *part);
  part->cpu = cpu;
  part->cpuBytes = cpuBytes;
  auto* piece = static_cast<omModel2SimPiece*>(arena->Allocate(sizeof(omModel2SimPiece), 16));
  std::memset(static_cast<void*>(piece), 0, sizeof *piece);
  piece->partWord = Ptr32<omModel2Part>(part).Offset();
  piece->levelMask = 1;
  // Pinned particles come first in the array: indices 0 to 15 are the top row and the other 240
  // are free.
  piece->pinnedCount = kSide;
  piece->freeCount = kParticles - kSide;
  piece->particleOffset = 0;
  // Both offsets skip the 16 pinned entries, so they point at the first free particle's value, at
  // 5184 and 6208.
  piece->poseWeightOffset = weights + 4 * kSide;
  piece->collisionFactorOffset = factors + 4 * kSide;
  piece->linkOffset = linkAt;
  piece->totalLinks[0] = set0;
  piece->totalLinks[1] = 1024 - set0;
  // Rounds down to a multiple of eight. Both 480 and 544 already are multiples, so no link of
  // either set is left out of the groups.
  piece->groupedLinks[0] = set0 / 8 * 8;
  piece->groupedLinks[1] = (1024 - set0) / 8 * 8;
  piece->stiffness[0] = piece->stiffness[1] = 0.8f;
  piece->retention = 0.9f;
  piece->motionFactor = 1.0f;
  piece->iterations = 1;
  auto* level = static_cast<omModel2Level*>(arena->Allocate(sizeof(omModel2Level), 16));
  std::memset(static_cast<void*>(level), 0, sizeof *level);
  level->boneCount = 1;
  auto* model = static_cast<omModel2Model*>(arena->Allocate(sizeof(omModel2Model), 16));
  std::memset(static_cast<void*>(model), 0, sizeof *model);
  model->simPieceCount = 1;
  model->simPieces = piece;
  model->levelCount = 1;
  model->levels = level;
  {
    // The inner scope destroys the simulation before the arena holding its model is stopped.
    omModel2_Simulation sim(model, nullptr, nullptr, omModel2_Simulation::kContinue);
    Model2SimParams p{};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(p.world, identity, sizeof identity);
    p.gravity[1] = -9.81f;
    p.scale = 1.0f;
    p.step = 1.0f / 60.0f;
    p.levelMask = 1;
    p.flags = sim.flags;
    p.frame = 1;
    p.previousFrame = 0;
    // An untimed first call, made while steps is still zero, keeps the first use of the simulation
    // out of the measurement.
    sim.Simulate(p, nullptr);
    p.steps = 3;
    for (auto _ : state) {
      // Keeps the two frame numbers consecutive: the first timed call has previousFrame 1 and
      // frame 2.
      p.previousFrame = p.frame++;
      sim.Simulate(p, nullptr);
      benchmark::DoNotOptimize(sim.Particles(0));
    }
  }
  ResourceArena::Stop();
}
BENCHMARK(BM_ClothThreeSteps);

}  // namespace

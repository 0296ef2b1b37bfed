// Particles: advancing 100,000 particles of one effect (sphere emitter, two
// colour keys, four frames, drag, a point field) inline on one thread
// against a plain SSE loop that ages, integrates and lerps size and colour
// over the same 96-byte records; writing their quads unsorted against a
// plain loop writing the same 44-byte vertices; and the sorted writer
// against std::sort of {key, index} pairs plus the same writes.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/particle_vertices.h"
#include "src/core/memory/resource_arena.h"
#include "tools/particlewriter/particle_writer.h"

namespace {

// Every benchmark here but BM_PlainSseAdvance builds its own Scene, which starts the global arena
// and particle system, fills one instance in a single long step and then stops it, so that the
// timed loops work on a settled set of particles. The engine's writers reach those particles
// through a ParticleQuadJob, while the hand-written quad loops get them flattened into a vector by
// Copy. Vertex buffers and item counts follow the live count read back from the instance, not this
// constant. As the arena and particle system are global, one Scene must be gone before the next is
// made.
constexpr uint32_t kParticles = 100000;

// One effect instance holding kParticles live particles.
class Scene {
 public:
  Scene() {
    ResourceArena::Start(64);
    // The pool is sized in whole blocks: 100000 / 32 + 64 = 3,189, which is 64 more than the
    // division alone gives.
    Particles::StartUp(uint64_t{kParticles / 32 + 64} * sizeof(ParticleBlock), nullptr, 0);
    ParticleEffectSource s;
    ParticleEmitterSource e;
    e.name = "Sphere";
    e.desc.spawns = 1;
    e.desc.shape = 4;
    EmitterKey k{};
    // The rate times the single step of 1.0 that ends this constructor gives the 100,000
    // particles. The drag and y acceleration below are repeated by hand in BM_PlainSseAdvance, so
    // change them together.
    k.rate = static_cast<float>(kParticles);
    k.drag = 0.1f;
    k.acceleration[1] = -1.0f;
    k.shape[0] = 1.0f;
    k.shape[1] = 5.0f;
    e.keys = {k};
    e.batches.push_back({{{0, 1, 2, 0}}, 0, 1.0f});
    s.emitters.push_back(e);
    ParticleMaterialSource m;
    // Key a stays at time 0. Size runs from 1 to 3, and colour from channels 0 and 3 full to
    // channel 2 full. The plain loop's size0, size1, c0 and c1 hold the same values.
    ColourKey a{}, b{};
    a.size[0] = a.size[1] = 1.0f;
    a.colour[0] = a.colour[3] = 255;
    b.time = 1.0f;
    b.size[0] = b.size[1] = 3.0f;
    b.colour[2] = 255;
    m.colourKeys = {a, b};
    for (int f = 0; f < 4; ++f) {
      ParticleFrame frame{};
      // Each frame takes a quarter of the range: frame 2 runs from 0.5 to 0.75, with uv[1] left at
      // 0.
      frame.uv[0] = f * 0.25f;
      frame.uv[2] = (f + 1) * 0.25f;
      frame.uv[3] = 1.0f;
      frame.aspect = 1.0f;
      m.frames.push_back(frame);
    }
    m.desc.frameCount = 4;
    m.desc.frameDuration = 0.1f;
    m.desc.loopingFrames = 1;
    // Both ends of the life range are equal, so lives do not vary. At 1/60 a step, 10,000 takes
    // 600,000 steps to run out, which keeps the particle count steady while timing.
    m.desc.life[0] = m.desc.life[1] = 10000.0f;
    m.desc.spawns = 1;
    s.materials.push_back(m);
    AffectorKey key{};
    key.strength[0] = key.strength[1] = 2.0f;
    ParticleAffectorSource field{AffectorDesc{}, {key}};
    field.desc.kind = 0;
    field.desc.outerRadius = 100.0f;
    field.desc.innerRadius = 0.2f;
    field.desc.limit = 100.0f;
    s.affectors.push_back(field);
    ParticleEffectImage image;
    std::string why;
    // The source is first written to an image and then placed. Placing yields two pointers, header
    // and block, which the destructor gives back to the arena separately.
    WriteParticleEffect(s, &image, &why);
    PlacedParticleEffect placed;
    oStringA message;
    PlaceParticleEffect(image, "Bench", &placed, &message);
    header_ = placed.header;
    block_ = placed.block;
    instance_ = new ParticleEffectInstance(&manager_, header_, nullptr, nullptr, nullptr);
    instance_->Start();
    // One step of a whole second does all the filling. Stop must follow it, not precede it, or
    // there would be nothing to measure.
    manager_.AdvanceInstance(instance_, 1.0f, nullptr);
    instance_->Stop();
    manager_.PostAdvance();
  }
  ~Scene() {
    // Teardown runs in dependency order: the instance goes back to the manager and the frame is
    // completed before the effect data it was built on is freed, and the arena stops last.
    manager_.ReleaseInstance(instance_);
    manager_.CompleteFrame();
    manager_.PostAdvance();
    ResourceArena::Get()->Free(block_);
    ResourceArena::Get()->Free(header_);
    Particles::ShutDown();
    ResourceArena::Stop();
  }
  uint32_t Live() const { return instance_->batches[0].liveCount; }
  ParticleQuadJob Job(bool sorted, ParticleVertex* out) const {
    ParticleQuadJob job;
    job.batches = instance_->batches.get();
    // Bit 0 selects the effect's one batch, the same batch that Live counts and Copy walks.
    job.liveMask = 1;
    job.sorted = sorted;
    // The camera position and the near and far distances reappear as literals in
    // BM_StdSortThenQuads. Both sorts order by the same depths only while the two places agree.
    job.camera[2] = -50.0f;
    job.nearDistance = 30.0f;
    job.farDistance = 80.0f;
    job.frames = instance_->frames;
    job.frameCount = instance_->frameCount;
    job.vertices = out;
    // Four vertices a particle, so out must have room for 4 * Live() of them and must outlive the
    // job.
    job.vertexCount = 4 * Live();
    return job;
  }
  std::vector<Particle> Copy() const {
    std::vector<Particle> all;
    // Blocks form a linked list and may be partly full, so each contributes its own liveCount. The
    // result is contiguous, in block order.
    for (ParticleBlock* b = instance_->batches[0].blocks; b != nullptr; b = b->next) {
      all.insert(all.end(), b->particles, b->particles + b->liveCount);
    }
    return all;
  }

  // As a member, the manager is constructed before the constructor body starts the arena and
  // destroyed after the destructor body has stopped it.
  ParticleManager manager_;
  ParticleEffectInstance* instance_ = nullptr;
  ParticleEffectHeader* header_ = nullptr;
  uint8_t* block_ = nullptr;
};

void BM_ParticleAdvance(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) scene.manager_.AdvanceInstance(scene.instance_, 1.0f / 60.0f, nullptr);
  state.counters["particles"] = scene.Live();
  state.SetItemsProcessed(state.iterations() * scene.Live());
}
BENCHMARK(BM_ParticleAdvance)->Unit(benchmark::kMillisecond);

// The plain loop: age, integrate with drag and gravity, lerp size and
// colour between two keys, four particles a lane group.
void BM_PlainSseAdvance(benchmark::State& state) {
  std::vector<Particle> particles(kParticles);
  for (uint32_t i = 0; i < kParticles; ++i) {
    Particle& p = particles[i];
    std::memset(&p, 0, sizeof p);
    p.remainingLife = 10000.0f;
    // Varied but repeatable velocities: particle 12 gets x = 5 and y = 2.
    p.velocity[0] = static_cast<float>(i % 7);
    p.velocity[1] = static_cast<float>(i % 5);
  }
  const float dt = 1.0f / 60.0f;
  // _mm_set_ps lists the highest lane first, so -dt lands in lane 1, which is y. Drag scales
  // velocity by about 0.99833 a step.
  const __m128 vdt = _mm_set1_ps(dt), drag = _mm_set1_ps(1.0f - 0.1f * dt), gravity = _mm_set_ps(0, 0, -dt, 0);
  const __m128 size0 = _mm_set1_ps(1.0f), size1 = _mm_set1_ps(3.0f), inverseLife = _mm_set1_ps(1.0f / 10000.0f);
  const __m128 c0 = _mm_set_ps(255, 0, 0, 255), c1 = _mm_set_ps(0, 255, 0, 0);
  for (auto _ : state) {
    for (Particle& p : particles) {
      p.remainingLife -= dt;
      // t is the fraction of life used: with 5,000 left it is 0.5, giving size 2 and 127.5 in the
      // fading colour channels.
      const __m128 t = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(p.remainingLife), inverseLife));
      __m128 v = _mm_loadu_ps(p.velocity);  // velocity x, y, z and valueA
      v = _mm_add_ps(_mm_mul_ps(v, drag), gravity);
      __m128 x = _mm_loadu_ps(p.position);  // position and size
      x = _mm_add_ps(x, _mm_mul_ps(v, vdt));
      const __m128 size = _mm_add_ps(size0, _mm_mul_ps(t, _mm_sub_ps(size1, size0)));
      const __m128 colour = _mm_add_ps(c0, _mm_mul_ps(t, _mm_sub_ps(c1, c0)));
      alignas(16) float out[4], col[4];
      _mm_store_ps(out, x);
      _mm_store_ps(col, colour);
      // Twelve bytes put back x, y and z alone. Lane 3 of the sum mixes size with valueA and must
      // not reach the record; size is stored from its own lerp.
      std::memcpy(p.position, out, 12);
      p.size = _mm_cvtss_f32(size);
      alignas(16) float vel[4];
      _mm_store_ps(vel, v);
      // Again three floats, since drag has also scaled the valueA lane, which has to keep its
      // value.
      std::memcpy(p.velocity, vel, 12);
      // The cast truncates, so 127.5 becomes 127.
      for (int k = 0; k < 4; ++k) p.colour[k] = static_cast<uint8_t>(col[k]);
    }
    // Together these two calls make the compiler treat the records as read, so the stores cannot
    // be dropped.
    benchmark::DoNotOptimize(particles.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainSseAdvance)->Unit(benchmark::kMillisecond);

void BM_UnsortedQuads(benchmark::State& state) {
  Scene scene;
  std::vector<ParticleVertex> out(4 * scene.Live());
  // The job keeps a raw pointer into out, so the vector must not be resized after this.
  const ParticleQuadJob job = scene.Job(false, out.data());
  for (auto _ : state) benchmark::DoNotOptimize(WriteParticleQuads(job));
  state.SetItemsProcessed(state.iterations() * scene.Live());
}
BENCHMARK(BM_UnsortedQuads)->Unit(benchmark::kMillisecond);

// The same vertices from a plain loop: every corner a copy of the
// particle's fields.
inline void PlainQuad(const Particle& p, ParticleVertex* v) {
  for (int c = 0; c < 4; ++c) {
    std::memcpy(v[c].position, p.position, 12);
    v[c].position[3] = -p.rotation;
    std::memcpy(v[c].direction, p.side, 4);
    std::memcpy(v[c].colour, p.colour, 4);
    // The corner number fills the uvs and the seed fills the dimensions, so this loop does no
    // frame lookup and no size packing.
    v[c].uvs[0] = v[c].uvs[1] = v[c].uvs[2] = v[c].uvs[3] = static_cast<uint16_t>(c);
    v[c].dimensions[0] = v[c].dimensions[1] = p.seed;
    std::memcpy(v[c].alignBlendBright, p.shape, 4);
    std::memcpy(v[c].axis, p.axis, 4);
  }
}

void BM_PlainQuadLoop(benchmark::State& state) {
  Scene scene;
  const std::vector<Particle> particles = scene.Copy();
  std::vector<ParticleVertex> out(4 * particles.size());
  for (auto _ : state) {
    // Particle 3 writes vertices 12 to 15.
    for (size_t i = 0; i < particles.size(); ++i) PlainQuad(particles[i], &out[4 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * particles.size());
}
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMillisecond);

void BM_SortedQuads(benchmark::State& state) {
  Scene scene;
  std::vector<ParticleVertex> out(4 * scene.Live());
  const ParticleQuadJob job = scene.Job(true, out.data());
  for (auto _ : state) benchmark::DoNotOptimize(WriteParticleQuads(job));
  state.SetItemsProcessed(state.iterations() * scene.Live());
}
BENCHMARK(BM_SortedQuads)->Unit(benchmark::kMillisecond);

void BM_StdSortThenQuads(benchmark::State& state) {
  Scene scene;
  const std::vector<Particle> particles = scene.Copy();
  std::vector<ParticleVertex> out(4 * particles.size());
  // Sorting these 8-byte pairs leaves the 96-byte particles where they are; the index finds them
  // afterwards.
  struct KeyIndex {
    uint32_t key;
    uint32_t index;
  };
  std::vector<KeyIndex> order(particles.size());
  for (auto _ : state) {
    for (size_t i = 0; i < particles.size(); ++i) {
      const Particle& p = particles[i];
      // The job's camera is at z = -50, so subtracting it adds 50. The key takes the squared
      // distance: a particle at the origin passes 2,500.
      const float dx = p.position[0], dy = p.position[1], dz = p.position[2] + 50.0f;
      order[i] = {ParticleDepthKey(dx * dx + dy * dy + dz * dz, 30.0f, 80.0f), static_cast<uint32_t>(i)};
    }
    // Keys are rebuilt in index order before each sort, so no pass starts from sorted input. Equal
    // keys may come out in any order, as std::sort is not stable.
    std::sort(order.begin(), order.end(), [](const KeyIndex& a, const KeyIndex& b) { return a.key < b.key; });
    for (size_t i = 0; i < order.size(); ++i) {
      WriteParticleQuad(particles[order[i].index], &out[4 * i], scene.instance_->frames, scene.instance_->frameCount,
                        1.0f, nullptr);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * particles.size());
}
BENCHMARK(BM_StdSortThenQuads)->Unit(benchmark::kMillisecond);

}  // namespace

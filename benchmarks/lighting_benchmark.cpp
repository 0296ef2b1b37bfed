// The location lighting's per-frame work: the per-view culling of 1,000
// point and 200 spot lights for four views against a plain SSE distance
// test writing the same packed records; the lens flare render data of 256
// flares of 8 elements; and the location component's frame with 2 stars,
// 500 point and 100 spot lights and four views culled.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "game/lighting/lens_flare_records.h"
#include "game/lighting/lens_flare_render_data.h"
#include "game/lighting/light_selection.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

// Sizes the views, the limits and the baseline's output arrays, and scales the item counts, so all
// of them change together.
constexpr uint32_t kViews = 4;
// Kept squared because the baseline compares squared distances and takes no root: a range of 1,000
// becomes 1,000,000.
constexpr float kLightDistanceSquared = 1000.0f * 1000.0f;

// A location lighting component past its initialisation, active, with
// lights spread over a 4 km cube and four views in it.
struct LitLocation {
  // Initialisation and activation run before the first light is added. The seed is fixed and the
  // draws run points, spots, then cameras, so two locations built with the same counts get
  // identical scenes. Changing a count also moves the cameras, since they take the draws that
  // follow.
  LitLocation(uint32_t points, uint32_t spots, uint32_t stars) : component(nullptr, nullptr) {
    ReadinessReporter reporter;
    component.ReadinessPhase1(reporter);
    component.OnActivated();
    KissRandom random;
    random.Seed(7);
    // Maps a draw of 0 to -2000, 0.5 to 0 and 0.75 to 1000.
    auto coordinate = [&random] { return random.NextFloat() * 4000.0f - 2000.0f; };
    const PointLightDescription description = {1.0f, 0.9f, 0.8f, 0.0f, 2.0f, 300.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < points; ++i) {
      pointHandles.push_back(component.AddPointLight(&description));
      for (int k = 0; k < 3; ++k) pointHandles.back()->position[k] = coordinate();
    }
    for (uint32_t i = 0; i < spots; ++i) {
      spotHandles.push_back(component.AddSpotLight());
      // A spot is added without a description, so its position and first colour channel are
      // written through the handle.
      for (int k = 0; k < 3; ++k) spotHandles.back()->position[k] = coordinate();
      spotHandles.back()->colour[0] = 1.0f;
    }
    for (uint32_t i = 0; i < stars; ++i) starHandles.push_back(component.AddStarLight(0.0f));
    for (uint32_t v = 0; v < kViews; ++v) {
      // Halving keeps each camera within 1,000 of the centre on every axis. With a range of 1,000
      // the tested sphere then stays inside the cube of lights, so no view looks into empty space
      // beyond it.
      for (int k = 0; k < 3; ++k) views[v].cameraPosition[k] = coordinate() * 0.5f;
    }
  }
  // Members are destroyed after this body has run, so without the clears the handles would still
  // hold their lights during OnDeactivated.
  ~LitLocation() {
    pointHandles.clear();
    spotHandles.clear();
    starHandles.clear();
    component.OnDeactivated();
  }
  // The culling pass: every view in one walk of the lists.
  void Cull() {
    const float limits[kViews] = {kLightDistanceSquared, kLightDistanceSquared, kLightDistanceSquared,
                                  kLightDistanceSquared};
    component.Lights().CullViews(views, limits, kViews);
  }

  // Declared before the handles, so it is destroyed after them.
  LocationLightingComponent component;
  std::vector<LightHandle<PointLightEntry>> pointHandles;
  std::vector<LightHandle<SpotLightEntry>> spotHandles;
  std::vector<StarLightHandle> starHandles;
  LightCullView views[kViews];
};

void BM_LocationCullsFourViews(benchmark::State& state) {
  LitLocation location(1000, 200, 0);
  for (auto _ : state) {
    location.Cull();
    benchmark::DoNotOptimize(location.component.Lights().View(kViews - 1));
  }
  // Counts light and view pairs tested, not lights kept: 4 * 1200 = 4800 per iteration. The SSE
  // baseline uses the same figure, so their item rates compare directly.
  state.SetItemsProcessed(state.iterations() * kViews * 1200);
}
BENCHMARK(BM_LocationCullsFourViews);

// The same positions as four-wide columns and the same records packed in
// advance; per view an SSE squared-distance test appends the records whose
// lights are in range.
void BM_PlainSseCullFourViews(benchmark::State& state) {
  // Same counts as BM_LocationCullsFourViews, hence the same lights and cameras.
  LitLocation location(1000, 200, 0);
  const auto& points = location.component.Lights().PointLights();
  const auto& spots = location.component.Lights().SpotLights();
  // Every record as the culling writes it, from a cull with no limit.
  oArray<PackedPointLight> allPoints;
  oArray<PackedSpotLight> allSpots;
  // Record i has to belong to light i, because the baseline picks records by the index of the
  // position column. The huge limit is there so that no light drops out and shifts the rest.
  CullPointLights(1e30f, points, &allPoints, 0, LightCullView());
  CullSpotLights(1e30f, spots, &allSpots, 0, LightCullView());
  // Lays out all x, then all y, then all z, each column padded to a multiple of four: 5 lights
  // take 8 slots per column. Unused slots hold 1e30, whose square overflows to infinity and so
  // fails the range test.
  auto columns = [](uint32_t count, auto position) {
    const uint32_t padded = (count + 3) & ~3u;
    std::vector<float> xyz(size_t{padded} * 3, 1e30f);
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t k = 0; k < 3; ++k) xyz[k * padded + i] = position(i)[k];
    }
    return xyz;
  };
  const uint32_t pointCount = points.Count(), spotCount = spots.Count();
  const std::vector<float> pointXyz = columns(pointCount, [&](uint32_t i) { return points[i]->position; });
  const std::vector<float> spotXyz = columns(spotCount, [&](uint32_t i) { return spots[i]->position; });
  std::vector<PackedPointLight> outPoints[kViews];
  std::vector<PackedSpotLight> outSpots[kViews];
  for (uint32_t v = 0; v < kViews; ++v) {
    // Room for every light up front, so push_back does not reallocate inside the timed loop;
    // clear() keeps the capacity.
    outPoints[v].reserve(pointCount);
    outSpots[v].reserve(spotCount);
  }
  auto cull = [](const std::vector<float>& xyz, uint32_t count, const float* camera, const auto& records, auto& out) {
    out.clear();
    // Has to round exactly as columns does, since it is also the offset from one axis to the next.
    const uint32_t padded = (count + 3) & ~3u;
    const __m128 cx = _mm_set1_ps(camera[0]), cy = _mm_set1_ps(camera[1]), cz = _mm_set1_ps(camera[2]);
    const __m128 limit = _mm_set1_ps(kLightDistanceSquared);
    for (uint32_t i = 0; i < padded; i += 4) {
      const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&xyz[i]), cx);
      const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&xyz[padded + i]), cy);
      const __m128 dz = _mm_sub_ps(_mm_loadu_ps(&xyz[2 * padded + i]), cz);
      const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      // One bit per lane in range. The comparison is strict, so a light at exactly the limit is
      // left out.
      int mask = _mm_movemask_ps(_mm_cmplt_ps(d, limit));
      while (mask != 0) {
        // Takes the lowest set bit, so records keep their list order: mask 1010 gives lane 1, then
        // lane 3. The loop condition keeps zero away from the builtin, which is undefined for it.
        const int lane = __builtin_ctz(static_cast<unsigned>(mask));
        // Keeps padding lanes from indexing past the records.
        if (i + lane < count) out.push_back(records[i + lane]);
        mask &= mask - 1;
      }
    }
  };
  for (auto _ : state) {
    for (uint32_t v = 0; v < kViews; ++v) {
      cull(pointXyz, pointCount, location.views[v].cameraPosition, allPoints, outPoints[v]);
      cull(spotXyz, spotCount, location.views[v].cameraPosition, allSpots, outSpots[v]);
    }
    benchmark::DoNotOptimize(outPoints[kViews - 1].data());
    benchmark::DoNotOptimize(outSpots[kViews - 1].data());
  }
  state.SetItemsProcessed(state.iterations() * kViews * 1200);
}
BENCHMARK(BM_PlainSseCullFourViews);

// 256 flares of 8 elements spread in front of a camera at the origin
// looking along +Z, one flat view.
void BM_LensFlareBuildRenderData(benchmark::State& state) {
  ResourceArena::Start(8);
  constexpr uint16_t kElements = 8;
  // The elements start 16 bytes into the block. That layout holds while LensFlareEffect is 8 to 16
  // bytes: larger and it would overlap the elements, smaller and the last element would run past
  // the end.
  const size_t bytes = sizeof(LensFlareEffect) + 8 + kElements * sizeof(LensFlareElement);
  auto* start = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(static_cast<uint32_t>(bytes), 16));
  std::memset(start, 0, bytes);
  auto* effect = reinterpret_cast<LensFlareEffect*>(start);
  auto* elements = reinterpret_cast<LensFlareElement*>(start + 16);
  effect->elements = elements;
  effect->elementCount = kElements;
  for (uint16_t i = 0; i < kElements; ++i) {
    // Kinds cycle 0, 1, 2, so eight elements give three of kind 0, three of kind 1 and two of kind
    // 2.
    elements[i].kind = static_cast<int32_t>(i % 3);
    elements[i].width = elements[i].height = 0.2f + 0.1f * i;
    elements[i].brightness = 1.0f;
    elements[i].enabled = 1;
  }
  std::vector<DrawnLensFlare> flares(256);
  KissRandom random;
  random.Seed(11);
  for (DrawnLensFlare& flare : flares) {
    flare.record.position[0] = random.NextFloat() * 200.0f - 100.0f;
    flare.record.position[1] = random.NextFloat() * 200.0f - 100.0f;
    flare.record.position[2] = 50.0f + random.NextFloat() * 500.0f;
    flare.record.colour[0] = flare.record.colour[1] = flare.record.colour[2] = 1.0f;
    flare.record.referenceIntensity = 1.0f;
    // All flares share the one effect, so its block has to stay allocated until the loop is done.
    flare.effect = effect;
  }
  LensFlareJobInput input;
  for (auto* matrix : {&input.cameraWorld, &input.projection, &input.viewProjection}) {
    std::memset(matrix, 0, sizeof(LensFlareMatrix));
  }
  for (int i = 0; i < 4; ++i) input.cameraWorld.m[i][i] = 1.0f;
  input.projection.m[1][1] = 1.0f;
  input.projection.m[3][2] = 1.0f;
  // Read with a row vector on the left, x and y pass through and w becomes z: a point at (50, 0,
  // 100) lands at x / w = 0.5.
  input.viewProjection.m[0][0] = 1.0f;
  input.viewProjection.m[1][1] = 1.0f;
  input.viewProjection.m[2][3] = 1.0f;
  input.tuning[0] = 2.0f;
  input.intensityThreshold = 0.0f;
  // 56 degrees in radians, about 0.977.
  input.verticalFov = 56.0f * 3.14159265358979f / 180.0f;
  input.nearDistance = 0.1f;
  // The input holds pointers to the local flares and output list, so both have to outlive every
  // build call.
  input.flares = &flares;
  input.outputCount = 1;
  LensFlareInstanceList out;
  input.outputs[0] = &out;
  for (auto _ : state) {
    BuildLensFlareRenderData(input);
    benchmark::DoNotOptimize(out.instances.data());
  }
  state.counters["instances"] = static_cast<double>(out.instances.size());
  // The block goes back before the arena that supplied it is stopped.
  ResourceArena::Get()->Free(start);
  ResourceArena::Stop();
}
BENCHMARK(BM_LensFlareBuildRenderData)->Unit(benchmark::kMicrosecond);

// The component's frame: its update (purges, star ranking) and the
// culling of four views.
void BM_LocationFrame(benchmark::State& state) {
  // Half the lights of the culling benchmarks, so the times are not directly comparable.
  LitLocation location(500, 100, 2);
  for (auto _ : state) {
    location.component.Update(1.0f / 60.0f);
    location.Cull();
    benchmark::DoNotOptimize(location.component.Lights().View(kViews - 1));
  }
}
BENCHMARK(BM_LocationFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// The level of detail of a whole star system in one frame: 100 bodies seen
// from 4 views, each body through what a frame asks of it per view: its
// scene container's nodes placed, culled against the view and measured for
// the silhouette tolerance (the sphere resolution chosen), its texture
// size, pixel size and viewpoint choosers, its placement record, and the
// renderer's far-to-near order of the view's submitted bodies. The goal is
// at most 1 % of a 16.7 ms frame (167 us). A steady frame rebuilds no
// sphere: the viewers drift a little, as a flying ship does.
//
// Run on one core with interleaved repetitions:
//   taskset -c 2 build-bench/body_level_of_detail_benchmark --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "galaxy/bodydata/planet_sphere_mesh.h"
#include "galaxy/bodyrender/body_overlap_groups.h"
#include "galaxy/bodyrender/body_scene_container.h"
#include "galaxy/bodyrender/body_visual_sizing.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/texture_view_choosers.h"

namespace {

constexpr uint32_t kBodies = 100;
constexpr uint32_t kViews = 4;
constexpr float kWidth = 1280.0f, kHeight = 720.0f;

struct Body {
  std::unique_ptr<BodySceneContainer> container;
  BodySceneNode* node = nullptr;
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  DynamicMeshWriteSet mesh;
  oMatrix44 frame = oMatrix44::Identity();
  float radius = 0.0f;
  TextureSizeChooser sizes{32, 1024};
  ViewSphereTracker sphere;
  BodyGroupNode group;
};

// Bodies from 1,000 km to 60,000 km across, spread over a 1e9 m cube, the
// viewers at four corners looking in.
struct System {
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<ViewCameraRecord> views;
  System() {
    uint32_t state = 12345;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return float(state >> 8) / float(1u << 24);
    };
    for (uint32_t i = 0; i < kBodies; ++i) {
      auto body = std::make_unique<Body>();
      body->radius = 5e5f + next() * 3e7f;
      body->container = MakeBodyContainer(body->radius);
      body->vertices.assign(size_t{3} * kSmallSphereMeshVertices, 0.0f);
      body->indices.assign(kSmallSphereMeshIndices, 0);
      body->mesh.vertices = body->vertices.data();
      body->mesh.indices = body->indices.data();
      body->mesh.vertexCapacity = kSmallSphereMeshVertices;
      body->mesh.indexCapacity = kSmallSphereMeshIndices;
      body->container->SetMeshBuffer(&body->mesh);
      body->container->BuildCoarseSphereMesh();
      body->node = new BodySceneNode(body->container.get());  // the container destroys it
      body->frame.translation = oVector4((next() - 0.5f) * 1e9f, (next() - 0.5f) * 1e9f, (next() - 0.5f) * 1e9f, 1.0f);
      body->node->translation = body->frame.translation;
      body->container->AttachNode(body->node);
      body->group.radius = body->radius;
      body->group.centre = body->group.position = body->frame.translation;
      bodies.push_back(std::move(body));
    }
    for (uint32_t v = 0; v < kViews; ++v) {
      ViewCameraRecord view;
      const float s = (v & 1) != 0 ? 1.0f : -1.0f;
      view.transform.translation = oVector4(s * 6e8f, ((v & 2) != 0 ? 1.0f : -1.0f) * 2e8f, -8e8f, 1.0f);
      view.fieldOfView = 1.2217305f;
      view.nearDistance = 1.0f;
      view.farDistance = 100.0f;
      views.push_back(view);
    }
  }
};

void BM_SystemLevelOfDetail(benchmark::State& state) {
  System system;
  PlanetViewInputs inputs;
  inputs.viewWidth = kWidth;
  inputs.viewHeight = kHeight;
  inputs.aspectRatio = kWidth / kHeight;
  inputs.fieldOfView = 1.2217305f;
  const uint32_t parameters[4] = {};
  std::vector<BodyGroupNode*> submitted;
  submitted.reserve(kBodies);
  uint32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    const float drift = float(frame % 64) * 10.0f;
    for (ViewCameraRecord& view : system.views) {
      ViewCameraRecord moved = view;
      moved.transform.translation = view.transform.translation + oVector4(drift, 0.0f, 0.0f, 0.0f);
      RenderCamera camera;
      MakeBodyContainerCamera(moved, inputs, &camera);
      const oVector4 eye = moved.transform.translation;
      submitted.clear();
      for (const std::unique_ptr<Body>& body : system.bodies) {
        body->container->PlaceAllNodes(parameters, body->frame);
        body->container->CullAndSelect(camera, oVector4(kWidth, kHeight, 0.0f, 0.0f));
        const oVector4 centre = body->frame.translation;
        const float size = BodyAngularSize(eye, &centre, body->radius, inputs.fieldOfView).x();
        uint32_t width = 0, height = 0;
        body->sizes.Choose(BodyTexturePixelSize(kHeight, size), &width, &height);
        oVector4 accepted;
        body->sphere.Update(BodyCameraFrame(&eye, body->radius, body->frame, nullptr), &accepted);
        body->group.projectedSize = size;
        submitted.push_back(&body->group);
      }
      benchmark::DoNotOptimize(OrderFarToNear(submitted, eye, frame).data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBodies * kViews);
}
BENCHMARK(BM_SystemLevelOfDetail)->Unit(benchmark::kMicrosecond);

}  // namespace

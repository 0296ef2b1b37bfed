// One camera hub run over 8 stacks of 10 layers in quaternion blend mode,
// three entries of weight 0.3 a layer (the input folded in with 0.1),
// against a plain loop doing the same rotation extractions, slerps and
// interpolations over arrays of the same cameras.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/cameras/camera_entry.h"
#include "game/cameras/camera_hub.h"
#include "game/cameras/camera_stack.h"
#include "src/core/app/subscriber_hub.h"

namespace {

// Times the same camera blending twice: once through CameraStack objects driven by the global hub,
// once through flat arrays folded by hand. Both draw their poses from CameraAt, so the two results
// are comparable as long as weights, angles and layer chaining agree. In the hub half, stacks are
// linked, filled, subscribed, measured for depth and given orders before one untimed run. Both
// halves then loop over unchanged inputs.
constexpr uint32_t kStacks = 8;
constexpr uint32_t kEntries = 3;

class BenchEntry final : public CameraEntry {
 public:
  // The plain loop repeats this 0.3 as a literal in its running sum and in its fold, so the two
  // must change together.
  void GetWeight(oVector4* out) const override { *out = oVector4(0.3f, 1.0f, 1.0f, 1.0f); }
  const CameraSettings* GetCamera() const override { return &camera; }
  uint32_t GetDepth() override { return 1; }
  void SetOrder(uint32_t) override {}
  CameraSettings camera;
};

// Builds a pose turned about the y axis by the angle and moved along x. Near and far distances
// keep their CameraSettings defaults.
CameraSettings CameraAt(float angle, float x) {
  CameraSettings c;
  static_cast<oMatrix33&>(c.transform) =
      oMatrix33{{oVector4(std::cos(angle), 0.0f, -std::sin(angle), 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f),
                 oVector4(std::sin(angle), 0.0f, std::cos(angle), 0.0f)}};
  c.transform.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
  c.fieldOfView = 1.0f + angle;
  return c;
}

void BM_CameraHubRun(benchmark::State& state) {
  const uint8_t modes[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<std::unique_ptr<CameraStack>> stacks;
  // Held by pointer because AddEntry receives raw addresses, which must not move when the vector
  // grows.
  std::vector<std::unique_ptr<BenchEntry>> entries;
  CameraSettings base = CameraAt(0.1f, 0.0f);
  for (uint32_t s = 0; s < kStacks; ++s) {
    stacks.push_back(std::make_unique<CameraStack>("Bench", modes, 10));
    CameraStack& stack = *stacks.back();
    stack.LinkInputs(&base);
    for (uint32_t layer = 0; layer < ICameraStack::kLayerCount; ++layer) {
      for (uint32_t e = 0; e < kEntries; ++e) {
        entries.push_back(std::make_unique<BenchEntry>());
        entries.back()->camera = CameraAt(0.05f * static_cast<float>(e + layer), static_cast<float>(e));
        stack.AddEntry(layer, entries.back().get());
      }
    }
    stack.SubscribeLayers();
    stack.Depth();
    stack.AssignOrders(0);
  }
  float dt = 1.0f / 60.0f;
  gCameraHub.Run(&dt);  // commits the subscriptions
  for (auto _ : state) {
    gCameraHub.Run(&dt);
    benchmark::DoNotOptimize(stacks[0]->TopCamera()->transform.rows[0]);
  }
  // The stacks go before the entries they were given raw pointers to, and the hub's lists are
  // released last.
  stacks.clear();
  entries.clear();
  gCameraHub.ReleaseLists();
}
BENCHMARK(BM_CameraHubRun);

struct PlainCamera {
  oMatrix44 transform;
  float fov, nearDistance, farDistance;
};

void BM_PlainBlendLoop(benchmark::State& state) {
  const uint32_t layers = kStacks * ICameraStack::kLayerCount;
  std::vector<PlainCamera> cameras(layers * kEntries);
  std::vector<PlainCamera> outputs(layers);
  for (uint32_t l = 0; l < layers; ++l) {
    for (uint32_t e = 0; e < kEntries; ++e) {
      const CameraSettings c = CameraAt(0.05f * static_cast<float>(e + l % 10), static_cast<float>(e));
      cameras[l * kEntries + e] = {c.transform, c.fieldOfView, c.nearDistance, c.farDistance};
    }
  }
  const CameraSettings b = CameraAt(0.1f, 0.0f);
  const PlainCamera base{b.transform, b.fieldOfView, b.nearDistance, b.farDistance};
  for (auto _ : state) {
    for (uint32_t l = 0; l < layers; ++l) {
      // The first layer of a stack reads the base, later ones the layer before: layer 10 reads
      // base, layer 11 reads outputs[10]. The layers must therefore run in ascending order.
      const PlainCamera& input = l % 10 == 0 ? base : outputs[l - 1];
      PlainCamera out{oMatrix44::Identity(), 0.0f, 0.0f, 0.0f};
      out.transform.translation = oVector4::Zero();
      oQuaternion q = oQuaternion::Identity();
      float running = 0.0f;
      // A running weighted mean: t is the new weight over the sum so far. The factors are 1, 0.5,
      // 0.333 and then 0.1 for the input, so the first fold replaces the starting values entirely.
      // In layer 0 the fields of view 1.0, 1.05 and 1.1 average to 1.05, and the input's 1.1
      // brings that to 1.055.
      auto fold = [&](const PlainCamera& c, float t) {
        out.fov += t * (c.fov - out.fov);
        out.nearDistance += t * (c.nearDistance - out.nearDistance);
        out.farDistance += t * (c.farDistance - out.farDistance);
        out.transform.translation =
            out.transform.translation + oVector4::Splat(t) * (c.transform.translation - out.transform.translation);
        q = oQuaternion::Slerp(q, oQuaternion::FromMatrix(c.transform), oVector4::Splat(t));
      };
      for (uint32_t e = 0; e < kEntries; ++e) {
        running += 0.3f;
        fold(cameras[l * kEntries + e], 0.3f / running);
      }
      const float c = 1.0f - running;
      fold(input, c / (running + c));
      oRotationTranslation rt{q, out.transform.translation};
      const oMatrix44 m = oMatrix44::FromQuaternionTranslation(rt);
      for (int i = 0; i < 3; ++i) out.transform.rows[i] = m.rows[i];
      outputs[l] = out;
    }
    benchmark::DoNotOptimize(outputs[layers - 1].transform.rows[0]);
  }
}
BENCHMARK(BM_PlainBlendLoop);

}  // namespace

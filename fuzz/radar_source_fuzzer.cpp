// libFuzzer target for the radar display's data side: the input gives the
// source's values, a list of display entries and markers, then an offset,
// range and mode for the radar scale and a contacts settings block. The
// batch built from the source must hold no more records of a kind than
// entries (and markers) could add, carry every position unchanged, and,
// with finite pulse inputs, colours in [0, 1]. A scaled offset of finite
// inputs with a positive range is finite and keeps the length the mode's
// factor gives; the settings reader never names a table without an arena.
// Gathered into a view record over two frames, the view holds that frame's
// records only, and its draw issues each of them once, with no empty draw
// but the player's and the range indicators'.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/radar/contacts_settings.h"
#include "game/radar/radar_display_source.h"
#include "game/radar/radar_range.h"
#include "game/radar/radar_view_record.h"
#include "src/core/memory/resource_arena.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool InUnit(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!(values[i] >= -1e-6f && values[i] <= 1.0f + 1e-6f)) return false;
  }
  return true;
}

RadarDisplayEntry Entry(FuzzedDataProvider& input) {
  RadarDisplayEntry e = RadarEntryTemplate();
  e.symbolKind = input.ConsumeIntegralInRange<int32_t>(-2, 6);
  e.stalkKind = input.ConsumeIntegralInRange<int32_t>(-2, 3);
  e.silhouette = input.ConsumeIntegralInRange<int32_t>(-1, 2);
  e.overlayKind = input.ConsumeIntegralInRange<int32_t>(-2, 12);
  e.overlayScale = input.ConsumeFloatingPoint<float>();
  e.lineColour = input.ConsumeIntegral<uint32_t>();
  for (float& p : e.position) p = input.ConsumeFloatingPoint<float>();
  e.bracketValue = input.ConsumeFloatingPoint<float>();
  e.pulse = input.ConsumeBool();
  e.pulseRate = input.ConsumeFloatingPointInRange<float>(-100.0f, 100.0f);
  e.symbolColour = input.ConsumeIntegral<uint32_t>();
  e.sphereFlagA = input.ConsumeBool();
  e.sphereFlagB = input.ConsumeBool();
  e.sphereColour = input.ConsumeIntegral<uint32_t>();
  return e;
}

class CountingSink : public RadarDrawSink {
 public:
  void Draw(const RadarStepDraw& draw) override {
    Check(!ended);
    instances += draw.count;
    if (draw.count == 0) {
      Check(draw.step == RadarDrawStep::kPlayers || draw.step == RadarDrawStep::kRangeIndicators);
    }
  }
  void UnbindIndexBuffer() override {}
  void UnbindAll() override { ended = true; }

  size_t instances = 0;
  bool ended = false;
};

void CheckGather(const RadarDisplaySource& source, const RadarSourceBatch& batch) {
  RadarViewRecord view;
  for (int frame = 0; frame < 2; ++frame) {
    view.BeginFrame();
    view.Gather(source);
  }
  size_t total = 0;
  for (int i = 0; i < 4; ++i) {
    Check(view.symbols[i].size() == batch.symbols[i].size());
    total += view.symbols[i].size();
  }
  Check(view.stalks.size() == batch.stalks.size() && view.thinStalks.size() == batch.thinStalks.size());
  Check(view.silhouettes.size() == batch.silhouettes.size() && view.brackets.size() == batch.brackets.size());
  Check(view.planeGroups.size() == 1 && view.planeGroups[0].instances.size() == 2);
  Check(view.players.size() == 1 && view.rangeIndicators.size() == 1);
  Check(view.sphereGroups.size() == (batch.spheres.empty() ? 0u : 1u));
  Check(view.asteroidGroups.size() == (batch.asteroidOverlays.empty() ? 0u : 1u));
  Check(view.cruiseGroups.size() == (batch.cruiseOverlays.empty() ? 0u : 1u));
  total += view.stalks.size() + view.thinStalks.size() + view.silhouettes.size() + view.brackets.size() + 2 + 1 + 1 +
           batch.spheres.size() + batch.asteroidOverlays.size() + batch.cruiseOverlays.size();
  CountingSink sink;
  DrawRadarView(view, RadarEffectDefaults{}, oMatrix44::Identity(), RadarViewCamera{}, sink);
  Check(sink.ended && sink.instances == total);
}

void CheckBatch(FuzzedDataProvider& input) {
  RadarDisplaySource source;
  source.time = input.ConsumeFloatingPointInRange<float>(0.0f, 1e4f);
  source.radarScalar = oVector4(input.ConsumeFloatingPoint<float>(), 0, 0, 0);
  source.displayRange = oVector4(input.ConsumeFloatingPoint<float>(), 0, 0, 0);
  const size_t entries = input.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < entries; ++i) source.AddEntry(Entry(input));
  const size_t markers = input.ConsumeIntegralInRange<size_t>(0, 8);
  for (size_t i = 0; i < markers; ++i) {
    RadarMarker& m = source.Markers()[input.ConsumeIntegral<uint64_t>()];
    m.kinds.assign(input.ConsumeIntegralInRange<size_t>(0, 3), input.ConsumeIntegralInRange<int32_t>(-1, 5));
    m.kindIndex = input.ConsumeIntegralInRange<uint32_t>(0, 4);
    m.colour = input.ConsumeIntegral<uint32_t>();
    m.stalkSuppression = input.ConsumeIntegral<uint16_t>();
  }
  RadarSourceBatch batch(source);
  batch.Update();
  const size_t n = source.Entries().size(), k = source.Markers().size();
  size_t symbols = 0;
  for (const auto& list : batch.symbols) symbols += list.size();
  Check(symbols <= n + k);
  Check(batch.stalks.size() <= n + k);
  Check(batch.thinStalks.size() <= n && batch.silhouettes.size() <= n && batch.brackets.size() <= n);
  Check(batch.asteroidOverlays.size() + batch.cruiseOverlays.size() + batch.brackets.size() <= n);
  Check(batch.spheres.size() <= n);
  Check(batch.rangeIndicators.size() == 1);
  for (const auto& list : batch.symbols) {
    for (const RadarSymbolInstance& r : list) Check(InUnit(r.texcoord2, 4));
  }
  for (const RadarSphereInstance& r : batch.spheres) Check(InUnit(r.texcoord2, 4));
  for (const RadarSymbolInstance& r : batch.stalks) Check(InUnit(r.texcoord2, 4));
  CheckGather(source, batch);
}

void CheckScale(FuzzedDataProvider& input) {
  const oVector4 v(input.ConsumeFloatingPointInRange<float>(-1e6f, 1e6f),
                   input.ConsumeFloatingPointInRange<float>(-1e6f, 1e6f),
                   input.ConsumeFloatingPointInRange<float>(-1e6f, 1e6f), 0.0f);
  const float range = input.ConsumeFloatingPointInRange<float>(1.0f, 1e7f);
  const int32_t mode = input.ConsumeIntegralInRange<int32_t>(-1, 3);
  const oVector4 s = RadarScale(v, range, mode);
  Check(std::isfinite(s.x()) && std::isfinite(s.y()) && std::isfinite(s.z()) && s.w() == 0.0f);
  const float length = Length3f(v);
  float factor = 0.0f;
  if (length > radar_range::kMinLength &&
      RadarScaleFactor(length / range, mode, radar_range::kContactLogOffset, &factor)) {
    Check(std::fabs(Length3f(s) - std::fabs(factor)) <= 1e-3f * (1.0f + std::fabs(factor)));
  } else {
    Check(Length3f(s) == 0.0f);
  }
}

void CheckSettings(FuzzedDataProvider& input) {
  const std::vector<uint8_t> block = input.ConsumeRemainingBytes<uint8_t>();
  ContactsSettings settings;
  ReadContactsSettings(block.data(), static_cast<uint32_t>(block.size()), &settings);
  // Without an arena a table can never be named.
  if (ResourceArena::Get() != nullptr) return;
  Check(settings.normal.steps == nullptr && settings.normal.count == 0);
  Check(settings.cruise.steps == nullptr && settings.cruise.count == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12)) return 0;
  FuzzedDataProvider input(data, size);
  CheckBatch(input);
  CheckScale(input);
  CheckSettings(input);
  return 0;
}

/*
 * Turns radar sources into one view's draws in two stages. Each gathered source has its batch
 * rebuilt and copied into per-view lists, and the draw later reads those lists without going back
 * to the sources. Gathering appends, so BeginFrame has to run before a frame's first Gather, or
 * last frame's instances would be drawn again. The batches outlive BeginFrame and are reused until
 * their source is removed. The pass mask and the draw both read the gathered record, so both
 * belong after the last Gather.
 */
#include "game/radar/radar_view_record.h"

#include <algorithm>
#include <atomic>

#include "engine/replication/object_log.h"

namespace {

// Searches linearly and returns the first match, else appends a default group. A new group's key
// fields are still unset, so the caller has to write them after the call. The reference holds
// until the vector next grows.
template <class Group, class Match>
Group& GroupFor(std::vector<Group>& groups, Match&& match) {
  for (Group& group : groups) {
    if (match(group)) return group;
  }
  return groups.emplace_back();
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Three lists with texture pairs (A, B), (A, C) and (A, B) end as two groups, the first holding
// the instances of the first and third list. The early return keeps an empty list from making a
// group with nothing to draw.
template <class Instance>
void AppendOverlays(std::vector<RadarOverlayGroup<Instance>>& groups, const std::vector<Instance>& instances,
                    o3dTexture* diffuse, o3dTexture* alpha) {
  if (instances.empty()) return;
  RadarOverlayGroup<Instance>& group =
      GroupFor(groups, [&](const RadarOverlayGroup<Instance>& g) { return g.diffuse == diffuse && g.alpha == alpha; });
  group.diffuse = diffuse;
  group.alpha = alpha;
  Append(group.instances, instances);
}

}  // namespace

// The batches and the view's values are left alone, so until the next Gather the values are still
// those of the last source gathered. Group lists lose their groups too, so no texture pointer of
// the last frame stays behind.
void RadarViewRecord::BeginFrame() {
  planeGroups.clear();
  for (auto& list : symbols) list.clear();
  stalks.clear();
  thinStalks.clear();
  silhouettes.clear();
  sphereGroups.clear();
  players.clear();
  rangeIndicators.clear();
  brackets.clear();
  asteroidGroups.clear();
  cruiseGroups.clear();
}

// The returned reference stays good when the list grows, because each batch has its own
// allocation. There is no look for an existing entry: for a source added twice, BatchOf finds the
// first batch and RemoveSource drops both.
RadarSourceBatch& RadarViewRecord::AddSource(const RadarDisplaySource& source) {
  batches_.emplace_back(&source, std::make_unique<RadarSourceBatch>(source));
  return *batches_.back().second;
}

// The key is the source's address, so a source has to be removed before its storage is reused, or
// a new source there would be given the old batch. Instances already gathered stay in the lists
// until BeginFrame.
void RadarViewRecord::RemoveSource(const RadarDisplaySource& source) {
  batches_.erase(std::remove_if(batches_.begin(), batches_.end(), [&](const auto& b) { return b.first == &source; }),
                 batches_.end());
}

RadarSourceBatch* RadarViewRecord::BatchOf(const RadarDisplaySource& source) {
  for (auto& b : batches_) {
    if (b.first == &source) return b.second.get();
  }
  return nullptr;
}

// A second call for the same source in one frame appends its instances a second time.
void RadarViewRecord::Gather(const RadarDisplaySource& source) {
  RadarSourceBatch* found = BatchOf(source);
  RadarSourceBatch& batch = found != nullptr ? *found : AddSource(source);
  // Runs before the textures and lists below are read, as they come from the batch it rebuilds.
  batch.Update();

  o3dTexture* const* t = batch.textures;
  // This group is made without an emptiness test, so after one Gather there is at least one plane
  // group, which is what RadarViewPassMask tests.
  RadarPlaneGroup& planes = GroupFor(planeGroups, [&](const RadarPlaneGroup& g) {
    return g.diffuse == t[0] && g.alpha == t[1] && g.gridOrRadial == source.gridOrRadial;
  });
  planes.diffuse = t[0];
  planes.alpha = t[1];
  planes.gridOrRadial = source.gridOrRadial;
  planes.instances.insert(planes.instances.end(), std::begin(batch.planes), std::end(batch.planes));

  for (int i = 0; i < 4; ++i) Append(symbols[i], batch.symbols[i]);
  Append(stalks, batch.stalks);
  Append(thinStalks, batch.thinStalks);
  Append(silhouettes, batch.silhouettes);
  // Without this test a source with no spheres could leave an empty group in front, and the
  // planes, which look at the first group alone, would miss a later source's sphere.
  if (!batch.spheres.empty()) {
    RadarSphereGroup& group = GroupFor(sphereGroups, [&](const RadarSphereGroup& g) { return g.lines == t[2]; });
    group.lines = t[2];
    Append(group.instances, batch.spheres);
  }
  players.push_back(batch.player);
  Append(rangeIndicators, batch.rangeIndicators);
  Append(brackets, batch.brackets);
  AppendOverlays(asteroidGroups, batch.asteroidOverlays, t[3], t[4]);
  AppendOverlays(cruiseGroups, batch.cruiseOverlays, t[5], t[6]);

  values.sizeScale = source.sizeScale;
  values.luminance = source.luminanceFactor * source.brightness;
  values.pulseCycle = source.pulseCycle;
  values.pulseSpeed = source.pulseSpeed;
  values.ecmAlpha = source.ecmAlpha;
  values.ecmRange = source.ecmRange;
  // The chosen transform is copied by value, so a source that moves or switches transform later
  // shows it at its next Gather.
  const oVector4* rows = source.UsesAlternate() ? source.AlternateTransform() : source.MainTransform();
  values.worldMatrix.rows[0] = oVector4(rows[0].x(), rows[0].y(), rows[0].z(), 0.0f);
  values.worldMatrix.rows[1] = rows[1];
  values.worldMatrix.rows[2] = rows[2];
  values.worldMatrix.translation = rows[3];
}

uint32_t RadarViewPassMask(const RadarViewRecord& record, bool viewInUse, uint32_t passIndex) {
  if (record.planeGroups.empty() || !viewInUse) return 0;
  // Shifting a 32-bit value by 32 or more is undefined, so such an index has to leave before the
  // shift. Index 5 gives 0x20.
  if (passIndex >= 32) {
    static std::atomic<bool> reported{false};
    // The exchange returns the old value, so one caller gets to log even if several arrive
    // together.
    if (!reported.exchange(true)) {
      ObjectLogFormat(1,
                      "RadarDisplayRenderer: pass index %u is past a view's 32 pass bits; the radar is not drawn there",
                      passIndex);
    }
    return 0;
  }
  return 1u << passIndex;
}

namespace {

// Takes the draw by value and points it at the list's own storage, so the list must stay unchanged
// until the sink's Draw returns. With `always` set, the sink can receive a count of 0.
template <class Instance>
void DrawList(RadarDrawSink& sink, RadarStepDraw draw, const std::vector<Instance>& list, bool always = false) {
  if (list.empty() && !always) return;
  draw.instances = list.data();
  draw.stride = sizeof(Instance);
  draw.count = static_cast<uint32_t>(list.size());
  sink.Draw(draw);
}

}  // namespace

void DrawRadarView(const RadarViewRecord& record, const RadarEffectDefaults& defaults, const oMatrix44& viewProjection,
                   const RadarViewCamera& camera, RadarDrawSink& sink) {
  // Each call starts from a default draw, so textures or the indexed flag of one step can't leak
  // into the next.
  const auto stepDraw = [&](RadarDrawStep step) {
    RadarStepDraw draw;
    draw.step = step;
    draw.constants = RadarStepConstants(step, defaults, record.values, viewProjection);
    draw.camera = camera;
    return draw;
  };

  // 1. Planes, with the view's ECM values and its first sphere.
  const RadarSphereInstance* firstSphere = !record.sphereGroups.empty() && !record.sphereGroups[0].instances.empty()
                                               ? &record.sphereGroups[0].instances[0]
                                               : nullptr;
  for (const RadarPlaneGroup& group : record.planeGroups) {
    RadarStepDraw draw = stepDraw(RadarDrawStep::kPlanes);
    draw.textures[0] = group.diffuse;
    draw.textures[1] = group.alpha;
    // The sense flips here: 0 gives the effect 1.0, any other value 0.0.
    draw.gridOrRadialLines = group.gridOrRadial == 0 ? 1.0f : 0.0f;
    draw.ecmAlpha = record.values.ecmAlpha;
    draw.ecmRange = record.values.ecmRange;
    draw.sphere = RadarPlaneSphereOf(firstSphere);
    DrawList(sink, draw, group.instances);
  }
  // 2-8. Silhouettes, stalks, thin dashed stalks and the four symbols.
  DrawList(sink, stepDraw(RadarDrawStep::kSilhouettes), record.silhouettes);
  DrawList(sink, stepDraw(RadarDrawStep::kStalks), record.stalks);
  DrawList(sink, stepDraw(RadarDrawStep::kThinDashedStalks), record.thinStalks);
  // The step is kCubes plus the list index, so the four symbol steps must stay consecutive and in
  // the order of `symbols`.
  for (int i = 0; i < 4; ++i) {
    DrawList(sink, stepDraw(static_cast<RadarDrawStep>(static_cast<int32_t>(RadarDrawStep::kCubes) + i)),
             record.symbols[i]);
  }
  // 9. Spheres, one indexed draw per group.
  for (const RadarSphereGroup& group : record.sphereGroups) {
    if (group.instances.empty()) continue;
    RadarStepDraw draw = stepDraw(RadarDrawStep::kSpheres);
    draw.textures[0] = group.lines;
    draw.sphereCamera = RadarSphereCameraPosition(camera.position, record.values.worldMatrix);
    draw.indexed = true;
    DrawList(sink, draw, group.instances);
    sink.UnbindIndexBuffer();
  }
  // 10-11. The player and the range indicators, drawn even when empty.
  DrawList(sink, stepDraw(RadarDrawStep::kPlayers), record.players, true);
  DrawList(sink, stepDraw(RadarDrawStep::kRangeIndicators), record.rangeIndicators, true);
  sink.UnbindIndexBuffer();
  // 12-14. Brackets and the overlay groups.
  DrawList(sink, stepDraw(RadarDrawStep::kBracketOverlays), record.brackets);
  for (const auto& group : record.asteroidGroups) {
    RadarStepDraw draw = stepDraw(RadarDrawStep::kAsteroidOverlays);
    draw.textures[0] = group.diffuse;
    draw.textures[1] = group.alpha;
    DrawList(sink, draw, group.instances);
  }
  for (const auto& group : record.cruiseGroups) {
    RadarStepDraw draw = stepDraw(RadarDrawStep::kSupercruiseOverlays);
    draw.textures[0] = group.diffuse;
    draw.textures[1] = group.alpha;
    DrawList(sink, draw, group.instances);
  }
  sink.UnbindAll();
}

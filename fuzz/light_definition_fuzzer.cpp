// Fuzzes the point, spot, beam, directional, fog volume and envmap records'
// checks: the first byte picks the record kind (0 point, 1 spot, 2 beam, 3
// directional; bit 2 set: a fog volume activity's record; bit 3 set: an
// envmap activity's record, its node names, start, two frames and stop over
// a rig that finds every node); the rest is laid out in one arena block as the record,
// its slots (and the name tables' entries) taken as offsets from the
// block's start. Every table and text a check accepts must lie inside the
// block, its axis codes must be usable, and the accepted record runs
// through the intensity animator and the beam direction (beam and
// directional records through their activity's start, one update and
// stop; fog records through their activity's start, one update that makes
// the volume, stop and release, and one view of the volumes).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/renderer/render_camera.h"
#include "fuzz/arena_copy_input.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/beam_light_activity.h"
#include "game/lighting/directional_light_activity.h"
#include "game/lighting/envmap_activity.h"
#include "game/lighting/envmap_instances_component.h"
#include "game/lighting/fog_volume_activity.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/light_definitions.h"
#include "game/lighting/light_intensity_animator.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/random.h"

namespace {

// The accepted tables' names, each inside the span.
void WalkLightNames(const LightNameTable& table, uint32_t count, const ActivityDataSpan& span) {
  if (count == 0) return;
  const auto* slots = static_cast<const Ptr32<const char>*>(
      ActivityDataAt(span, table.Offset(), uint64_t{count} * 4, alignof(Ptr32<const char>)));
  if (slots == nullptr) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i].IsNull()) continue;
    const char* text = ActivityDataTextAt(span, slots[i].Offset());
    if (text == nullptr) std::abort();
    const auto* start = reinterpret_cast<const uint8_t*>(text);
    if (start < span.start || start + std::strlen(text) >= span.start + span.bytes) std::abort();
  }
}

template <typename Record>
void RunLightAnimator(const Record& record) {
  KissRandom random;
  LightIntensityAnimator animator;
  const bool flickers = LightIntensityAnimator::DrawFlicker(record.animator.flickerProbability, random);
  animator.Configure(record.animator, record.minimumIntensity, record.intensity, flickers, random);
  uint8_t condition = 1;
  float channel = 0.5f;
  animator.AddCondition(&condition);
  animator.AddChannel(&channel);
  for (int frame = 0; frame < 8; ++frame) {
    condition = frame < 4 ? 1 : 0;
    animator.Step(1.0f / 60.0f, random);
  }
}

// The fog activity's owner: the scene's fog volumes and the input's span.
class FuzzFogOwner final : public IActivityOwner {
 public:
  FuzzFogOwner(IFogVolumes* fog, ActivityDataSpan span) : fog_(fog), span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override { return id == InterfaceIdFor<IFogVolumes>() ? fog_ : nullptr; }
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  IFogVolumes* fog_;
  ActivityDataSpan span_;
};

void RunFogRecord(arena_copy_input::ArenaCopy& copy, size_t size) {
  copy.Rebase(20);
  const ActivityDataSpan span{copy.Bytes(), size};
  const auto* words = reinterpret_cast<const uint32_t*>(copy.Bytes());
  const uint32_t count = static_cast<uint32_t>(size / 4);
  const auto checked = CheckFogVolumeActivityParams(words, count, span);
  if (checked.record != nullptr) {
    if (checked.record->shape > 3) std::abort();
    if (!checked.record->node.IsNull() && ActivityDataTextAt(span, checked.record->node.Offset()) == nullptr) {
      std::abort();
    }
  }
  FogVolumes fog(nullptr, nullptr);
  FogVolumes::Services services;
  fog.UseServices(services);
  FuzzFogOwner owner(&fog, span);
  {
    FogVolumeActivity activity(&owner, words, count);
    if (activity.Refused() != (checked.record == nullptr)) std::abort();
    activity.Start();
    activity.Update(1.0f / 60.0f);
    if (!activity.Refused() && !activity.Volume().IsLive()) std::abort();
    RenderCamera camera;
    fog.RenderView(nullptr, 1, camera);
    activity.Stop();
    float dt = 1.0f / 60.0f;
    gFrameUpdateHub.Run(&dt);
    if (activity.Volume().IsLive()) std::abort();
  }
  fog.Cleanup(0.0f);
  if (!fog.Volumes().empty()) std::abort();
}

// Every name a node; the volumes it is given, counted while registered; a
// rendering service without captures.
class FuzzEnvmapServices final : public IActivityOwner,
                                 public IKinematicRig,
                                 public IEnvmapInstances,
                                 public IRenderingService {
 public:
  explicit FuzzEnvmapServices(ActivityDataSpan span) : span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<FuzzEnvmapServices*>(this);
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(self);
    if (id == InterfaceIdFor<IEnvmapInstances>()) return static_cast<IEnvmapInstances*>(self);
    if (id == InterfaceIdFor<IRenderingService>()) return static_cast<IRenderingService*>(self);
    return nullptr;
  }
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  ActivityDataSpan DataSpan() const override { return span_; }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return &node_; }
  uint32_t AddInstance(const float size[3], const float offset[3], const float[4][4], LightingRecord*, uint32_t,
                       uint32_t) override {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(size[i]) || !std::isfinite(offset[i])) std::abort();
    }
    return live++;
  }
  void RemoveInstance(uint32_t index) override {
    if (index >= live + removed) std::abort();
    ++removed;
  }
  void SetInstanceTransform(uint32_t, const float[4][4]) override {}
  void SetInstanceEnvmap(uint32_t, LightingRecord*) override {}
  LightingNode* FindInstanceAt(const float[3]) const override { return nullptr; }
  uint32_t live = 0;
  uint32_t removed = 0;

 private:
  ActivityDataSpan span_;
  oMatrix44 part_ = oMatrix44::Identity();
  KinematicOutput node_{oMatrix44::Identity(), &part_, nullptr};
};

void RunEnvmapRecord(arena_copy_input::ArenaCopy& copy, size_t size) {
  // The node list's entries, then the list's slot and the four names.
  const uint64_t first = copy.Word(32);
  const uint64_t nodes = std::min<uint64_t>(copy.Word(36), EnvmapActivity::kMaxNodes);
  for (uint64_t i = 0; i < nodes && first + 4 * i + 4 <= size; ++i) copy.Rebase(static_cast<size_t>(first + 4 * i));
  for (size_t slot : {32, 40, 44, 48, 52}) copy.Rebase(slot);
  const ActivityDataSpan span{copy.Bytes(), size};
  const auto* words = reinterpret_cast<const uint32_t*>(copy.Bytes());
  const uint32_t count = static_cast<uint32_t>(size / 4);
  const auto checked = CheckEnvmapActivityParams(words, count, span);
  if (checked.record != nullptr) {
    const EnvmapActivityParams& p = *checked.record;
    if (p.nodeCount > EnvmapActivity::kMaxNodes) std::abort();
    const auto* slots = static_cast<const uint32_t*>(ActivityDataAt(span, p.nodeNames, uint64_t{p.nodeCount} * 4, 4));
    if (p.nodeCount != 0 && slots == nullptr) std::abort();
    for (uint32_t i = 0; i < p.nodeCount; ++i) {
      if (ActivityDataTextAt(span, slots[i]) == nullptr) std::abort();
    }
  }
  FuzzEnvmapServices services(span);
  {
    EnvmapActivity activity(&services, words, count);
    if (activity.Refused() != (checked.record == nullptr)) std::abort();
    activity.Start();
    activity.Update(1.0f / 60.0f);
    activity.Update(1.0f / 60.0f);
    activity.Stop();
    ReadinessReporter reporter;
    if (!activity.IsReadyToDestroy(reporter)) std::abort();
  }
  if (services.live != services.removed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const bool spot = (data[0] & 1) != 0;
  const bool activityRecord = (data[0] & 2) != 0;
  const bool fogRecord = (data[0] & 4) != 0;
  const bool envmapRecord = (data[0] & 8) != 0;
  ++data;
  --size;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  if (envmapRecord) {
    RunEnvmapRecord(copy, size);
    return 0;
  }
  if (fogRecord) {
    RunFogRecord(copy, size);
    return 0;
  }
  if (activityRecord) {
    if (spot) {
      copy.Rebase(4);
    } else {
      // The pair table's names, then its slot and the scale's name.
      const uint64_t first = copy.Word(4);
      const uint64_t names = uint64_t{copy.Word(8)} * 2;
      for (uint64_t i = 0; i < names && first + 4 * i + 4 <= size; ++i) copy.Rebase(static_cast<size_t>(first + 4 * i));
      copy.Rebase(4);
      copy.Rebase(96);
    }
    const auto* words = reinterpret_cast<const uint32_t*>(copy.Bytes());
    const uint32_t count = static_cast<uint32_t>(size / 4);
    if (spot) {
      DirectionalLightActivity activity(nullptr, words, count);
      if (!activity.Refused() && reinterpret_cast<const DirectionalLightDefinition*>(words)->axis > 5) std::abort();
      activity.Start();
      activity.Update(1.0f / 60.0f);
      activity.Stop();
    } else {
      BeamLightActivity activity(nullptr, words, count);
      if (!activity.Refused()) {
        const auto* record = reinterpret_cast<const BeamLightDefinition*>(words);
        WalkLightNames(LightNameTable::FromOffset(record->pairs.Offset()), record->pairCount * 2,
                       ActivityDataSpan{copy.Bytes(), size});
      }
      activity.Start();
      activity.Update(1.0f / 60.0f);
      activity.Update(1.0f);
      activity.Stop();
    }
    return 0;
  }
  // The slots of each record and where its name tables' slot and count are.
  static constexpr size_t kPointSlots[] = {8, 20, 104, 112, 136};
  static constexpr size_t kSpotSlots[] = {4, 8, 20, 128, 136, 184};
  struct Table {
    size_t slot;
    size_t count;
  };
  static constexpr Table kPointTables[] = {{8, 12}, {104, 108}, {112, 116}};
  static constexpr Table kSpotTables[] = {{8, 12}, {128, 132}, {136, 140}};
  const Table* tables = spot ? kSpotTables : kPointTables;
  for (int t = 0; t < 3; ++t) {
    const uint64_t first = copy.Word(tables[t].slot);
    const uint32_t count = copy.Word(tables[t].count);
    for (uint64_t i = 0; i < count && first + 4 * i + 4 <= size; ++i) copy.Rebase(static_cast<size_t>(first + 4 * i));
  }
  if (spot) {
    for (size_t at : kSpotSlots) copy.Rebase(at);
  } else {
    for (size_t at : kPointSlots) copy.Rebase(at);
  }
  const ActivityDataSpan span{copy.Bytes(), size};
  const auto* block = reinterpret_cast<const uint32_t*>(copy.Bytes());
  const uint32_t words = static_cast<uint32_t>(size / 4);
  if (spot) {
    const auto checked = CheckSpotLightDefinition(block, words, span);
    if (checked.record == nullptr) return 0;
    const SpotLightDefinition& record = *checked.record;
    if (record.beamAxis > 5 || record.rotationAxis > 5) std::abort();
    WalkLightNames(record.names, record.nameCount, span);
    WalkLightNames(record.channels, record.channelCount, span);
    WalkLightNames(record.conditions, record.conditionCount, span);
    RunLightAnimator(record);
    float direction[3];
    SpotBeamDirection(record.beamAxis, record.rotationAxis, AdvanceSpotRotation(0.0f, record.rotationSpeed, 0.5f),
                      direction);
  } else {
    const auto checked = CheckPointLightDefinition(block, words, span);
    if (checked.record == nullptr) return 0;
    const PointLightDefinition& record = *checked.record;
    WalkLightNames(record.names, record.nameCount, span);
    WalkLightNames(record.channels, record.channelCount, span);
    WalkLightNames(record.conditions, record.conditionCount, span);
    RunLightAnimator(record);
  }
  return 0;
}

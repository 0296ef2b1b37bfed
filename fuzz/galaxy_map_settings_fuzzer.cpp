// libFuzzer target for the galaxy map's settings blocks. The camera block:
// the input's first 96 bytes read as the camera's prototype block either
// refuse or give finite values with a smallest distance above 0, and a
// camera made from them stays finite through a few frames of inputs and a
// flight. The filter ramp definitions: the input is
// laid out in one arena block as {count, default definition, count
// definitions} followed by whatever palettes, named entries and texts the
// definitions point at, their slots taken as offsets from the block's start
// (rebased as a loader would). Building the ramps never reads outside the
// block; every ramp built has finite sizes and colours, each palette entry
// and named value is finite, and a build that skipped nothing left no note.
// The panels' settings record: the input read as the record at the
// block's start (its definitions slot, the default's palette and names and
// those of the listed definitions inside the block rebased) either refuses
// with a note or gives a finite maximum population of 0 or more and a
// finite maximum size above 0, with ramps as finite as above. The label
// layouts: the input's first 72 bytes read as the labels component's
// record either refuse with a message or give finite values, bounded counts
// and columns wherever there are labels, and every label's cell is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/arena_copy_input.h"
#include "game/galaxymap/galaxy_map_filters.h"
#include "game/galaxymap/map_camera_controller.h"
#include "game/galaxymap/map_labels.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(4);
  return 0;
}

namespace {

bool Finite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace

namespace {

void Camera(const uint8_t* data, size_t size) {
  GalaxyMapCameraParameters p;
  if (!GalaxyMapCameraParameters::Read(data, size, &p)) return;
  if (!(p.minDistance > 0.0f)) std::abort();
  const float* values = &p.pitchSpeed;
  if (!Finite(values, sizeof p / sizeof(float))) std::abort();
  // Sensible limits keep the flight's arithmetic in range; the block's
  // values are what is fuzzed, the ranges only gate the finiteness check.
  const bool sane =
      p.maxDistance >= p.minDistance && p.maxDistance < 1e6f && p.systemDistance > 0.0f && p.systemDistance < 1e6f &&
      p.pitchSmoothing >= 0.0f && p.pitchSmoothing <= 1.0f && p.yawSmoothing >= 0.0f && p.yawSmoothing <= 1.0f &&
      p.focusSmoothing >= 0.0f && p.focusSmoothing <= 1.0f && std::fabs(p.dollySpeed) < 10.0f &&
      std::fabs(p.translateSpeed) < 10.0f && p.flyToTime > 0.1f && p.homeTime > 0.1f && p.minPitch <= p.maxPitch;
  GalaxyMapCameraController camera(p);
  camera.Initialise(oVector4(49985.0f, 40985.0f, 24105.0f, 0.0f), size % 2 == 0, false);
  camera.inputs.dolly = 1.0f;
  camera.inputs.translateX = 0.5f;
  for (int frame = 0; frame < 8; ++frame) camera.Advance(1.0f / 60.0f);
  camera.FlyTo(oVector4(50100.0f, 40990.5f, 24000.0f, 0.0f));
  for (int frame = 0; frame < 8; ++frame) camera.Advance(1.0f / 60.0f);
  if (sane && (!std::isfinite(camera.current.distance) || !std::isfinite(camera.current.focus.x()) ||
               !std::isfinite(camera.transform.translation.y())))
    std::abort();
}

void Layouts(const uint8_t* data, size_t size) {
  map_labels::LabelLayout layouts[map_labels::kLayoutCount];
  std::string error;
  if (!map_labels::ReadLayouts(data, size, layouts, &error)) {
    if (error.empty()) std::abort();
    return;
  }
  for (const map_labels::LabelLayout& layout : layouts) {
    if (!Finite(&layout.x0, 4) || layout.count > map_labels::kMaxLabels) std::abort();
    if (layout.count > 0 && layout.columns == 0) std::abort();
    for (uint32_t i = 0; i < layout.count; ++i) {
      float cell[4];
      map_labels::CellOf(layout, i, cell);
      if (!std::isfinite(cell[0]) || !std::isfinite(cell[1])) std::abort();
    }
  }
}

}  // namespace

// Every ramp built has finite sizes and colours and finite palette and
// named values.
void CheckRamps(const GalaxyMapFilters& filters) {
  for (uint32_t r = 0; r < GalaxyMapFilters::kRampCount; ++r) {
    const FilterRamp& ramp = filters.Ramp(r);
    if (!Finite(ramp.base, 3) || !Finite(ramp.scale, 3) || !Finite(ramp.low, 4) || !Finite(ramp.high, 4)) std::abort();
    for (const auto& colour : ramp.palette)
      if (!Finite(colour.data(), 4)) std::abort();
    for (const auto& entry : ramp.named)
      if (!std::isfinite(entry.second)) std::abort();
    float looked[4];
    ramp.PaletteColour(0xFFFFFFFFu, looked);
    if (!Finite(looked, 4)) std::abort();
  }
}

void Settings(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return;
  constexpr size_t kDefaults = offsetof(FilterSettingsRecord, defaults);
  constexpr size_t kDefinition = sizeof(FilterRampDefinition);
  // The listed definitions' own slots, where the definitions lie in the
  // block (read before their slot is rebased).
  const uint64_t listed = copy.Word(offsetof(FilterSettingsRecord, definitions));
  const uint32_t count = copy.Word(offsetof(FilterSettingsRecord, definitionCount));
  for (uint32_t i = 0; i < count && i < 16 && listed + (i + 1) * uint64_t{kDefinition} <= size; ++i) {
    const size_t at = static_cast<size_t>(listed + i * kDefinition);
    copy.Rebase(at + offsetof(FilterRampDefinition, palette));
    copy.Rebase(at + offsetof(FilterRampDefinition, names));
  }
  copy.Rebase(offsetof(FilterSettingsRecord, definitions));
  copy.Rebase(kDefaults + offsetof(FilterRampDefinition, palette));
  copy.Rebase(kDefaults + offsetof(FilterRampDefinition, names));
  GalaxyMapFilters filters;
  std::vector<oStringA> notes;
  const bool whole = filters.ReadSettings(ActivityDataSpan{copy.Bytes(), size}, &notes);
  if (whole != notes.empty()) std::abort();
  const GalaxyMapFilters::Settings& settings = filters.GetSettings();
  if (!std::isfinite(settings.maximumPopulation) || settings.maximumPopulation < 0.0f) std::abort();
  if (!std::isfinite(settings.maximumSize) || !(settings.maximumSize > 0.0f)) std::abort();
  CheckRamps(filters);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Camera(data, size);
  Layouts(data, size);
  Settings(data, size);
  constexpr size_t kDefinition = sizeof(FilterRampDefinition);
  if (size < 4 + kDefinition || size > 16384) return 0;
  arena_copy_input::ArenaCopy copy(data, size);
  if (!copy.Ok()) return 0;
  const uint32_t count = copy.Word(0) % 16u;
  if (4 + (uint64_t{count} + 1) * kDefinition > size) return 0;
  for (uint32_t i = 0; i <= count; ++i) {
    const size_t at = 4 + i * kDefinition;
    copy.Rebase(at + offsetof(FilterRampDefinition, palette));
    copy.Rebase(at + offsetof(FilterRampDefinition, names));
    // The named entries' text slots, where the entries lie in the block.
    const uint64_t names = uint64_t{copy.Word(at + offsetof(FilterRampDefinition, names))} - copy.Base();
    const uint32_t nameCount = copy.Word(at + offsetof(FilterRampDefinition, nameCount));
    if (names + uint64_t{nameCount} * sizeof(FilterRampNamedEntry) <= size) {
      for (uint32_t n = 0; n < nameCount; ++n) copy.Rebase(static_cast<size_t>(names + n * 8u));
    }
  }
  // The definitions lie 4-byte aligned in the block (arena blocks are 16-aligned).
  const auto* definitions = reinterpret_cast<const FilterRampDefinition*>(copy.Bytes() + 4);
  const ActivityDataSpan span{copy.Bytes(), size};
  GalaxyMapFilters filters;
  std::vector<oStringA> notes;
  const bool whole = filters.BuildRamps(span, definitions[0], definitions + 1, count, &notes);
  if (whole != notes.empty()) std::abort();
  CheckRamps(filters);
  return 0;
}

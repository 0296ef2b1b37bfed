// libFuzzer target for a munition item's records as the munition reads
// them: the input is the item's data (any length). The record pointers the
// munition follows (the ammunition record at byte 76, its munition and
// heat-sink records at its bytes 12 and 16, the munition record's five
// sub-records and its two texts, the heat sink's canister name, name list
// and glow material name) are taken as
// offsets into the input when they fall inside it and otherwise point just
// past it, so both the accepted and the refused paths run. Every reader
// answers from the item's data or answers "absent"; the mine's settle
// blend stays in [0, 1] for every finite age; texts end within the arena.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/munition_records_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/laid_data_words.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/munition_records.h"
#include "game/weapons/munitions/heat_sink_component.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace {

constexpr uint32_t kMaxDataBytes = 4096;
volatile float gSink = 0.0f;

struct Scope : ResourceObject {
  ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
  ResourceEntry entry;
};

using laid_data::OffsetIn;
using laid_data::Relocate;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxDataBytes) return 0;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t bytes = static_cast<uint32_t>((size + 3) & ~size_t{3});
  auto* laid = static_cast<uint8_t*>(arena->Allocate(bytes > 0 ? bytes : 4, 16));
  if (laid == nullptr) std::abort();
  std::memset(laid, 0, bytes > 0 ? bytes : 4);
  if (size > 0) std::memcpy(laid, data, size);
  const uint32_t start = arena->OffsetOf(laid);
  // The chain of records, relocated in the order they are found.
  Relocate(laid, bytes, 76, start);
  const uint32_t ammunition = OffsetIn(laid, bytes, 76, start);
  if (ammunition != ~0u) {
    Relocate(laid, bytes, ammunition + 12, start);
    Relocate(laid, bytes, ammunition + 16, start);
    const uint32_t munition = OffsetIn(laid, bytes, ammunition + 12, start);
    if (munition != ~0u) {
      for (uint32_t field : {0u, 4u, 104u, 108u, 112u, 116u, 120u}) Relocate(laid, bytes, munition + field, start);
    }
    const uint32_t sink = OffsetIn(laid, bytes, ammunition + 16, start);
    if (sink != ~0u) {
      Relocate(laid, bytes, sink + 0, start);
      Relocate(laid, bytes, sink + 4, start);
      Relocate(laid, bytes, sink + HeatSinkData::kGlowRecord, start);
      const uint32_t names = OffsetIn(laid, bytes, sink + 4, start);
      for (uint32_t i = 0; names != ~0u && i < 8; ++i) Relocate(laid, bytes, names + 4 * i, start);
    }
  }

  auto* scope = new Scope();
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(laid);
  ItemEntry entry;
  entry.name = "FuzzMunition";
  entry.key = ItemKeyOfName("FuzzMunition");
  entry.fitting = ResourceRef(oStringA("Fittable_FuzzMunition:fittable"), scope);
  entry.fittingWords = bytes / 4;
  const ItemHandle item = ItemHandle::FromEntry(&entry);

  const MunitionItemRecord record(item);
  float sum = 0.0f;
  for (uint32_t offset = 0; offset < MunitionLayout::kRecordBytes + 8; offset += 4) sum += record.Float(offset);
  for (uint32_t offset : {MunitionLayout::kPrototypeName, MunitionLayout::kRigName}) {
    if (const char* text = record.Text(offset)) sum += static_cast<float>(std::strlen(text));
  }
  MunitionFlightData flight;
  if (record.Flight(&flight)) sum += flight.cruiseSpeed + flight.wobbleFrequencyScale;
  MunitionSeekerData seeker;
  if (record.Seeker(&seeker)) sum += seeker.range;
  MineData mine;
  if (record.Mine(&mine)) {
    for (float age : {0.0f, mine.settleDelay, mine.settleDelay + 0.5f * mine.settleDuration, 1e9f}) {
      const float blend = mine.Blend(age);
      if (std::isfinite(age)) Check(blend >= 0.0f && blend <= 1.0f);
    }
  }
  float range = 0.0f;
  if (record.MineSeekerRange(&range)) sum += range;
  MunitionReleaseData release;
  if (record.Release(&release)) sum += release.speed;
  const DamageParams damage = record.Damage();
  const DamageAmounts effects = record.DamageEffects();
  sum += damage.amounts[0] + effects.values[4];
  HeatSinkData sinkData;
  if (HeatSinkData::Read(item, &sinkData)) {
    Check(sinkData.effectNames.size() <= 64);
    for (const char* name : sinkData.effectNames) sum += static_cast<float>(std::strlen(name));
    if (sinkData.hasGlow) {
      if (sinkData.glowMaterial != nullptr) sum += static_cast<float>(std::strlen(sinkData.glowMaterial));
      sum += sinkData.glow.hotEmissive[0] + sinkData.glow.exponent;
    }
  }
  gSink = gSink + sum;

  entry.fitting = ResourceRef();
  scope->Release();
  arena->Free(laid);
  return 0;
}

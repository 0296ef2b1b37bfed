// libFuzzer target for a weapon or utility item's records as the hardpoint
// classes read them: the input is the item's data (any length). The record
// pointers they follow (the hardpoint record at byte 72 with its device,
// range, rig-name and effect fields, the weapon record at byte 124 with
// its default ammunition name, the ammunition record at byte 76 with its
// projectile, guided, heat-sink and beam fields, the guided record's lock
// record, the further record at byte 148) are taken as offsets into the
// input when they fall inside it and otherwise point just past it, so
// both the accepted and the refused paths run. Every reader answers from
// the item's data or answers "absent"; ranges and lead speeds are finite;
// the devices read their records and run without leaving their states.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/weapon_item_records_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/laid_data_words.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_item_layout.h"
#include "game/weapons/chaff_launcher.h"
#include "game/weapons/electronic_countermeasure.h"
#include "game/weapons/firing/lock_on.h"
#include "game/weapons/pulse_emitter.h"
#include "game/weapons/target_scanner.h"
#include "game/weapons/weapon_records.h"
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
  using namespace WeaponLayout;
  if (size > kMaxDataBytes) return 0;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t bytes = static_cast<uint32_t>((size + 3) & ~size_t{3});
  auto* laid = static_cast<uint8_t*>(arena->Allocate(bytes > 0 ? bytes : 4, 16));
  if (laid == nullptr) std::abort();
  std::memset(laid, 0, bytes > 0 ? bytes : 4);
  if (size > 0) std::memcpy(laid, data, size);
  const uint32_t start = arena->OffsetOf(laid);
  // The chain of records, relocated in the order they are found.
  for (uint32_t slot : {ModuleItemLayout::kHardpointRecord, ModuleItemLayout::kAmmunitionRecord,
                        ModuleItemLayout::kWeaponRecord, ModuleItemLayout::kFurtherModuleRecord}) {
    Relocate(laid, bytes, slot, start);
  }
  if (const uint32_t hardpoint = OffsetIn(laid, bytes, ModuleItemLayout::kHardpointRecord, start); hardpoint != ~0u) {
    for (uint32_t field :
         {kHardpointDeviceRecord, kHardpointRangeRecord, kHardpointAimingRigName, kHardpointDeviceEffect}) {
      Relocate(laid, bytes, hardpoint + field, start);
    }
  }
  if (const uint32_t weapon = OffsetIn(laid, bytes, ModuleItemLayout::kWeaponRecord, start); weapon != ~0u) {
    Relocate(laid, bytes, weapon + kMuzzleEffect, start);
    Relocate(laid, bytes, weapon + kDefaultAmmunition, start);
  }
  if (const uint32_t ammunition = OffsetIn(laid, bytes, ModuleItemLayout::kAmmunitionRecord, start);
      ammunition != ~0u) {
    for (uint32_t field : {kAmmoProjectileRecord, kAmmoGuidedRecord, kAmmoHeatsinkResource, kAmmoBeamRange}) {
      Relocate(laid, bytes, ammunition + field, start);
    }
    if (const uint32_t guided = OffsetIn(laid, bytes, ammunition + kAmmoGuidedRecord, start); guided != ~0u) {
      Relocate(laid, bytes, guided + LockOn::kLockOnRecord, start);
    }
  }

  auto* scope = new Scope();
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(laid);
  ItemEntry entry;
  entry.name = "FuzzWeapon";
  entry.key = ItemKeyOfName("FuzzWeapon");
  entry.fitting = ResourceRef(oStringA("Fittable_FuzzWeapon:fittable"), scope);
  entry.fittingWords = bytes / 4;
  const ItemHandle item = ItemHandle::FromEntry(&entry);

  const WeaponItemRecord record(item);
  float sum = 0.0f;
  for (uint32_t offset = 0; offset < kWeaponRecordBytes + 8; offset += 4) sum += record.Weapon<float>(offset);
  for (uint32_t offset = 0; offset < kHardpointRecordBytes + 8; offset += 4) sum += record.Hardpoint<float>(offset);
  for (uint32_t offset = 0; offset < kAmmoRecordBytes + 8; offset += 4) sum += record.Ammunition<float>(offset);
  const float readings[] = {record.HardpointRange(), record.ProjectileRange(), record.ProjectileSpeed(),
                            record.BeamRange(), record.GuidedRange()};
  for (float value : readings) Check(std::isfinite(value));
  for (uint32_t kind : {0u, 1u, 2u, 4u, 8u, 0x400u, record.Hardpoint<uint32_t>(kHardpointKindBits)}) {
    Check(std::isfinite(WeaponRangeOf(kind, record, record)));
    Check(std::isfinite(LeadSpeedOf(kind, record)));
    sum += static_cast<float>(WeaponCategoryOf(kind));
  }
  if (const char* name = record.Record().DefaultAmmunition()) sum += static_cast<float>(std::strlen(name));
  if (const char* effect = record.DeviceEffect()) sum += static_cast<float>(std::strlen(effect));

  // The devices read their records from the item and run a few frames
  // with nothing bound.
  ChaffLauncher chaff(nullptr, nullptr);
  chaff.BindItem(item);
  ElectronicCountermeasure ecm(nullptr, nullptr);
  ecm.BindItem(item);
  PulseEmitter pulse(nullptr, nullptr);
  pulse.BindItem(item);
  Scanner scanner(nullptr, nullptr);
  scanner.BindItem(item);
  for (int frame = 0; frame < 4; ++frame) {
    chaff.RequestDeploy();
    chaff.Step(ChaffLauncher::Links(), 0.5f, true);
    Check(chaff.GetState() <= ChaffLauncher::kReloading);
    ecm.Step(ElectronicCountermeasure::Links(), 0.5f, true);
    Check(ecm.GetState() <= ElectronicCountermeasure::kCoolingDown);
    pulse.Step(PulseEmitter::Links(), 0.5f);
    Scanner::Links links;
    links.localPlayer = true;
    scanner.Step(links, 0.5f);
  }
  sum += ecm.Range() + pulse.ChargeTime() + static_cast<float>(scanner.GetState());
  gSink = gSink + sum;

  entry.fitting = ResourceRef();
  scope->Release();
  arena->Free(laid);
  return 0;
}

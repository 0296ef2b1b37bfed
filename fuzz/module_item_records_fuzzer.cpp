// libFuzzer target for the module records of fittable items: the input is
// a block and its relocations (see relocated_block_input.h; a target with
// its top bit set names a text outside the block), bound as an item's
// fitting record. Every reader of ModuleItemRecord is run (the linked texts
// over every word of the data): a block it hands out must lie whole inside
// the item's data, a text must end within the item's data (the entry has no
// file, so no other block is loaded) and the text bound, and every value
// read must come from inside.
//
//   cmake --build build-fuzz --target module_item_records_fuzzer
//   build-fuzz/fuzz/module_item_records_fuzzer -max_total_time=30 corpus/
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/relocated_block_input.h"
#include "game/interfaces/drive_module.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/livery_item_fields.h"
#include "game/interfaces/module_item_layout.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"

namespace {

using namespace ModuleItemLayout;

void Check(bool condition) {
  if (!condition) std::abort();
}

volatile uint32_t gSink = 0;

// The scope the item's fitting record is bound through: every name finds
// the one entry, which names the laid block.
struct FittingScope final : ResourceObject {
  ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
  ResourceEntry entry;
};

// A text outside the block, for relocations with the top bit set.
uint32_t gOutsideText = 0;

const uint8_t* gData = nullptr;
uint32_t gBytes = 0;

void CheckBlock(const uint8_t* block, uint64_t bytes) {
  if (block == nullptr) return;
  Check(block >= gData && static_cast<uint64_t>(block - gData) + bytes <= gBytes);
  for (uint64_t i = 0; i < bytes; ++i) gSink = gSink + block[i];
}

void CheckText(const char* text) {
  if (text == nullptr) return;
  const size_t length = strnlen(text, ModuleItemRecord::kMaxTextBytes);
  Check(length < ModuleItemRecord::kMaxTextBytes);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  Check(bytes >= gData && static_cast<uint64_t>(bytes - gData) + length + 1 <= gBytes);
  gSink = gSink + static_cast<uint32_t>(length);
}

void Sink(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  gSink = gSink + bits;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  ResourceArena* arena = ResourceArena::Get();
  auto* text = static_cast<char*>(arena->Allocate(8));
  if (text == nullptr) std::abort();
  std::memcpy(text, "Outside", 8);
  gOutsideText = arena->OffsetOf(text);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relocated_block_input::Block laid;
  if (!relocated_block_input::Lay(data, size, &laid, gOutsideText)) return 0;
  gData = laid.bytes;
  gBytes = laid.span.size & ~3u;

  auto* scope = new FittingScope();
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(laid.bytes);
  {
    ItemEntry entry;
    entry.name = "FuzzModule";
    entry.key = ItemKeyOfName("FuzzModule");
    entry.fitting = ResourceRef(oStringA("Fittable_FuzzModule:fittable"), scope);
    entry.fittingWords = gBytes / 4;
    const ItemHandle item = ItemHandle::FromEntry(&entry);
    const ModuleItemRecord record(item);
    Check(record.IsPresent() == (gBytes > 0 || item.GetData() != nullptr));

    // Words past the record or off a word's place are refused.
    uint32_t word = 0;
    Check(!record.ReadWord(gBytes, &word));
    Check(!record.ReadWord(2, &word));
    gSink = gSink + static_cast<uint32_t>(record.CategoryMask()) + record.ModuleClass();

    // Every block slot of the record at its size.
    const struct {
      uint32_t slot, bytes;
    } blocks[] = {
        {kHealthBlock, 4},
        {kShieldGeneratorBlock, kShieldGeneratorBlockBytes},
        {kHardpointRecord, 4},
        {kAmmunitionRecord, 4},
        {kJumpRecord, kJumpRecordBytes},
        {kGeneratorBlock, kGeneratorBlockBytes},
        {kSignatureRecord, 4},
        {kFuelProperties, 8},
        {kPowerBlock, kPowerBlockBytes},
        {kDistributorBlock, kDistributorBlockBytes},
        {kOutputBlock, kOutputBlockBytes},
        {kFuelCapacity, 4},
        {kHeatRecord, kHeatRecordBytes},
        {kHeatDissipationBlock, 4},
        {kWeaponRecord, kWeaponDefaultAmmunitionBytes},
        {kMalfunctionRecord, 4},
        {kEngineBlock, kEngineBlockBytes},
        {kFurtherModuleRecord, kDriveRecordBytes},
        {kLiveryRecord, kLiveryRecordBytes},
    };
    for (const auto& b : blocks) CheckBlock(record.Block(b.slot, b.bytes), b.bytes);

    // The distributor's channel entries, as many as its count says.
    uint32_t entries = 0;
    if (const uint8_t* distributor = record.Block(kDistributorBlock, kDistributorBlockBytes)) {
      std::memcpy(&entries, distributor + kDistributorEntryCount, 4);
    }
    const uint64_t entryBytes = static_cast<uint64_t>(entries) * kDistributorEntryBytes;
    CheckBlock(record.BlockArray(kDistributorBlock, kDistributorEntries, kDistributorBlockBytes, entryBytes),
               entryBytes);

    // Texts of the record and of its blocks.
    CheckText(record.Text(kPrototypeName));
    CheckText(record.Text(kObjectName));
    CheckText(record.DefaultAmmunition());
    CheckText(record.BlockText(kPowerBlock, kPowerChannelName, kPowerBlockBytes));
    LiveryRecordTexts livery;
    if (ReadLiveryRecord(record, &livery)) {
      // A missing text reads as the empty text of the reader's own.
      for (const char* text : {livery.scheme, livery.liveryItem, livery.product}) {
        if (*text != 0) CheckText(text);
      }
    }
    const uint32_t types = record.ShipTypeCount();
    for (uint32_t i = 0; i < types && i < 64; ++i) CheckText(record.ShipTypeName(i));
    Check(record.ShipTypeName(types) == nullptr);
    // The texts the words of the records the item's blocks name may hold
    // (a munition's names, a heat sink's effect names): any word of the
    // data, relocated or raw.
    for (uint32_t at = 0; at + 4 <= gBytes && at < 4096; at += 4) {
      uint32_t offset = 0;
      std::memcpy(&offset, gData + at, 4);
      CheckText(record.LinkedText(kAmmunitionRecord, offset));
    }

    // The values of the loadout rules, the fuel tank and the drives.
    Sink(record.CargoCapacity());
    Sink(record.FuelCapacity());
    Sink(record.PowerDraw());
    Sink(record.PowerOutput());
    Sink(record.EngineMassLimit());
    Sink(record.ShieldMaxHullMass());
    DriveModuleItemValues drive;
    if (record.DriveValues(&drive)) Sink(drive.fuelRate);
    JumpRecordValues jump;
    if (record.JumpValues(&jump)) {
      for (float v :
           {jump.chargeTime, jump.heatPerSecond, jump.optimalMass, jump.fuelMultiplier, jump.fuelPower, jump.maxFuel}) {
        Check(v == v && v - v == 0.0f);  // finite
      }
    }
    entry.fitting = ResourceRef();
  }
  scope->Release();
  ResourceArena::Get()->Free(laid.bytes);
  return 0;
}
